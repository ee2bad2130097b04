// The audit on both backends: each look-up, key event and sound of a frame is named by the
// service code, element or mouse area that made it, on our modules and the fixture dial; the
// fixture that floods is flagged for each thing it does wrong, and the clean gauges for none.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "frame/sim_ids.h"
#include "host/engine/audit.h"
#include "host/gauge/control_names.h"
#include "host/limits.h"
#include "tests/support/backends.h"

namespace {

using host::Caller;
using host::engine::Audit;
using host::engine::AuditAct;
using host::engine::AuditFlag;
using host::engine::AuditFrame;
using host::engine::PanelEngine;
using host::engine::Step;
using testing_support::Backend;
using Kind = Step::Kind;

struct Audited {
    std::vector<AuditFrame> frames;
    host::engine::AuditSummary summary;
    std::vector<std::string> callers;  // every act's caller, named, in order
};

// Installs `module`, applies the steps with the audit watching, and keeps every frame.
Audited audit(Backend backend, const std::string& module, const std::vector<Step>& steps) {
    std::vector<host::panel::LoadedGauge> gauges(1);
    gauges[0].file = testing_support::module_path(backend, module);
    gauges[0].host = testing_support::load_gauge(backend, module);
    // The names beside the module, as the tools load them.
    host::GaugeHost& host = *gauges[0].host;
    if (auto names = host::module_control_names(gauges[0].file, host.gauge_name(), host.mouse_list().size()))
        host.set_control_names(std::move(*names));
    PanelEngine engine(std::move(gauges));
    Audited out;
    Audit a(engine, [&](const AuditFrame& f) { out.frames.push_back(f); });
    engine.install();
    for (const Step& s : steps) engine.apply(s);
    out.summary = a.finish();
    for (const AuditFrame& f : out.frames)
        for (const AuditAct& act : f.acts) out.callers.push_back(a.caller_name(act.gauge, act.by, act.index));
    return out;
}

const AuditFrame& frame(const Audited& a, int number) {
    auto it = std::find_if(a.frames.begin(), a.frames.end(), [&](const AuditFrame& f) { return f.frame == number; });
    if (it == a.frames.end()) throw std::runtime_error("no frame " + std::to_string(number));
    return *it;
}

const AuditAct* act(const AuditFrame& f, Caller by, uint32_t index) {
    for (const AuditAct& a : f.acts)
        if (a.by == by && a.index == index) return &a;
    return nullptr;
}

std::vector<Step> on_then_click(int32_t x, int32_t y) {
    return {{.kind = Kind::set, .token = sim::var::supply, .value = 1},
            {.kind = Kind::frame, .count = 1},
            {.kind = Kind::click, .x = x, .y = y},
            {.kind = Kind::frame, .count = 1}};
}

std::vector<uint32_t> ids(const std::vector<host::KeyEvent>& events) {
    std::vector<uint32_t> out;
    for (const host::KeyEvent& k : events) out.push_back(k.id);
    return out;
}

class AuditOnBackends : public ::testing::TestWithParam<Backend> {};

// What a clicked frame holds, caller by caller: the area's handler sent the key events and the
// sound, the update looked the variables up, each element had its own source filled.
struct ClickCase {
    const char* module;
    int32_t x, y;
    uint32_t area;
    const char* area_name;
    std::vector<uint32_t> events;
    std::size_t sounds;
    uint32_t looked_up;      // one token the pre-update looks up
    uint32_t filled_element, filled;  // one element and its source token
};

TEST_P(AuditOnBackends, EachLookUpAndEventOfAClickedFrameIsNamedByItsCaller) {
    const ClickCase cases[] = {
        {"Minidial", 10, 10, 1, "area 1 \"Dial, one step round\"", {sim::key::adf_tenths_inc}, 1,
         sim::var::supply, 1, sim::var::supply},
        {"Brevanolis", 20, 20, 10, "area 10 \"COM 1 standby, MHz up\"", {sim::key::com1_whole_inc}, 0,
         sim::var::com1_selected, 2, sim::var::com1_standby},
        {"Brevanolis", 370, 340, 2, "area 2 \"Power on/off\"", {}, 1, sim::var::heading, 12, sim::var::heading},
        {"TESMORA", 380, 156, 9, "area 9 \"Power on/off\"",
         {sim::key::on_press_first, sim::key::on_press_second, sim::key::xpdr_set}, 1, sim::var::tick_count, 2,
         sim::var::xpdr_code},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.area_name);
        Audited a = audit(GetParam(), c.module, on_then_click(c.x, c.y));
        const AuditFrame& clicked = frame(a, 2);
        EXPECT_TRUE(clicked.clicked);
        EXPECT_FALSE(frame(a, 1).clicked);
        const AuditAct* area = act(clicked, Caller::area, c.area);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(ids(area->key_events), c.events);
        EXPECT_EQ(area->sounds.size(), c.sounds);
        EXPECT_TRUE(area->lookups.empty() && area->fills.empty());
        EXPECT_NE(std::find(a.callers.begin(), a.callers.end(), c.area_name), a.callers.end());
        // The handler's events are its own: no other caller of the frame sent any.
        for (const AuditAct& other : clicked.acts)
            if (&other != area) EXPECT_TRUE(other.key_events.empty() && other.sounds.empty());
        const AuditAct* update = act(clicked, Caller::service, frame::kPreUpdate);
        ASSERT_NE(update, nullptr);
        EXPECT_NE(std::find(update->lookups.begin(), update->lookups.end(), c.looked_up), update->lookups.end());
        EXPECT_TRUE(update->fills.empty());
        const AuditAct* element = act(clicked, Caller::element, c.filled_element);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->fills, std::vector<uint32_t>{c.filled});
        EXPECT_TRUE(element->lookups.empty()) << "the host's fills are not the module's look-ups";
        EXPECT_TRUE(a.summary.flags.empty()) << "a clean gauge raises no flag";
        EXPECT_EQ(a.summary.frames, 2);
        EXPECT_EQ(a.summary.clicked_frames, 1);
    }
}

