// The ADF/transponder module's exported records, element chain and mouse list as the host
// finds them at load.
#include <set>

#include "tests/gauges/adf_transponder_fixture.h"
#include "tests/support/chain_records.h"

namespace adf {
namespace {

using host::ElementKind;
using testing_support::all_backends;
using testing_support::BackendName;

// Checks what the module declares, before any click: linkage and import tables, gauge header, draw
// chain and mouse list. Some values are read straight from module memory with records of the
// loaded pointer width, others from what the host parsed, and addresses tie the two together.
// Expected values come from kChain here and kAreas in the fixture, whose setup has already loaded
// the module and run one frame.
class AdfTransponderRecords : public AdfTransponderTest {};

TEST_P(AdfTransponderRecords, LinkageAndImportTableHoldOneGauge) {
    EXPECT_EQ(gauge->module_id(), 0x13u);
    EXPECT_EQ(gauge->module_version(), 0x0800u);
    // The lambda runs with the pointer model of the loaded module, and host::Addr{} brings a
    // pointer field of either width to one type for comparison.
    with_records([&]<class M>(M) {
        const auto linkage = gauge->runtime().read<frame::LinkageRecordT<M>>(gauge->runtime().export_address("Linkage"));
        EXPECT_NE(host::Addr{linkage.init}, 0u);
        EXPECT_NE(host::Addr{linkage.deinit}, 0u);
        EXPECT_EQ(linkage.reserved0, 0u);
        EXPECT_EQ(linkage.reserved1, 0u);
        EXPECT_EQ(host::Addr{linkage.gauge}, gauge->gauge_address());
        EXPECT_EQ(linkage.end, 0u);

        const auto imports =
            gauge->runtime().read<frame::ImportTableRecordT<M>>(gauge->runtime().export_address("ImportTable"));
        EXPECT_EQ(imports.panel_entry, 0x0Fu);
        EXPECT_NE(host::Addr{imports.panel_functions}, 0u);  // written at load
        EXPECT_EQ(imports.end0, 0u);
        EXPECT_EQ(imports.end1, 0u);
    });
}

TEST_P(AdfTransponderRecords, GaugeHeader) {
    EXPECT_EQ(gauge->gauge_name(), "TESMORA");
    // Decimal 800, unlike the module version, which is 0x0800 or 2048.
    EXPECT_EQ(gauge->header_version(), 800u);
    EXPECT_EQ(gauge->default_size_mm(), 100u);
    EXPECT_EQ(gauge->gauge_header_other_words(), (std::vector<uint32_t>{0, 0, 0}));
    // The header's root must be the address of the element the host lists first, which ties the
    // raw record to the parsed chain.
    with_records([&]<class M>(M) {
        // Packed records: copy a field out before a reference can bind to it.
        EXPECT_EQ(host::Addr{gauge->runtime().read<frame::GaugeHeaderT<M>>(gauge->gauge_address()).root},
                  gauge->elements()[background].address);
    });
}

// One expected row per chain element. The token is compared only for strings and image_count only
// for icons, so a 0 in the other rows is filler.
struct Declared {
    Element element;
    ElementKind kind;
    int32_t x, y, bitmap;
    uint32_t token;        // strings: first source token
    uint32_t image_count;  // icons
};

constexpr Declared kChain[] = {
    {background, ElementKind::kStaticImage, 0, 0, 0x1600, 0, 0},
    {adf_frequency_text, ElementKind::kString, 274, 42, -1, 16, 0},
    {xpdr_code_text, ElementKind::kString, 280, 89, -1, 38, 0},
    {adf_active_icon, ElementKind::kIcon, 130, 37, 0x1100, 0, 2},
    {on_button_icon, ElementKind::kIcon, 362, 143, 0x1800, 0, 2},
    {vfr_button_icon, ElementKind::kIcon, 62, 102, 0x1700, 0, 3},
    {selftest_screen_icon, ElementKind::kIcon, 125, 31, 0x2000, 0, 7},
};

TEST_P(AdfTransponderRecords, ElementChainInDrawOrder) {
    const auto& elements = gauge->elements();
    // Stops on a length mismatch, since the loop indexes elements by the table's enum values, up
    // to 6.
    ASSERT_EQ(elements.size(), std::size(kChain));
    testing_support::expect_chain_records(*gauge);
    for (const Declared& d : kChain) {
        SCOPED_TRACE(::testing::Message() << "element " << d.element);
        const host::ElementInfo& e = elements[d.element];
        EXPECT_EQ(e.kind, d.kind);
        EXPECT_EQ(e.x, d.x);
        EXPECT_EQ(e.y, d.y);
        EXPECT_EQ(e.bitmap_id, d.bitmap);
        if (d.kind == ElementKind::kIcon) {
            EXPECT_EQ(e.image_count, d.image_count);
            EXPECT_EQ(e.switch_type, 3u);
            EXPECT_EQ(e.source_tokens, (std::vector<uint32_t>{0}));
        }
        if (d.kind == ElementKind::kString) {
            EXPECT_EQ(e.source_tokens, (std::vector<uint32_t>{d.token, 0, 0}));
        }
        if (d.kind != ElementKind::kStaticImage) EXPECT_EQ(e.callbacks.size(), 1u);
    }
}

TEST_P(AdfTransponderRecords, TextBoxesFontAndColour) {
    struct Box { Element element; int32_t width; };
    for (Box b : {Box{adf_frequency_text, 146}, Box{xpdr_code_text, 140}}) {
        SCOPED_TRACE(::testing::Message() << "element " << b.element);
        const host::ElementInfo& e = gauge->elements()[b.element];
        EXPECT_EQ(e.box_width, b.width);
        // Both boxes share a right edge: 274 + 146 and 280 + 140 are each 420.
        EXPECT_EQ(e.x + e.box_width, 420);
        EXPECT_EQ(e.box_height, 28);
        EXPECT_EQ(e.text_colour, 0x00FDF808u);
        EXPECT_EQ(e.background_colour, 0u);
        EXPECT_EQ(e.highlight_colour, 0u);
        EXPECT_EQ(e.font, "Arial");
        EXPECT_EQ(e.font_weight, 500);
        EXPECT_EQ(e.charset, 1u);
        EXPECT_EQ(e.format_flags, 0x4240u);
    }
}

TEST_P(AdfTransponderRecords, MouseListDeclaresElevenSingleClickAreas) {
    const auto& list = gauge->mouse_list();
    // Eleven areas plus an opening and a closing entry make 13, which is why row i of kAreas is
    // matched with list entry i + 1.
    ASSERT_EQ(list.size(), std::size(kAreas) + 2);
    EXPECT_EQ(list.front().kind, 1u);
    EXPECT_EQ(list.back().kind, 3u);
    for (const host::MouseArea& edge : {list.front(), list.back()}) {
        EXPECT_EQ((std::vector<int32_t>{edge.x, edge.y, edge.width, edge.height, edge.cursor}),
                  (std::vector<int32_t>{0, 0, 0, 0, -1}));
        // The OR is zero only when all three fields are, so one check covers them.
        EXPECT_EQ(edge.flags | edge.help_id | edge.event_id, 0u);
        EXPECT_EQ(edge.handler, 0u);
        EXPECT_EQ(edge.extra, 0u);
    }
    for (std::size_t i = 0; i < std::size(kAreas); ++i) {
        SCOPED_TRACE(::testing::Message() << "area " << i + 1);
        const Area& a = kAreas[i];
        const host::MouseArea& m = list[i + 1];
        EXPECT_EQ(m.kind, 2u);
        EXPECT_EQ((std::vector<int32_t>{m.x, m.y, m.width, m.height, m.cursor}),
                  (std::vector<int32_t>{a.x, a.y, a.width, a.height, a.cursor}));
        EXPECT_EQ(m.flags, kClickFlags);
        EXPECT_EQ(m.help_id | m.event_id, 0u);
        EXPECT_EQ(m.extra, 0u);
        // Even the areas that just forward a key event need a handler: event_id is 0 in the
        // record, so the event has to come from the handler.
        EXPECT_NE(m.handler, 0u);
    }
}

TEST_P(AdfTransponderRecords, ChildBoxesLieOnTheFaceplateApartFromEachOther) {
    const auto& list = gauge->mouse_list();
    // Leaves out the zero-sized first and last entries. The bound is written i + 1 < size because
    // size - 1 would wrap on an empty list.
    for (std::size_t i = 1; i + 1 < list.size(); ++i) {
        const host::MouseArea& m = list[i];
        SCOPED_TRACE(::testing::Message() << "area " << i);
        EXPECT_GE(m.x, 0);
        EXPECT_GE(m.y, 0);
        EXPECT_LE(m.x + m.width, 418);
        EXPECT_LE(m.y + m.height, 180);
        // Looks only at earlier areas, so each pair is tested once. S1 ends at 13 + 26 = 39, left
        // of S2 at 46, so they are apart; an end at exactly 46 would fail the strict comparison.
        for (std::size_t j = 1; j < i; ++j) {
            const host::MouseArea& o = list[j];
            // Closed boxes, so sharing an edge counts as touching.
            bool apart = m.x + m.width < o.x || o.x + o.width < m.x || m.y + m.height < o.y ||
                         o.y + o.height < m.y;
            EXPECT_TRUE(apart) << "touches area " << j;
        }
    }
}

// Instantiation goes by suite name, so this derived class needs its own even where another suite
// shares the fixture.
INSTANTIATE_TEST_SUITE_P(Backends, AdfTransponderRecords, ::testing::ValuesIn(all_backends()), BackendName());

}  // namespace
}  // namespace adf
