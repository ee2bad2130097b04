// What every element record of a gauge declares alike: image flags 0x83, the gauge's own
// header, a failure list of its own holding the end record alone, and a chain link to the
// next element (none on the last).
#pragma once

#include <gtest/gtest.h>

#include <set>

#include "host/gauge/in_process_gauge_host.h"
#include "host/module/guest_records.h"

namespace testing_support {

inline void expect_chain_records(const host::InProcessGaugeHost& gauge) {
    const host::ModuleRuntime& runtime = gauge.runtime();
    const unsigned word = runtime.pointer_size();
    auto u32 = [&](host::Addr a) { return runtime.read<uint32_t>(a); };
    auto pointer = [&](host::Addr a) { return runtime.read_pointer(a); };
    auto children_of = [&](host::Addr element) {
        return host::visit_pointer_model(word, [&]<class M>(M) -> host::Addr {
            return runtime.read<frame::ElementHeaderT<M>>(element).children;
        });
    };
    const auto& elements = gauge.elements();
    std::set<host::Addr> failure_lists;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "element " << i);
        const host::ElementInfo& e = elements[i];
        EXPECT_EQ(e.declared_flags, 0x83u);
        EXPECT_EQ(e.gauge, gauge.gauge_address());
        for (host::Addr callback : e.callbacks) EXPECT_NE(callback, 0u);
        ASSERT_NE(e.failures, 0u);
        EXPECT_TRUE(failure_lists.insert(e.failures).second) << "shares a failure list";
        EXPECT_EQ(u32(e.failures) | u32(e.failures + 4), 0u);
        host::Addr children = children_of(e.address);
        if (i + 1 == elements.size()) {
            EXPECT_EQ(children, 0u);
        } else {
            ASSERT_NE(children, 0u);
            EXPECT_EQ(pointer(children), elements[i + 1].address);
            EXPECT_EQ(pointer(children + word), 0u);
        }
    }
}

}  // namespace testing_support
