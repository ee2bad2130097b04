// What the server and the page say to each other, declared once for the type check: the state
// (/api/state, and the event stream's layout and changes), the stream's other events, each
// post's body and answer, and what tabs sharing one stream pass on. The shapes are the ones
// host/serve/state_json.cpp, event_stream.cpp, panel_server.cpp and model_routes.cpp write.
// Types only: the modules name them in JSDoc (import('./protocol.js').State), so the browser
// never loads this file and the server does not serve it.
export {};

/** @typedef {{ x: number, y: number, width: number, height: number }} Rect */

/**
 * A clickable mouse area, in the gauge's own pixels. `place`: on a panel.cfg window, the window
 * pixels that reach it; null elsewhere, or when the gauge is drawn so small that none does.
 * `cursor` is the module's cursor number (1 up, 2 down, 5 hand, ...).
 * @typedef {{ index: number, x: number, y: number, width: number, height: number, cursor: number,
 *             repeat: boolean, name: string, place: Rect | null }} Area
 */

/**
 * What stays while the server runs, unless `serve --watch` lays a gauge out anew. `place`: the
 * window pixels a gauge fills on a panel.cfg window (its pictures come at that size), else null.
 * @typedef {{ index: number, name: string, label: string, file: string, runtime: string,
 *             width: number, height: number, line: string, place: Rect | null,
 *             areas: Area[] }} GaugeLayout
 */

/**
 * A string element's text as the gauge drew it; `in_sight`: drawn and not under a mask.
 * @typedef {{ element: number, token: number, text: string, hidden: boolean,
 *             in_sight: boolean }} GaugeText
 */

/**
 * A button held down: where it landed in the gauge's pixels, and which area.
 * @typedef {{ x: number, y: number, area: number, repeat: boolean }} Held
 */

/**
 * What changes: `frame` numbers the current picture (it changes only with the picture),
 * `frames` counts the frames run, `failure` is '' while the gauge runs.
 * @typedef {{ frame: number, frames: number, failure: string, texts: GaugeText[],
 *             held: Held | null }} GaugeLive
 */

/** @typedef {GaugeLayout & GaugeLive} GaugeState */

/**
 * A model variable; the ones set from the page (`settable`) have their range.
 * @typedef {{ token: number, name: string, what: string, flag: boolean }
 *   & ({ settable: true, min: number, max: number } | { settable: false })} VarLayout
 */

/**
 * A variable's value as text, and as a number; a BCD one (frequencies, the code) has its
 * hex word instead of the number.
 * @typedef {{ text: string, value?: number, bcd?: string }} VarLive
 */

/** @typedef {VarLayout & VarLive} Var */

/**
 * @typedef {{ seq: number, tick: number, kind: 'key' | 'sound' | 'mouse' | 'page' | 'error' | 'panel',
 *             text: string }} LogEntry
 */

/** @typedef {{ open: number, max: number }} Streams the server's event streams: open, and the most it serves */

/** @typedef {{ ticks: number, stopped: boolean, stop_reason: string }} Recording */

/**
 * `serve --world`: the aircraft the world flies, in degrees, feet, knots and feet a minute;
 * `heading` is where the nose points, `track` where it goes over the ground (no wind: the same).
 * @typedef {{ lat: number, lon: number, altitude_ft: number, heading: number, track: number,
 *             speed_kt: number, climb_fpm: number }} Aircraft
 */

/**
 * What the aircraft is flown by: its targets (the page's flight controls), a route or a
 * recorded flight track. `mode` names which leads; the targets are kept either way.
 * @typedef {{ heading: number, speed_kt: number, altitude_ft: number, climb_fpm: number }} FlightTargets
 */

/**
 * A navaid near the aircraft: `khz` its frequency (an NDB's in whole kHz), `kind` "VOR", "NDB",
 * "LOC", "DME", ...; `course` a localizer's course (true), else null.
 * @typedef {{ ident: string, name: string, kind: string, lat: number, lon: number, khz: number,
 *             range_nm: number, course: number | null }} WorldNavaid
 */

/**
 * One receiver (NAV1, NAV2, DME1, DME2, ADF): the frequency it is tuned to, a NAV's OBS course
 * and the model token the page sets it by (null for the others), and the station it hears
 * there (null: none on that frequency within reach), with the distance (a DME's slant) and
 * bearing to it, its range and how far it is heard from the aircraft's altitude.
 * @typedef {{ ident: string, kind: string, lat: number, lon: number, range_nm: number,
 *             distance_nm: number, bearing: number, reach_nm: number }} TunedStation
 * @typedef {{ name: string, khz: number, obs: number | null, obs_token: number | null,
 *             station: TunedStation | null }} Receiver
 */

/**
 * The world's snapshot, in the state under `world` (absent without `serve --world`) and whole
 * from GET /api/world. `mode`: what steers the aircraft; `path`: where it has been, [lat, lon]
 * pairs oldest first, one a second; `route`: the route's waypoints (empty when none), `leg` the
 * index of the one ahead.
 * @typedef {{ name: string, mode: 'targets' | 'route' | 'track', aircraft: Aircraft,
 *             targets: FlightTargets, path: [number, number][],
 *             route: { name: string, lat: number, lon: number }[], leg: number,
 *             navaids: WorldNavaid[], receivers: Receiver[] }} World
 */

