// The worker's side of host/gauge/worker/worker_gauge_host.h: the gauge host itself, driven by
// whole operations.
#include <unistd.h>

#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>

#include "host/gauge/in_process_gauge_host.h"
#include "host/gauge/worker/gauge_wire.h"
#include "host/gauge/worker/watched_runtime.h"
#include "host/gauge/worker/worker_activity.h"
#include "host/gauge/worker/worker_gauge_host.h"

namespace host::worker {
namespace {

// An operation's result and arguments, read off its in-process method.
template <class Method> struct Signature;
template <class R, class... A> struct Signature<R (InProcessGaugeHost::*)(A...)> {
    using Result = R;
    using Arguments = std::tuple<std::decay_t<A>...>;
};
template <class R, class... A>
struct Signature<R (InProcessGaugeHost::*)(A...) const> : Signature<R (InProcessGaugeHost::*)(A...)> {};

class Worker {
public:
    Worker(int socket, Activity& activity) : channel_(socket), activity_(activity) {}

    [[noreturn]] void run(const RuntimeFactory& load, GaugeHostOptions options) {
        try {
            host_ = std::make_unique<InProcessGaugeHost>(watched(load(), activity_), options);
        } catch (const std::exception& e) {
            Message failed(Kind::failed);
            Outbox none;
            put_outbox(failed, none);
            channel_.send(failed.text(e.what()));
            _exit(0);
        }
        Message ready = with_outbox(Kind::ready);
        ready.text(host_->describe());
        put(ready, host_->records());
        channel_.send(ready);
        for (;;) {
            Message m;
            if (channel_.receive(m, -1) != Channel::Status::message) _exit(0);  // the host is gone
            handle(m);
        }
    }

private:
    void handle(Message& m) {
        Message answer;
        try {
            for (auto [token, bits] : take_changes(m)) host_->set_bits(token, bits);
            answer = perform(m);
        } catch (const std::exception& e) {
            answer = with_outbox(Kind::failed);
            answer.text(e.what());
        }
        channel_.send(answer);
    }

    Message perform(Message& m) {
        switch (m.kind()) {
            // Every operation of gauge_operations.def, by the types of its in-process method.
#define GAUGE_OP_CALL(name, result, parameters, arguments) \
    case Kind::name: return answer(m, &InProcessGaugeHost::name);
#define GAUGE_OP_QUERY GAUGE_OP_CALL
#include "host/gauge/gauge_operations.def"
            case Kind::unload: unload();
            default: throw HostError("the worker got an unknown request");
        }
    }

    // Reads the arguments, runs the operation, and answers with the outbox, then the result.
    template <class Method> Message answer(Message& request, Method method) {
        using Result = typename Signature<Method>::Result;
        typename Signature<Method>::Arguments arguments;
        std::apply([&](auto&... a) { (Reader{request}(a), ...); }, arguments);
        auto run = [&](auto&... a) { return std::invoke(method, *host_, a...); };
        if constexpr (std::is_void_v<Result>) {
            std::apply(run, arguments);
            return with_outbox(Kind::done);
        } else {
            Result result = std::apply(run, arguments);
            Message done = with_outbox(Kind::done);
            put(done, result);
            return done;
        }
    }

    // An answer of `kind`, opening with what the module sent the panel since the last.
    Message with_outbox(Kind kind) {
        Message m(kind);
        Outbox outbox = host_->take_outbox();
        put_outbox(m, outbox);
        return m;
    }

    [[noreturn]] void unload() {
        activity_.begin(Step::unloading);
        host_.reset();  // runs the module's deinit hook
        Message done(Kind::done);
        Outbox none;
        put_outbox(done, none);
        channel_.send(done);
        _exit(0);
    }

    Channel channel_;
    Activity& activity_;
    std::unique_ptr<InProcessGaugeHost> host_;
};

}  // namespace

void serve_worker(int socket, Activity& activity, const RuntimeFactory& load, GaugeHostOptions options) {
    Worker worker(socket, activity);
    worker.run(load, options);
}

}  // namespace host::worker
