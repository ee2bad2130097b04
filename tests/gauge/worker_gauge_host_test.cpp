// The gauge hosted in a worker process: the records and bitmaps it reports are the ones the
// same host reads in this process, and each whole operation crosses the socket in at most
// four messages, however many memory accesses and look-ups it makes inside the worker.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "frame/sim_ids.h"
#include "host/module/emulated_runtime.h"
#include "host/gauge/in_process_gauge_host.h"
#include "host/gauge/worker/worker_gauge_host.h"
#include "tests/support/every_operation.h"

namespace {

// What crosses the worker boundary for one frame, draw, click or hold, at most.
constexpr uint64_t kMessagesPerOperation = 4;

std::string gau(const std::string& module) { return std::string(EMULATOR_GAU_DIR) + "/" + module + ".gau"; }

host::worker::WorkerGaugeHost in_worker(const std::string& module) {
    std::string path = gau(module);
    return host::worker::WorkerGaugeHost(module + ".gau", [path] { return host::load_emulated_module(path); });
}

class WorkerGauge : public ::testing::TestWithParam<std::string> {};

TEST_P(WorkerGauge, RecordsAndBitmapsAreTheInProcessHosts) {
    host::InProcessGaugeHost local(host::load_emulated_module(gau(GetParam())));
    auto worker = in_worker(GetParam());
    EXPECT_EQ(worker.describe(), local.describe());
    EXPECT_TRUE(worker.records() == local.records()) << "some record field differs after the socket";
    ASSERT_FALSE(worker.elements().empty());
    EXPECT_FALSE(worker.elements()[0].font.empty() && worker.elements()[0].source_tokens.empty() &&
                 worker.mouse_list().empty())
        << "records came back empty";
    ASSERT_EQ(worker.bitmap_ids(), local.bitmap_ids());
    for (uint32_t id : local.bitmap_ids()) {
        auto a = worker.bitmap(id), b = local.bitmap(id);
        ASSERT_TRUE(a && b) << id;
        EXPECT_EQ(a->dib, b->dib) << id;
    }
    EXPECT_FALSE(worker.bitmap(0xFFFF0000u).has_value());
    EXPECT_EQ(worker.instruction_count().has_value(), local.instruction_count().has_value());
}

TEST_P(WorkerGauge, EachOperationIsAtMostFourMessages) {
    auto worker = in_worker(GetParam());
    auto within = [&](const char* what, auto&& operation) {
        uint64_t before = worker.messages();
        operation();
        uint64_t used = worker.messages() - before;
        EXPECT_LE(used, kMessagesPerOperation) << what;
        EXPECT_GE(used, 1u) << what << " never reached the worker";
    };
    within("install", [&] { worker.install(); });
    worker.take_key_events();
    worker.take_sounds();
    worker.take_lookups();

    // Every variable the panel sets before a frame goes with the frame, not in messages of its own.
    constexpr int kFrames = 50;
    uint64_t before = worker.messages();
    std::size_t looked_up = 0;
    for (int i = 0; i < kFrames; ++i) {
        worker.set_var(sim::var::supply, 1);
        worker.set_var(sim::var::tick_count, 100 + i);
        worker.set_var(sim::var::heading, i * 7.5);
        worker.set_bcd(sim::var::com1_standby, 0x1800 + static_cast<uint32_t>(i));
        std::vector<host::ElementView> views = worker.frame();
        ASSERT_EQ(views.size(), worker.elements().size());
        looked_up += worker.take_lookups().size();
    }
    EXPECT_LE((worker.messages() - before) / kFrames, kMessagesPerOperation) << "messages per frame";
    EXPECT_LE(worker.messages() - before, kFrames * kMessagesPerOperation);
    EXPECT_GT(looked_up, 0u) << "the module's look-ups were answered in the worker and reported";
    EXPECT_EQ(worker.var(sim::var::tick_count), 100 + kFrames - 1);

    within("redraw", [&] { worker.redraw(); });
    within("draw", [&] { worker.draw(); });
    std::size_t events = 0;
    for (const host::MouseArea& area : worker.mouse_list()) {
        if (area.kind != frame::kMouseChild) continue;
        within("click", [&] { EXPECT_GE(worker.click(area.x, area.y), 0); });
        within("hold", [&] { worker.hold(area.x, area.y); });
        events += worker.take_key_events().size() + worker.take_sounds().size();
    }
    EXPECT_GT(events, 0u) << "the clicks' key events and sounds came back with their answers";
    within("a click outside every area", [&] { EXPECT_EQ(worker.click(-5, -5), -1); });
}

// With auditing on, who did what crosses the socket whole: the worker's notes are the ones the
// same host makes in this process, call for call; off, there are none.
TEST_P(WorkerGauge, AuditNotesAreTheInProcessHostsAfterTheSocket) {
    host::InProcessGaugeHost local(host::load_emulated_module(gau(GetParam())));
    auto worker = in_worker(GetParam());
    std::size_t noted = 0;
    auto same = [&](const char* what) {
        std::vector<host::AuditNote> a = worker.take_audit(), b = local.take_audit();
        EXPECT_TRUE(a == b) << what << ": " << a.size() << " notes from the worker, " << b.size() << " here";
        EXPECT_EQ(worker.take_audit_dropped(), local.take_audit_dropped());
        noted += a.size();
    };
    for (host::GaugeHost* g : std::initializer_list<host::GaugeHost*>{&local, &worker}) {
        g->install();
        g->frame();
    }
    same("with auditing off");
    EXPECT_EQ(noted, 0u);
    std::size_t areas = 0, sounds = 0;
    for (host::GaugeHost* g : std::initializer_list<host::GaugeHost*>{&local, &worker}) {
        g->set_audit(1);
        g->set_var(sim::var::supply, 1);
        g->frame();
    }
    same("a frame");
    for (const host::MouseArea& area : local.mouse_list()) {
        if (area.kind != frame::kMouseChild) continue;
        EXPECT_EQ(local.click(area.x, area.y), worker.click(area.x, area.y));
        std::vector<host::AuditNote> clicked = local.take_audit();
        EXPECT_TRUE(worker.take_audit() == clicked) << "the click's notes";
        for (const host::AuditNote& n : clicked) {
            EXPECT_EQ(n.by, host::Caller::area);
            EXPECT_EQ(&local.mouse_list()[n.index], &area);
            sounds += n.what == host::AuditNote::What::sound;
        }
        local.frame();
        worker.frame();
        same("the frame after a click");
        ++areas;
    }
    EXPECT_GT(noted, areas) << "each frame noted its look-ups";
    EXPECT_GT(sounds, 0u) << "a click's sound is noted as its area's";
}

// Whatever it does, an operation is one request and one answer, a failed one too.
TEST_P(WorkerGauge, EveryDeclaredOperationIsOneRequestAndOneAnswer) {
    auto worker = in_worker(GetParam());
    worker.install();
    for (const auto& [name, operation] : testing_support::every_operation(worker)) {
        uint64_t before = worker.messages();
        try {
            operation();
        } catch (const host::HostError&) {
        }
        EXPECT_EQ(worker.messages() - before, 2u) << name;
    }
}

// A draw pass begun is its request on the socket and no more, so that the panel can begin the
// next gauge's; finishing it takes the answer. Nothing else crosses while it is out.
TEST_P(WorkerGauge, ABegunDrawPassIsItsRequestAloneUntilFinished) {
    auto a = in_worker(GetParam());
    auto b = in_worker(GetParam());
    for (auto* g : {&a, &b}) {
        g->install();
        g->set_var(sim::var::supply, 1);
    }
    for (auto pass : {host::GaugeHost::Pass::frame, host::GaugeHost::Pass::redraw}) {
        const uint64_t a_before = a.messages(), b_before = b.messages();
        a.begin_draw(pass);
        b.begin_draw(pass);
        EXPECT_EQ(a.messages() - a_before, 1u);
        EXPECT_EQ(b.messages() - b_before, 1u);
        EXPECT_THROW(a.click(-5, -5), host::HostError) << "an answer still out would be read as the click's";
        EXPECT_EQ(a.messages() - a_before, 1u);
        EXPECT_EQ(b.finish_draw().size(), b.elements().size());
        EXPECT_EQ(a.finish_draw().size(), a.elements().size());
        EXPECT_EQ(a.messages() - a_before, 2u);
        EXPECT_EQ(b.messages() - b_before, 2u);
        EXPECT_EQ(a.click(-5, -5), -1) << "the next operation gets its own answer";
    }
    EXPECT_THROW(a.finish_draw(), host::HostError) << "no pass is out";
}

std::string load_error(const host::worker::RuntimeFactory& load, int reply_seconds) {
    try {
        host::worker::WorkerGaugeHost gauge("bad.gau", load, {}, {.reply_seconds = reply_seconds});
    } catch (const host::HostError& e) {
        return e.what();
    }
    return "loaded";
}

// A worker that dies is seen at once, not at the end of its bound; one that stops answering is
// stopped at its bound. Either way the line names the step.
TEST(WorkerGaugeStopped, TheLineSaysHowTheWorkerEndedAndDuringWhat) {
    std::string died = load_error([]() -> std::unique_ptr<host::ModuleRuntime> { std::abort(); }, 300);
    EXPECT_NE(died.find("bad.gau: the module's worker process was ended by signal 6 (SIGABRT) during loading"),
              std::string::npos)
        << died;
    std::string hung = load_error(
        []() -> std::unique_ptr<host::ModuleRuntime> {
            for (;;) pause();
        },
        1);
    EXPECT_NE(hung.find("bad.gau: the module's worker process did not answer within 1 s and was stopped during loading"),
              std::string::npos)
        << hung;
}

// A worker that sleeps through its bound at the start (as one forked while another thread held
// the allocator's lock does) is forked again; the second one here loads the module.
TEST(WorkerGaugeStopped, AStartThatSleepsThroughItsBoundIsTriedAgain) {
    char dir[] = "/tmp/worker-start-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string marker = std::string(dir) + "/first-start";
    const std::string path = gau("TESMORA");
    host::worker::WorkerGaugeHost gauge(
        "TESMORA.gau",
        [marker, path]() -> std::unique_ptr<host::ModuleRuntime> {
            if (access(marker.c_str(), F_OK) != 0) {
                std::FILE* f = std::fopen(marker.c_str(), "w");
                if (f != nullptr) std::fclose(f);
                for (;;) pause();
            }
            return host::load_emulated_module(path);
        },
        {}, {.reply_seconds = 1});
    EXPECT_EQ(access(marker.c_str(), F_OK), 0) << "the first worker never ran";
    gauge.install();
    EXPECT_FALSE(gauge.frame().empty());
    std::remove(marker.c_str());
    rmdir(dir);
}

// A worker that gives `answers` in turn, one for each message the host sends, whatever it asked,
// then ends: what a module that took over its worker could do. Its socket is the one it has.
host::worker::RuntimeFactory lying_worker(std::vector<host::worker::Message> answers) {
    return [answers]() -> std::unique_ptr<host::ModuleRuntime> {
        int socket = -1;
        for (int fd = 3; fd < 1024 && socket < 0; ++fd) {
            struct stat st{};
            if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) socket = fd;
        }
        host::worker::Channel channel(socket);
        host::worker::Message request;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (i > 0 && channel.receive(request, -1) != host::worker::Channel::Status::message) _exit(0);
            channel.send(answers[i]);
        }
        _exit(0);  // the last answer stays readable; the host's next request finds the worker gone
    };
}

