// Builders for the static description tables. Everything here is constant-initialised,
// so the host finds finished records in the module's data without any start-up code.
#pragma once

#include "frame/gauge_frame.h"

namespace frame {

// A children list holding exactly the next element of a chain.
template <auto& Next>
inline ElementHeader* followed_by[2] = {&Next.header, nullptr};

// An element's own failure list: the end record alone.
template <auto& Self>
inline FailureRecord own_failures[1] = {{.failure_key = 0, .action = 0}};

// The two per-element lists of a chain element: its children list and its failure list.
struct ChainLinks {
    ElementHeader** children;
    FailureRecord* failures;
};

template <auto& Self, auto& Next>
inline constexpr ChainLinks link_to = {followed_by<Next>, own_failures<Self>};

template <auto& Self>
inline constexpr ChainLinks chain_end = {nullptr, own_failures<Self>};

inline constexpr char kArial[] = "Arial";

constexpr ElementHeader element_header(ElementKind kind, int32_t bitmap_id, int32_t x, int32_t y,
                                       ChainLinks links) {
    return {.kind = kind,
            .bitmap_id = bitmap_id,
            .x = x,
            .y = y,
            .gauge = &gauge_header,
            .children = links.children,
            .failures = links.failures,
            .image_flags = kImageFlags,
            .host_owned = {0, 0}};
}

struct TextLayout {
    int32_t x, y, width, height;
    uint32_t source_token;
    uint32_t colour;  // 0x00BBGGRR
    int32_t weight;
    ElementFn callback;
};

constexpr StringElement text_element(const TextLayout& t, ChainLinks links) {
    return {.header = element_header(kString, -1, t.x, t.y, links),
            .source = {{.token = t.source_token, .host_owned = 0, .value = 0.0}, {}, {}},
            .box_width = t.width,
            .box_height = t.height,
            .text_colour = t.colour,
            .background_colour = 0,
            .highlight_colour = 0,
            .font = kArial,
            .font_weight = t.weight,
            .charset = kDefaultCharset,
            .format_flags = kTextFormat,
            .callback = t.callback,
            .text = nullptr,
            .text_capacity = 0};
}

struct IconLayout {
    int32_t x, y;
    int32_t first_bitmap;
    uint32_t image_count;
    ElementFn callback;
};

constexpr IconElement icon_element(const IconLayout& i, ChainLinks links) {
    return {.header = element_header(kIcon, i.first_bitmap, i.x, i.y, links),
            .source = {},
            .switch_type = kIconSwitchType,
            .image_count = i.image_count,
            .callback = i.callback};
}

struct SliderLayout {
    int32_t x, y;
    int32_t bitmap;
    uint32_t x_token;
    double x_scale;
    ElementFn x_callback;
    ElementFn y_callback;
};

constexpr SliderElement slider_element(const SliderLayout& s, ChainLinks links) {
    return {.header = element_header(kSlider, s.bitmap, s.x, s.y, links),
            .x_source = {.token = s.x_token, .host_owned = 0, .value = 0.0},
            .x_scale = s.x_scale,
            .y_source = {},
            .y_scale = 0.0,
            .x_callback = s.x_callback,
            .y_callback = s.y_callback};
}

constexpr StaticImage static_image(int32_t bitmap, ChainLinks links) {
    return {.header = element_header(kStaticImage, bitmap, 0, 0, links)};
}

constexpr MouseRect mouse_boundary(MouseKind kind) {
    return {.kind = kind, .x = 0, .y = 0, .width = 0, .height = 0, .cursor = kCursorNone,
            .help_id = 0, .mouse_flags = 0, .event_id = 0, .handler = nullptr, .extra = nullptr};
}

constexpr MouseRect mouse_area(int32_t x, int32_t y, int32_t width, int32_t height, Cursor cursor,
                               uint32_t flags, MouseFn handler) {
    return {.kind = kMouseChild, .x = x, .y = y, .width = width, .height = height,
            .cursor = cursor, .help_id = 0, .mouse_flags = flags, .event_id = 0,
            .handler = handler, .extra = nullptr};
}

// A handler that forwards one key event and does nothing else.
template <uint32_t EventId>
int32_t GAUGE_CALL send_key_event(PixPoint*, uint32_t) {
    trigger_key_event(EventId);
    return 0;
}

template <typename Element>
Element* element_as(ElementHeader* header) {
    return reinterpret_cast<Element*>(header);  // the header is the record's first member
}

}  // namespace frame
