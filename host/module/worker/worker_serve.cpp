// The worker's side of host/worker/worker_runtime.h: the runtime itself, driven by requests.
#include <unistd.h>

#include <exception>

#include "host/module/worker/channel.h"
#include "host/module/worker/worker_runtime.h"

namespace host::worker {
namespace {

// Stands in for the host's panel services inside the child: the module's callbacks arrive here and
// are passed on over the socket. Everything runs on one thread, which either waits for a request
// or runs one, possibly with further requests nested inside a callback.
class Worker final : private PanelServices {
public:
    explicit Worker(int socket) : channel_(socket) {}

    [[noreturn]] void run(const RuntimeFactory& load) {
        try {
            runtime_ = load();
        } catch (const std::exception& e) {
            // The host is waiting for ready, so a load failure is sent in its place. _exit skips
            // exit handlers and buffered output that the fork copied from the host.
            channel_.send(Message(Kind::error).text(e.what()));
            _exit(0);
        }
        // Sounds are sent without waiting for an answer. The socket keeps order, so a sound made
        // during a call reaches the host before that call's result.
        runtime_->on_sound([this](const SoundRequest& s) {
            channel_.send(Message(Kind::sound).text(s.sound).u64(s.module).u32(s.flags));
        });
        channel_.send(Message(Kind::ready).text(runtime_->describe()).u32(runtime_->pointer_size()));
        for (;;) {
            Message m = next();
            handle(m);
        }
    }

private:
    Message next() {
        Message m;
        // No time limit applies here, because a gauge may stay idle for as long as the host likes.
        if (channel_.receive(m, -1) != Channel::Status::message) _exit(0);  // the host is gone
        return m;
    }

    // Sends exactly one answer for each request. On an exception the partly filled reply is
    // replaced as a whole, and the worker goes on serving.
    void handle(Message& m) {
        Message reply(Kind::ok);
        try {
            answer(m, reply);
        } catch (const std::exception& e) {
            reply = Message(Kind::error).text(e.what());
        }
        channel_.send(reply);
    }

    void answer(Message& m, Message& reply) {
        ModuleRuntime& rt = *runtime_;
        switch (m.kind()) {
            case Kind::export_address:
                reply.u64(rt.export_address(m.take_text()));
                break;
            case Kind::read: {
                Addr address = m.take_u64();
                // The size comes from the request. If the buffer cannot be allocated, the
                // exception becomes an error answer through handle.
                std::vector<uint8_t> bytes(m.take_u64());
                rt.read(address, bytes.data(), bytes.size());
                reply.bytes(bytes.data(), bytes.size());
                break;
            }
            case Kind::write:
            case Kind::store: {
                Addr address = m.take_u64();
                std::vector<uint8_t> bytes = m.take_bytes();
                if (m.kind() == Kind::write) rt.write(address, bytes.data(), bytes.size());
                else rt.store(address, bytes.data(), bytes.size());
                break;
            }
            case Kind::allocate:
                reply.u64(rt.allocate(m.take_u64()));
                break;
            case Kind::make_panel_table:
                // Passes this object as the services, so the module's callbacks go through
                // ask_host.
                reply.u64(rt.make_panel_table(this));
                break;
            case Kind::call_entry: {
                // Fields must be taken in the order the host wrote them. C++ leaves the evaluation
                // order of arguments open, so at most one take stands inside a call and the
                // earlier ones get their own statements.
                Addr fn = m.take_u64();
                reply.u32(rt.call_entry(fn, m.take_u32()));
                break;
            }
            case Kind::call_hook:
                rt.call_hook(m.take_u64());
                break;
            case Kind::call_service: {
                Addr fn = m.take_u64();
                Addr gauge = m.take_u64();
                uint32_t code = m.take_u32();
                rt.call_service(fn, gauge, code, m.take_u32());
                break;
            }
            case Kind::call_element: {
                Addr fn = m.take_u64();
                reply.f64(rt.call_element(fn, m.take_u64()));
                break;
            }
            case Kind::call_mouse: {
                Addr fn = m.take_u64();
                Addr position = m.take_u64();
                // The signed result travels as its unsigned bit pattern: -1 is sent as 4294967295
                // and the host casts it back to -1.
                reply.u32(static_cast<uint32_t>(rt.call_mouse(fn, position, m.take_u32())));
                break;
            }
            case Kind::bitmap: {
                std::optional<Bitmap> b = rt.bitmap(m.take_u32());
                reply.u32(b ? 1 : 0);
                if (b) reply.bytes(b->dib.data(), b->dib.size());
                break;
            }
            case Kind::bitmap_ids: {
                std::vector<uint32_t> ids = rt.bitmap_ids();
                reply.u32(static_cast<uint32_t>(ids.size()));
                for (uint32_t id : ids) reply.u32(id);
                break;
            }
            case Kind::instruction_count: {
                std::optional<uint64_t> n = rt.instruction_count();
                reply.u32(n ? 1 : 0);
                if (n) reply.u64(*n);
                break;
            }
            default:
                // Thrown rather than ignored, so the host gets an error answer instead of waiting
                // for its timeout.
                throw HostError("the worker got an unknown request");
        }
    }

    // A callback into the host: requests it makes meanwhile are served, then its answer.
    Message ask_host(const Message& request) {
        // While the host works on the callback it may send requests of its own, such as a memory
        // read, and waits for their answers. They must be handled here, or both sides would wait
        // for each other. An ok or error always belongs to this callback, because the host
        // finishes its nested requests before replying.
        channel_.send(request);
        for (;;) {
            Message m = next();
            if (m.kind() == Kind::ok) return m;
            if (m.kind() == Kind::error) throw HostError(m.take_text());
            handle(m);
        }
    }

    // The answer carries no value, but waiting for it matters: the host writes the result into the
    // variable's record before the module continues.
    void lookup_var(Addr var) override { ask_host(Message(Kind::lookup_var).u64(var)); }
    uint32_t trigger_key_event(uint32_t event_id, uint32_t value) override {
        return ask_host(Message(Kind::key_event).u32(event_id).u32(value)).take_u32();
    }

    Channel channel_;
    std::unique_ptr<ModuleRuntime> runtime_;
};

}  // namespace

void serve_worker(int socket, const RuntimeFactory& load) {
    // run never returns, so this object is not destroyed; the end of the process closes its
    // socket.
    Worker worker(socket);
    worker.run(load);
}

}  // namespace host::worker
