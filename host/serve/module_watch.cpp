#include "host/serve/module_watch.h"

#include <sys/stat.h>

#include "host/limits.h"

namespace host::serve {

ModuleWatch::ModuleWatch(std::vector<WatchedModule> modules) {
    for (WatchedModule& m : modules) {
        Stamp now = stamp_of(m.path);
        modules_.push_back({std::move(m), now, now});
    }
}

ModuleWatch::Stamp ModuleWatch::stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::vector<ModuleWatch::Change> ModuleWatch::look(std::chrono::steady_clock::time_point now) {
    std::vector<Change> changes;
    if (now - looked_ < std::chrono::milliseconds(limits::kWatchEveryMs)) return changes;
    looked_ = now;
    for (std::size_t i = 0; i < modules_.size(); ++i) {
        Module& m = modules_[i];
        Stamp stamp = stamp_of(m.module.path);
        bool settled = stamp == m.seen;
        m.seen = stamp;
        if (!settled || stamp == m.loaded) continue;
        m.loaded = stamp;
        // A file taken away leaves the gauge as it is; as `loaded` now says absent, its return is
        // a change even when it comes back the same (renamed back).
        if (!stamp.present) {
            changes.push_back(Change{i, true, std::nullopt, {}});
            continue;
        }
        Change change{i, false, std::nullopt, {}};
        try {
            change.fresh = m.module.load();
        } catch (const std::exception& e) {
            change.error = e.what();
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

}  // namespace host::serve
