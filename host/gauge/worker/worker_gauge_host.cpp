#include "host/gauge/worker/worker_gauge_host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "host/base/printable.h"
#include "host/gauge/worker/worker_activity.h"

#if defined(__SANITIZE_ADDRESS__)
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
    for (ssize_t n; text.size() < (1u << 20) && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

std::string how_it_ended(int status) {
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        const char* name = sigabbrev_np(sig);
        return "was ended by signal " + std::to_string(sig) + (name ? std::string(" (SIG") + name + ")" : "");
    }
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

void limit(int resource, rlim_t value) {
    rlimit r{value, value};
    setrlimit(resource, &r);
}

// A request: the kind, the variables set since the last, then each argument.
template <class... A> Message request(Kind kind, const VariableChanges& changes, const std::tuple<A&...>& arguments) {
    Message m(kind);
    put_changes(m, changes);
    std::apply([&](const auto&... a) { (put(m, a), ...); }, arguments);
    return m;
}

template <class R> R result_of(Message& answer) {
    if constexpr (!std::is_void_v<R>) return take<R>(answer);
}

struct Fds {
    int sockets[2] = {-1, -1};
    int errors[2] = {-1, -1};
    ~Fds() {
        for (int fd : {sockets[0], sockets[1], errors[0], errors[1]})
            if (fd >= 0) close(fd);
    }
};

}  // namespace

// A worker forked while another thread of the host held a lock it then needs (AddressSanitizer's
// allocator takes none around fork) waits on it for ever, asleep: such a start is tried again.
// A module that runs too long computes through its bound and is not.
constexpr int kStartTries = 3;

WorkerGaugeHost::WorkerGaugeHost(const std::string& label, const RuntimeFactory& load,
                                 GaugeHostOptions gauge_options, WorkerOptions options)
    : label_(label), channel_(-1), timeout_ms_(options.reply_seconds * 1000) {
    for (int attempt = 1;; ++attempt) {
        try {
            start(load, gauge_options, options);
            return;
        } catch (const HostError&) {
            if (attempt == kStartTries || !stopped_asleep_) throw;
            dead_.clear();
            stopped_asleep_ = false;
        }
    }
}

void WorkerGaugeHost::start(const RuntimeFactory& load, const GaugeHostOptions& gauge_options,
                            [[maybe_unused]] const WorkerOptions& options) {
    const std::string& label = label_;
    Fds fds;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds.sockets) != 0)
        throw HostError(label + ": cannot make a socket for the worker process");
    if (pipe2(fds.errors, O_CLOEXEC) != 0) throw HostError(label + ": cannot make a pipe for the worker process");
    activity_ = Activity::map_shared();
    activity_->begin(Step::loading);
    pid_ = fork();
    if (pid_ < 0) {
        Activity::release(activity_);
        throw HostError(label + ": cannot start a worker process");
    }
    if (pid_ == 0) {
        close(fds.sockets[0]);
        close(fds.errors[0]);
        dup2(fds.errors[1], STDERR_FILENO);
        close(std::exchange(fds.errors[1], -1));
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        limit(RLIMIT_CORE, 0);  // an emulator abort leaves no core file behind
#ifndef HOST_WORKER_UNDER_ASAN
        limit(RLIMIT_AS, options.address_space_bytes);
#endif
        serve_worker(std::exchange(fds.sockets[1], -1), *activity_, load, gauge_options);
    }
    count_worker(+1);
    // The worker's ends close here, so that its death reads as the end of the stream.
    close(std::exchange(fds.sockets[1], -1));
    close(std::exchange(fds.errors[1], -1));
    channel_.adopt(std::exchange(fds.sockets[0], -1));
    errors_ = std::exchange(fds.errors[0], -1);
    fcntl(errors_, F_SETFL, O_NONBLOCK);
    try {
        Message ready = receive();
        outbox_.append(take_outbox(ready));
        if (ready.kind() == Kind::failed) throw HostError(failure(ready));
        if (ready.kind() != Kind::ready) stopped(Channel::Status::closed);
        describe_ = error_line(ready.take_text());
        records_ = take<GaugeRecords>(ready);
    } catch (...) {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            count_worker(-1);
        }
        close(std::exchange(errors_, -1));
        Activity::release(std::exchange(activity_, nullptr));
        throw;
    }
}

WorkerGaugeHost::~WorkerGaugeHost() {
    // The module's deinit hook runs as the worker unloads the gauge; its faults end nothing.
    if (dead_.empty()) {
        try {
            if (drawing_) finish_draw();
            Outbox dropped;
            exchange(request(Kind::unload, {}, std::tie()), dropped);
        } catch (const HostError&) {
        }
    }
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        count_worker(-1);
    }
    close(errors_);
    Activity::release(activity_);
}

template <class R, class... A> R WorkerGaugeHost::call(Kind kind, const std::tuple<A&...>& arguments) {
    Message answer = exchange(request(kind, std::exchange(changes_, {}), arguments), outbox_);
    if constexpr (std::is_same_v<R, int>) {
        // click and hold: the host looks the area up in the mouse list, so a worker that names
        // one outside it is not believed.
        int area = result_of<int>(answer);
        if (area < -1 || (area >= 0 && static_cast<std::size_t>(area) >= records_.mouse_list.size()))
            broken("mouse area " + std::to_string(area) + " of a list of " + std::to_string(records_.mouse_list.size()));
        return area;
    } else {
        return result_of<R>(answer);
    }
}