host::worker::Message answer(host::worker::Kind kind) {
    host::worker::Message m(kind);
    host::Outbox none;
    host::worker::put_outbox(m, none);
    return m;
}

// The host looks a clicked area up in the mouse list: a worker's answer outside it (a lie, not
// a module's fault) stops that worker in one line, and the gauge's next operation fails the same.
TEST(WorkerGaugeLying, AClickedAreaOutsideTheMouseListStopsTheWorker) {
    host::GaugeRecords records;
    records.gauge_name = "Liar";
    records.mouse_list.resize(2);
    records.mouse_list[0].kind = frame::kMouseParent;
    records.mouse_list[1] = {.kind = frame::kMouseChild, .x = 0, .y = 0, .width = 50, .height = 50};
    struct Case {
        int area;
        bool believed;
    };
    for (Case c : {Case{-1, true}, Case{1, true}, Case{2, false}, Case{-2, false}, Case{INT32_MAX, false}}) {
        SCOPED_TRACE(c.area);
        host::worker::Message ready = answer(host::worker::Kind::ready);
        ready.text("emulated Liar.gau");
        host::worker::put(ready, records);
        host::worker::Message clicked = answer(host::worker::Kind::done);
        host::worker::put(clicked, int32_t{c.area});
        host::worker::WorkerGaugeHost gauge("Liar.gau", lying_worker({ready, clicked, answer(host::worker::Kind::done)}));
        ASSERT_EQ(gauge.mouse_list().size(), 2u);
        if (c.believed) {
            EXPECT_EQ(gauge.click(10, 10), c.area);
            EXPECT_NO_THROW(gauge.install());
            continue;
        }
        std::string line;
        try {
            gauge.click(10, 10);
        } catch (const host::HostError& e) {
            line = e.what();
        }
        EXPECT_EQ(line, "Liar.gau: the module's worker process answered mouse area " + std::to_string(c.area) +
                            " of a list of 2 and was stopped");
        try {
            gauge.install();
            ADD_FAILURE() << "a stopped worker answered";
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.what(), line);
        }
    }
}

