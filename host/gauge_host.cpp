/*
 * Loads a gauge module through a ModuleRuntime, copies its records out of the module's memory and
 * then plays the panel to it. Construction runs the module's entry and init hook and fills
 * elements_ and mouse_list_; later calls go by the addresses and indices kept there. Values set by
 * the caller wait in vars_ as raw 64-bit patterns until a look-up copies them into a module
 * record. Drawing refreshes an element's sources, runs its callbacks and reads the results back,
 * while clicks run the handler of the area that was hit. Key events, sounds and look-ups pile up
 * in the host until the matching take method empties them.
 */
#include "host/gauge_host.h"

#include <cstring>
#include <algorithm>
#include <set>
#include <utility>

namespace host {
namespace {

constexpr std::size_t kMaxElements = 4096;
// The end record counts towards this bound, so a list may hold 4095 areas and its end record.
constexpr std::size_t kMaxMouseRecords = 4096;
constexpr uint32_t kClickFlags = 0x20000000;
// Differs from kClickFlags by the one bit 0x00200000, which is how a handler can tell a held
// button from a click.
constexpr uint32_t kRepeatFlags = 0x20200000;

}  // namespace

// The parameter is already moved from when layout_ is set, so the pointer size is asked of
// runtime_.
GaugeHost::GaugeHost(std::unique_ptr<ModuleRuntime> runtime, GaugeHostOptions options)
    : runtime_(std::move(runtime)), options_(options), layout_{runtime_->pointer_size()} {
    // A text buffer needs room for at least its terminator, and read_element allocates by this
    // number.
    if (options_.text_capacity == 0) throw HostError("text capacity must be at least 1");
    // Registered before load_records so that sounds requested by the entry or the init hook are
    // kept. The callback holds this, so the host must stay at one address while the runtime can
    // call it.
    runtime_->on_sound([this](const SoundRequest& request) { sounds_.push_back(request); });
    load_records();
}

// Runs only for a host whose constructor finished; when load_records throws, the deinit hook is
// not called from here. A HostError must be caught, since an exception leaving a destructor ends
// the process.
GaugeHost::~GaugeHost() {
    try {
        if (deinit_ != 0) runtime_->call_hook(deinit_);
    } catch (const HostError&) {
        // unloading goes on whatever the hook did
    }
}

// Reads a byte at a time so that nothing past the terminator is touched, as the memory after it
// may not be readable. A null address gives empty text. The limit includes the terminator: with a
// limit of 4, "abc" is returned and "abcd" throws.
std::string GaugeHost::c_string(Addr address, std::size_t limit) const {
    std::string text;
    if (address == 0) return text;
    for (std::size_t i = 0; i < limit; ++i) {
        char c;
        runtime_->read(address + i, &c, 1);
        if (c == '\0') return text;
        text.push_back(c);
    }
    throw HostError("text at 0x" + std::to_string(address) + " is not terminated");
}

// The order matters: entry, exported tables, panel table, init hook, and then the records. Offsets
// named through RecordLayout:: hold for either pointer size, while those asked of layout_ go with
// the module's own.
void GaugeHost::load_records() {
    const ModuleRuntime& rt = *runtime_;
    runtime_->call_entry(0, 1);
    linkage_ = runtime_->export_address("Linkage");
    import_table_ = runtime_->export_address("ImportTable");

    module_id_ = rt.read<uint32_t>(linkage_ + RecordLayout::linkage_module_id);
    module_version_ = rt.read<uint32_t>(linkage_ + layout_.linkage_version());
    gauge_ = rt.read_pointer(linkage_ + layout_.linkage_gauge());
    if (gauge_ == 0) throw HostError("Linkage names no gauge header");

    panel_table_ = runtime_->make_panel_table(this);
    // Must be in place before the init hook, which may already call the panel through it.
    runtime_->write_pointer(import_table_ + RecordLayout::import_panel, panel_table_);
    Addr init = rt.read_pointer(linkage_ + RecordLayout::linkage_init);
    deinit_ = rt.read_pointer(linkage_ + layout_.linkage_deinit());
    // The gauge header, elements and mouse list are read after this call, so what the hook writes
    // into them is seen. The gauge_ and deinit_ addresses were taken before it and are not read
    // again.
    if (init != 0) runtime_->call_hook(init);

    header_version_ = rt.read<uint32_t>(gauge_ + RecordLayout::gauge_version);
    gauge_name_ = c_string(rt.read_pointer(gauge_ + RecordLayout::gauge_name));
    default_size_mm_ = rt.read<uint32_t>(gauge_ + layout_.gauge_size_mm());
    service_ = rt.read_pointer(gauge_ + layout_.gauge_service());
    // The two pointers are cut to their low 32 bits.
    header_other_words_ = {rt.read<uint32_t>(gauge_ + layout_.gauge_user_data()),
                           static_cast<uint32_t>(rt.read_pointer(gauge_ + layout_.gauge_parameters())),
                           static_cast<uint32_t>(rt.read_pointer(gauge_ + layout_.gauge_usage()))};

    // The element tree, depth first from the root: each element before its children.
    std::set<Addr> seen;
    std::vector<Addr> pending{rt.read_pointer(gauge_ + layout_.gauge_root())};
    while (!pending.empty()) {
        Addr element = pending.back();
        pending.pop_back();
        if (element == 0) continue;
        // Also refuses an element listed under two parents, not just a true cycle, so an address
        // has one index in elements_.
        if (!seen.insert(element).second) throw HostError("the element tree holds a cycle");
        if (seen.size() > kMaxElements) throw HostError("the element tree is too large");
        read_element(element);
        Addr children = rt.read_pointer(element + layout_.el_children());
        std::vector<Addr> list;
        // The children are an array of pointers ended by a null one, and list.size() doubles as
        // the index of the next to read. A null array address means no children.
        for (Addr child; children != 0 && (child = rt.read_pointer(children + list.size() * layout_.p)) != 0;) {
            list.push_back(child);
            if (list.size() > kMaxElements) throw HostError("a children list is not terminated");
        }
        // Pushed in reverse because the stack pops from the back. For a root A with children B and
        // C, where B has a child D, C goes in before B, and elements_ becomes A, B, D, C. Indices
        // in draw and image_flags follow this order.
        pending.insert(pending.end(), list.rbegin(), list.rend());
    }

    Addr mouse = rt.read_pointer(gauge_ + layout_.gauge_mouse());
    // A null list address leaves mouse_list_ empty; otherwise records are read until one of kind
    // 3.
    for (std::size_t i = 0; mouse != 0; ++i) {
        if (i >= kMaxMouseRecords) throw HostError("the mouse list has no end record");
        Addr r = mouse + i * layout_.mr_size();
        MouseArea area{.kind = rt.read<uint32_t>(r + RecordLayout::mr_kind),
                       .x = rt.read<int32_t>(r + RecordLayout::mr_x),
                       .y = rt.read<int32_t>(r + RecordLayout::mr_y),
                       .width = rt.read<int32_t>(r + RecordLayout::mr_width),
                       .height = rt.read<int32_t>(r + RecordLayout::mr_height),
                       .cursor = rt.read<int32_t>(r + RecordLayout::mr_cursor),
                       .help_id = rt.read<uint32_t>(r + RecordLayout::mr_help),
                       .flags = rt.read<uint32_t>(r + RecordLayout::mr_flags),
                       .event_id = rt.read<uint32_t>(r + RecordLayout::mr_event),
                       .handler = rt.read_pointer(r + RecordLayout::mr_handler),
                       .extra = rt.read_pointer(r + layout_.mr_extra())};
        // Stored before the end test, so the end record is itself the last entry of mouse_list_.
        mouse_list_.push_back(area);
        if (area.kind == 3) break;
    }
    // Two 32-bit coordinates in the module's memory, allocated once and rewritten by click and
    // hold before a handler gets the address.
    click_point_ = runtime_->allocate(8);
}

// Copies one element record into an ElementInfo and appends it. For a string it also writes back
// into the module, giving the record its text buffer. The order of callbacks set here is what draw
// indexes by.
void GaugeHost::read_element(Addr a) {
    const ModuleRuntime& rt = *runtime_;
    ElementInfo e;
    e.address = a;
    e.kind = static_cast<ElementKind>(rt.read<uint32_t>(a + RecordLayout::el_kind));
    e.bitmap_id = rt.read<int32_t>(a + RecordLayout::el_bitmap);
    e.x = rt.read<int32_t>(a + RecordLayout::el_x);
    e.y = rt.read<int32_t>(a + RecordLayout::el_y);
    e.gauge = rt.read_pointer(a + RecordLayout::el_gauge);
    e.failures = rt.read_pointer(a + layout_.el_failures());
    e.declared_flags = rt.read<uint32_t>(a + layout_.el_flags());
    switch (e.kind) {
        case ElementKind::static_image:
            break;
        case ElementKind::string: {
            for (unsigned i = 0; i < 3; ++i) e.source_tokens.push_back(rt.read<uint32_t>(a + layout_.str_source(i)));
            e.box_width = rt.read<int32_t>(a + layout_.str_box_width());
            e.box_height = rt.read<int32_t>(a + layout_.str_box_height());
            e.text_colour = rt.read<uint32_t>(a + layout_.str_colour());
            e.background_colour = rt.read<uint32_t>(a + layout_.str_background());
            e.highlight_colour = rt.read<uint32_t>(a + layout_.str_highlight());
            e.font = c_string(rt.read_pointer(a + layout_.str_font()));
            e.font_weight = rt.read<int32_t>(a + layout_.str_weight());
            e.charset = rt.read<uint32_t>(a + layout_.str_charset());
            e.format_flags = rt.read<uint32_t>(a + layout_.str_format());
            e.callbacks = {rt.read_pointer(a + layout_.str_callback())};
            // The host owns the text buffer: capacity, then guard bytes to catch overruns.
            e.text_capacity = options_.text_capacity;
            // With a capacity of 256 and 16 guard bytes this takes 272 bytes, and the guard fills
            // offsets 256 to 271. The module is told of the 256 alone.
            e.text_buffer = runtime_->allocate(e.text_capacity + options_.guard_bytes);
            std::vector<uint8_t> guard(options_.guard_bytes, kGuardByte);
            if (!guard.empty()) runtime_->write(e.text_buffer + e.text_capacity, guard.data(), guard.size());
            runtime_->write_pointer(a + layout_.str_text(), e.text_buffer);
            runtime_->write(a + layout_.str_capacity(), e.text_capacity);
            break;
        }
        case ElementKind::slider:
            e.source_tokens = {rt.read<uint32_t>(a + layout_.sl_x_source()),
                               rt.read<uint32_t>(a + layout_.sl_y_source())};
            e.x_scale = rt.read<double>(a + layout_.sl_x_scale());
            e.y_scale = rt.read<double>(a + layout_.sl_y_scale());
            // The x callback is index 0 and the y callback index 1; draw puts their results in
            // result and y_result.
            e.callbacks = {rt.read_pointer(a + layout_.sl_x_callback()), rt.read_pointer(a + layout_.sl_y_callback())};
            break;
        case ElementKind::icon:
            e.source_tokens = {rt.read<uint32_t>(a + layout_.ic_source())};
            e.switch_type = rt.read<uint32_t>(a + layout_.ic_switch());
            e.image_count = rt.read<uint32_t>(a + layout_.ic_count());
            e.callbacks = {rt.read_pointer(a + layout_.ic_callback())};
            break;
        default:
            // Refusing unknown kinds here means that the default branches of refresh_sources and
            // draw meet static images only.
            throw HostError("element of unknown kind " + std::to_string(static_cast<uint32_t>(e.kind)));
    }
    elements_.push_back(std::move(e));
}

// Keeps the bit pattern and not a converted number: 1.0 is stored as 0x3FF0000000000000. This lets
// doubles and BCD words share one map, where the last write to a token wins.
void GaugeHost::set_var(uint32_t token, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    vars_[token] = bits;
}

// The word lands in the low half with the upper 32 bits zero. Reading it through var()
// reinterprets those bits as a double, so 0x1234 does not come back as 4660.
void GaugeHost::set_bcd(uint32_t token, uint32_t word) { vars_[token] = word; }

double GaugeHost::var(uint32_t token) const {
    auto it = vars_.find(token);
    // A token that was not set reads as zero bits, which is 0.0 as a double and 0 as a word.
    uint64_t bits = it == vars_.end() ? 0 : it->second;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Takes the token from the module's variable record and writes the full 64 bits back into the same
// record. The token is logged even when no value was set, so take_lookups also shows what the
// module asked for in vain.
void GaugeHost::lookup_var(Addr var_address) {
    uint32_t token = runtime_->read<uint32_t>(var_address + RecordLayout::var_token);
    lookups_.push_back(token);
    auto it = vars_.find(token);
    uint64_t bits = it == vars_.end() ? 0 : it->second;
    runtime_->write(var_address + RecordLayout::var_value, bits);
}

// The event is queued for take_key_events and has no other effect here; the module gets 0 back.
uint32_t GaugeHost::trigger_key_event(uint32_t event_id, uint32_t value) {
    key_events_.push_back({event_id, value});
    return 0;
}

void GaugeHost::install() {
    for (uint32_t code = 0; code <= 5; ++code) service(code);
}

// A gauge without a service callback is valid, and the call then does nothing.
void GaugeHost::service(uint32_t code) {
    if (service_ != 0) runtime_->call_service(service_, gauge_, code, 0);
}

// Brings the variable records inside an element up to date before its callbacks read them. Tokens
// are read afresh from the module, not from source_tokens, so one changed since loading is
// followed. A zero token marks an unused source and is skipped. Refreshes are logged in lookups_
// like the module's own look-ups.
void GaugeHost::refresh_sources(const ElementInfo& e) {
    std::vector<unsigned> offsets;
    switch (e.kind) {
        case ElementKind::string:
            offsets = {layout_.str_source(0), layout_.str_source(1), layout_.str_source(2)};
            break;
        case ElementKind::slider:
            offsets = {layout_.sl_x_source(), layout_.sl_y_source()};
            break;
        case ElementKind::icon:
            offsets = {layout_.ic_source()};
            break;
        default:
            return;
    }
    for (unsigned offset : offsets)
        if (runtime_->read<uint32_t>(e.address + offset + RecordLayout::var_token) != 0) lookup_var(e.address + offset);
}

// Both checks come before text is assigned. With a capacity of 8, seven letters and the terminator
// just fit, while eight letters fail one check or the other. With no guard bytes only the missing
// terminator can be noticed.
void GaugeHost::check_text(std::size_t index, const ElementInfo& e, std::string& text) const {
    std::vector<uint8_t> bytes(e.text_capacity + options_.guard_bytes);
    runtime_->read(e.text_buffer, bytes.data(), bytes.size());
    for (std::size_t i = e.text_capacity; i < bytes.size(); ++i)
        if (bytes[i] != kGuardByte)
            throw HostError("element " + std::to_string(index) + " wrote past its text buffer of " +
                            std::to_string(e.text_capacity) + " bytes");
    auto end = std::find(bytes.begin(), bytes.begin() + e.text_capacity, uint8_t{0});
    if (end == bytes.begin() + e.text_capacity)
        throw HostError("element " + std::to_string(index) + " left its text unterminated");
    text.assign(bytes.begin(), end);
}

// Returns one view per element, at the element's index in elements_. An exception from a callback
// or check_text drops the whole pass, views already made included.
std::vector<ElementView> GaugeHost::draw() {
    std::vector<ElementView> views;
    views.reserve(elements_.size());
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        const ElementInfo& e = elements_[i];
        ElementView view;
        refresh_sources(e);
        switch (e.kind) {
            case ElementKind::string:
                view.result = runtime_->call_element(e.callbacks[0], e.address);
                // Has to follow the callback, which is what fills the buffer. The buffer is not
                // cleared beforehand, so a callback that writes nothing leaves the earlier text to
                // be read.
                check_text(i, e, view.text);
                break;
            case ElementKind::slider:
                view.result = runtime_->call_element(e.callbacks[0], e.address);
                view.y_result = runtime_->call_element(e.callbacks[1], e.address);
                break;
            case ElementKind::icon:
                view.result = runtime_->call_element(e.callbacks[0], e.address);
                break;
            default:
                break;
        }
        // Read after the callbacks, so flags they changed show in this same view.
        view.image_flags = image_flags(i);
        views.push_back(std::move(view));
    }
    return views;
}

// Service codes 6 to 10 go before the drawing and 11 after it; if draw throws, 11 is not sent.
// Calling draw alone redraws without any service call.
std::vector<ElementView> GaugeHost::frame() {
    for (uint32_t code : {6u, 7u, 8u, 9u, 10u}) service(code);
    auto views = draw();
    service(11);
    return views;
}

// Reads the live flags from the module, unlike declared_flags, which keeps the value found at
// loading. An index out of range throws std::out_of_range, not HostError.
uint32_t GaugeHost::image_flags(std::size_t element) const {
    return runtime_->read<uint32_t>(elements_.at(element).address + layout_.el_flags());
}

// The caller must have written click_point_ and must pass a valid index, which is not checked
// here. An area without a handler still counts as hit and is returned.
int GaugeHost::run_handler(int area, uint32_t flags) {
    const MouseArea& m = mouse_list_[static_cast<std::size_t>(area)];
    if (m.handler != 0) runtime_->call_mouse(m.handler, click_point_, flags);
    return area;
}

// The first area in list order that contains the point wins, even if it has no handler. The
// handler gets x and y as given, not relative to the area.
int GaugeHost::click(int32_t x, int32_t y) {
    for (std::size_t i = 0; i < mouse_list_.size(); ++i) {
        if (!mouse_list_[i].contains(x, y)) continue;
        int32_t point[2] = {x, y};
        runtime_->write(click_point_, point, sizeof point);
        return run_handler(static_cast<int>(i), kClickFlags);
    }
    return -1;
}

int GaugeHost::hold(int32_t x, int32_t y) {
    for (std::size_t i = 0; i < mouse_list_.size(); ++i) {
        if (!mouse_list_[i].contains(x, y)) continue;
        // The search stops at the first area hit: one that does not repeat hides a repeating area
        // later in the list.
        if (!mouse_list_[i].repeats()) return -1;
        int32_t point[2] = {x, y};
        runtime_->write(click_point_, point, sizeof point);
        return run_handler(static_cast<int>(i), kRepeatFlags);
    }
    return -1;
}

// The exchange leaves an empty list behind, so an event is handed out once; the two below work
// alike.
std::vector<KeyEvent> GaugeHost::take_key_events() { return std::exchange(key_events_, {}); }
std::vector<SoundRequest> GaugeHost::take_sounds() { return std::exchange(sounds_, {}); }
std::vector<uint32_t> GaugeHost::take_lookups() { return std::exchange(lookups_, {}); }

}  // namespace host
