/*
 * Parses a serve command line by hand, loads the named modules and serves them until SIGINT or
 * SIGTERM arrives. parse() reports bad usage by throwing Usage, which serve_main turns into exit
 * code 2; exceptions from loading or serving become code 1 and one line on stderr. The signals are
 * blocked before the gauges, the server and the waiter thread are made, so that the waiter can
 * collect them and stop the server.
 */
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "host/serve/panel_server.h"
#include "host/tools/loader.h"

namespace host::serve {
namespace {

constexpr const char* kUsage =
    "usage: gaugehost serve [--port N] [--bind ADDR --allow-remote] FILES...\n"
    "  Serves the gauges of FILES (.gau emulated, .so native) live on one page.\n"
    "  --port N        port to listen on (default 8418; 0 picks a free one)\n"
    "  --bind ADDR     address to listen on (default 127.0.0.1)\n"
    "  --allow-remote  required for any address outside 127.0.0.0/8 and ::1\n"
    "  --bitmaps DIR   bitmaps the FILES after it lack, as DIR/<hex id>.bmp (native .so builds)\n"
    "  --model-table   print the simulator model as a markdown table and exit\n";

// Not a std::exception, so it is caught apart from load errors and gets the usage text and its own
// exit code.
struct Usage {
    std::string what;
};

struct Args {
    ServeOptions options;
    std::vector<std::string> files;
    std::vector<std::string> bitmap_dirs;  // one for each file
    bool help = false, model_table = false;
};

Args parse(int argc, char** argv) {
    Args a;
    std::string bitmap_dir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as it stands and moves i past it, so the loop does not read it
        // again; even a value that begins with "--" is accepted.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw Usage{arg + " needs a value"};
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") a.help = true;
        else if (arg == "--model-table") a.model_table = true;
        else if (arg == "--allow-remote") a.options.allow_remote = true;
        else if (arg == "--bind") a.options.bind = value();
        else if (arg == "--bitmaps") bitmap_dir = value();
        else if (arg == "--port") {
            std::string v = value();
            int port = -1;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
            // The whole text must be a number in range: "80x" stops before the x, "70000" is too
            // large, and an empty value fails to parse.
            if (ec != std::errc() || end != v.data() + v.size() || port < 0 || port > 65535)
                throw Usage{"--port takes a number 0..65535, not \"" + v + "\""};
            a.options.port = port;
        } else if (arg.starts_with("--")) throw Usage{"unknown option " + arg};
        else {
            // Takes the directory in force at this point, so a later --bitmaps leaves earlier
            // files alone.
            a.files.push_back(arg);
            a.bitmap_dirs.push_back(bitmap_dir);
        }
    }
    if (!a.help && !a.model_table && a.files.empty()) throw Usage{"no module files given"};
    if (!a.options.allow_remote && !is_loopback(a.options.bind))
        throw Usage{"refusing to listen on " + a.options.bind + " without --allow-remote"};
    return a;
}

}  // namespace

int serve_main(int argc, char** argv) {
    Args args;
    try {
        args = parse(argc, argv);
    } catch (const Usage& u) {
        std::cerr << "gaugehost serve: " << u.what << "\n" << kUsage;
        return 2;
    }
    if (args.help) {
        std::cout << kUsage;
        return 0;
    }
    if (args.model_table) {
        std::cout << model_table_markdown();
        return 0;
    }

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

    // The mask guard lives outside this block, so the signals stay blocked until the gauges and
    // the server are gone and any error is printed.
    try {
        std::vector<LoadedGauge> gauges;
        for (std::size_t i = 0; i < args.files.size(); ++i) {
            const std::string& file = args.files[i];
            LoadedGauge g;
            g.file = file;
            g.host = std::make_unique<GaugeHost>(gaugehost::load_module(file));
            g.fetch = gaugehost::bitmap_fetch(g.host->runtime(), args.bitmap_dirs[i]);
            gauges.push_back(std::move(g));
        }
        PanelServer server(std::move(gauges), args.options);
        // The port to print is the one bind() returns, since --port 0 asks for a free one.
        int port = server.bind();
        std::string shown = args.options.bind.find(':') != std::string::npos ? "[" + args.options.bind + "]"
                                                                             : args.options.bind;
        std::cout << "gaugehost serve: " << args.files.size() << " gauge(s) on http://" << shown << ":" << port
                  << "/" << std::endl;
        // The mask is copied but the server is held by reference, so this thread must be joined
        // before the server goes out of scope.
        std::thread waiter([&server, signals] {
            int sig = 0;
            sigwait(&signals, &sig);
            server.stop();
        });
        server.run();
        // run() also returns when listening fails; wake the waiter then.
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
        // The waiter has called stop() already, so stop() has to bear a second call.
        server.stop();
        std::cout << "gaugehost serve: stopped" << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::string line = e.what();
        // A message of several lines is joined with spaces to keep the error on one line.
        for (char& c : line)
            if (c == '\n') c = ' ';
        std::cerr << "gaugehost serve: " << line << "\n";
        return 1;
    }
}

}  // namespace host::serve
