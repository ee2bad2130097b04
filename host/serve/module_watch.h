// `serve --watch`: the served module files looked at on the server's tick, at most every
// kWatchEveryMs; a file whose size, modification time or inode changed, and then held still for
// one more look, is loaded again. The files' folders are watched with inotify, so an idle watch
// only reads an empty event queue and looks at no file until something in a folder changed
// (and then on each look until the change held still); without inotify, or once a watched
// folder goes away, every look looks at every file. Loading happens here, outside the session's lock; the session
// tries the new gauge and puts it in place. A file taken away (deleted, renamed) that stays away
// for one more look is told once; when it comes back it is loaded as a new build, whatever it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/panel/loaded_gauge.h"

namespace host::serve {

// What a served gauge is loaded again from.
struct WatchedModule {
    std::string path;
    std::function<panel::LoadedGauge()> load;  // throws as panel::load_gauge_file does
};

class ModuleWatch {
public:
    // One for each gauge, in order; the files as they are now count as loaded. `notify`:
    // false looks at the files on every look, as without inotify.
    explicit ModuleWatch(std::vector<WatchedModule> modules, bool notify = true);
    ~ModuleWatch();
    ModuleWatch(const ModuleWatch&) = delete;
    ModuleWatch& operator=(const ModuleWatch&) = delete;

    struct Change {
        std::size_t gauge = 0;
        bool gone = false;                        // the file was taken away: nothing loaded
        std::optional<panel::LoadedGauge> fresh;  // none when loading failed
        std::string error;                        // why
    };
    // The modules that changed and held still since the last look, each loaded again or gone;
    // nothing when the last look was less than kWatchEveryMs before `now`.
    std::vector<Change> look(std::chrono::steady_clock::time_point now);

    bool notified() const { return notify_fd_ >= 0; }    // inotify tells of changes; else every look stats
    uint64_t file_looks() const { return file_looks_; }  // looks that looked at the files

private:
    bool something_changed();
    struct Stamp {
        bool present = false;
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modified_ns = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stamp_of(const std::string& path);
    struct Module {
        WatchedModule module;
        Stamp loaded;  // the file as last loaded (or tried)
        Stamp seen;    // as the last look saw it
    };
    std::vector<Module> modules_;
    std::chrono::steady_clock::time_point looked_{};
    int notify_fd_ = -1;
    bool unsettled_ = false;  // a look saw a change that has not held still yet
    uint64_t file_looks_ = 0;
};

}  // namespace host::serve