template <class R, class... A> R WorkerGaugeHost::query(Kind kind, const std::tuple<A&...>& arguments) const {
    Outbox none;
    Message answer = exchange(request(kind, {}, arguments), none);
    return result_of<R>(answer);
}

// Every operation of gauge_operations.def, as its request and the result read from the answer.
#define GAUGE_OP_CALL(name, result, parameters, arguments) \
    result WorkerGaugeHost::name parameters { return call<result>(Kind::name, std::tie arguments); }
#define GAUGE_OP_QUERY(name, result, parameters, arguments) \
    result WorkerGaugeHost::name parameters const { return query<result>(Kind::name, std::tie arguments); }
#include "host/gauge/gauge_operations.def"

void WorkerGaugeHost::begin_draw(Pass pass) {
    try {
        send(request(pass == Pass::frame ? Kind::frame : Kind::redraw, std::exchange(changes_, {}), std::tie()));
        drawing_ = true;
    } catch (...) {
        draw_failure_ = std::current_exception();
    }
}

std::vector<ElementView> WorkerGaugeHost::finish_draw() {
    if (draw_failure_) std::rethrow_exception(std::exchange(draw_failure_, nullptr));
    if (!drawing_) throw HostError(label_ + ": no draw pass was begun");
    drawing_ = false;
    Message done = answer(outbox_);
    return take<std::vector<ElementView>>(done);
}

Message WorkerGaugeHost::exchange(const Message& request, Outbox& outbox) const {
    // An answer still out would be read as this one's.
    if (drawing_) throw HostError(label_ + ": an operation while a draw pass is out");
    send(request);
    return answer(outbox);
}

void WorkerGaugeHost::send(const Message& request) const {
    if (!dead_.empty()) throw HostError(dead_);
    if (!channel_.send(request)) stopped(Channel::Status::closed);
}

Message WorkerGaugeHost::answer(Outbox& outbox) const {
    Message answer = receive();
    if (answer.kind() != Kind::done && answer.kind() != Kind::failed) stopped(Channel::Status::closed);
    outbox.append(take_outbox(answer));
    if (answer.kind() == Kind::failed) throw HostError(failure(answer));
    return answer;
}

// Each step of the worker has its own wall-time bound, from when the shared page says it began.
Message WorkerGaugeHost::receive() const {
    const int64_t sent = monotonic_ns();
    const int64_t bound = int64_t{timeout_ms_} * 1'000'000;
    for (;;) {
        int64_t left = std::max(sent, activity_->since_ns()) + bound - monotonic_ns();
        if (left <= 0) stopped(Channel::Status::timeout);
        if (!channel_.readable(static_cast<int>((left + 999'999) / 1'000'000))) continue;
        Message m;
        Channel::Status status = channel_.receive(m, timeout_ms_);
        if (status != Channel::Status::message) stopped(status);
        return m;
    }
}

// The worker's words for a failure, as the host's one line: printable, bounded, and never empty.
std::string WorkerGaugeHost::failure(Message& answer) const {
    std::string line = error_line(answer.take_text());
    return line.empty() ? label_ + ": the module's worker process failed without saying why" : line;
}

// The worker answered what its gauge cannot have: stopped for good, as one that died.
void WorkerGaugeHost::broken(const std::string& answer) const {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    dead_ = label_ + ": the module's worker process answered " + answer + " and was stopped";
    throw HostError(dead_);
}

// The worker is gone or hung: stop it for good and say how it ended.
void WorkerGaugeHost::stopped(Channel::Status status) const {
    const std::string what = activity_->what();
    std::string how;
    if (status == Channel::Status::timeout)
        how = "did not answer within " + std::to_string(timeout_ms_ / 1000) + " s and was stopped";
    // A worker that already ended keeps its own status; one still running is stopped here.
    if (pid_ > 0) kill(pid_, SIGKILL);
    int wait_status = 0;
    rusage used{};
    if (pid_ > 0 && wait4(pid_, &wait_status, 0, &used) == pid_) {
        pid_ = -1;
        count_worker(-1);
        const int64_t cpu_ms = (int64_t{used.ru_utime.tv_sec} + used.ru_stime.tv_sec) * 1000 +
                               (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1000;
        stopped_asleep_ = status == Channel::Status::timeout && cpu_ms < timeout_ms_ / 4;
        if (how.empty()) how = how_it_ended(wait_status);
    } else if (how.empty()) {
        how = "broke its connection";
    }
    std::string last_words = drain(errors_);
    // A sanitizer report of the worker is a host bug: pass it on whole.
    if (last_words.find("Sanitizer") != std::string::npos)
        (void)!::write(STDERR_FILENO, last_words.data(), last_words.size());
    std::string message = label_ + ": the module's worker process " + how + " during " + what;
    if (std::size_t end = last_words.find('\n'); end != 0 && !last_words.empty())
        message += " (" + printable(last_words.substr(0, end), 120) + ")";
    dead_ = message;
    throw HostError(message);
}

}  // namespace host::worker
