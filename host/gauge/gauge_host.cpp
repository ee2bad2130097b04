/*
 * Queues what a gauge sends out, stores host variables as raw 64-bit patterns, and splits a draw
 * into a begin and a finish. The queues are bounded, and a full one drops the new entry without an
 * error. begin_draw keeps the elements or the exception, and finish_draw hands over the outcome
 * and clears it, so each begin needs its finish before the next begin.
 */
#include "host/gauge/gauge_host.h"

#include <cstring>

#include "host/gauge/control_names.h"
#include "host/limits.h"

namespace host {

const char* kind_name(ElementKind kind) {
    switch (kind) {
        case ElementKind::kStaticImage: return "static image";
        case ElementKind::kString: return "string";
        case ElementKind::kSlider: return "slider";
        case ElementKind::kIcon: return "icon";
    }
    return "?";
}

void Outbox::key_event(KeyEvent event) {
    if (key_events_.size() < limits::kKeyEventsPending) key_events_.push_back(event);
}

void Outbox::sound(SoundRequest request) {
    if (sounds_.size() >= limits::kSoundsPending) return;
    if (request.sound.size() > limits::kSoundNameBytes) request.sound.resize(limits::kSoundNameBytes);
    sounds_.push_back(std::move(request));
}

void Outbox::lookup(uint32_t token) {
    if (lookups_.size() < limits::kLookupsPending) lookups_.push_back(token);
}

void Outbox::note(AuditNote note) {
    if (audit_.size() < limits::kAuditNotesPending) audit_.push_back(std::move(note));
    else ++audit_dropped_;
}

// Goes through the adding methods so the limits hold for the merged box too. With room for 2
// notes, an other holding 5 with 3 already dropped raises the dropped count by 6.
void Outbox::append(Outbox other) {
    for (KeyEvent& e : other.key_events_) key_event(e);
    for (SoundRequest& s : other.sounds_) sound(std::move(s));
    for (uint32_t token : other.lookups_) lookup(token);
    for (AuditNote& n : other.audit_) note(std::move(n));
    audit_dropped_ += other.audit_dropped_;
}

// Returns whether the store changed. A new token counts as a change even with zero bits, though it
// read as 0 before. Patterns are compared, so 0.0 to -0.0 is a change and the same NaN again is
// not.
bool VariableStore::set(uint32_t token, uint64_t bits) {
    auto [it, added] = bits_.try_emplace(token, bits);
    if (added) return true;
    if (it->second == bits) return false;
    it->second = bits;
    return true;
}

uint64_t VariableStore::bits(uint32_t token) const {
    auto it = bits_.find(token);
    return it == bits_.end() ? 0 : it->second;
}

double VariableStore::value(uint32_t token) const {
    uint64_t raw = bits(token);
    double value;
    // An unset token has all bits zero, which is 0.0. Copying the bytes avoids the aliasing rules
    // a pointer cast would break.
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

uint64_t var_bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void GaugeHost::begin_draw(Pass pass) {
    try {
        drawn_ = pass == Pass::frame ? frame() : redraw();
    } catch (...) {
        draw_failure_ = std::current_exception();
    }
}

std::vector<ElementView> GaugeHost::finish_draw() {
    // The exchange clears the failure before it is thrown, so it is not reported again after the
    // next draw.
    if (draw_failure_) std::rethrow_exception(std::exchange(draw_failure_, nullptr));
    return std::exchange(drawn_, {});
}

std::optional<std::string> GaugeHost::control_name(std::size_t area) const {
    // Once the gauge has its own names, a record without one stays nameless; the build's table is
    // not asked.
    if (!control_names_) return known_control_name(gauge_name(), mouse_list().size(), area);
    return area < control_names_->size() ? (*control_names_)[area] : std::nullopt;
}

}  // namespace host
