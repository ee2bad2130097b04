// Page input that may arrive out of order (each post can take its own connection): every
// control remembers the newest sequence number applied, and an older one from the same page
// is dropped, so no stale value wins. Pages do not share numbers: another page's input applies.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace host::serve {

class InputOrder {
public:
    // Runs `apply` unless `seq` is older than or equal to the newest applied to `control` from
    // `client` (0: no number, always runs); returns whether it ran. Applies run one at a time, so the check holds for them.
    template <class Apply>
    bool apply_if_newest(const std::string& control, const std::string& client, uint64_t seq, Apply&& apply) {
        std::lock_guard lock(mutex_);
        auto it = newest_.find(control);
        if (seq != 0 && it != newest_.end() && it->second.client == client && seq <= it->second.seq) return false;
        apply();  // may throw: the number is not taken then
        newest_[control] = Latest{client, seq};
        return true;
    }

private:
    struct Latest {
        std::string client;
        uint64_t seq = 0;
    };
    std::mutex mutex_;
    std::map<std::string, Latest> newest_;  // one per control, and controls are few
};

}  // namespace host::serve
