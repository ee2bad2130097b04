// Any bytes as what a worker process says: the real host side (WorkerGaugeHost) talks to a
// worker that writes the input to its socket as its answers, whatever was asked. Garbage,
// short, long or lying frames cost that gauge one HostError, never the host: whatever the worker
// claims its module sent stays within the outbox's bounds, and an area it names is one the
// host can look up.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/base/host_error.h"
#include "host/gauge/worker/worker_gauge_host.h"
#include "host/limits.h"
#include "tests/fuzz/targets/fuzz_check.h"

// Each input forks: a small quarantine keeps the process, and so each fork, small.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

namespace {

const uint8_t* g_data = nullptr;
std::size_t g_size = 0;

// In the forked worker, before it would load a module: its one socket gets the input, then the
// end of the stream; what the host sends is read and dropped until the host lets go.
std::unique_ptr<host::ModuleRuntime> speak_input() {
    int socket = -1;
    for (int fd = 3; fd < 1024 && socket < 0; ++fd) {
        struct stat st{};
        if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) socket = fd;
    }
    for (std::size_t done = 0; socket >= 0 && done < g_size;) {
        ssize_t n = ::send(socket, g_data + done, g_size - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::shutdown(socket, SHUT_WR);
    char sink[4096];
    while (::recv(socket, sink, sizeof sink, 0) > 0) {
    }
    _exit(0);
}

void check_outbox(host::GaugeHost& gauge) {
    FUZZ_CHECK(gauge.take_key_events().size() <= host::limits::kKeyEventsPending);
    std::vector<host::SoundRequest> sounds = gauge.take_sounds();
    FUZZ_CHECK(sounds.size() <= host::limits::kSoundsPending);
    for (const host::SoundRequest& s : sounds) FUZZ_CHECK(s.sound.size() <= host::limits::kSoundNameBytes);
    FUZZ_CHECK(gauge.take_lookups().size() <= host::limits::kLookupsPending);
}

// What the host does with an area the answer names: it reads that record of the mouse list.
void check_area(const host::GaugeHost& gauge, int area) {
    FUZZ_CHECK(area == -1 || (area >= 0 && static_cast<std::size_t>(area) < gauge.mouse_list().size()));
}

// One operation: its result, or a HostError, which a lying worker may make of any.
template <class F> void survives(host::GaugeHost& gauge, F operation) {
    try {
        operation();
    } catch (const host::HostError& e) {
        FUZZ_CHECK(e.what()[0] != '\0');
    }
    check_outbox(gauge);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    g_data = data;
    g_size = size;
    host::worker::WorkerOptions options;
    options.reply_seconds = 5;  // the worker closes its stream: no wait comes near this
    std::unique_ptr<host::worker::WorkerGaugeHost> gauge;
    try {
        gauge = std::make_unique<host::worker::WorkerGaugeHost>("fuzz.gau", speak_input, host::GaugeHostOptions{}, options);
    } catch (const host::HostError& e) {
        FUZZ_CHECK(e.what()[0] != '\0');
        return 0;
    }
    host::GaugeHost& g = *gauge;
    (void)g.records();
    // Every operation in turn; once the worker is stopped each fails at once.
    for (int round = 0; round < 3; ++round) {
        g.set_var(1, round);
        survives(g, [&] { g.install(); });
        survives(g, [&] { g.service(2); });
        survives(g, [&] { (void)g.draw(); });
        survives(g, [&] { (void)g.frame(); });
        survives(g, [&] { (void)g.redraw(); });
        survives(g, [&] { check_area(g, g.click(10, 10)); });
        survives(g, [&] { check_area(g, g.hold(10, 10)); });
        survives(g, [&] { (void)g.image_flags(0); });
        survives(g, [&] { g.set_image_flags(0, 1); });
        survives(g, [&] { g.move_panel_table(); });
        survives(g, [&] { (void)g.bitmap(1); });
        survives(g, [&] { (void)g.bitmap_ids(); });
        survives(g, [&] { (void)g.instruction_count(); });
    }
    return 0;
}
