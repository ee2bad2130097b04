// Plain sockets for the server tests: clients that misbehave the way no HTTP library lets one.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace serve_tests {

class RawClient {
public:
    // `receive_buffer` (bytes, 0: the system's): a small one keeps a server that writes
    // faster than this client reads waiting on it.
    explicit RawClient(int port, int receive_buffer = 0);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Sends what the socket takes; returns the bytes sent before the peer refused more.
    std::size_t send(const std::string& data);
    // Reads until the peer closes or `limit` passes; returns what came.
    std::string read_all(std::chrono::milliseconds limit);
    // Reads once, at most `max` bytes, if any come within `limit`; returns all read so far.
    std::string read_some(std::size_t max, std::chrono::milliseconds limit);
    // Reads until `needle` appears (or the limit passes); returns all read so far.
    std::string read_until(const std::string& needle, std::chrono::milliseconds limit);
    // Whether the peer closed the connection within `limit`.
    bool closed_within(std::chrono::milliseconds limit);

private:
    int fd_ = -1;
    std::string pending_;
};

// What the kernel says of the server's own end of a connection: the server runs in the
// test's process, so its sockets are the test's to look at.
struct ServerEnd {
    bool nodelay = false;        // Nagle's algorithm off
    uint32_t data_segments = 0;  // segments with data it sent, retransmissions not counted
};
// The open connections to `port` as the server holds them (its listening socket left out).
std::vector<ServerEnd> server_ends(int port);

// The status code of a raw response, 0 if none.
int status_of(const std::string& response);
// The body of a raw response (after the blank line).
std::string body_of(const std::string& response);

}  // namespace serve_tests
