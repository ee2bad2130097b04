// Every string callback stays within the host's text buffer, whatever it formats: the host
// checks guard bytes on both sides after each callback and throws on a write outside the
// buffer or a missing terminator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "frame/sim_ids.h"
#include "tests/support/backends.h"
#include "tests/support/gauge_list.h"

namespace {

using testing_support::Backend;

struct Extreme {
    const char* name;
    double value;     // for float variables
    uint32_t bcd;     // for BCD variables (set as the low half, high half 0)
    bool as_bcd;
};

const Extreme kExtremes[] = {
    {"nan", std::numeric_limits<double>::quiet_NaN(), 0, false},
    {"inf", std::numeric_limits<double>::infinity(), 0, false},
    {"-inf", -std::numeric_limits<double>::infinity(), 0, false},
    {"1e300", 1e300, 0, false},
    {"-1e300", -1e300, 0, false},
    {"max", std::numeric_limits<double>::max(), 0, false},
    {"-0", -0.0, 0, false},
    {"3e38", 3e38, 0, false},  // the largest texts: still finite in single precision
    {"bcd-ffffffff", 0, 0xFFFFFFFF, true},
    {"bcd-aaaa", 0, 0xAAAA, true},
};

struct Case {
    Backend backend;
    std::string module;
};

class TextCapacity : public ::testing::TestWithParam<Case> {
protected:
    // Sets every variable the gauge reads (its own list and every element source).
    static void set_everything(host::GaugeHost& gauge, const Extreme& x) {
        gauge.service(6);
        std::set<uint32_t> tokens;
        for (uint32_t t : gauge.take_lookups()) tokens.insert(t);
        for (const auto& e : gauge.elements())
            for (uint32_t t : e.source_tokens)
                if (t != 0) tokens.insert(t);
        for (uint32_t t : tokens) {
            if (t == sim::var::supply) {
                gauge.set_var(t, 1.0);  // keep the supply on
            } else if (x.as_bcd) {
                gauge.set_bcd(t, x.bcd);
            } else {
                gauge.set_var(t, x.value);
            }
        }
    }

    std::vector<std::string> texts(uint32_t capacity, const Extreme& x) {
        auto gauge = testing_support::load_gauge(GetParam().backend, GetParam().module,
                                                 {.text_capacity = capacity});
        set_everything(*gauge, x);
        // Power on and every mode, so each branch of the readouts runs.
        for (const auto& area : gauge->mouse_list())
            if (area.kind == 2 && area.cursor == 5) gauge->click(area.x + 1, area.y + 1);
        gauge->frame();
        std::vector<std::string> out;
        for (const auto& view : gauge->frame()) out.push_back(view.text);
        return out;
    }
};

TEST_P(TextCapacity, EveryTextIsCutToTheBufferAndTerminated) {
    for (const Extreme& x : kExtremes) {
        SCOPED_TRACE(x.name);
        const std::vector<std::string> full = texts(1024, x);
        // Capacity 0: the host's guard bytes start where the text would, so a callback that
        // writes anything at all, a terminator included, fails the draw.
        for (uint32_t capacity : {0u, 1u, 2u, 5u, 8u, 64u}) {
            SCOPED_TRACE(::testing::Message() << "capacity " << capacity);
            const std::size_t room = capacity == 0 ? 0 : capacity - 1;
            std::vector<std::string> cut;
            ASSERT_NO_THROW(cut = texts(capacity, x));
            ASSERT_EQ(cut.size(), full.size());
            for (std::size_t i = 0; i < cut.size(); ++i) {
                EXPECT_LE(cut[i].size(), room);
                EXPECT_EQ(cut[i], full[i].substr(0, room)) << "element " << i;
            }
        }
    }
}

TEST_P(TextCapacity, LongTextsReallyNeedCutting) {
    // Guards the test above: some extreme gives a text that every small buffer must cut.
    std::size_t longest = 0;
    for (const Extreme& x : kExtremes)
        for (const std::string& t : texts(1024, x)) longest = std::max(longest, t.size());
    EXPECT_GE(longest, 8u);
}

std::vector<Case> cases() {
    std::vector<Case> out;
    for (Backend b : testing_support::all_backends())
        for (const char* module : {GAUGE_MODULE_NAMES})
            // A fixture's texts need not come from host values, so extremes may not reach them.
            if (!testing_support::test_gauge(module).fixture) out.push_back({b, module});
    return out;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.module << " " << testing_support::backend_name(c.backend);
}

INSTANTIATE_TEST_SUITE_P(Modules, TextCapacity, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                             return info.param.module + "_" + testing_support::backend_name(info.param.backend);
                         });

}  // namespace
