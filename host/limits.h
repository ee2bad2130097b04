// Bounds the host puts on what a module can make it do, each named once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::limits {

// --- C runtime formatting (host/crt) ---------------------------------------------------
// msvcrt cuts a printf precision to its conversion buffer of 512 characters.
inline constexpr int kMaxCrtPrecision = 512;
// Longest text a printf-family call may produce when no count bounds it (sprintf).
inline constexpr std::size_t kMaxUnboundedText = 1 << 20;
// Longest text _snprintf may count into a NULL buffer: what its int result can say.
inline constexpr std::uint64_t kMaxCountedText = INT32_MAX;
// Longest format, %s argument or atof text read from a module.
inline constexpr std::size_t kMaxGuestText = 1 << 20;

// --- hostile input: files, modules, scripts ----------------------------------------------

// SSE instructions `info` lists of one module (all are counted); one already fails it.
inline constexpr std::size_t kSseInstructionsKept = 32;
// A saved picture `render --expect` reads: the file, and the pixels it may decode to (a
// 4096 x 4096 panel window; 48 MiB).
inline constexpr std::uint64_t kSavedPictureFileBytes = 64u << 20;
inline constexpr std::uint64_t kSavedPicturePixels = 4096u * 4096u;

// A module file is read whole; our two gauges are a few hundred KiB.
inline constexpr std::uint64_t kModuleFileBytes = 64u << 20;
// The mapped image (size of image) and so every section in it.
inline constexpr std::uint32_t kImageBytes = 64u << 20;
// One bitmap resource; a 2048 x 2048 true-colour picture is 12 MiB.
inline constexpr std::uint32_t kBitmapResourceBytes = 32u << 20;
// Bitmap resources in one module.
inline constexpr std::size_t kBitmapResources = 4096;
// A script file of `run`.
inline constexpr std::uint64_t kScriptFileBytes = 4u << 20;
// A saved output of `run --expect`: a few hundred thousand frames' lines.
inline constexpr std::uint64_t kExpectFileBytes = 64u << 20;
// Frames one step may run (`--frames N`, `frame N`): about a minute at 18 frames a second,
// a few seconds of host time even under the sanitizers.
inline constexpr int kFramesPerStep = 1'000;
// Ticks a ramp or hold-value of a script may span: its values are worked out tick by tick, so
// only the frames it drives cost time (about 15 hours of the simulator's 18 ticks a second).
inline constexpr int kDrivenTicks = 1'000'000;
// Distinct key event ids kept for `expect key` between two steps; a step sending more is
// checked against the first ones.
inline constexpr std::size_t kExpectKeysKept = 1'024;
// A variable track of `run --track` (CSV, a column a variable, a row a tick): the file, its
// columns, and its values in all, each kept as a double (32 MiB).
inline constexpr std::uint64_t kTrackFileBytes = 16u << 20;
inline constexpr std::size_t kTrackColumns = 64;
inline constexpr std::size_t kTrackValues = 4'000'000;

// `gaugehost sweep` (host/tools/sweep_command.cpp): runs at once (the reference and its
// variants, each with its modules loaded, an emulated one in a worker), so more variants take
// more passes; the spacings and stall ticks a variant may have; the frames a stall is tried
// after (a longer script's are spread evenly); and the longest --timeout.
inline constexpr std::size_t kSweepLanes = 8;
inline constexpr int kSweepSpacing = 64;
inline constexpr int kSweepStallTicks = 100'000;
inline constexpr int kSweepStalls = 1'000;
inline constexpr int kSweepSeconds = 3'600;
// `gaugehost shrink`: the longest --timeout. Each trial runs the steps kept so far once, in
// its own engine with its modules loaded again, so memory stays that of one run.
inline constexpr int kShrinkSeconds = 3'600;

// The worker process that hosts an emulated module's gauge (host/gauge/worker).
// Longest the worker may spend on one step of an operation without answering: loading, a
// memory access or one call into the module, whose instructions are bounded separately.
inline constexpr int kWorkerReplySeconds = 15;
// A wait on the worker's socket (the host for an answer, the worker for the next operation)
// spins on the CPU only while messages stream, its previous wait begun within
// kChannelStreamingMicroseconds, and then for twice what the last message took to come, when
// that is within kChannelSpinMicroseconds (else for the floor); asleep in poll after. A
// script's back-to-back frames so cost no wake-ups, and an idle live panel (18 ticks a
// second) no spinning.
inline constexpr int kChannelStreamingMicroseconds = 2'000;
inline constexpr int kChannelSpinMicroseconds = 1'000;
inline constexpr int kChannelSpinFloorMicroseconds = 10;
// Address space of the worker; the CPU emulator reserves its code buffer inside it.
inline constexpr std::uint64_t kWorkerAddressSpaceBytes = 3ull << 30;

