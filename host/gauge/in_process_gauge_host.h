// The gauge host over a module runtime in this process: reads the records through the
// runtime, answers the module's look-ups and key events from its own store and outbox.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/gauge/gauge_host.h"

namespace host {

class InProcessGaugeHost final : public GaugeHost, private PanelServices, private CallObserver {
public:
    explicit InProcessGaugeHost(std::unique_ptr<ModuleRuntime> runtime, GaugeHostOptions options = {});
    ~InProcessGaugeHost() override;

    // The module's memory and calls, for what inspects a module beyond its operations.
    ModuleRuntime& runtime() { return *runtime_; }
    const ModuleRuntime& runtime() const { return *runtime_; }

    std::string describe() const override { return runtime_->describe(); }

    void set_var(uint32_t token, double value) override { vars_.set(token, var_bits(value)); }
    void set_bcd(uint32_t token, uint32_t word) override { vars_.set(token, word); }
    double var(uint32_t token) const override { return vars_.value(token); }
    // The raw value, as the worker's store receives it.
    void set_bits(uint32_t token, uint64_t bits) { vars_.set(token, bits); }

#define GAUGE_OP_CALL(name, result, parameters, arguments) result name parameters override;
#define GAUGE_OP_QUERY(name, result, parameters, arguments) result name parameters const override;
#include "host/gauge/gauge_operations.def"

    // Everything the module sent since the last take, at once.
    Outbox take_outbox() { return std::exchange(outbox_, {}); }

private:
    void lookup_var(Addr var) override;
    uint32_t trigger_key_event(uint32_t event_id, uint32_t value) override;

    // An operation's calls, made with one call_each: its services in order and, with a draw,
    // each element's callbacks, the host's work for an element between them (before and after).
    void add_service(uint32_t code, bool after_draw = false);
    void add_draw();
    void run_calls(std::vector<ElementView>* views);
    void before(std::size_t call) override;
    void after(std::size_t call, const CallResult& result) override;
    // Finishes the views of the elements before `end` that have no callbacks.
    void settle(std::size_t end);

    template <class M> void load_records();
    void install_panel_table();
    template <class M> void read_element(Addr address);
    void refresh_sources(std::size_t index);
    void note(AuditNote::What what, uint32_t id, uint32_t value, uint64_t bits = 0, Addr record = 0);
    void check_text(std::size_t index, const ElementInfo& element, std::string& text);
    int run_handler(int area, uint32_t flags);

    std::string c_string(Addr address, std::size_t limit = 256) const;
    // A fault of the module's records, named by its module: a panel may load several.
    [[noreturn]] void fail(const std::string& what) const;

    std::unique_ptr<ModuleRuntime> runtime_;
    GaugeHostOptions options_;
    Addr linkage_ = 0, import_table_ = 0, import_panel_ = 0, panel_table_ = 0, deinit_ = 0, service_ = 0;
    Addr click_point_ = 0;
    VariableStore vars_;

    // What the host does around one call of an operation.
    struct Step {
        static constexpr std::size_t kNoElement = ~std::size_t{0};
        std::size_t element = kNoElement;  // a service: none
        uint8_t callback = 0;              // which of the element's callbacks
        bool last = false;                 // the element's last callback
        bool after_draw = false;           // a service after the elements: they are all drawn
    };
    // Kept from one operation to the next, so that a frame allocates none of its own.
    std::vector<ModuleCall> calls_;
    std::vector<Step> steps_;
    std::vector<ElementView>* views_ = nullptr;  // of the draw going on
    std::size_t settled_ = 0;                    // elements whose view is finished
    std::vector<uint8_t> text_bytes_;            // check_text's copy of a buffer and its guards

    // Auditing: who the host is calling now, and the element whose sources it is filling.
    bool audit_ = false;
    Caller caller_ = Caller::host;
    uint32_t caller_index_ = 0;
    std::size_t filling_ = Step::kNoElement;
    std::unordered_map<Addr, std::pair<int32_t, uint32_t>> source_slots_;  // record: element, slot
};

constexpr uint8_t kGuardByte = 0xA5;

}  // namespace host