// Keyflood does each thing wrong once; every flag names the cause, in the frames it happened.
TEST_P(AuditOnBackends, KeyfloodRaisesEachFlagForItsCause) {
    std::vector<Step> steps = {{.kind = Kind::set, .token = sim::var::supply, .value = 1},
                               {.kind = Kind::frame, .count = 3},
                               {.kind = Kind::click, .x = 50, .y = 20},
                               {.kind = Kind::frame, .count = 2}};
    Audited a = audit(GetParam(), "Keyflood", steps);
    struct Expected {
        AuditFlag flag;
        std::string what;
        std::vector<int> frames;  // empty: raised for the whole run
    };
    const Expected expected[] = {
        {AuditFlag::flood, "key event 66462 adf_tenths_inc sent by service 6 (pre-update) in a frame with no click",
         {1, 2, 3, 5}},
        {AuditFlag::burst, "more than 8 key events in one frame", {4}},
        {AuditFlag::unknown_token, "variable 4242 looked up by service 6 (pre-update)", {1, 2, 3, 4, 5}},
        {AuditFlag::unknown_token, "key event 70001 sent by area 1 \"Burst of key events\"", {4}},
        {AuditFlag::looked_up_undeclared,
         "variable 832 ground_speed looked up through the source 0 of #1 string (4,12), which declares 81 heading",
         {1, 2, 3, 4, 5}},
        {AuditFlag::text_overflow, "#1 string (4,12) writes past its box, of which 20 pixels show", {1, 2, 3, 4, 5}},
        {AuditFlag::declared_unused,
         "variable 81 heading declared by the source 0 of #1 string (4,12) was never looked up", {}},
    };
    EXPECT_EQ(a.summary.flags.size(), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(std::string(host::engine::flag_name(e.flag)) + ": " + e.what);
        EXPECT_EQ(a.summary.flags.count({e.flag, 0, e.what}), 1u);
        std::vector<int> raised;
        for (const AuditFrame& f : a.frames)
            for (const auto& r : f.flags)
                if (r.flag == e.flag && r.what == e.what) raised.push_back(f.frame);
        EXPECT_EQ(raised, e.frames);
    }
    const auto& burst = frame(a, 4).flags;
    auto it = std::find_if(burst.begin(), burst.end(), [](const auto& r) { return r.flag == AuditFlag::burst; });
    ASSERT_NE(it, burst.end());
    EXPECT_EQ(it->detail, "14 key events") << "twelve and the unknown one from the click, one from the update";
}

