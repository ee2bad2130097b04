// What every element record of a gauge declares alike: image flags 0x83, the gauge's own
// header, a failure list of its own holding the end record alone, and a chain link to the
// next element (none on the last).
#pragma once

#include <gtest/gtest.h>

#include <set>

#include "host/gauge_host.h"

namespace testing_support {

inline void expect_chain_records(const host::GaugeHost& gauge) {
    const host::ModuleRuntime& runtime = gauge.runtime();
    const host::RecordLayout layout{runtime.pointer_size()};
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
        EXPECT_EQ(runtime.read<uint32_t>(e.failures) | runtime.read<uint32_t>(e.failures + 4), 0u);
        host::Addr children = runtime.read_pointer(e.address + layout.el_children());
        if (i + 1 == elements.size()) {
            EXPECT_EQ(children, 0u);
        } else {
            ASSERT_NE(children, 0u);
            EXPECT_EQ(runtime.read_pointer(children), elements[i + 1].address);
            EXPECT_EQ(runtime.read_pointer(children + layout.p), 0u);
        }
    }
}

}  // namespace testing_support
