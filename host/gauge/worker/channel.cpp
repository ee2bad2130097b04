/*
 * Message payloads are built and parsed field by field here, and frames move over a stream socket
 * as a five-byte header (size, then kind) followed by the payload. A receive sets one deadline,
 * then fetches header and payload through read_all, which drains the buffer first, waits when it
 * is empty and refills it with one recv. A wait either polls in a busy loop or sleeps in poll,
 * depending on how recently the last receive began, the shared worker count and the machine's
 * load. Once recv has reported the end of the stream, that state holds until another descriptor is
 * adopted.
 */
#include "host/gauge/worker/channel.h"

#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/gauge/worker/worker_activity.h"
#include "host/limits.h"
#include "host/module/module_runtime.h"

namespace host::worker {
namespace {

// A frame longer than this is a broken stream, not a message: the largest payload is one
// bitmap resource (host/limits.h).
constexpr uint32_t kMaxFrameBytes = 64u << 20;
// What one recv takes: a frame's answer with its views is a few KiB.
constexpr std::size_t kBufferBytes = 64u << 10;

// Mapped before main, so every worker forked after shares it.
std::atomic<int>* const live_workers = [] {
    // A failed mapping leaves the pointer null: count_worker then does nothing and
    // every_process_has_a_cpu answers false, so waits sleep instead of spinning.
    void* page = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? nullptr : new (page) std::atomic<int>(0);
}();

int cpus() {
    // Taken once from the affinity mask, so CPUs this process may not run on are left out and a
    // later change of the mask goes unnoticed. A failed query counts as one CPU, which rules out
    // spinning as soon as one worker lives.
    static const int count = [] {
        cpu_set_t set;
        return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    }();
    return count;
}

// Whether the machine has a CPU to spare, by the runnable count of /proc/loadavg, looked at
// every 50 ms: on a busy machine a spinning process takes the CPU another one needs, and a
// sleep costs less.
bool machine_has_room() {
    // Half of INT64_MIN makes the first difference huge without overflowing, so the first call
    // reads the file. Threads that race here at worst read it twice or use the previous answer,
    // which is why relaxed order is enough.
    static std::atomic<int64_t> looked{INT64_MIN / 2};
    static std::atomic<bool> room{false};
    const int64_t now = monotonic_ns();
    if (now - looked.load(std::memory_order_relaxed) < 50'000'000) return room.load(std::memory_order_relaxed);
    looked.store(now, std::memory_order_relaxed);
    bool spare = false;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        double one, five, fifteen;
        int running = 0, tasks = 0;
        // The fourth field looks like "3/412": 3 runnable, this process among them, of 412. On 4
        // CPUs, 3 leaves room and 4 does not; a line that does not parse leaves `spare` false.
        if (std::fscanf(f, "%lf %lf %lf %d/%d", &one, &five, &fifteen, &running, &tasks) == 5)
            spare = running < get_nprocs();
        std::fclose(f);
    }
    room.store(spare, std::memory_order_relaxed);
    return spare;
}

bool every_process_has_a_cpu() {
    // The 1 added is the host itself: 4 CPUs allow up to 3 workers. The cheap count comes first,
    // so the load is not looked at when the count already rules spinning out.
    return live_workers != nullptr && live_workers->load(std::memory_order_relaxed) + 1 <= cpus() &&
           machine_has_room();
}

}  // namespace

void count_worker(int change) {
    // Relaxed is enough, since the count only steers how waits behave and no other data is
    // published through it.
    if (live_workers != nullptr) live_workers->fetch_add(change, std::memory_order_relaxed);
}

Message& Message::u32(uint32_t v) {
    // The bytes go in as they lie in memory, with no conversion of byte order: both ends run on
    // one machine.
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    payload_.insert(payload_.end(), p, p + sizeof v);
    return *this;
}
Message& Message::u64(uint64_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    payload_.insert(payload_.end(), p, p + sizeof v);
    return *this;
}
Message& Message::f64(double v) {
    uint64_t bits;
    // Copying the bits keeps every value exact, negative zero and NaN payloads included.
    std::memcpy(&bits, &v, sizeof bits);
    return u64(bits);
}
Message& Message::bytes(const void* data, std::size_t size) {
    // The length takes eight bytes even when nothing follows, so an empty text still occupies
    // eight bytes of the payload.
    u64(size);
    const auto* p = static_cast<const uint8_t*>(data);
    payload_.insert(payload_.end(), p, p + size);
    return *this;
}

