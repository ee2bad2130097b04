// One client connection as httplib reads and writes it. The connection loop fills its buffer
// with a whole request (head and body) before a request thread sees it, so httplib's reads
// never wait on the client; an answer collects until flush() and leaves in one write, unless
// the request asked for an event stream, whose writes go out as they come.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "host/serve/http_guard.h"

namespace host::serve {

class Connection : public httplib::Stream {
public:
    // Takes `sock` (closed with the connection) and counts itself in `open` while it lives.
    Connection(int sock, int wake, const HttpLimits& limits, GuardedServer::Held& held, std::atomic<std::size_t>& open);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Reads what the socket holds now, without waiting; false once the client closed or failed.
    bool receive_now();
    // Bytes of requests read and not yet handed to httplib.
    std::size_t buffered() const { return in_.size() - in_pos_; }
    // Where the head that begins the buffer ends (after its blank line), or npos.
    std::size_t head_end() const;
    // The buffered head, up to and including its blank line (head_end() must be found).
    std::string head() const { return in_.substr(in_pos_, head_end()); }

    // Sends a refusal of the request in one line, without waiting, and ends the sending side.
    void send_refusal(const HeadVerdict& v);

    void set_streaming(bool on) { streaming_ = on; }
    bool streaming() const { return streaming_; }
    bool flush();
    std::size_t served = 0;  // requests answered on it

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, std::size_t size) override;
    ssize_t write(const char* ptr, std::size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    enum class Ready { data, silent, stopped };
    Ready poll_socket(short events, int timeout_ms) const;
    bool receive();
    bool send_all(const char* data, std::size_t size);
    void address(bool local, std::string& ip, int& port) const;

    int sock_, wake_;
    const HttpLimits& limits_;
    std::string in_;
    std::size_t in_pos_ = 0;
    std::string out_;
    GuardedServer::Held& held_;
    std::atomic<std::size_t>& open_;
    bool streaming_ = false;
};

}  // namespace host::serve
