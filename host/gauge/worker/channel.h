// Messages between the host and the worker process that runs a gauge: a socket carrying
// length-prefixed frames of one kind byte and a payload of little fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/limits.h"

namespace host::worker {

enum class Kind : uint8_t {
    // host -> worker: the gauge operations, one kind each, and the unload that ends the worker;
    // each answered by one `done` or `failed`
#define GAUGE_OP_CALL(name, result, parameters, arguments) name,
#define GAUGE_OP_QUERY GAUGE_OP_CALL
#include "host/gauge/gauge_operations.def"
    unload,
    // worker -> host
    ready, done, failed,
};

class Message {
public:
    Message() = default;
    explicit Message(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }

    Message& u32(uint32_t v);
    Message& u64(uint64_t v);
    Message& f64(double v);
    Message& bytes(const void* data, std::size_t size);
    Message& text(const std::string& s) { return bytes(s.data(), s.size()); }

    // Reading back in the order written; a short message throws HostError.
    uint32_t take_u32();
    uint64_t take_u64();
    double take_f64();
    std::vector<uint8_t> take_bytes();
    std::string take_text();
    // A count of items that each take at least `item_bytes` of what is left; more is a broken message.
    std::size_t take_count(std::size_t item_bytes = 1);

    const std::vector<uint8_t>& payload() const { return payload_; }
    std::vector<uint8_t>& payload() { return payload_; }

private:
    void take(void* out, std::size_t size);

    Kind kind_ = Kind::done;
    std::vector<uint8_t> payload_;
    std::size_t read_at_ = 0;
};

// The host counts its live workers (+1 after a fork, -1 once reaped) in a page every worker
// shares: a wait spins only while the host and each worker have a CPU of their own, since a
// spinning process would otherwise take the CPU the one it waits for needs.
void count_worker(int change);

// One end of the socket. Sending to a closed end fails quietly (the reader sees the end);
// receiving returns nothing at the end of the stream or after `timeout_ms` (-1: no limit).
class Channel {
public:
    explicit Channel(int fd) : fd_(fd) {}
    ~Channel();
    void adopt(int fd);  // takes over `fd` in place of its own
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool send(const Message& m);
    enum class Status { message, closed, timeout };
    Status receive(Message& out, int timeout_ms);
    // Whether something (a message or the end) can be read within `timeout_ms`; what came is
    // taken into the buffer, so the receive after it makes no call of its own.
    bool readable(int timeout_ms);
    // Whether the last receive began within limits::kChannelStreamingMicroseconds, and every
    // process of the panel has a CPU: a wait now spins before it sleeps.
    bool streaming() const;

    // Messages sent and received through this end so far.
    uint64_t messages() const { return messages_; }

private:
    // Whether a byte can be read within `microseconds`, polled without sleeping.
    bool arrives_soon(int microseconds) const;
    // Whether a byte can be read by `deadline_ns` (INT64_MAX: no limit): first on the CPU when
    // `spin`, for about twice what the last message took to come, then asleep in poll.
    bool wait(int64_t deadline_ns, bool spin) const;
    static int64_t deadline_of(int timeout_ms);
    bool read_all(void* out, std::size_t size, int64_t deadline_ns, bool spin, Status& status);
    // One recv of what the socket holds into the empty buffer; false at the end of the stream.
    bool fill();
    std::size_t buffered() const { return in_end_ - in_begin_; }

    int fd_;
    // Bytes read and not yet taken: a message's header and payload come in one recv.
    std::vector<uint8_t> in_;
    std::size_t in_begin_ = 0, in_end_ = 0;
    bool in_closed_ = false;  // the end of the stream (or a broken one) was read
    int64_t receive_began_ns_ = INT64_MIN / 2;  // never: the first wait sleeps
    mutable int spin_us_ = limits::kChannelSpinFloorMicroseconds;
    uint64_t messages_ = 0;
};

}  // namespace host::worker
