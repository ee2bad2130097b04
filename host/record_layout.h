// Byte offsets of the shared records for a given pointer size. Every record is packed to
// 4 bytes, so an offset is the sum of the field sizes before it.
#pragma once

#include <cstdint>

namespace host {

// The accessors add the pointers that come before a field to its fixed bytes, so the same formulas
// serve p = 4 and p = 8. Packing to 4 bytes means an 8-byte field can sit at a multiple of 4 that
// is not a multiple of 8, so do not count on natural alignment. A changed field size shifts the
// later offsets of its record, and those formulas must be changed with it.
struct RecordLayout {
    unsigned p;  // pointer size: 4 for the 32-bit modules, 8 for a native build

    // HostVar
    static constexpr unsigned var_token = 0, var_value = 8, var_size = 16;

    // Linkage and ImportTable
    static constexpr unsigned linkage_module_id = 0, linkage_init = 4;
    constexpr unsigned linkage_deinit() const { return 4 + p; }
    // Leaves 8 bytes without an accessor between the deinit pointer, which ends at 4 + 2p, and the
    // version. With p = 4 the version is at 20, the gauge at 24 and the end at 28.
    constexpr unsigned linkage_version() const { return 12 + 2 * p; }
    constexpr unsigned linkage_gauge() const { return 16 + 2 * p; }
    constexpr unsigned linkage_end() const { return 16 + 3 * p; }
    static constexpr unsigned import_entry = 0, import_panel = 4;
    constexpr unsigned import_end() const { return 4 + p; }

    // GaugeHeader
    static constexpr unsigned gauge_version = 0, gauge_name = 4;
    constexpr unsigned gauge_root() const { return 4 + p; }
    constexpr unsigned gauge_size_mm() const { return 4 + 2 * p; }
    constexpr unsigned gauge_mouse() const { return 8 + 2 * p; }
    constexpr unsigned gauge_service() const { return 8 + 3 * p; }
    constexpr unsigned gauge_user_data() const { return 8 + 4 * p; }
    constexpr unsigned gauge_parameters() const { return 12 + 4 * p; }
    constexpr unsigned gauge_usage() const { return 12 + 5 * p; }
    // Reaches well past the last named field: with p = 4, usage is at 32 while the record is 56
    // bytes long.
    constexpr unsigned gauge_size() const { return 32 + 6 * p; }

    // Element common header
    static constexpr unsigned el_kind = 0, el_bitmap = 4, el_x = 8, el_y = 12, el_gauge = 16;
    constexpr unsigned el_children() const { return 16 + p; }
    constexpr unsigned el_failures() const { return 16 + 2 * p; }
    constexpr unsigned el_flags() const { return 16 + 3 * p; }
    // Where the fields of a particular kind of element begin: 40 with p = 4, 52 with p = 8. The
    // string, slider and icon accessors build on it, so a change here moves them all.
    constexpr unsigned el_header() const { return 28 + 3 * p; }

    // String element
    constexpr unsigned str_source(unsigned i) const { return el_header() + 16 * i; }
    constexpr unsigned str_box_width() const { return el_header() + 48; }
    constexpr unsigned str_box_height() const { return el_header() + 52; }
    constexpr unsigned str_colour() const { return el_header() + 56; }
    constexpr unsigned str_background() const { return el_header() + 60; }
    constexpr unsigned str_highlight() const { return el_header() + 64; }
    constexpr unsigned str_font() const { return el_header() + 68; }
    constexpr unsigned str_weight() const { return el_header() + 68 + p; }
    constexpr unsigned str_charset() const { return el_header() + 72 + p; }
    constexpr unsigned str_format() const { return el_header() + 76 + p; }
    constexpr unsigned str_callback() const { return el_header() + 80 + p; }
    constexpr unsigned str_text() const { return el_header() + 80 + 2 * p; }
    constexpr unsigned str_capacity() const { return el_header() + 80 + 3 * p; }
    constexpr unsigned str_size() const { return el_header() + 84 + 3 * p; }

    // Slider element
    constexpr unsigned sl_x_source() const { return el_header(); }
    // An axis takes 24 bytes, a 16-byte source and an 8-byte scale, and the two callbacks follow
    // both axes. With p = 4 the y scale is at 80 and the record ends at 96.
    constexpr unsigned sl_x_scale() const { return el_header() + 16; }
    constexpr unsigned sl_y_source() const { return el_header() + 24; }
    constexpr unsigned sl_y_scale() const { return el_header() + 40; }
    constexpr unsigned sl_x_callback() const { return el_header() + 48; }
    constexpr unsigned sl_y_callback() const { return el_header() + 48 + p; }
    constexpr unsigned sl_size() const { return el_header() + 48 + 2 * p; }

    // Icon element
    constexpr unsigned ic_source() const { return el_header(); }
    constexpr unsigned ic_switch() const { return el_header() + 16; }
    constexpr unsigned ic_count() const { return el_header() + 20; }
    constexpr unsigned ic_callback() const { return el_header() + 24; }
    constexpr unsigned ic_size() const { return el_header() + 24 + p; }

    // MouseRect
    static constexpr unsigned mr_kind = 0, mr_x = 4, mr_y = 8, mr_width = 12, mr_height = 16,
                              mr_cursor = 20, mr_help = 24, mr_flags = 28, mr_event = 32,
                              mr_handler = 36;
    constexpr unsigned mr_extra() const { return 36 + p; }
    constexpr unsigned mr_size() const { return 36 + 2 * p; }

    static constexpr unsigned panel_trigger_key_event = 0x90, panel_lookup_var = 0xA0;
};

}  // namespace host
