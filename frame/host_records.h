// Records shared with the panel host, declared once for every pointer width.
//
// Each record is a template over a pointer model: the modules instantiate it with real
// pointers (ModulePointers), the host reads a 32-bit module through Guest32 and a native
// test build through Guest64, where every pointer is a plain integer of that width. With
// 4-byte packing a pointer and an integer of its size have the same size and alignment, so
// all instantiations of one record share one layout rule; the 32-bit one is the contract
// and is checked below.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__i386__)
#define GAUGE_CALL __attribute__((stdcall))
#else
#define GAUGE_CALL
#endif

namespace frame {

// Pointer models. `ptr<T>` is how a record holds a pointer to T (or a function pointer type).
struct ModulePointers {
    template <class T> using ptr = T*;
    template <class Fn> using fn = Fn;
};
template <class Word> struct GuestPointers {
    template <class T> using ptr = Word;
    template <class Fn> using fn = Word;
};
using Guest32 = GuestPointers<uint32_t>;
using Guest64 = GuestPointers<uint64_t>;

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

template <class M> struct ElementHeaderT;
template <class M> struct GaugeHeaderT;

// The callbacks' signatures, as the module declares them.
template <class M> struct Callbacks {
    using Service = void(GAUGE_CALL*)(GaugeHeaderT<M>* gauge, uint32_t service_code, uint32_t extra);
    using Element = double(GAUGE_CALL*)(ElementHeaderT<M>* element);
    using Mouse = int32_t(GAUGE_CALL*)(PixPoint* position, uint32_t mouse_flags);
    using Hook = void(GAUGE_CALL*)();
};

template <class M> struct MouseRectT {
    uint32_t kind;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t cursor;
    uint32_t help_id;
    uint32_t mouse_flags;
    uint32_t event_id;
    typename M::template fn<typename Callbacks<M>::Mouse> handler;
    typename M::template ptr<void> extra;
};

template <class M> struct GaugeHeaderT {
    uint32_t version;
    typename M::template ptr<const char> name;
    typename M::template ptr<ElementHeaderT<M>> root;
    uint32_t default_size_mm;
    typename M::template ptr<MouseRectT<M>> mouse_list;
    typename M::template fn<typename Callbacks<M>::Service> service;
    uint32_t user_data;
    typename M::template ptr<const char> parameters;
    typename M::template ptr<const char> usage;
    uint32_t host_owned[5];
};

template <class M> struct ElementHeaderT {
    uint32_t kind;
    int32_t bitmap_id;
    int32_t x;
    int32_t y;
    typename M::template ptr<GaugeHeaderT<M>> gauge;
    typename M::template ptr<typename M::template ptr<ElementHeaderT<M>>> children;
    typename M::template ptr<FailureRecord> failures;
    uint32_t image_flags;
    uint32_t host_owned[2];
};

template <class M> struct StaticImageT {
    ElementHeaderT<M> header;
};

template <class M> struct StringElementT {
    ElementHeaderT<M> header;
    HostVar source[3];
    int32_t box_width;
    int32_t box_height;
    uint32_t text_colour;
    uint32_t background_colour;
    uint32_t highlight_colour;
    typename M::template ptr<const char> font;
    int32_t font_weight;
    uint32_t charset;
    uint32_t format_flags;
    typename M::template fn<typename Callbacks<M>::Element> callback;
    typename M::template ptr<char> text;  // host-owned
    uint32_t text_capacity;               // host-owned, terminator included
};

template <class M> struct SliderElementT {
    ElementHeaderT<M> header;
    HostVar x_source;
    double x_scale;
    HostVar y_source;
    double y_scale;
    typename M::template fn<typename Callbacks<M>::Element> x_callback;
    typename M::template fn<typename Callbacks<M>::Element> y_callback;
};

template <class M> struct IconElementT {
    ElementHeaderT<M> header;
    HostVar source;
    uint32_t switch_type;
    uint32_t image_count;
    typename M::template fn<typename Callbacks<M>::Element> callback;
};

template <class M> struct LinkageRecordT {
    uint32_t module_id;
    typename M::template fn<typename Callbacks<M>::Hook> init;
    typename M::template fn<typename Callbacks<M>::Hook> deinit;
    uint32_t reserved0;
    uint32_t reserved1;
    uint32_t version;
    typename M::template ptr<GaugeHeaderT<M>> gauge;
    uint32_t end;
};

template <class M> struct ImportTableRecordT {
    uint32_t panel_entry;
    typename M::template ptr<unsigned char> panel_functions;  // written by the host at load
    uint32_t end0;
    uint32_t end1;
};

#pragma pack(pop)

// The module's own view: real pointers.
using MouseRect = MouseRectT<ModulePointers>;
using GaugeHeader = GaugeHeaderT<ModulePointers>;
using ElementHeader = ElementHeaderT<ModulePointers>;
using StaticImage = StaticImageT<ModulePointers>;
using StringElement = StringElementT<ModulePointers>;
using SliderElement = SliderElementT<ModulePointers>;
using IconElement = IconElementT<ModulePointers>;
using LinkageRecord = LinkageRecordT<ModulePointers>;
using ImportTableRecord = ImportTableRecordT<ModulePointers>;

using ServiceFn = Callbacks<ModulePointers>::Service;
using ElementFn = Callbacks<ModulePointers>::Element;
using MouseFn = Callbacks<ModulePointers>::Mouse;
using HookFn = Callbacks<ModulePointers>::Hook;
using LookupVarFn = void(GAUGE_CALL*)(HostVar* var);
using TriggerKeyEventFn = uint32_t(GAUGE_CALL*)(uint32_t event_id, uint32_t value);

// An element header's kind word; the host reads and names kinds by this one enum too.
enum ElementKind : uint32_t { kStaticImage = 0, kString = 2, kSlider = 3, kIcon = 4 };
enum MouseKind : uint32_t { kMouseParent = 1, kMouseChild = 2, kMouseEnd = 3 };
enum Cursor : int32_t { kCursorNone = -1, kCursorUp = 1, kCursorDown = 2, kCursorHand = 5 };

constexpr uint32_t kImageFlags = 0x83;
constexpr uint32_t kHiddenBit = 0x40000000;
// Mouse flags: a left click, and the bit that asks for repeats while the button is held.
constexpr uint32_t kClick = 0x20000000;
constexpr uint32_t kRepeatBit = 0x00200000;
constexpr uint32_t kClickRepeat = kClick | kRepeatBit;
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

// The 32-bit contract, checked in every build through Guest32 and, in the module build,
// on the module's own records.
static_assert(sizeof(HostVar) == 16 && offsetof(HostVar, value) == 8);
static_assert(sizeof(FailureRecord) == 8 && sizeof(PixPoint) == 8);
static_assert(sizeof(LinkageRecordT<Guest32>) == 32 && offsetof(LinkageRecordT<Guest32>, gauge) == 24);
static_assert(sizeof(ImportTableRecordT<Guest32>) == 16 && offsetof(ImportTableRecordT<Guest32>, panel_functions) == 4);
static_assert(sizeof(GaugeHeaderT<Guest32>) == 56);
static_assert(offsetof(GaugeHeaderT<Guest32>, name) == 4 && offsetof(GaugeHeaderT<Guest32>, root) == 8);
static_assert(offsetof(GaugeHeaderT<Guest32>, mouse_list) == 16 && offsetof(GaugeHeaderT<Guest32>, service) == 20);
static_assert(offsetof(GaugeHeaderT<Guest32>, usage) == 32 && offsetof(GaugeHeaderT<Guest32>, host_owned) == 36);
static_assert(sizeof(ElementHeaderT<Guest32>) == 40);
static_assert(offsetof(ElementHeaderT<Guest32>, gauge) == 16 && offsetof(ElementHeaderT<Guest32>, children) == 20);
static_assert(offsetof(ElementHeaderT<Guest32>, failures) == 24 && offsetof(ElementHeaderT<Guest32>, image_flags) == 28);
static_assert(sizeof(StaticImageT<Guest32>) == 40);
static_assert(sizeof(StringElementT<Guest32>) == 136);
static_assert(offsetof(StringElementT<Guest32>, source) == 40 && offsetof(StringElementT<Guest32>, box_width) == 88);
static_assert(offsetof(StringElementT<Guest32>, text_colour) == 96 && offsetof(StringElementT<Guest32>, font) == 108);
static_assert(offsetof(StringElementT<Guest32>, font_weight) == 112 && offsetof(StringElementT<Guest32>, format_flags) == 120);
static_assert(offsetof(StringElementT<Guest32>, callback) == 124 && offsetof(StringElementT<Guest32>, text) == 128);
static_assert(offsetof(StringElementT<Guest32>, text_capacity) == 132);
static_assert(sizeof(SliderElementT<Guest32>) == 96);
static_assert(offsetof(SliderElementT<Guest32>, x_scale) == 56 && offsetof(SliderElementT<Guest32>, y_source) == 64);
static_assert(offsetof(SliderElementT<Guest32>, y_scale) == 80 && offsetof(SliderElementT<Guest32>, x_callback) == 88);
static_assert(offsetof(SliderElementT<Guest32>, y_callback) == 92);
static_assert(sizeof(IconElementT<Guest32>) == 68);
static_assert(offsetof(IconElementT<Guest32>, switch_type) == 56 && offsetof(IconElementT<Guest32>, image_count) == 60);
static_assert(offsetof(IconElementT<Guest32>, callback) == 64);
static_assert(sizeof(MouseRectT<Guest32>) == 44);
static_assert(offsetof(MouseRectT<Guest32>, cursor) == 20 && offsetof(MouseRectT<Guest32>, mouse_flags) == 28);
static_assert(offsetof(MouseRectT<Guest32>, handler) == 36 && offsetof(MouseRectT<Guest32>, extra) == 40);

#if defined(__i386__)
static_assert(sizeof(GaugeHeader) == sizeof(GaugeHeaderT<Guest32>));
static_assert(sizeof(StringElement) == sizeof(StringElementT<Guest32>));
static_assert(sizeof(SliderElement) == sizeof(SliderElementT<Guest32>));
static_assert(sizeof(IconElement) == sizeof(IconElementT<Guest32>));
static_assert(sizeof(MouseRect) == sizeof(MouseRectT<Guest32>));
static_assert(sizeof(LinkageRecord) == sizeof(LinkageRecordT<Guest32>));
static_assert(offsetof(StringElement, text) == offsetof(StringElementT<Guest32>, text));
#endif

}  // namespace frame