void Message::take(void* out, std::size_t size) {
    // read_at_ never passes the payload's end, so this subtraction cannot wrap, while `read_at_ +
    // size` could for a huge size.
    if (size > payload_.size() - read_at_) throw HostError("worker message too short");
    std::memcpy(out, payload_.data() + read_at_, size);
    read_at_ += size;
}

uint32_t Message::take_u32() {
    uint32_t v;
    take(&v, sizeof v);
    return v;
}
uint64_t Message::take_u64() {
    uint64_t v;
    take(&v, sizeof v);
    return v;
}
double Message::take_f64() {
    uint64_t bits = take_u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
std::vector<uint8_t> Message::take_bytes() {
    uint64_t size = take_u64();
    // Tested before the vector is built, so a garbled length throws HostError instead of asking
    // for that much memory.
    if (size > payload_.size() - read_at_) throw HostError("worker message too short");
    std::vector<uint8_t> out(payload_.begin() + static_cast<std::ptrdiff_t>(read_at_),
                             payload_.begin() + static_cast<std::ptrdiff_t>(read_at_ + size));
    read_at_ += size;
    return out;
}
std::size_t Message::take_count(std::size_t item_bytes) {
    uint32_t count = take_u32();
    // Dividing avoids the overflow that count * item_bytes could meet. With 24 bytes left and
    // items of at least 8, a count of 3 passes and 4 throws, before the caller's loop reads or
    // allocates anything.
    if (item_bytes != 0 && count > (payload_.size() - read_at_) / item_bytes) throw HostError("worker message too short");
    return count;
}

std::string Message::take_text() {
    std::vector<uint8_t> b = take_bytes();
    return std::string(b.begin(), b.end());
}

Channel::~Channel() {
    if (fd_ >= 0) close(fd_);
}

void Channel::adopt(int fd) {
    // `fd` must differ from the descriptor held, which is closed first. Bytes still buffered came
    // from the old stream and are dropped with its end mark; the message count and the learnt spin
    // time carry on.
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    in_begin_ = in_end_ = 0;
    in_closed_ = false;
}

bool Channel::send(const Message& m) {
    // The header and the payload go out as they lie, without a copy into one frame.
    const std::vector<uint8_t>& payload = m.payload();
    uint8_t header[5];
    uint32_t size = static_cast<uint32_t>(payload.size());
    std::memcpy(header, &size, 4);
    header[4] = static_cast<uint8_t>(m.kind());
    const std::size_t total = sizeof header + payload.size();
    std::size_t done = 0;
    // sendmsg may take only part, so `done` counts across header and payload together. At 3, two
    // header bytes and the whole payload remain; at 105, the header is skipped and the payload
    // continues from byte 100.
    while (done < total) {
        iovec left[2];
        std::size_t parts = 0;
        if (done < sizeof header) left[parts++] = {header + done, sizeof header - done};
        std::size_t sent_of_payload = done > sizeof header ? done - sizeof header : 0;
        if (sent_of_payload < payload.size())
            left[parts++] = {const_cast<uint8_t*>(payload.data()) + sent_of_payload, payload.size() - sent_of_payload};
        msghdr message{};
        message.msg_iov = left;
        message.msg_iovlen = parts;
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which by default
        // ends the process, instead of returning an error.
        ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    ++messages_;
    return true;
}

bool Channel::streaming() const {
    // The time test comes first, so an idle channel answers without looking at the machine's load.
    // Before the first receive the start time is far in the past and this is false.
    return monotonic_ns() - receive_began_ns_ <= int64_t{limits::kChannelStreamingMicroseconds} * 1000 &&
           every_process_has_a_cpu();
}

bool Channel::readable(int timeout_ms) {
    // True promises at least one byte or the end, not a whole message: if only part of a frame has
    // come, the next receive still waits for the rest.
    if (buffered() != 0 || in_closed_) return true;
    if (!wait(deadline_of(timeout_ms), streaming())) return false;
    fill();  // the end, too, is what can be read now
    return true;
}

int64_t Channel::deadline_of(int timeout_ms) {
    // INT64_MAX stands for no limit and becomes poll's -1 in wait. A timeout of 0 gives a deadline
    // of now, and wait still probes the socket once before giving up.
    return timeout_ms < 0 ? INT64_MAX : monotonic_ns() + int64_t{timeout_ms} * 1'000'000;
}

bool Channel::wait(int64_t deadline_ns, bool spin) const {
    if (buffered() != 0 || in_closed_) return true;
    if (arrives_soon(0)) return true;  // already there: nothing learnt about the peer
    const int64_t began = monotonic_ns();
    bool ready = spin && arrives_soon(spin_us_);
    while (!ready) {
        // Worked out anew on each pass, so interruptions by signals do not lengthen the wait. The
        // milliseconds are rounded up: with 0.4 ms left poll gets 1, where rounding down would
        // give 0 and a timeout ahead of the deadline.
        const int64_t left_ns = deadline_ns - monotonic_ns();
        const int left_ms = deadline_ns == INT64_MAX ? -1
                            : left_ns <= 0          ? 0
                                                    : static_cast<int>(std::min<int64_t>((left_ns + 999'999) / 1'000'000, INT32_MAX));
        pollfd pfd{fd_, POLLIN, 0};
        const int n = poll(&pfd, 1, left_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return false;
        // A hang-up also wakes poll and counts as ready; the recv that follows reports it as the
        // end.
        ready = true;
    }
    // The next spin lasts twice what this message took, when that is within the most a spin may
    // last; a peer slower than that is waited for asleep.
    const int64_t took_us = (monotonic_ns() - began) / 1000;
    // A message that took 30 us makes the next spin 60 us, if that lies between the floor and the
    // most allowed. A timed-out wait has already returned and leaves the value alone.
    spin_us_ = 2 * took_us <= limits::kChannelSpinMicroseconds
                   ? std::max(static_cast<int>(2 * took_us), limits::kChannelSpinFloorMicroseconds)
                   : limits::kChannelSpinFloorMicroseconds;
    return true;
}

bool Channel::arrives_soon(int microseconds) const {
    const int64_t until = monotonic_ns() + int64_t{microseconds} * 1000;
    // The test comes last, so 0 microseconds still means one probe that does not block.
    do {
        pollfd pfd{fd_, POLLIN, 0};
        if (poll(&pfd, 1, 0) > 0) return true;
    } while (monotonic_ns() < until);
    return false;
}

bool Channel::fill() {
    if (in_.empty()) in_.resize(kBufferBytes);
    // Rewinding would lose unread bytes, so callers come here only with an empty buffer. Its
    // storage is allocated on first use and then kept.
    in_begin_ = in_end_ = 0;
    for (;;) {
        ssize_t n = ::recv(fd_, in_.data(), in_.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the peer's orderly end and a negative value an error; both are remembered as the
        // end, so later reads do not touch the socket again.
        if (n <= 0) {
            in_closed_ = true;
            return false;
        }
        in_end_ = static_cast<std::size_t>(n);
        return true;
    }
}

// Writes `status` only on failure. Header and payload share the caller's deadline, so the timeout
// bounds the whole message and not each read.
bool Channel::read_all(void* out, std::size_t size, int64_t deadline_ns, bool spin, Status& status) {
    auto* p = static_cast<uint8_t*>(out);
    std::size_t done = 0;
    while (done < size) {
        if (buffered() != 0) {
            const std::size_t n = std::min(size - done, buffered());
            std::memcpy(p + done, in_.data() + in_begin_, n);
            in_begin_ += n;
            done += n;
            continue;
        }
        if (in_closed_) {
            status = Status::closed;
            return false;
        }
        if (!wait(deadline_ns, spin)) {
            status = Status::timeout;
            return false;
        }
        // The buffer is empty here, so reading past it keeps the order of bytes. Asking for
        // exactly what is missing leaves the next frame in the socket, while a smaller remainder
        // goes through fill, which may take the start of that frame along.
        if (size - done >= kBufferBytes) {
            // A bitmap's payload goes straight where it belongs.
            ssize_t n = ::recv(fd_, p + done, size - done, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                in_closed_ = true;
                status = Status::closed;
                return false;
            }
            done += static_cast<std::size_t>(n);
        } else if (!fill()) {
            status = Status::closed;
            return false;
        }
    }
    return true;
}

Channel::Status Channel::receive(Message& out, int timeout_ms) {
    uint8_t header[5];
    Status status = Status::message;
    // Must be asked before receive_began_ns_ is set below: afterwards the last receive would
    // appear to have begun just now.
    const bool spin = streaming();
    const int64_t deadline = deadline_of(timeout_ms);
    receive_began_ns_ = monotonic_ns();
    if (!read_all(header, sizeof header, deadline, spin, status)) return status;
    uint32_t size;
    std::memcpy(&size, header, 4);
    // Checked before the resize, so that a garbled size never turns into an allocation.
    if (size > kMaxFrameBytes) return Status::closed;
    // From here `out` is overwritten even if the payload never arrives; only Status::message makes
    // it usable.
    out = Message(static_cast<Kind>(header[4]));
    out.payload().resize(size);
    if (size != 0 && !read_all(out.payload().data(), size, deadline, spin, status)) return status;
    ++messages_;
    return Status::message;
}

}  // namespace host::worker
