// Records shared with the panel host. The 32-bit layout is the contract; a native
// test build uses the same declarations with 8-byte pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__i386__)
#define GAUGE_CALL __attribute__((stdcall))
#else
#define GAUGE_CALL
#endif

namespace frame {

#pragma pack(push, 4)

struct HostVar {
    uint32_t token;
    uint32_t host_owned;
    double value;  // a BCD word is the low 32 bits
};

struct FailureRecord {
    uint32_t failure_key;
    uint32_t action;
};

struct PixPoint {
    int32_t x;
    int32_t y;
};

struct ElementHeader;
struct GaugeHeader;

using ServiceFn = void(GAUGE_CALL*)(GaugeHeader* gauge, uint32_t service_code, uint32_t extra);
using ElementFn = double(GAUGE_CALL*)(ElementHeader* element);
using MouseFn = int32_t(GAUGE_CALL*)(PixPoint* position, uint32_t mouse_flags);
using HookFn = void(GAUGE_CALL*)();
using LookupVarFn = void(GAUGE_CALL*)(HostVar* var);
using TriggerKeyEventFn = uint32_t(GAUGE_CALL*)(uint32_t event_id, uint32_t value);

struct MouseRect {
    uint32_t kind;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t cursor;
    uint32_t help_id;
    uint32_t mouse_flags;
    uint32_t event_id;
    MouseFn handler;
    void* extra;
};

struct GaugeHeader {
    uint32_t version;
    const char* name;
    ElementHeader* root;
    uint32_t default_size_mm;
    MouseRect* mouse_list;
    ServiceFn service;
    uint32_t user_data;
    const char* parameters;
    const char* usage;
    uint32_t host_owned[5];
};

struct ElementHeader {
    uint32_t kind;
    int32_t bitmap_id;
    int32_t x;
    int32_t y;
    GaugeHeader* gauge;
    ElementHeader** children;
    FailureRecord* failures;
    uint32_t image_flags;
    uint32_t host_owned[2];
};

struct StaticImage {
    ElementHeader header;
};

struct StringElement {
    ElementHeader header;
    HostVar source[3];
    int32_t box_width;
    int32_t box_height;
    uint32_t text_colour;
    uint32_t background_colour;
    uint32_t highlight_colour;
    const char* font;
    int32_t font_weight;
    uint32_t charset;
    uint32_t format_flags;
    ElementFn callback;
    char* text;             // host-owned
    uint32_t text_capacity; // host-owned, terminator included
};

struct SliderElement {
    ElementHeader header;
    HostVar x_source;
    double x_scale;
    HostVar y_source;
    double y_scale;
    ElementFn x_callback;
    ElementFn y_callback;
};

struct IconElement {
    ElementHeader header;
    HostVar source;
    uint32_t switch_type;
    uint32_t image_count;
    ElementFn callback;
};

struct LinkageRecord {
    uint32_t module_id;
    HookFn init;
    HookFn deinit;
    uint32_t reserved0;
    uint32_t reserved1;
    uint32_t version;
    GaugeHeader* gauge;
    uint32_t end;
};

struct ImportTableRecord {
    uint32_t panel_entry;
    unsigned char* panel_functions;  // written by the host at load
    uint32_t end0;
    uint32_t end1;
};

#pragma pack(pop)

enum ElementKind : uint32_t { kStaticImage = 0, kString = 2, kSlider = 3, kIcon = 4 };
enum MouseKind : uint32_t { kMouseParent = 1, kMouseChild = 2, kMouseEnd = 3 };
enum Cursor : int32_t { kCursorNone = -1, kCursorUp = 1, kCursorDown = 2, kCursorHand = 5 };

constexpr uint32_t kImageFlags = 0x83;
constexpr uint32_t kHiddenBit = 0x40000000;
constexpr uint32_t kClick = 0x20000000;
constexpr uint32_t kClickRepeat = 0x20200000;
constexpr uint32_t kTextFormat = 0x4240;
constexpr uint32_t kDefaultCharset = 1;
constexpr uint32_t kIconSwitchType = 3;
constexpr uint32_t kGaugeHeaderVersion = 800;
constexpr uint32_t kDefaultSizeMm = 100;
constexpr uint32_t kModuleId = 0x13;
constexpr uint32_t kModuleVersion = 0x0800;
constexpr uint32_t kPanelEntry = 0x0F;
constexpr std::size_t kTriggerKeyEventOffset = 0x90;
constexpr std::size_t kLookupVarOffset = 0xA0;

enum ServiceCode : uint32_t { kPreUpdate = 6, kPreDraw = 10 };

#if defined(__i386__)
static_assert(sizeof(HostVar) == 16 && offsetof(HostVar, value) == 8);
static_assert(sizeof(FailureRecord) == 8 && sizeof(PixPoint) == 8);
static_assert(sizeof(LinkageRecord) == 32 && offsetof(LinkageRecord, gauge) == 24);
static_assert(sizeof(ImportTableRecord) == 16 && offsetof(ImportTableRecord, panel_functions) == 4);
static_assert(sizeof(GaugeHeader) == 56);
static_assert(offsetof(GaugeHeader, name) == 4 && offsetof(GaugeHeader, root) == 8);
static_assert(offsetof(GaugeHeader, mouse_list) == 16 && offsetof(GaugeHeader, service) == 20);
static_assert(offsetof(GaugeHeader, usage) == 32 && offsetof(GaugeHeader, host_owned) == 36);
static_assert(sizeof(ElementHeader) == 40);
static_assert(offsetof(ElementHeader, gauge) == 16 && offsetof(ElementHeader, children) == 20);
static_assert(offsetof(ElementHeader, failures) == 24 && offsetof(ElementHeader, image_flags) == 28);
static_assert(sizeof(StaticImage) == 40);
static_assert(sizeof(StringElement) == 136);
static_assert(offsetof(StringElement, source) == 40 && offsetof(StringElement, box_width) == 88);
static_assert(offsetof(StringElement, text_colour) == 96 && offsetof(StringElement, font) == 108);
static_assert(offsetof(StringElement, font_weight) == 112 && offsetof(StringElement, format_flags) == 120);
static_assert(offsetof(StringElement, callback) == 124 && offsetof(StringElement, text) == 128);
static_assert(offsetof(StringElement, text_capacity) == 132);
static_assert(sizeof(SliderElement) == 96);
static_assert(offsetof(SliderElement, x_scale) == 56 && offsetof(SliderElement, y_source) == 64);
static_assert(offsetof(SliderElement, y_scale) == 80 && offsetof(SliderElement, x_callback) == 88);
static_assert(offsetof(SliderElement, y_callback) == 92);
static_assert(sizeof(IconElement) == 68);
static_assert(offsetof(IconElement, switch_type) == 56 && offsetof(IconElement, image_count) == 60);
static_assert(offsetof(IconElement, callback) == 64);
static_assert(sizeof(MouseRect) == 44);
static_assert(offsetof(MouseRect, cursor) == 20 && offsetof(MouseRect, mouse_flags) == 28);
static_assert(offsetof(MouseRect, handler) == 36 && offsetof(MouseRect, extra) == 40);
#endif

}  // namespace frame
