// The worker's side of host/gauge/worker/worker_gauge_host.h: the gauge host itself, driven by
// whole operations.
#include <unistd.h>

#include <exception>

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
        put_records(ready, host_->records());
        channel_.send(ready);
        for (;;) {
            Message m;
            if (channel_.receive(m, -1) != Channel::Status::message) _exit(0);  // the host is gone
            handle(m);
        }
    }

private:
    void handle(Message& m) {
        Message result;
        Message answer(Kind::done);
        std::string fault;
        try {
            for (auto [token, bits] : take_changes(m)) host_->set_bits(token, bits);
            perform(m, result);
        } catch (const std::exception& e) {
            answer = Message(Kind::failed);
            fault = e.what();
        }
        Outbox outbox = host_->take_outbox();
        put_outbox(answer, outbox);
        if (answer.kind() == Kind::failed) answer.text(fault);
        else answer.append(result);
        channel_.send(answer);
    }

    void perform(Message& m, Message& result) {
        InProcessGaugeHost& host = *host_;
        switch (m.kind()) {
            case Kind::install:
                host.install();
                break;
            case Kind::service:
                host.service(m.take_u32());
                break;
            case Kind::draw:
                put_views(result, host.draw());
                break;
            case Kind::frame:
                put_views(result, host.frame());
                break;
            case Kind::redraw:
                put_views(result, host.redraw());
                break;
            case Kind::click:
            case Kind::hold: {
                auto x = static_cast<int32_t>(m.take_u32());
                auto y = static_cast<int32_t>(m.take_u32());
                int area = m.kind() == Kind::click ? host.click(x, y) : host.hold(x, y);
                result.u32(static_cast<uint32_t>(area));
                break;
            }
            case Kind::image_flags:
                result.u32(host.image_flags(m.take_u64()));
                break;
            case Kind::set_image_flags: {
                std::size_t element = m.take_u64();
                host.set_image_flags(element, m.take_u32());
                break;
            }
            case Kind::move_panel_table:
                host.move_panel_table();
                break;
            case Kind::bitmap: {
                std::optional<Bitmap> b = host.bitmap(m.take_u32());
                result.u32(b ? 1 : 0);
                if (b) result.bytes(b->dib.data(), b->dib.size());
                break;
            }
            case Kind::bitmap_ids: {
                std::vector<uint32_t> ids = host.bitmap_ids();
                result.u32(static_cast<uint32_t>(ids.size()));
                for (uint32_t id : ids) result.u32(id);
                break;
            }
            case Kind::instruction_count: {
                std::optional<uint64_t> n = host.instruction_count();
                result.u32(n ? 1 : 0);
                if (n) result.u64(*n);
                break;
            }
            case Kind::unload: {
                activity_.begin(Step::unloading);
                host_.reset();  // runs the module's deinit hook
                Message done(Kind::done);
                Outbox none;
                put_outbox(done, none);
                channel_.send(done);
                _exit(0);
            }
            default:
                throw HostError("the worker got an unknown request");
        }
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
