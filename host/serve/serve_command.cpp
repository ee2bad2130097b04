#include "host/serve/serve_command.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/base/printable.h"
#include "host/base/bounded_file.h"
#include "host/cli/panel_options.h"
#include "host/limits.h"
#include "host/panel/panel_window.h"
#include "host/render/text_renderer.h"
#include "host/serve/panel_cfg_watch.h"
#include "host/serve/panel_server.h"
#include "host/world/flight.h"

namespace host::serve {
namespace {

struct ServeArgs {
    ServeOptions options;
    std::vector<std::string> files;
    std::vector<std::string> bitmap_dirs;  // one for each file: the --bitmaps given before it
    bool model_table = false;
    cli::PanelOptions panel;  // a panel.cfg instead of FILES; one window is served
    bool bitmaps_given = false;
    bool watch = false;
    world::FlightPlan world;  // --world, --route, --track
    bool world_given = false;
    bool edit = false;  // --edit: the layout mode
};

// A path as the recording's replay line gives it: whole, so it replays from any folder.
std::string absolute_path(const std::string& path) {
    std::error_code ec;
    std::filesystem::path whole = std::filesystem::absolute(path, ec);
    return ec ? path : whole.lexically_normal().string();
}

// The modules of FILES, each shown on its own.
std::vector<LoadedGauge> load_files(const ServeArgs& args) {
    std::vector<LoadedGauge> gauges;
    for (std::size_t i = 0; i < args.files.size(); ++i) {
        gauges.push_back(panel::load_gauge_file(args.files[i], args.bitmap_dirs[i]));  // errors name it as given
        gauges.back().file = absolute_path(args.files[i]);
    }
    return gauges;
}

// FILES or --panel, and what goes with each.
void check_sources(ServeArgs& a) {
    cli::check_panel_options(a.panel, {.modules = !a.files.empty(),
                                       .bitmaps = a.bitmaps_given,
                                       .modules_with_panel = "serve takes module FILES or --panel, not both"});
    if (a.panel.panel.empty() && !a.model_table && a.files.empty())
        throw cli::UsageError("serve: no module files given");
    if (a.edit && a.panel.panel.empty())
        throw cli::UsageError("serve --edit arranges a panel.cfg window; give --panel PANEL.CFG");
    if (!a.world_given && (!a.world.route.empty() || !a.world.track.empty()))
        throw cli::UsageError(std::string("serve ") + (a.world.route.empty() ? "--track" : "--route") +
                              " needs --world; hint: --world demo");
    if (!a.world.route.empty() && !a.world.track.empty())
        throw cli::UsageError("serve --route and --track: a flight takes one of them");
}

// The world --world names, with its route or track; a reading that takes over a second says so.
// The nav.dat lines it left out are named in `warnings`, as run --world names them.
std::shared_ptr<world::Flight> load_flight(const world::FlightPlan& plan, std::ostream& err,
                                           std::vector<std::string>& warnings) {
    auto loading = std::async(std::launch::async, [&plan] { return std::make_shared<world::Flight>(plan); });
    if (loading.wait_for(std::chrono::seconds(1)) != std::future_status::ready)
        err << "gaugehost serve: reading the world " << printable(plan.world, limits::kErrorLineBytes / 4) << " ..."
            << std::endl;
    std::shared_ptr<world::Flight> flight = loading.get();
    const world::NavaidFile& read = flight->world().file();
    warnings.insert(warnings.end(), read.problems.begin(), read.problems.end());
    if (read.malformed > 0)
        warnings.push_back(printable(plan.world, limits::kErrorLineBytes / 4) + ": " + std::to_string(read.malformed) +
                           " malformed lines left out, " + std::to_string(read.navaids.size()) + " navaids read");
    return flight;
}

// The window --panel names, opened as the tools open theirs; a refused one is printed on `err`
// and its PanelRefused goes on.
ServedPanel open_served_panel(const cli::PanelOptions& options, std::ostream& err) {
    std::optional<ServedPanel> served;
    cli::open_panel(options, err, [&](panel::OpenedWindow& opened, const panel::Window&) {
        const panel::Window& w = opened.window.window();
        std::vector<std::string> warnings = opened.warnings;
        if (!opened.others.empty()) warnings.push_back(opened.others);
        // The placeholders have no mouse areas: they are part of the window's background.
        render::TextRenderer text;
        std::string replay = "gaugehost run --panel " + absolute_path(options.panel) + " --window " +
                             std::to_string(w.number) + " --gauges " + absolute_path(opened.gauges_dir);
        if (options.resolution != 0) replay += " --resolution " + std::to_string(options.resolution);
        if (options.night) replay += " --night";
        served.emplace(
            ServedPanel{{},
                        ServedWindow{panel::window_section(w.number) + (w.title.empty() ? "" : " " + w.title),
                                     opened.window.backdrop(text), replay, warnings},
                        warnings, w.number, opened.gauges_dir});
        served->gauges = std::move(opened.window.gauges());
    });
    return std::move(*served);
}

// The server serving now, stopped by a signal; a signal between two servers stops the next.
class Stopper {
public:
    void serving(PanelServer* server) {
        std::lock_guard lock(mutex_);
        current_ = server;
        if (quit_ && server != nullptr) server->stop();
    }
    void stop_all() {
        std::lock_guard lock(mutex_);
        quit_ = true;
        if (current_ != nullptr) current_->stop();
    }
    bool quitting() {
        std::lock_guard lock(mutex_);
        return quit_;
    }

private:
    std::mutex mutex_;
    PanelServer* current_ = nullptr;
    bool quit_ = false;
};

// What --watch follows: each FILE, or each module of the window.
std::vector<WatchedModule> watched(const ServeArgs& args, const std::vector<LoadedGauge>& gauges, bool window) {
    if (!args.watch) return {};
    if (window) return watch_window_modules(gauges);
    std::vector<WatchedModule> files;
    for (std::size_t i = 0; i < args.files.size(); ++i)
        files.push_back({gauges[i].file, [file = args.files[i], dir = args.bitmap_dirs[i]] {
                             panel::LoadedGauge g = panel::load_gauge_file(file, dir);
                             g.file = absolute_path(file);
                             return g;
                         }});
    return files;
}

// Serves the FILES or `panel` until a signal, or until --watch finds the panel.cfg laid out
// anew: then the window to serve next.
// `model` carries the model's values into the window a layout save loads again.
std::optional<ServedPanel> serve_once(const ServeArgs& args, ServeOptions& options, std::optional<ServedPanel> panel,
                                      std::optional<std::string>& model, bool first, Stopper& stopper,
                                      std::ostream& out, std::ostream& err) {
    std::optional<PanelCfgWatch> cfg_watch;
    if (args.watch && panel)
        cfg_watch.emplace(
            args.panel.panel, [&args](std::ostream& refusal) { return open_served_panel(args.panel, refusal); },
            *panel);
    ServeOptions served = options;
    if (panel && args.edit) {
        // The text a save must still find on disk, so an edit elsewhere is never overwritten.
        std::vector<uint8_t> bytes = read_bounded_file(args.panel.panel, limits::kPanelCfgBytes, "panel.cfg");
        served.edit = EditSource{args.panel.panel, panel->number, panel->gauges_dir, std::string(bytes.begin(), bytes.end())};
    }
    std::vector<LoadedGauge> gauges;
    std::optional<ServedWindow> window;
    std::vector<std::string> warnings;  // shown once serving starts: a failed start says one line
    if (panel) {
        gauges = std::move(panel->gauges);
        window = std::move(panel->window);
        warnings = std::move(panel->warnings);
    } else {
        gauges = load_files(args);
    }
    std::size_t count = gauges.size();
    served.watch = watched(args, gauges, window.has_value());
    served.watch_lines = &err;
    PanelServer server(std::move(gauges), std::move(served), window);
    if (model) server.session().controls().restore(*model);
    options.port = server.bind();  // the next window on the same port, which the page follows
    for (const std::string& w : warnings) err << w << "\n";
    if (first)
        for (const std::string& w : options.notes) err << w << "\n";
    const std::string& bind = args.options.bind;
    std::string shown = bind.find(':') != std::string::npos ? "[" + bind + "]" : bind;
    (first ? out : err) << "gaugehost serve: " << (window ? window->name + ", " : "") << count << " gauge(s) on http://"
                        << shown << ":" << options.port << "/" << (args.edit ? " (layout mode)" : "") << std::endl;
    // The server runs on a thread of its own; this one looks at the panel.cfg and loads what
    // comes next: a worker ends with the thread that made it, and this one lasts.
    std::optional<ServedPanel> next;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    stopper.serving(&server);
    std::thread runner([&] {
        server.run();
        std::lock_guard lock(mutex);
        done = true;
        wake.notify_all();
    });
    std::unique_lock lock(mutex);
    if (!cfg_watch) wake.wait(lock, [&] { return done; });
    while (cfg_watch && !wake.wait_for(lock, std::chrono::milliseconds(limits::kWatchEveryMs), [&] { return done; })) {
        lock.unlock();
        std::optional<PanelCfgWatch::Outcome> o = cfg_watch->look(std::chrono::steady_clock::now());
        if (o) err << "gaugehost serve: " << o->line << std::endl;
        if (o && !o->next) server.session().note(o->line);
        if (o && o->next) {
            next = std::move(o->next);
            server.stop();
        }
        lock.lock();
    }
    lock.unlock();
    runner.join();
    stopper.serving(nullptr);
    server.stop();
    if (!next && server.reload_wanted() && !stopper.quitting()) {
        // A layout save: the window is read again from the file, the model's values kept.
        model = server.session().controls().save();
        out << "gaugehost serve: loading " << args.panel.panel << " again" << std::endl;
        next = open_served_panel(args.panel, err);
    }
    return next;
}

// Serves until a signal; returns the exit code.
int serve(const ServeArgs& args, std::ostream& out, std::ostream& err) {
    // glibc gives each of the server's many threads an arena of its own (up to 8 per core) and
    // keeps what they freed: RSS climbs with every hold and stays after the page closes. Two
    // arenas cost nothing measurable here, since the threads mostly wait on sockets.
    mallopt(M_ARENA_MAX, 2);
    // Signals go to one waiting thread, which stops the server cleanly.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    struct Restore {
        sigset_t mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{previous};

    std::optional<ServedPanel> panel;
    if (!args.panel.panel.empty()) panel = open_served_panel(args.panel, err);
    ServeOptions options = args.options;
    // The world is read once: a window served again keeps the aircraft where it is.
    if (args.world_given) {
        std::vector<std::string> left_out;
        options.flight = load_flight(args.world, err, left_out);
        options.notes = left_out;
    }
    Stopper stopper;
    std::thread waiter([&stopper, signals] {
        int sig = 0;
        sigwait(&signals, &sig);
        stopper.stop_all();
    });
    std::optional<std::string> model;
    try {
        // A panel.cfg laid out anew is served again on the same port: the page hears another
        // session and reloads itself.
        for (bool first = true; !stopper.quitting(); first = false) {
            std::optional<ServedPanel> next = serve_once(args, options, std::move(panel), model, first, stopper, out, err);
            if (!next) break;
            panel = std::move(next);
        }
    } catch (...) {
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
        throw;
    }
    // The server also ends when listening fails; wake the waiter then.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    out << "gaugehost serve: stopped" << std::endl;
    return 0;
}

}  // namespace

ServedPanel load_panel(const std::string& panel_cfg, std::optional<int> number, const std::string& gauges_dir,
                       const panel::DrawOptions& draw) {
    cli::PanelOptions options{.panel = panel_cfg,
                              .window = number,
                              .gauges_dir = gauges_dir,
                              .strict = draw.strict,
                              .resolution = draw.resolution,
                              .night = draw.night};
    std::ostringstream refusal;  // the caller has the PanelRefused with every line
    return open_served_panel(options, refusal);
}

std::vector<WatchedModule> watch_window_modules(const std::vector<LoadedGauge>& gauges) {
    std::vector<WatchedModule> watched;
    for (const LoadedGauge& g : gauges) {
        std::filesystem::path beside = std::filesystem::path(g.file).replace_extension();
        std::error_code ec;
        std::string bitmaps =
            g.file.ends_with(".so") && std::filesystem::is_directory(beside, ec) ? beside.string() : std::string();
        render::Rect place = g.placement ? g.placement->place : render::Rect{0, 0, g.width, g.height};
        watched.push_back({g.file, [file = g.file, line = g.line, bitmaps, place] {
                               panel::LoadedGauge fresh = panel::load_gauge_file(file, bitmaps);
                               fresh.line = line;
                               panel::size_gauge(fresh, file);
                               // The window keeps its layout: a new size is scaled into the same place.
                               fresh.placement = panel::Placement{place, fresh.width, fresh.height};
                               return fresh;
                           }});
    }
    return watched;
}

namespace {

void declare(CLI::App& app, ServeArgs& a) {
    app.add_option("FILES")
        ->description("the modules")
        ->expected(0, CLI::detail::expected_max_vector_size)
        ->allow_extra_args()
        ->take_all();
    app.add_option("--port", a.options.port, "port to listen on (default 8418; 0 picks a free one)")
        ->type_name("N")
        ->check(CLI::Range(0, 65535).description(""));
    app.add_option("--bind", a.options.bind, "address to listen on (default 127.0.0.1)")->type_name("ADDR");
    app.add_flag("--allow-remote", a.options.allow_remote, "required for any address outside 127.0.0.0/8 and ::1");
    app.add_option("--allow-host", a.options.allow_hosts,
                   "a name browsers may reach the server by, besides the bound address (repeatable)")
        ->type_name("NAME")
        ->take_all()
        ->expected(1);
    app.add_option("--bitmaps")
        ->description("bitmaps the FILES after it lack, as DIR/<hex id>.bmp (native .so builds)")
        ->type_name("DIR")
        ->expected(1)
        ->take_all();
    cli::declare_panel_options(app, a.panel, "serve", false);
    app.add_flag("--watch", a.watch,
                 "load a FILE, a module of the --panel window or the PANEL.CFG again when it changes on disk; a "
                 "module is given the session so far");
    app.add_option("--world", a.world.world,
                   "fly an aircraft through this nav.dat world (or the built-in 'demo'): the radios answer it, "
                   "the page shows a map and flight controls")
        ->type_name("FILE|demo")
        ->each([&a](const std::string&) { a.world_given = true; });
    app.add_option("--route", a.world.route, "with --world: fly this route (a waypoint a line)")->type_name("FILE");
    app.add_option("--track", a.world.track, "with --world: fly this recorded flight track (CSV time,lat,lon[,alt])")
        ->type_name("FILE");
    app.add_flag("--edit", a.edit,
                 "layout mode (with --panel): drag and resize the running gauges on the page, add and remove "
                 "lines, and save them into PANEL.CFG (the old file kept as PANEL.CFG.bak)");
    app.add_flag("--model-table", a.model_table, "print the simulator model as a markdown table and exit");
    app.callback([&app, &a] {
        std::string bitmap_dir;
        for (const cli::Occurrence& given : cli::options_in_order(app)) {
            if (given.option->get_name() == "--bitmaps") {
                bitmap_dir = given.value;
                a.bitmaps_given = true;
            } else if (!given.option->nonpositional()) {
                a.files.push_back(given.value);
                a.bitmap_dirs.push_back(bitmap_dir);
            }
        }
        check_sources(a);
        if (!a.options.allow_remote && !is_loopback(a.options.bind))
            throw cli::UsageError("serve: refusing to listen on " + a.options.bind + " without --allow-remote");
    });
}

int run_serve(const ServeArgs& a, std::ostream& out, std::ostream& err) {
    if (a.model_table) {
        out << model_table_markdown();
        return 0;
    }
    return serve(a, out, err);
}

const cli::CommandOf<ServeArgs> kServeCommand = {
    "serve",
    "[--port N] [--bind ADDR --allow-remote [--allow-host NAME]...] "
    "[--watch] ([--bitmaps DIR] FILES... | --panel PANEL.CFG [--window N] [--gauges DIR] [--root DIR] [--strict] "
    "[--resolution 1024] [--night] [--edit]) [--world FILE|demo [--route FILE | --track FILE]]",
    "Serves the gauges of FILES (.gau emulated, .so native) live on one page, each at its own\n"
    "size; or, with --panel, one [WindowNN] of a panel.cfg as render --panel draws it: its\n"
    "background at the window's size, each gauge scaled into its place, clicks in window pixels,\n"
    "a placeholder (no mouse areas) where a line's gauge cannot be drawn. With --watch, a FILE\n"
    "(or a module of the window) that changes on disk is loaded again, given the session so far\n"
    "(a gauge switched on stays on), tried over a second of frames and a draw of every element,\n"
    "and the page shows its picture without a reload (it reloads itself when the size or mouse\n"
    "areas changed); one that no longer loads or fails in its trial leaves the old gauge\n"
    "running. Each reload, failed load or FILE taken away is one line in the log and on stderr;\n"
    "a FILE that comes back is loaded again. With --watch --panel, a PANEL.CFG edit that lays\n"
    "the window out anew serves it again on the same port (the page reloads); one with an\n"
    "error keeps the window served and prints its first problem in one line. With --world the\n"
    "radios answer a world of navaids an aircraft flies through (by its route, its recorded\n"
    "track, or the page's flight targets), and the page shows a map beside the gauges. With\n"
    "--edit (and --panel), the layout mode: the page moves and resizes the window's running\n"
    "gauges, adds and removes gauge lines, and saves them into PANEL.CFG as minimal edits, the\n"
    "old file kept beside it; the window is then loaded again from the file, the model's values\n"
    "kept.\n",
    declare, run_serve};

}  // namespace

cli::Command serve_command() { return cli::command(kServeCommand); }

}  // namespace host::serve