// `serve --watch`: how often the served module files are looked at. A file is loaded again
// once two looks in a row see the same new size, time and inode, so a build still writing it
// is not caught half-way.
inline constexpr int kWatchEveryMs = 250;
// A module loaded again runs this many frames (a second of the live panel's), then draws every
// element with every bitmap one may show, before it takes the old gauge's place; one that
// fails in them leaves the old one running. Each call within the bounds every call has.
inline constexpr int kTrialFrames = 18;
// `serve --world`: the page's share of the world each state (host/serve/world_json.cpp): the
// newest points of the track flown (one a second: ten minutes), and the navaids near the
// aircraft, nearest first, within a radius. Each state carries it, 18 a second.
inline constexpr std::size_t kWorldPathShown = 600;
inline constexpr std::size_t kWorldNavaidsShown = 40;
inline constexpr double kWorldNavaidsWithinNm = 80;

// `serve --panel --edit` (host/panel/panel_edit.h, host/serve/layout_edit.h): a save names
// each gauge line once at most; coordinates stay within a window's reach of its corner.
inline constexpr int kEditCoordinate = 4096;  // as kPanelSidePixels
// Backups beside a panel.cfg (panel.cfg.bak, panel.cfg.bak2, ...): past these the save stops.
inline constexpr int kPanelBackups = 99;
// Modules listed from a window's gauges folder for adding, and a gauge name's bytes.
inline constexpr std::size_t kEditModules = 256;
inline constexpr std::size_t kEditNameBytes = 64;
// A save's body with every line of a full window changed (about 80 bytes a line).
inline constexpr std::size_t kEditBodyBytes = 64 * 1024;
// Before its trial a module loaded again is given the session its gauge had (values, frames,
// clicks, holds), so it comes up as the old one stands; at most this many draw passes and
// pointer calls, the newest: what a long session held before them is skipped and the log says so.
inline constexpr int kReplayFrames = 3'600;
inline constexpr int kReplayPointers = 2'048;

// `serve`'s HTTP edge (host/serve/http_guard.h): what one client may cost the server.
// A request head (request line and header fields) and its fields.
inline constexpr std::size_t kHttpHeadBytes = 16 * 1024;
inline constexpr std::size_t kHttpHeaderFields = 64;
// A request body, announced by Content-Length: the page's posts are a few dozen bytes.
inline constexpr std::size_t kHttpBodyBytes = 4096;
// A head must arrive whole this soon after its connection opens (or its first byte comes on a
// kept-alive one), and its body this soon after the head.
inline constexpr int kHttpHeadMs = 5000;
inline constexpr int kHttpBodyMs = 5000;
// A kept-alive connection waits this long for its next request.
inline constexpr int kHttpKeepAliveMs = 3000;
// Each write of an answer.
inline constexpr int kHttpWriteMs = 5000;
inline constexpr std::size_t kHttpRequestsPerConnection = 1000;
// Connections open at once, waiting or served. A connection waiting for its request costs a
// socket and its buffer, no thread; past the bound the one nearest its deadline is let go.
// Under half the per-process descriptors of a default system (1024).
inline constexpr std::size_t kHttpConnections = 512;
// Threads serving requests whose head and body are in; an event stream holds one while open.
inline constexpr std::size_t kHttpRequestThreads = 64;
// After a refused head, what the client still sends is read and dropped for this long, at
// most this much, so the answer is not lost to a reset.
inline constexpr int kHttpRefusalDrainMs = 200;
inline constexpr std::size_t kHttpRefusalDrainBytes = 256 * 1024;

// The emulator (host/emulated_runtime.cpp). Instructions per call are an EmulatorOptions
// field; the host's work for the module's imports is charged against them too.
// What one import call costs, at least: more than any stub's fixed work.
inline constexpr std::uint64_t kInstructionsPerImportCall = 1000;
// Bytes a stub reads or writes for the module per instruction charged.
inline constexpr std::size_t kStubBytesPerInstruction = 4;
// Import calls in one call into the module; a gauge makes a few dozen.
inline constexpr std::uint64_t kImportCallsPerCall = 10'000;
// Executable bytes with a flat table of block sizes (8 bytes per byte of code); blocks past
// it are kept in a map, so a huge section costs only what runs of it.
inline constexpr std::size_t kCountTableCodeBytes = 4u << 20;

