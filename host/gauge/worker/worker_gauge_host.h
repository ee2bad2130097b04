// A gauge run in a process of its own. The CPU emulator aborts the whole process on some
// instructions it cannot translate, and a module can make it reserve memory without end; in a
// worker that ends one gauge, not the tool or a live panel serving other gauges. The gauge host
// itself runs in the worker next to the emulator, so the module's look-ups and key events are
// answered there; this process sends whole operations (one message, the variables set since
// the last one with it) and gets whole results (one message: views, area, the outbox, or the
// fault).
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <sys/types.h>

#include "host/gauge/gauge_host.h"
#include "host/limits.h"
#include "host/gauge/worker/channel.h"
#include "host/gauge/worker/gauge_wire.h"

namespace host::worker {

class Activity;

struct WorkerOptions {
    int reply_seconds = limits::kWorkerReplySeconds;
    // Not applied under AddressSanitizer, whose shadow memory alone is terabytes of it.
    uint64_t address_space_bytes = limits::kWorkerAddressSpaceBytes;
};

using RuntimeFactory = std::function<std::unique_ptr<ModuleRuntime>()>;

class WorkerGaugeHost final : public GaugeHost {
public:
    // Forks a worker that calls `load` and hosts the gauge of the runtime it returns. `label`
    // names the module in the line that reports a worker that died or stopped answering.
    // Throws HostError with the worker's own message when loading fails there.
    WorkerGaugeHost(const std::string& label, const RuntimeFactory& load, GaugeHostOptions gauge_options = {},
                    WorkerOptions options = {});
    ~WorkerGaugeHost() override;

    std::string describe() const override { return describe_; }

    void set_var(uint32_t token, double value) override { set_bits(token, var_bits(value)); }
    void set_bcd(uint32_t token, uint32_t word) override { set_bits(token, word); }
    double var(uint32_t token) const override { return vars_.value(token); }

    // Each operation is one request and its answer (worker_gauge_host.cpp makes them all).
#define GAUGE_OP_CALL(name, result, parameters, arguments) result name parameters override;
#define GAUGE_OP_QUERY(name, result, parameters, arguments) result name parameters const override;
#include "host/gauge/gauge_operations.def"

    // The pass goes out as its request and returns at once; finish_draw reads its answer.
    void begin_draw(Pass pass) override;
    std::vector<ElementView> finish_draw() override;

    // Messages through the socket so far, both ways.
    uint64_t messages() const { return channel_.messages(); }

private:
    void set_bits(uint32_t token, uint64_t bits) {
        if (vars_.set(token, bits)) changes_[token] = bits;
    }
    // Sends one operation with the variables changed since the last, waits for its one answer
    // and takes the outbox from it; returns the result or throws its fault.
    template <class R, class... A> R call(Kind kind, const std::tuple<A&...>& arguments);
    // An operation that runs no module code, so changes nothing the module sees: the variables
    // wait for the next call, and its outbox is empty.
    template <class R, class... A> R query(Kind kind, const std::tuple<A&...>& arguments) const;
    // The answer to `request`, its outbox taken into `outbox`; a failure throws.
    Message exchange(const Message& request, Outbox& outbox) const;
    void send(const Message& request) const;
    Message answer(Outbox& outbox) const;
    Message receive() const;
    [[noreturn]] void stopped(Channel::Status status) const;
    [[noreturn]] void broken(const std::string& answer) const;
    std::string failure(Message& answer) const;
    // Forks the worker and waits for it to say ready; throws as the constructor does.
    void start(const RuntimeFactory& load, const GaugeHostOptions& gauge_options, const WorkerOptions& options);

    std::string label_;
    mutable pid_t pid_ = -1;
    mutable Channel channel_;
    int errors_ = -1;
    Activity* activity_ = nullptr;
    int timeout_ms_;
    std::string describe_;
    // This process's copy of the store, for var(); the worker's own copy is what the module
    // reads, brought level with each operation.
    VariableStore vars_;
    VariableChanges changes_;
    mutable std::string dead_;
    // A pass begun and not yet finished: its answer is the next on the socket.
    bool drawing_ = false;
    std::exception_ptr draw_failure_;
    // A worker stopped for not answering that spent most of its bound asleep, not computing.
    mutable bool stopped_asleep_ = false;
};

// The worker's side: hosts the gauge over `socket` until the host closes it; never returns.
[[noreturn]] void serve_worker(int socket, Activity& activity, const RuntimeFactory& load, GaugeHostOptions options);

}  // namespace host::worker
