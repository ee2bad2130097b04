/*
 * Runs one gauge module through a ModuleRuntime in this process. The constructor reads the
 * module's records once into records_. Draws and service operations then queue module calls in
 * calls_, with a matching entry in steps_, and run_calls passes the queue to the runtime, with
 * before and after as the hooks around a call: they fill source variables, collect results and
 * check text. What the module sends the host meanwhile goes to the outbox, and audit notes name
 * the culprit from caller_, caller_index_ and filling_. Clicks and holds bypass the queue and call
 * one handler directly.
 */
#include "host/gauge/in_process_gauge_host.h"

#include <cstring>
#include <algorithm>
#include <set>
#include <utility>

#include "host/module/guest_records.h"
#include "host/base/hex.h"
#include "host/limits.h"

namespace host {
namespace {

// Bounds the whole tree and also a single children list, so a list without its closing zero ends
// in a failed load. 4096 elements pass and the 4097th fails.
constexpr std::size_t kMaxElements = 4096;
constexpr std::size_t kMaxMouseRecords = 4096;

}  // namespace

// The sound callback goes in before load_records because loading already runs module code, the
// entry point and the init hook. The pointer size picks the record layout M, and load_records runs
// once for that layout.
InProcessGaugeHost::InProcessGaugeHost(std::unique_ptr<ModuleRuntime> runtime, GaugeHostOptions options)
    : runtime_(std::move(runtime)), options_(options) {
    runtime_->on_sound([this](const SoundRequest& request) {
        outbox_.sound(request);
        if (!audit_) return;
        AuditNote n{.what = AuditNote::What::sound, .by = caller_, .index = caller_index_, .value = request.flags};
        n.sound = request.sound.substr(0, limits::kSoundNameBytes);
        outbox_.note(std::move(n));
    });
    visit_pointer_model(runtime_->pointer_size(), [this]<class M>(M) { load_records<M>(); });
}

InProcessGaugeHost::~InProcessGaugeHost() {
    try {
        if (deinit_ != 0) runtime_->call_hook(deinit_);
    } catch (const HostError&) {
        // unloading goes on whatever the hook did
    }
}

void InProcessGaugeHost::fail(const std::string& what) const { throw HostError(runtime_->describe() + ": " + what); }

// Reads byte by byte so that nothing past the terminator is touched. The limit counts the
// terminator: with a limit of 4, "abc" is returned and "abcd" fails. Address 0 gives an empty
// string.
std::string InProcessGaugeHost::c_string(Addr address, std::size_t limit) const {
    std::string text;
    if (address == 0) return text;
    for (std::size_t i = 0; i < limit; ++i) {
        char c;
        runtime_->read(address + i, &c, 1);
        if (c == '\0') return text;
        text.push_back(c);
    }
    fail("text at " + hex(address) + " is not terminated");
}

// The order matters. The panel table must be in place before the init hook, which may already call
// the panel through it. The gauge header, elements and mouse list are read after the hook, so
// records_ holds them as the hook left them.
template <class M> void InProcessGaugeHost::load_records() {
    // As on Windows: an entry point that answers FALSE to the attach fails the load.
    if (runtime_->call_entry(0, 1) == 0)
        fail("the library entry returned FALSE, so the module does not load");
    linkage_ = runtime_->export_address("Linkage");
    import_table_ = runtime_->export_address("ImportTable");

    const auto linkage = runtime_->read<frame::LinkageRecordT<M>>(linkage_);
    records_.module_id = linkage.module_id;
    records_.module_version = linkage.version;
    records_.gauge = linkage.gauge;
    if (records_.gauge == 0) fail("Linkage names no gauge header");

    using ImportTable = frame::ImportTableRecordT<M>;
    import_panel_ = GuestRef<ImportTable>(import_table_).field(&ImportTable::panel_functions);
    install_panel_table();
    deinit_ = linkage.deinit;
    if (linkage.init != 0) runtime_->call_hook(linkage.init);

    const auto header = runtime_->read<frame::GaugeHeaderT<M>>(records_.gauge);
    records_.header_version = header.version;
    records_.gauge_name = c_string(header.name);
    records_.default_size_mm = header.default_size_mm;
    service_ = header.service;
    records_.header_other_words = {header.user_data, static_cast<uint32_t>(header.parameters),
                           static_cast<uint32_t>(header.usage)};

    // The element tree, depth first from the root: each element before its children.
    std::set<Addr> seen;
    std::vector<Addr> pending{header.root};
    while (!pending.empty()) {
        Addr element = pending.back();
        pending.pop_back();
        if (element == 0) continue;
        // Any element reached twice is refused, so one shared by two parents fails just as a true
        // cycle does.
        if (!seen.insert(element).second) fail("the element tree holds a cycle");
        if (seen.size() > kMaxElements) fail("the element tree is too large");
        read_element<M>(element);
        Addr children = runtime_->read<frame::ElementHeaderT<M>>(element).children;
        std::vector<Addr> list;
        // The children are an array of guest pointers closed by a zero; list.size() doubles as the
        // index of the next entry to read.
        for (Addr child;
             children != 0 && (child = runtime_->read_pointer(children + list.size() * sizeof(GuestWord<M>))) != 0;) {
            list.push_back(child);
            if (list.size() > kMaxElements) fail("a children list is not terminated");
        }
        // Pushed in reverse so that the first child is popped next. A root with children A and B,
        // where A has a child C, is read as root, A, C, B.
        pending.insert(pending.end(), list.rbegin(), list.rend());
    }

    for (std::size_t i = 0; header.mouse_list != 0; ++i) {
        if (i >= kMaxMouseRecords) fail("the mouse list has no end record");
        const auto r = runtime_->read<frame::MouseRectT<M>>(header.mouse_list + i * sizeof(frame::MouseRectT<M>));
        MouseArea area{.kind = r.kind, .x = r.x, .y = r.y, .width = r.width, .height = r.height,
                       .cursor = r.cursor, .help_id = r.help_id, .flags = r.mouse_flags,
                       .event_id = r.event_id, .handler = r.handler, .extra = r.extra};
        // The end record is stored too, so an index into mouse_list is also the index of the
        // module's own record. A null list address leaves mouse_list empty.
        records_.mouse_list.push_back(area);
        if (area.kind == frame::kMouseEnd) break;
    }
    // One point in guest memory serves all clicks and holds; each overwrites it before its handler
    // is given the address.
    click_point_ = runtime_->allocate(sizeof(frame::PixPoint));
}

// Copies one element record into an ElementInfo and appends it, so the order of calls is the
// drawing order. declared_flags is a snapshot from load, while flags_address lets image_flags read
// the live word later.
template <class M> void InProcessGaugeHost::read_element(Addr a) {
    const auto header = runtime_->read<frame::ElementHeaderT<M>>(a);
    ElementInfo e;
    e.address = a;
    e.kind = static_cast<ElementKind>(header.kind);
    e.bitmap_id = header.bitmap_id;
    e.x = header.x;
    e.y = header.y;
    e.gauge = header.gauge;
    e.failures = header.failures;
    e.declared_flags = header.image_flags;
    using Header = frame::ElementHeaderT<M>;
    e.flags_address = GuestRef<Header>(a).field(&Header::image_flags);
    // Keeps source_vars and source_tokens index for index. A source with token 0 is listed as
    // well, so slot numbers stay positional; refresh_sources skips it later.
    auto add_source = [&](Addr var) {
        e.source_vars.push_back(var);
        e.source_tokens.push_back(runtime_->read<frame::HostVar>(var).token);
    };
    switch (e.kind) {
        case ElementKind::kStaticImage:
            break;
        case ElementKind::kString: {
            using String = frame::StringElementT<M>;
            const GuestRef<String> ref(a);
            const auto s = ref.load(*runtime_);
            for (unsigned i = 0; i < 3; ++i) add_source(ref.field(&String::source, i));
            e.box_width = s.box_width;
            e.box_height = s.box_height;
            if (e.box_width < 0 || e.box_width > limits::kTextBoxPixels || e.box_height < 0 ||
                e.box_height > limits::kTextBoxPixels)
                fail("string element at " + hex(a) + " has a text box of " + std::to_string(e.box_width) + "x" +
                     std::to_string(e.box_height) + " pixels (at most " + std::to_string(limits::kTextBoxPixels) +
                     " a side)");
            e.text_colour = s.text_colour;
            e.background_colour = s.background_colour;
            e.highlight_colour = s.highlight_colour;
            e.font = c_string(s.font);
            e.font_weight = s.font_weight;
            e.charset = s.charset;
            e.format_flags = s.format_flags;
            e.callbacks = {s.callback};
            // The host owns the text buffer: guard bytes on both sides catch writes outside it.
            e.text_capacity = options_.text_capacity;
            // With 16 guard bytes and a capacity of 64 the block is 96 bytes: the text starts at
            // block + 16 and the rear guard at block + 80. check_text relies on this layout.
            Addr block = runtime_->allocate(options_.guard_bytes + e.text_capacity + options_.guard_bytes);
            e.text_buffer = block + options_.guard_bytes;
            std::vector<uint8_t> guard(options_.guard_bytes, kGuardByte);
            if (!guard.empty()) {
                runtime_->write(block, guard.data(), guard.size());
                runtime_->write(e.text_buffer + e.text_capacity, guard.data(), guard.size());
            }
            ref.store(*runtime_, &String::text, static_cast<GuestWord<M>>(e.text_buffer));
            ref.store(*runtime_, &String::text_capacity, e.text_capacity);
            break;
        }
        case ElementKind::kSlider: {
            using Slider = frame::SliderElementT<M>;
            const GuestRef<Slider> ref(a);
            const auto s = ref.load(*runtime_);
            add_source(ref.field(&Slider::x_source));
            add_source(ref.field(&Slider::y_source));
            e.x_scale = s.x_scale;
            e.y_scale = s.y_scale;
            e.callbacks = {s.x_callback, s.y_callback};
            break;
        }
        case ElementKind::kIcon: {
            using Icon = frame::IconElementT<M>;
            const GuestRef<Icon> ref(a);
            const auto s = ref.load(*runtime_);
            add_source(ref.field(&Icon::source));
            e.switch_type = s.switch_type;
            e.image_count = s.image_count;
            e.callbacks = {s.callback};
            break;
        }
        default:
            fail("element of unknown kind " + std::to_string(static_cast<uint32_t>(e.kind)));
    }
    records_.elements.push_back(std::move(e));
}

// Serves two callers: the module through the panel table, and refresh_sources before an element's
// callbacks. Both are logged in the outbox; filling_ tells them apart for the audit. The value is
// written into the module's own record, and a token the store does not know gives 0.
void InProcessGaugeHost::lookup_var(Addr var_address) {
    const GuestRef<frame::HostVar> var(var_address);
    const uint32_t token = var.get(*runtime_, &frame::HostVar::token);
    outbox_.lookup(token);
    var.store(*runtime_, &frame::HostVar::value, vars_.bits(token));
    if (audit_) note(filling_ == Step::kNoElement ? AuditNote::What::lookup : AuditNote::What::fill, token, 0,
                     vars_.bits(token), var_address);
}

uint32_t InProcessGaugeHost::trigger_key_event(uint32_t event_id, uint32_t value) {
    outbox_.key_event({event_id, value});
    if (audit_) note(AuditNote::What::key_event, event_id, value);
    return 0;
}

// While sources are being filled, the note goes to the element in filling_ and not to caller_,
// because settle may fill elements other than the one whose callback comes next. A record of 0, as
// key events have, matches no source slot.
void InProcessGaugeHost::note(AuditNote::What what, uint32_t id, uint32_t value, uint64_t bits, Addr record) {
    AuditNote n{.what = what, .by = caller_, .index = caller_index_, .id = id, .value = value, .bits = bits};
    if (filling_ != Step::kNoElement) {
        n.by = Caller::element;
        n.index = static_cast<uint32_t>(filling_);
    }
    if (auto it = source_slots_.find(record); record != 0 && it != source_slots_.end()) {
        n.element = it->second.first;
        n.slot = it->second.second;
    }
    outbox_.note(std::move(n));
}

// Rebuilds the map from a variable record's address to its element and slot. When several sources
// share one address, the first in drawing order keeps it. Notes already waiting in the outbox stay
// there.
void InProcessGaugeHost::set_audit(uint32_t on) {
    audit_ = on != 0;
    source_slots_.clear();
    if (!audit_) return;
    for (std::size_t i = 0; i < records_.elements.size(); ++i) {
        const std::vector<Addr>& vars = records_.elements[i].source_vars;
        for (std::size_t k = 0; k < vars.size(); ++k)
            source_slots_.try_emplace(vars[k], static_cast<int32_t>(i), static_cast<uint32_t>(k));
    }
}

void InProcessGaugeHost::install() {
    for (uint32_t code = frame::kPreQuery; code <= frame::kPostInitialize; ++code) add_service(code);
    run_calls(nullptr);
}

void InProcessGaugeHost::service(uint32_t code) {
    add_service(code);
    run_calls(nullptr);
}

// calls_ and steps_ must grow together, since before and after use one index for both. A gauge
// without a service function queues nothing; the settling an after_draw step would have done is
// then left to the end of run_calls.
void InProcessGaugeHost::add_service(uint32_t code, bool after_draw) {
    if (service_ == 0) return;
    calls_.push_back({.kind = ModuleCall::Kind::service, .fn = service_, .target = records_.gauge, .code = code});
    steps_.push_back({.after_draw = after_draw});
}

// Queues one call per callback. A slider gets two, callback 0 for x and 1 for y, with last set on
// y. A static image has no callbacks and gets no call, so settle has to deal with it.
void InProcessGaugeHost::add_draw() {
    for (std::size_t i = 0; i < records_.elements.size(); ++i) {
        const ElementInfo& e = records_.elements[i];
        for (std::size_t k = 0; k < e.callbacks.size(); ++k) {
            calls_.push_back({.kind = ModuleCall::Kind::element, .fn = e.callbacks[k], .target = e.address});
            steps_.push_back({.element = i, .callback = static_cast<uint8_t>(k), .last = k + 1 == e.callbacks.size()});
        }
    }
}

void InProcessGaugeHost::run_calls(std::vector<ElementView>* views) {
    // Runs on a throw as well, so a failed operation leaves no queued calls for the next one and
    // no pointer to the caller's views.
    struct Reset {
        InProcessGaugeHost& host;
        ~Reset() {
            host.caller_ = Caller::host;
            host.filling_ = Step::kNoElement;
            host.calls_.clear();
            host.steps_.clear();
            host.views_ = nullptr;
        }
    } reset{*this};
    settled_ = 0;
    if (views != nullptr) views->assign(records_.elements.size(), ElementView{});
    views_ = views;
    runtime_->call_each(calls_, *this);
    // Elements after the last callback, such as a closing static image, have had no later call to
    // settle them.
    if (views_ != nullptr) settle(records_.elements.size());
    caller_ = Caller::host;
}

// Before an element's first callback, the elements passed over since the last one are settled and
// its own sources filled; a slider's y callback gets no second fill. Take a string, a static image
// and an icon: after the string settled_ is 1, so the icon's call settles element 1 first. An
// after_draw step settles everything, so the views hold the flags as they were before that service
// runs.
void InProcessGaugeHost::before(std::size_t call) {
    const Step& step = steps_[call];
    if (step.after_draw) settle(records_.elements.size());
    caller_ = step.element == Step::kNoElement ? Caller::service : Caller::element;
    caller_index_ = step.element == Step::kNoElement ? calls_[call].code : static_cast<uint32_t>(step.element);
    if (step.element == Step::kNoElement || step.callback != 0) return;
    settle(step.element);
    refresh_sources(step.element);
}

// Text and flags wait for the element's last callback, because any of its callbacks may change
// them. Moving settled_ past the element keeps settle from filling its sources again.
void InProcessGaugeHost::after(std::size_t call, const CallResult& result) {
    const Step& step = steps_[call];
    if (step.element == Step::kNoElement) return;
    ElementView& view = (*views_)[step.element];
    (step.callback == 0 ? view.result : view.y_result) = result.real;
    if (!step.last) return;
    const ElementInfo& e = records_.elements[step.element];
    if (e.kind == ElementKind::kString) check_text(step.element, e, view.text);
    view.image_flags = image_flags(step.element);
    settled_ = step.element + 1;
}

// settled_ only moves forward within a run, so an element is settled at most once. views_ must be
// set whenever there is something to settle.
void InProcessGaugeHost::settle(std::size_t end) {
    for (; settled_ < end; ++settled_) {
        refresh_sources(settled_);
        (*views_)[settled_].image_flags = image_flags(settled_);
    }
}

// Should a look-up throw, filling_ is put back by the Reset in run_calls, under which this runs.
void InProcessGaugeHost::refresh_sources(std::size_t index) {
    filling_ = index;
    for (Addr var : records_.elements[index].source_vars)
        if (GuestRef<frame::HostVar>(var).get(*runtime_, &frame::HostVar::token) != 0) lookup_var(var);
    filling_ = Step::kNoElement;
}

// Fetches both guards and the text in one read, into a buffer kept between calls. The guards are
// checked first, so an overrun is reported as such and not as unterminated text. A capacity of 64
// holds 63 characters and the terminator. With guard_bytes at 0 the guard ranges are empty and
// pass.
void InProcessGaugeHost::check_text(std::size_t index, const ElementInfo& e, std::string& text) {
    std::size_t guard = options_.guard_bytes;
    std::vector<uint8_t>& bytes = text_bytes_;
    bytes.resize(guard + e.text_capacity + guard);
    runtime_->read(e.text_buffer - guard, bytes.data(), bytes.size());
    auto text_begin = bytes.begin() + static_cast<std::ptrdiff_t>(guard);
    auto text_end = text_begin + e.text_capacity;
    auto intact = [](auto begin, auto end) { return std::all_of(begin, end, [](uint8_t b) { return b == kGuardByte; }); };
    auto outside = [&](const char* where) {
        return HostError("element " + std::to_string(index) + " wrote " + where + " its text buffer of " +
                         std::to_string(e.text_capacity) + " bytes");
    };
    if (!intact(bytes.begin(), text_begin)) throw outside("before");
    if (!intact(text_end, bytes.end())) throw outside("past");
    if (e.text_capacity == 0) {  // nothing to write into, not even a terminator
        text.clear();
        return;
    }
    auto end = std::find(text_begin, text_end, uint8_t{0});
    if (end == text_end)
        fail("element " + std::to_string(index) + " left its text unterminated");
    text.assign(text_begin, end);
}

std::vector<ElementView> InProcessGaugeHost::draw() {
    std::vector<ElementView> views;
    add_draw();
    run_calls(&views);
    return views;
}

// Queues the whole frame as one batch: update and generate services, pre-draw, the element
// callbacks, then post-draw. The post-draw step is marked after_draw so that elements without
// callbacks are settled ahead of it.
std::vector<ElementView> InProcessGaugeHost::frame() {
    std::vector<ElementView> views;
    for (uint32_t code : {frame::kPreUpdate, frame::kPostUpdate, frame::kPreGenerate, frame::kPostGenerate})
        add_service(code);
    add_service(frame::kPreDraw);
    add_draw();
    add_service(frame::kPostDraw, true);
    run_calls(&views);
    return views;
}

std::vector<ElementView> InProcessGaugeHost::redraw() {
    std::vector<ElementView> views;
    add_service(frame::kPreDraw);
    add_draw();
    add_service(frame::kPostDraw, true);
    run_calls(&views);
    return views;
}

uint32_t InProcessGaugeHost::image_flags(std::size_t element) const {
    return runtime_->read<uint32_t>(records_.elements.at(element).flags_address);
}

void InProcessGaugeHost::set_image_flags(std::size_t element, uint32_t flags) {
    runtime_->write(records_.elements.at(element).flags_address, flags);
}

// The import table is pointed at the new table before the old one is zeroed, so the module's
// import never leads to a cleared table. A module that kept the old address finds zeros there.
void InProcessGaugeHost::move_panel_table() {
    Addr old_table = panel_table_;
    install_panel_table();
    // Up to the end of the last entry a module may call, lookup_var.
    std::vector<uint8_t> cleared(frame::kLookupVarOffset + runtime_->pointer_size(), 0);
    runtime_->write(old_table, cleared.data(), cleared.size());
}

// import_panel_ must already hold the address of the import table's panel field, which
// load_records works out before its first call here.
void InProcessGaugeHost::install_panel_table() {
    panel_table_ = runtime_->make_panel_table(this);
    runtime_->store_pointer(import_panel_, panel_table_);
}

// Expects click_point_ to be written already. An area without a handler still returns its index,
// so the caller learns that it was hit. The guard gives caller_ back to the host even if the
// handler throws.
int InProcessGaugeHost::run_handler(int area, uint32_t flags) {
    const MouseArea& m = records_.mouse_list[static_cast<std::size_t>(area)];
    caller_ = Caller::area;
    caller_index_ = static_cast<uint32_t>(area);
    struct Back {
        Caller& caller;
        ~Back() { caller = Caller::host; }
    } back{caller_};
    if (m.handler != 0) runtime_->call_mouse(m.handler, click_point_, flags);
    return area;
}

// Where areas overlap, the first in list order takes the click and the rest are not tried. An area
// with x 10 and width 5 covers 10 to 14. Returns -1 when nothing is hit.
int InProcessGaugeHost::click(int32_t x, int32_t y) {
    for (std::size_t i = 0; i < records_.mouse_list.size(); ++i) {
        if (!records_.mouse_list[i].contains(x, y)) continue;
        runtime_->write(click_point_, frame::PixPoint{x, y});
        return run_handler(static_cast<int>(i), frame::kClick);
    }
    return -1;
}

// The first area under the point decides alone: if it does not repeat, the result is -1, even when
// a repeating area lies under the same point further down the list.
int InProcessGaugeHost::hold(int32_t x, int32_t y) {
    for (std::size_t i = 0; i < records_.mouse_list.size(); ++i) {
        if (!records_.mouse_list[i].contains(x, y)) continue;
        if (!records_.mouse_list[i].repeats()) return -1;
        runtime_->write(click_point_, frame::PixPoint{x, y});
        return run_handler(static_cast<int>(i), frame::kClickRepeat);
    }
    return -1;
}

std::optional<Bitmap> InProcessGaugeHost::bitmap(uint32_t id) const { return runtime_->bitmap(id); }

std::vector<uint32_t> InProcessGaugeHost::bitmap_ids() const { return runtime_->bitmap_ids(); }

std::optional<uint64_t> InProcessGaugeHost::instruction_count() const { return runtime_->instruction_count(); }

}  // namespace host
