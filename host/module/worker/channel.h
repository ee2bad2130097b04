// Messages between the host and the worker process that runs a module: a socket carrying
// length-prefixed frames of one kind byte and a payload of little fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host::worker {

enum class Kind : uint8_t {
    // host -> worker: requests, each answered by `ok` or `error` after any callbacks
    export_address, read, write, store, allocate, make_panel_table, call_entry, call_hook, call_service,
    call_element, call_mouse, bitmap, bitmap_ids, instruction_count,
    // worker -> host
    ready, ok, error,
    lookup_var, key_event,  // callbacks, answered by `ok` or `error`
    sound,                  // no answer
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

    const std::vector<uint8_t>& payload() const { return payload_; }
    std::vector<uint8_t>& payload() { return payload_; }

private:
    void take(void* out, std::size_t size);

    Kind kind_ = Kind::ok;
    std::vector<uint8_t> payload_;
    std::size_t read_at_ = 0;
};

// One end of the socket. Sending to a closed end fails quietly (the reader sees the end);
// receiving returns nothing at the end of the stream or after `timeout_ms` (-1: no limit).
class Channel {
public:
    explicit Channel(int fd) : fd_(fd) {}
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool send(const Message& m);
    enum class Status { message, closed, timeout };
    Status receive(Message& out, int timeout_ms);

private:
    bool read_all(void* out, std::size_t size, int timeout_ms, Status& status);

    int fd_;
};

}  // namespace host::worker