/**
 * The audit pane: the last frames that did something new, each as `run --audit` prints it (its
 * header first), and the flags raised so far, `more_flags` of them not listed.
 * @typedef {{ frame: number, clicked: boolean, lines: string[] }} AuditFrame
 * @typedef {{ flag: string, gauge: string, what: string, detail: string, count: number,
 *             first_frame: number }} AuditFlag
 * @typedef {{ frames: AuditFrame[], flags: AuditFlag[], more_flags: number, audited: number }} Audit
 */

/**
 * GET /api/state: everything in one document, with the newest log entries. `session` is new
 * each time a server starts; `layout` counts the times the gauges were laid out anew.
 * The page's own states (stream.js) have this shape too, `log` holding only the new entries.
 * @typedef {{ session: string, layout: number, streams: Streams, tick: number, paused: boolean,
 *             ticks_per_second: number, supply: boolean, sounds: number, gauges: GaugeState[],
 *             vars: Var[], recording: Recording, audit: Audit, log: LogEntry[], world?: World }} State
 */

/**
 * The event stream's `layout` event: first on every stream, and again when it changes.
 * @typedef {{ session: string, layout: number, ticks_per_second: number, gauges: GaugeLayout[],
 *             vars: VarLayout[] }} Layout
 */

/**
 * The live half of a state, gauges keyed by index and variables by token. A `state` event
 * carries only the members that changed since the one before (objects member by member; the
 * first after a layout carries all), and always `tick`.
 * @typedef {{ session: string, layout: number, streams: Streams, tick: number, paused: boolean,
 *             supply: boolean, sounds: number, gauges: Record<string, GaugeLive>,
 *             vars: Record<string, VarLive>, recording: Recording, audit: Audit, world?: World }} Live
 */

/**
 * Where a picture event's pixels go: over the picture of frame `onto`, the rectangle at (x, y).
 * Sent in place of the whole picture to a stream that had the picture before.
 * @typedef {{ onto: number, x: number, y: number, width: number, height: number }} Patch
 */

/**
 * A gauge's picture: the whole as a base64 PNG, or with `patch` only the rectangle that changed,
 * as a PNG or (a small one) as raw RGBA bytes, row by row.
 * @typedef {{ gauge: number, frame: number, png: string }
 *   | { gauge: number, frame: number, png: string, patch: Patch }
 *   | { gauge: number, frame: number, rgba: string, patch: Patch }} PictureEvent
 */
/** @typedef {{ ping: number }} PingEvent answered with /api/events/ack */

/**
 * A picture as the page keeps it, as it came: `png` or `rgba` base64, `patch` null for a whole one.
 * @typedef {{ frame: number, png: string, rgba: string, patch: Patch | null }} Picture
 */

/**
 * GET /api/window: the panel.cfg window the gauges sit in (null without one), and the run
 * command line, before its script, that replays this panel's recording.
 * @typedef {{ name: string, width: number, height: number }} PanelWindow
 * `edit`: serve --edit's layout mode is on, and /api/edit gives the window's gauge lines.
 * @typedef {{ window: PanelWindow | null, replay: string, edit: boolean }} WindowAnswer
 */

/**
 * /api/mouse answers `applied: false` alone to a post older than one already applied; an
 * applied `up` says whether it let a button go, a `down` or `click` what it pressed.
 * @typedef {{ applied: false }
 *   | { applied: true, released: boolean }
 *   | { applied: true, dropped: boolean, area: number, repeat: boolean, sounds: number }} MouseAnswer
 */

/**
 * Each post: its body (the page adds its id and sequence number, but not to a saved model,
 * which the server takes as it is and checks) and its answer. Refused, a post answers a status
 * and one line of text instead.
 * @typedef {{
 *   '/api/mouse': { body: { gauge: number, x: number, y: number, action: 'down' | 'up' | 'click' },
 *                   answer: MouseAnswer },
 *   '/api/set': { body: { token: number, value: number }, answer: { token: number, value: number, applied: boolean } },
 *   '/api/supply': { body: { on: boolean }, answer: { supply: boolean, applied: boolean } },
 *   '/api/clock': { body: { paused: boolean }, answer: { paused: boolean } },
 *   '/api/step': { body: {}, answer: { tick: number } },
 *   '/api/reset': { body: {}, answer: { reset: true } },
 *   '/api/heartbeat': { body: {}, answer: {} },
 *   '/api/events/ack': { body: { ping: number }, answer: { acked: boolean } },
 *   '/api/model.json': { body: unknown, answer: { restored: true } },
 *   '/api/world/fly': { body: Partial<FlightTargets>,
 *                       answer: { applied: false } | { applied: true, mode: 'targets', targets: FlightTargets } },
 * }} Posts
 */

/** @typedef {keyof Posts} PostPath */

/**
 * The page's goodbye, sent as a beacon (text, so its answer, how many holds it ended, is
 * never read).
 * @typedef {{ client: string }} Release
 * @typedef {{ released: number }} Released
 */

/**
 * What the tab holding the stream passes on to the tabs that share it, and what they ask:
 * `hello` from a tab that joins, answered with `joined` (the newest state with the recent log,
 * and the newest picture of each gauge).
 * @typedef {{ kind: 'hello' } | { kind: 'reload' } | { kind: 'state', state: State }
 *   | { kind: 'picture', gauge: number, picture: Picture }
 *   | { kind: 'joined', state: State, pictures: (Picture | undefined)[] } | { kind: 'lost' }} TabMessage
 */
