#include "host/serve/module_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "host/limits.h"

namespace host::serve {

namespace {

// A build writes beside the file and renames it over, or writes it in place, or removes it.
constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

ModuleWatch::ModuleWatch(std::vector<WatchedModule> modules, bool notify) {
    std::set<std::string> folders;
    for (WatchedModule& m : modules) {
        Stamp now = stamp_of(m.path);
        std::filesystem::path folder = std::filesystem::path(m.path).parent_path();
        folders.insert(folder.empty() ? "." : folder.string());
        modules_.push_back({std::move(m), now, now});
    }
    if (!notify) return;
    notify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const std::string& folder : folders)
        if (notify_fd_ >= 0 && inotify_add_watch(notify_fd_, folder.c_str(), kFolderEvents) < 0) {
            ::close(notify_fd_);  // a folder it cannot watch: every look looks
            notify_fd_ = -1;
        }
}

ModuleWatch::~ModuleWatch() {
    if (notify_fd_ >= 0) ::close(notify_fd_);
}

// Whether the queue held an event; a watched folder gone (or the queue lost) turns to polling.
bool ModuleWatch::something_changed() {
    if (notify_fd_ < 0) return true;
    bool any = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        ssize_t n = ::read(notify_fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        any = true;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                ::close(notify_fd_);
                notify_fd_ = -1;
                return true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return any;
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
    if (!something_changed() && !unsettled_) return changes;
    ++file_looks_;
    unsettled_ = false;
    for (std::size_t i = 0; i < modules_.size(); ++i) {
        Module& m = modules_[i];
        Stamp stamp = stamp_of(m.module.path);
        bool settled = stamp == m.seen;
        m.seen = stamp;
        if (!settled) unsettled_ = true;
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
