/*
 * Runs a module in a forked child process and presents it to the host as an ordinary
 * ModuleRuntime. load_in_worker sets up a socket for messages and a pipe for the child's stderr,
 * forks, and waits until the child reports that it is ready. From then on, a call that needs the
 * module goes through transact, which sends one request and serves callbacks and sounds until the
 * answer arrives. If the worker dies, hangs or breaks the protocol, stopped ends it and stores the
 * reason in dead_, and later requests fail at once with that text.
 */
#include "host/module/worker/worker_runtime.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "host/base/printable.h"
#include "host/module/worker/channel.h"

#if defined(__SANITIZE_ADDRESS__)
// One compiler family defines a macro for AddressSanitizer and another answers through
// __has_feature. The second test is nested because a preprocessor without __has_feature could not
// parse it in the same condition.
#define HOST_WORKER_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_WORKER_UNDER_ASAN 1
#endif
#endif

namespace host::worker {
namespace {

// What the worker wrote to its stderr before it ended: the emulator's own last words.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    // load_in_worker makes the pipe non-blocking, so an empty pipe ends the loop instead of
    // stalling the host. The size is tested before each read, so the text may pass 1 MiB by less
    // than one buffer.
    for (ssize_t n; text.size() < (1u << 20) && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Gives the middle of a sentence that stopped completes, such as "was ended by signal 6
// (SIGABRT)". The name is left out when the C library has none for that number.
std::string how_it_ended(int status) {
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        const char* name = sigabbrev_np(sig);
        return "was ended by signal " + std::to_string(sig) + (name ? std::string(" (SIG") + name + ")" : "");
    }
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

// Sets the soft and hard limits together, so an unprivileged process cannot raise its limit again.
void limit(int resource, rlim_t value) {
    rlimit r{value, value};
    setrlimit(resource, &r);
}

// Owns the child process, the socket and the read end of the stderr pipe. Even const methods
// exchange messages and may find the worker dead, which is why pid_, channel_ and dead_ are
// mutable.
class WorkerRuntime final : public ModuleRuntime {
public:
    WorkerRuntime(std::string label, pid_t pid, int socket, int errors, WorkerOptions options)
        : label_(std::move(label)), pid_(pid), channel_(socket), errors_(errors),
          timeout_ms_(options.reply_seconds * 1000) {}

    ~WorkerRuntime() override {
        // stopped sets pid_ to -1 once it has reaped the child, so a process id that may have been
        // reused is not signalled here. Killing first keeps waitpid from blocking, and waiting
        // leaves no zombie.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(errors_);
    }

    // Sends nothing, since the worker reports by itself once loading ends; the request object only
    // fills the parameter. If loading failed, the worker's error is thrown from here.
    void await_ready() {
        Message m = transact(Message(Kind::ready), "loading", false);
        describe_ = m.take_text();
        pointer_size_ = m.take_u32();
    }

    using ModuleRuntime::read;
    using ModuleRuntime::store;
    using ModuleRuntime::write;
    std::string describe() const override { return describe_; }
    unsigned pointer_size() const override { return pointer_size_; }

    Addr export_address(const std::string& name) const override {
        return transact(Message(Kind::export_address).text(name), "an export lookup").take_u64();
    }
    void read(Addr address, void* out, std::size_t size) const override {
        Message m = transact(Message(Kind::read).u64(address).u64(size), "a memory read");
        std::vector<uint8_t> bytes = m.take_bytes();
        // The size is checked before copying, so a wrong answer cannot write past the caller's
        // buffer.
        if (bytes.size() != size) throw HostError(label_ + ": the worker answered a read of the wrong size");
        if (size != 0) std::memcpy(out, bytes.data(), size);
    }
    void write(Addr address, const void* in, std::size_t size) override {
        transact(Message(Kind::write).u64(address).bytes(in, size), "a memory write");
    }
    void store(Addr address, const void* in, std::size_t size) override {
        transact(Message(Kind::store).u64(address).bytes(in, size), "a write for the module");
    }
    Addr allocate(std::size_t size) override {
        return transact(Message(Kind::allocate).u64(size), "an allocation").take_u64();
    }
    Addr make_panel_table(PanelServices* services) override {
        // Stored before the request goes out, so a callback made while the table is being built
        // already finds the services. The pointer itself is not sent to the worker.
        services_ = services;
        return transact(Message(Kind::make_panel_table), "making the panel table").take_u64();
    }
    void on_sound(std::function<void(const SoundRequest&)> sink) override { sound_sink_ = std::move(sink); }

    uint32_t call_entry(Addr fn, uint32_t reason) override {
        return transact(Message(Kind::call_entry).u64(fn).u32(reason), "the library entry").take_u32();
    }
    void call_hook(Addr fn) override { transact(Message(Kind::call_hook).u64(fn), "a hook"); }
    void call_service(Addr fn, Addr gauge, uint32_t code, uint32_t extra) override {
        transact(Message(Kind::call_service).u64(fn).u64(gauge).u32(code).u32(extra),
                 "service code " + std::to_string(code));
    }
    double call_element(Addr fn, Addr element) override {
        return transact(Message(Kind::call_element).u64(fn).u64(element), "an element callback").take_f64();
    }
    int32_t call_mouse(Addr fn, Addr position, uint32_t mouse_flags) override {
        return static_cast<int32_t>(
            transact(Message(Kind::call_mouse).u64(fn).u64(position).u32(mouse_flags), "a mouse handler")
                .take_u32());
    }

    std::optional<Bitmap> bitmap(uint32_t id) const override {
        Message m = transact(Message(Kind::bitmap).u32(id), "a bitmap read");
        // The answer starts with a flag: 0 means no such bitmap and nothing follows, otherwise the
        // bytes come next. The instruction count uses the same form.
        if (m.take_u32() == 0) return std::nullopt;
        return Bitmap{id, m.take_bytes()};
    }
    std::vector<uint32_t> bitmap_ids() const override {
        Message m = transact(Message(Kind::bitmap_ids), "the bitmap list");
        std::vector<uint32_t> ids(m.take_u32());
        for (uint32_t& id : ids) id = m.take_u32();
        return ids;
    }
    std::optional<uint64_t> instruction_count() const override {
        Message m = transact(Message(Kind::instruction_count), "the instruction count");
        if (m.take_u32() == 0) return std::nullopt;
        return m.take_u64();
    }

private:
    // Sends a request and serves the worker's callbacks until its answer comes.
    Message transact(const Message& request, const std::string& what, bool send = true) const {
        if (!dead_.empty()) throw HostError(dead_);
        if (send && !channel_.send(request)) stopped(Channel::Status::closed, what);
        for (;;) {
            Message m;
            // The time limit starts afresh for each message, so a long call that keeps making
            // callbacks is not cut off by its total length.
            Channel::Status status = channel_.receive(m, timeout_ms_);
            if (status != Channel::Status::message) stopped(status, what);
            switch (m.kind()) {
                case Kind::ok:
                case Kind::ready:
                    // The worker sends ready once, after loading, so both kinds simply end the
                    // wait.
                    return m;
                case Kind::error:
                    // This is the failure of one request. dead_ stays empty, so later requests are
                    // still sent.
                    throw HostError(m.take_text());
                case Kind::sound: {
                    SoundRequest s;
                    s.sound = m.take_text();
                    s.module = m.take_u64();
                    s.flags = m.take_u32();
                    if (sound_sink_) sound_sink_(s);
                    break;
                }
                case Kind::lookup_var:
                case Kind::key_event:
                    answer_callback(m);
                    break;
                default:
                    // A kind the host should not receive means the two ends are out of step, so
                    // the worker is ended like one that closed its socket.
                    stopped(Channel::Status::closed, what);
            }
        }
    }

    // The services may use this runtime while they answer, which nests transact. For example, a
    // service call brings a look-up, the look-up writes a value to module memory, that write gets
    // its ok, the look-up is answered, and last comes the ok for the service call. Answers match
    // requests because the innermost one always finishes first.
    void answer_callback(Message& m) const {
        Message reply(Kind::ok);
        try {
            if (services_ == nullptr) throw HostError(label_ + ": a panel callback before the panel table");
            if (m.kind() == Kind::lookup_var) {
                services_->lookup_var(m.take_u64());
            } else {
                uint32_t id = m.take_u32();
                uint32_t value = m.take_u32();
                reply.u32(services_->trigger_key_event(id, value));
            }
        } catch (const HostError& e) {
            // A nested request may have found the worker dead, leaving nobody to reply to, so the
            // error goes on to the outer caller. Other host errors are sent to the worker as the
            // callback's answer.
            if (!dead_.empty()) throw;
            reply = Message(Kind::error).text(e.what());
        }
        channel_.send(reply);
    }

    // The worker is gone or hung: stop it for good and say how it ended.
    [[noreturn]] void stopped(Channel::Status status, const std::string& what) const {
        std::string how;
        if (status == Channel::Status::timeout)
            how = "did not answer within " + std::to_string(timeout_ms_ / 1000) + " s and was stopped";
        // A worker that already ended keeps its own status; one still running is stopped here.
        if (pid_ > 0) kill(pid_, SIGKILL);
        int wait_status = 0;
        if (pid_ > 0 && waitpid(pid_, &wait_status, 0) == pid_) {
            pid_ = -1;
            // After a timeout the wait status would only show the kill above, so the timeout text
            // is kept.
            if (how.empty()) how = how_it_ended(wait_status);
        } else if (how.empty()) {
            how = "broke its connection";
        }
        // Read after the worker has been reaped, so what it wrote up to its end is already in the
        // pipe.
        std::string last_words = drain(errors_);
        // A sanitizer report of the worker is a host bug: pass it on whole.
        if (last_words.find("Sanitizer") != std::string::npos)
            (void)!::write(STDERR_FILENO, last_words.data(), last_words.size());
        std::string message = label_ + ": the module's worker process " + how + " during " + what;
        // Only the first line is quoted. Without a newline, end is npos and substr takes the whole
        // text; if the first line is empty, nothing is added.
        if (std::size_t end = last_words.find('\n'); end != 0 && !last_words.empty())
            message += " (" + printable(last_words.substr(0, end), 120) + ")";
        dead_ = message;
        throw HostError(message);
    }

    std::string label_;
    mutable pid_t pid_;
    mutable Channel channel_;
    int errors_;
    int timeout_ms_;
    std::string describe_;
    unsigned pointer_size_ = 4;
    PanelServices* services_ = nullptr;
    std::function<void(const SoundRequest&)> sound_sink_;
    mutable std::string dead_;
};

}  // namespace

std::unique_ptr<ModuleRuntime> load_in_worker(const std::string& label, RuntimeFactory load,
                                              WorkerOptions options) {
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        throw HostError(label + ": cannot make a socket for the worker process");
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) {
        close(sockets[0]);
        close(sockets[1]);
        throw HostError(label + ": cannot make a pipe for the worker process");
    }
    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {sockets[0], sockets[1], errors[0], errors[1]}) close(fd);
        throw HostError(label + ": cannot start a worker process");
    }
    if (pid == 0) {
        // Each side closes the ends it does not use. If the worker kept the host's end open, it
        // would not see the stream end when the host goes away.
        close(sockets[0]);
        close(errors[0]);
        dup2(errors[1], STDERR_FILENO);
        close(errors[1]);
        // The kernel kills the worker when the thread that forked it ends, even if the runtime's
        // destructor never runs.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        limit(RLIMIT_CORE, 0);  // an emulator abort leaves no core file behind
#ifndef HOST_WORKER_UNDER_ASAN
        // Past this limit an allocation fails inside the worker instead of using up the machine's
        // memory.
        limit(RLIMIT_AS, options.address_space_bytes);
#endif
        // Does not return, so the child never reaches the host's code below.
        serve_worker(sockets[1], load);
    }
    close(sockets[1]);
    close(errors[1]);
    fcntl(errors[0], F_SETFL, O_NONBLOCK);
    // The runtime takes over the process and both descriptors before the wait, so its destructor
    // cleans them up if await_ready throws.
    auto runtime = std::make_unique<WorkerRuntime>(label, pid, sockets[0], errors[0], options);
    runtime->await_ready();
    return runtime;
}

}  // namespace host::worker
