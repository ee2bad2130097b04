// The live session's recording (session_recorder.h) as the pages download it: each file copied
// out under the session's lock, whole or in pieces. Locked as session_core.h says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/serve/session_core.h"
#include "host/serve/session_recorder.h"

namespace host::serve {

class SessionRecording {
public:
    using File = SessionRecorder::File;
    using Cut = SessionRecorder::Cut;
    // `replay`: the run command line before the script. A recording that stops says why in the log.
    SessionRecording(SessionCore& core, const std::string& replay, RecordingLimits limits);

    // The session so far as a `gaugehost run` script, and the output replaying it prints.
    // `frames`: as they stood after that frame (nullopt: now), so two downloads agree.
    std::string script(std::optional<uint64_t> frames = std::nullopt) const;
    std::string expected(std::optional<uint64_t> frames = std::nullopt) const;
    // The same in pieces, each copied out under the lock: where the files end at `frames`, then
    // up to `max` bytes of one of them from `offset` as it stood there.
    Cut cut(std::optional<uint64_t> frames = std::nullopt) const;
    std::string piece(File file, const Cut& cut, std::size_t offset, std::size_t max) const;
    RecordingStatus status() const;

    // The engine's observer that writes the recording.
    SessionRecorder& recorder_locked() { return recorder_; }
    RecordingStatus status_locked() const { return recorder_.status(); }
    // The recording ends here (a gauge stopped or loaded again): once, with its reason.
    void stop_locked(const std::string& why) { recorder_.stop(why); }

private:
    SessionCore& core_;
    SessionRecorder recorder_;
};

}  // namespace host::serve