// A failure's text comes from the worker: the host makes it one printable line that says
// something, and the gauge goes on (a failed operation is an answer, not a lie).
TEST(WorkerGaugeLying, AFailureIsOnePrintableLine) {
    host::GaugeRecords records;
    records.gauge_name = "Liar";
    struct Case {
        std::string said, line;
    };
    const Case cases[] = {
        {"Liar.gau: a memory read at 0x10 faulted", "Liar.gau: a memory read at 0x10 faulted"},
        {"", "Liar.gau: the module's worker process failed without saying why"},
        {"two\nlines\x1b[2J", "two\\x0alines\\x1b[2J"},
        {std::string(5000, 'x'), std::string(host::limits::kErrorLineBytes, 'x') + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        host::worker::Message ready = answer(host::worker::Kind::ready);
        ready.text("emulated Liar.gau\n");
        host::worker::put(ready, records);
        host::worker::Message failed = answer(host::worker::Kind::failed);
        failed.text(c.said);
        host::worker::WorkerGaugeHost gauge("Liar.gau", lying_worker({ready, failed, answer(host::worker::Kind::done)}));
        EXPECT_EQ(gauge.describe(), "emulated Liar.gau\\x0a");
        try {
            gauge.install();
            ADD_FAILURE() << "no failure";
        } catch (const host::HostError& e) {
            EXPECT_EQ(e.what(), c.line);
        }
        EXPECT_NO_THROW(gauge.install());
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, WorkerGauge, ::testing::Values("Brevanolis", "TESMORA"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