// A panel.cfg (host/panel): real ones are a few KiB.
inline constexpr std::uint64_t kPanelCfgBytes = 1u << 20;
// Longest panel.cfg line; real ones stay under a few hundred bytes.
inline constexpr std::size_t kPanelCfgLineBytes = 4096;
// Problem lines of each level one section of a panel.cfg may cause (the lines outside any
// window count as one more section); after them one line says the rest were left out.
inline constexpr std::size_t kPanelCfgWarnings = 64;
// Largest window or placed gauge side in pixels (size_mm units are drawn one to a pixel):
// a 4096 x 4096 picture is 48 MiB.
inline constexpr int kPanelSidePixels = 4096;
// A names file beside a module (<module>.names, host/gauge/control_names.h): one short line
// per mouse record, so a few KiB for real gauges.
inline constexpr std::uint64_t kNamesFileBytes = 64u << 10;
inline constexpr std::size_t kControlNameBytes = 120;
// Entries of a gauges folder looked through for a module name in another case.
inline constexpr std::size_t kGaugeFolderEntries = 10'000;
// Gauge lines in one window or virtual cockpit; real windows have up to about 80.
inline constexpr std::size_t kWindowGaugeLines = 256;
// Modules loaded for one window (or run together); each loads on its own, an emulated one
// in a worker process. Lines past it are drawn as placeholders.
inline constexpr std::size_t kWindowGauges = 64;

// The world behind the radios (host/world, run --world). A nav.dat database: a real world one
// is about 30 MB of text; read whole, gunzipped within the same bound.
inline constexpr std::uint64_t kNavaidFileBytes = 128u << 20;
inline constexpr std::size_t kNavaids = 500'000;
// Longest nav.dat line; real ones are under 150 bytes.
inline constexpr std::size_t kNavaidLineBytes = 1024;
// Malformed lines named one by one (all are counted).
inline constexpr std::size_t kNavaidProblemsNamed = 5;
// A route file (a waypoint a line) and a recorded flight track (a point a line).
inline constexpr std::uint64_t kRouteFileBytes = 1u << 20;
inline constexpr std::size_t kRouteWaypoints = 1'000;
inline constexpr std::uint64_t kFlightTrackFileBytes = 64u << 20;
inline constexpr std::size_t kFlightTrackPoints = 1'000'000;
// Points of the track flown that the page is shown (one every second), the oldest let go.
inline constexpr std::size_t kTrailPoints = 3'600;
// Ticks one frame flies at most (a script's advance of more flies only these): ten hours.
inline constexpr std::uint64_t kTicksFlownPerFrame = 18ull * 3600 * 10;

// The gauge host (host/gauge_host.cpp) and the renderer.
// Sounds a module may ask for between two takes (one frame or one click).
inline constexpr std::size_t kSoundsPending = 64;
// Key events a module may trigger between two takes.
inline constexpr std::size_t kKeyEventsPending = 256;
// The longest sound name kept; a longer one is cut (a Windows path is at most 260).
inline constexpr std::size_t kSoundNameBytes = 260;
// Variable look-ups remembered for `take_lookups` between two takes.
inline constexpr std::size_t kLookupsPending = 4096;
// Audit notes (who looked up, sent or played what) kept between two takes, when auditing is on;
// past it they are counted, not kept. A frame of both our gauges makes under 100.
inline constexpr std::size_t kAuditNotesPending = 4096;
// `run --audit`: more key events than this from one gauge in one frame is a burst (the ON
// button of our transponder sends three, a held knob one a frame).
inline constexpr std::size_t kAuditBurstEvents = 8;
// Distinct things the audit's summary keeps of a run (per gauge: tokens, key events, sounds
// and flags raised); past it they are counted only.
inline constexpr std::size_t kAuditDistinct = 4096;
// Text widths the audit remembers (a text, its box height and weight); measured again past it.
inline constexpr std::size_t kAuditTextWidths = 4096;
// The live panel's audit pane: the frames that did something new it keeps and sends, and the
// flags it lists (the rest counted).
inline constexpr std::size_t kAuditFramesShown = 8;
inline constexpr std::size_t kAuditFlagsShown = 32;
// Decoded bitmaps the host process holds at once, every module's together, at 3 bytes a pixel:
// both gauges together take under 2 MiB, a 2048 x 2048 picture 12 MiB.
inline constexpr std::uint64_t kDecodedBitmapBytes = 256u << 20;
// A string element's box, each side in pixels: a gauge picture is at most a few thousand wide.
inline constexpr std::int32_t kTextBoxPixels = 4096;
// The font size the renderer draws text with, in pixels.
inline constexpr int kFontPixels = 512;
// Longest token or name quoted in an error line; the rest is cut with "...".
inline constexpr std::size_t kQuotedBytes = 64;
// Longest error line.
inline constexpr std::size_t kErrorLineBytes = 1024;

}  // namespace host::limits
