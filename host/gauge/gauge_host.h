// The panel host's side of one gauge: loads it through its exported records, keeps the
// variable store, runs service codes, draws the element chain and dispatches clicks.
// The same host drives a native build and the emulated 32-bit module.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/module/module_runtime.h"
#include "frame/host_records.h"

namespace host {

enum class ElementKind : uint32_t { static_image = 0, string = 2, slider = 3, icon = 4 };

// "static image", "string", "slider", "icon": how listings and logs name a kind.
const char* kind_name(ElementKind kind);

struct ElementInfo {
    Addr address = 0;
    ElementKind kind = ElementKind::static_image;
    int32_t bitmap_id = 0;
    int32_t x = 0, y = 0;
    Addr gauge = 0;
    Addr failures = 0;
    uint32_t declared_flags = 0;  // image flags as found at load
    Addr flags_address = 0;               // where the image flags word lives
    std::vector<uint32_t> source_tokens;  // string: 3, slider: x and y, icon: 1
    std::vector<Addr> source_vars;        // the host variable record of each source
    // string
    int32_t box_width = 0, box_height = 0;
    uint32_t text_colour = 0, background_colour = 0, highlight_colour = 0;
    std::string font;
    int32_t font_weight = 0;
    uint32_t charset = 0, format_flags = 0;
    Addr text_buffer = 0;
    uint32_t text_capacity = 0;
    // slider
    double x_scale = 0, y_scale = 0;
    // icon
    uint32_t switch_type = 0, image_count = 0;
    // string and icon: callbacks[0]; slider: x and y
    std::vector<Addr> callbacks;
};

struct MouseArea {
    uint32_t kind = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t cursor = 0;
    uint32_t help_id = 0, flags = 0, event_id = 0;
    Addr handler = 0, extra = 0;
    bool contains(int32_t px, int32_t py) const {
        // 64-bit: the module's own coordinates may lie anywhere in the 32-bit range.
        return kind == frame::kMouseChild && px >= x && py >= y && int64_t{px} - x < width &&
               int64_t{py} - y < height;
    }
    bool repeats() const { return (flags & frame::kRepeatBit) != 0; }
};

// What one element showed in a draw.
struct ElementView {
    double result = 0;    // string and icon callback result; slider x result
    double y_result = 0;  // slider y result
    std::string text;     // string elements
    uint32_t image_flags = 0;
    bool hidden() const { return (image_flags & frame::kHiddenBit) != 0; }
};

struct KeyEvent {
    uint32_t id = 0;
    uint32_t value = 0;
    bool operator==(const KeyEvent&) const = default;
};

struct GaugeHostOptions {
    uint32_t text_capacity = 64;   // bytes, terminator included; 0 is a buffer with no room
    std::size_t guard_bytes = 16;  // before and after the text, checked after every string callback
};

class GaugeHost final : private PanelServices {
public:
    explicit GaugeHost(std::unique_ptr<ModuleRuntime> runtime, GaugeHostOptions options = {});
    ~GaugeHost() override;
    GaugeHost(const GaugeHost&) = delete;
    GaugeHost& operator=(const GaugeHost&) = delete;

    ModuleRuntime& runtime() { return *runtime_; }
    const ModuleRuntime& runtime() const { return *runtime_; }

    // Module records as found at load.
    uint32_t module_id() const { return module_id_; }
    uint32_t module_version() const { return module_version_; }
    Addr gauge_address() const { return gauge_; }
    uint32_t header_version() const { return header_version_; }
    uint32_t default_size_mm() const { return default_size_mm_; }
    const std::string& gauge_name() const { return gauge_name_; }
    std::vector<uint32_t> gauge_header_other_words() const { return header_other_words_; }
    const std::vector<ElementInfo>& elements() const { return elements_; }
    const std::vector<MouseArea>& mouse_list() const { return mouse_list_; }  // parent .. end

    // Variable store; unknown tokens read 0.0.
    void set_var(uint32_t token, double value);
    void set_bcd(uint32_t token, uint32_t word);  // low half the word, high half 0
    double var(uint32_t token) const;

    void install();                 // service codes 0 to 5
    void service(uint32_t code);
    std::vector<ElementView> draw();
    std::vector<ElementView> frame();  // 6, 7, 8, 9, 10, draw, 11
    // Drawn again without an update (10, draw, 11), as a panel repaints between its updates:
    // module-level variables stay as the last update left them, element sources are fresh.
    std::vector<ElementView> redraw();

    // A left click at a point: runs the handler of the child area holding it.
    // Returns the area's index in the mouse list, or -1 when no area holds the point.
    int click(int32_t x, int32_t y);
    // A held button: repeats the call only where the area asks for repeat.
    int hold(int32_t x, int32_t y);

    std::vector<KeyEvent> take_key_events();
    // At most limits::kSoundsPending since the last take, names cut to limits::kSoundNameBytes.
    std::vector<SoundRequest> take_sounds();
    // Tokens passed to lookup_var, in order; the first limits::kLookupsPending since the last take.
    std::vector<uint32_t> take_lookups();

    // The image flags word of an element now, read from module memory.
    uint32_t image_flags(std::size_t element) const;
    // Sets it, as a host keeping its own bits there does.
    void set_image_flags(std::size_t element, uint32_t flags);

    // Gives the module a new panel function table in ImportTable and clears the old one, as
    // a host that moves its table does: a module must not keep the old address.
    void move_panel_table();

private:
    void lookup_var(Addr var) override;
    uint32_t trigger_key_event(uint32_t event_id, uint32_t value) override;

    template <class M> void load_records();
    void install_panel_table();
    template <class M> void read_element(Addr address);
    void refresh_sources(const ElementInfo& element);
    void check_text(std::size_t index, const ElementInfo& element, std::string& text) const;
    int run_handler(int area, uint32_t flags);

    std::string c_string(Addr address, std::size_t limit = 256) const;
    // A fault of the module's records, named by its module: a panel may load several.
    [[noreturn]] void fail(const std::string& what) const;

    std::unique_ptr<ModuleRuntime> runtime_;
    GaugeHostOptions options_;
    Addr linkage_ = 0, import_table_ = 0, import_panel_ = 0, panel_table_ = 0, gauge_ = 0, deinit_ = 0, service_ = 0;
    Addr click_point_ = 0;
    uint32_t module_id_ = 0, module_version_ = 0, header_version_ = 0, default_size_mm_ = 0;
    std::string gauge_name_;
    std::vector<uint32_t> header_other_words_;
    std::vector<ElementInfo> elements_;
    std::vector<MouseArea> mouse_list_;
    std::map<uint32_t, uint64_t> vars_;  // raw 64-bit values
    std::vector<KeyEvent> key_events_;
    std::vector<SoundRequest> sounds_;
    std::vector<uint32_t> lookups_;
};

constexpr uint8_t kGuardByte = 0xA5;

}  // namespace host