// The JSON for tools says the same as the audit: every flag's stable name, those raised, and
// each act's caller, events and look-ups by name.
TEST_P(AuditOnBackends, TheJsonNamesTheFlagsAndEachActsCaller) {
    Audited a = audit(GetParam(), "Keyflood", {{.kind = Kind::frame, .count = 1}});
    std::vector<host::panel::LoadedGauge> gauges(1);
    gauges[0].file = testing_support::module_path(GetParam(), "Keyflood");
    gauges[0].host = testing_support::load_gauge(GetParam(), "Keyflood");
    PanelEngine engine(std::move(gauges));
    std::vector<std::string> frames;
    Audit audit_of(engine, [&](const AuditFrame& f) { frames.push_back(host::engine::audit_frame_json(audit_of, f, f.frame)); });
    engine.install();
    engine.apply({.kind = Kind::frame, .count = 1});
    nlohmann::json summary = nlohmann::json::parse(host::engine::audit_summary_json(audit_of, audit_of.finish()));
    EXPECT_EQ(summary["flag_names"], nlohmann::json({"flood", "burst", "unknown-token", "declared-unused",
                                                     "looked-up-undeclared", "text-overflow"}));
    std::set<std::string> raised;
    for (const auto& f : summary["flags"]) raised.insert(f["flag"].get<std::string>());
    EXPECT_EQ(raised, (std::set<std::string>{"flood", "unknown-token", "declared-unused", "looked-up-undeclared",
                                             "text-overflow"}));
    ASSERT_FALSE(frames.empty());
    nlohmann::json last = nlohmann::json::parse(frames.back());
    EXPECT_EQ(last["frame"], 1);
    EXPECT_EQ(last["acts"][0]["caller"]["name"], "service 6 (pre-update)");
    EXPECT_EQ(last["acts"][0]["key_events"][0]["name"], "adf_tenths_inc");
    EXPECT_EQ(last["acts"][0]["lookups"][1]["known"], false);
    EXPECT_EQ(a.summary.flags.size(), summary["flags"].size());
}

INSTANTIATE_TEST_SUITE_P(Backends, AuditOnBackends, ::testing::ValuesIn(testing_support::all_backends()),
                         testing_support::BackendName{});

// Frames that repeat the one before are one, with the last frame they run through.
TEST(AuditRepeats, ARunOfTheSameFramesIsToldOnceWithItsLast) {
    std::vector<std::pair<int, int>> told;
    host::engine::AuditRepeats repeats([&](const AuditFrame& f, int through) { told.emplace_back(f.frame, through); });
    AuditAct lookups{.by = Caller::service, .index = 6, .lookups = {773}};
    AuditAct clicked{.by = Caller::area, .index = 1, .key_events = {{66462, 0}}};
    auto f = [](int n, std::vector<AuditAct> acts) { return AuditFrame{.frame = n, .tick = double(n), .acts = acts}; };
    for (const AuditFrame& x : {f(1, {lookups}), f(2, {lookups}), f(3, {lookups}), f(4, {clicked, lookups}),
                                f(5, {lookups}), f(6, {}), f(7, {lookups}), f(9, {lookups})})
        repeats.add(x);
    repeats.flush();
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{1, 3}, {4, 4}, {5, 5}, {7, 7}, {9, 9}}))
        << "a tick differs but the frames are the same; a frame of nothing is left out and breaks the run";
}

}  // namespace
