// The worker's side of host/gauge/worker/worker_gauge_host.h: the gauge host itself, driven by
// whole operations.
#include <unistd.h>

#include <exception>
#include <tuple>
#include <type_traits>

#include "host/gauge/in_process_gauge_host.h"
#include "host/gauge/worker/gauge_wire.h"
#include "host/gauge/worker/watched_runtime.h"
#include "host/gauge/worker/worker_activity.h"
#include "host/gauge/worker/worker_gauge_host.h"

namespace host::worker {
namespace {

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
        Message ready(Kind::ready);
        Outbox sent = host_->take_outbox();
        put_outbox(ready, sent);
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
            answer = Message(Kind::failed);
            Outbox outbox = host_->take_outbox();
            put_outbox(answer, outbox);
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

    template <class R, class... A> Message answer(Message& request, R (InProcessGaugeHost::*operation)(A...)) {
        return respond<R, A...>(request, [&](A... a) { return (host_.get()->*operation)(a...); });
    }
    template <class R, class... A>
    Message answer(Message& request, R (InProcessGaugeHost::*operation)(A...) const) {
        return respond<R, A...>(request, [&](A... a) { return (host_.get()->*operation)(a...); });
    }
    // Reads the arguments, runs the operation, and answers with the outbox, then the result.
    template <class R, class... A, class F> Message respond(Message& request, const F& operation) {
        std::tuple<std::decay_t<A>...> arguments{take<std::decay_t<A>>(request)...};
        Message done(Kind::done);
        if constexpr (std::is_void_v<R>) {
            std::apply(operation, arguments);
            Outbox outbox = host_->take_outbox();
            put_outbox(done, outbox);
        } else {
            R result = std::apply(operation, arguments);
            Outbox outbox = host_->take_outbox();
            put_outbox(done, outbox);
            put(done, result);
        }
        return done;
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
