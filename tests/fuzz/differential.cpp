/*
 * Drives two backends of one module in lockstep with a seeded stream of host actions and stops at
 * the first step where they differ or one of them fails. run_differential sets up a Side for each,
 * gathers the variables worth setting and hands them to an ActionSource. Each action is chosen
 * once, from the first side's state, then applied and drawn on both sides before compare looks at
 * the results. Choosing it once keeps the inputs identical even when a choice depends on a current
 * value.
 */
#include "tests/fuzz/differential.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <sstream>

#include "frame/sim_ids.h"
#include "host/base/ascii_case.h"
#include "tests/support/gauge_list.h"
#include "tests/support/state_words.h"

namespace fuzz {
namespace {

using testing_support::Backend;

// Two NaNs count as equal whatever their bits; all other values must match bit for bit.
bool same_number(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;  // -0.0 and 0.0 differ
}

// `words` is built from the host that `gauge` owns. Members are destroyed in reverse order, so it
// goes before that host does; keep the two in this order.
struct Side {
    std::unique_ptr<host::GaugeHost> gauge;
    std::unique_ptr<testing_support::StateWords> words;  // none for a worker: its memory is the worker's
    Backend backend;
};

// One host action, applied identically to both sides.
struct Action {
    // The kind decides which fields count: `code` for a service, `x` and `y` for a click or hold,
    // `token` with `value` or with `word` for the two setters. The others keep their zeros.
    enum Kind { service, frame, click, hold, set_value, set_bcd } kind = frame;
    uint32_t code = 0;
    int32_t x = 0, y = 0;
    uint32_t token = 0;
    double value = 0;
    uint32_t word = 0;

    // Values print with the stream's default six significant digits, so repeating a run takes its
    // seed, not this text.
    std::string describe() const {
        std::ostringstream out;
        switch (kind) {
            case service: out << "service " << code; break;
            case frame: out << "frame"; break;
            case click: out << "click " << x << "," << y; break;
            case hold: out << "hold " << x << "," << y; break;
            case set_value: out << "set " << token << " = " << value; break;
            case set_bcd: out << "bcd " << token << " = 0x" << std::hex << word; break;
        }
        return out.str();
    }

    // Draws no random numbers, so applying one action to two hosts gives both the same input.
    void apply(host::GaugeHost& gauge) const {
        switch (kind) {
            case service: gauge.service(code); break;
            case frame: gauge.frame(); break;
            case click: gauge.click(x, y); break;
            case hold: gauge.hold(x, y); break;
            case set_value: gauge.set_var(token, value); break;
            case set_bcd: gauge.set_bcd(token, word); break;
        }
    }
};

// Turns a seed into actions. Both the token list and the list of kept mouse areas must have at
// least one entry, because an index is drawn from 0 to size - 1.
class ActionSource {
public:
    ActionSource(uint64_t seed, const host::GaugeHost& gauge, std::vector<uint32_t> tokens)
        : random_(seed), gauge_(gauge), tokens_(std::move(tokens)) {
        const auto& elements = gauge.elements();
        width_ = 418;
        // The size only bounds the clicks thrown anywhere on the panel; the first element's bitmap
        // tells which of the two heights applies.
        height_ = elements.front().bitmap_id == 0x1600 ? 180 : 366;
        for (const auto& area : gauge.mouse_list())
            if (area.kind == 2) areas_.push_back(area);
    }

    // One roll of 0 to 99 sets the shares: 10 service, 25 frame, 20 clicks inside an area, 5
    // clicks anywhere, 5 holds, 10 tick changes, 17 other variables and 8 BCD words. The tests
    // look at `roll` in rising order, so moving one bound changes the share on either side of it.
    Action next(const host::GaugeHost& current) {
        Action a;
        int roll = pick(0, 99);
        if (roll < 10) {
            a.kind = Action::service;
            a.code = static_cast<uint32_t>(pick(0, 13));
        } else if (roll < 35) {
            a.kind = Action::frame;
        } else if (roll < 55) {
            a.kind = Action::click;
            point_in_area(a);
        } else if (roll < 60) {
            a.kind = Action::click;
            // Reaches ten pixels past each edge, so clicks outside the panel are tried as well.
            a.x = pick(-10, width_ + 10);
            a.y = pick(-10, height_ + 10);
        } else if (roll < 65) {
            a.kind = Action::hold;
            point_in_area(a);
        } else if (roll < 75) {
            // The tick counter jumps backwards and forwards.
            a.kind = Action::set_value;
            a.token = 1;
            // One time in ten the tick is any number at all. Otherwise it moves up to 60 either
            // way, plus a fraction of 0 to 0.75: from 100, draws of -60 and 3 give 40.75.
            a.value = pick(0, 9) == 0 ? any_value() : current.var(1) + pick(-60, 60) + pick(0, 3) * 0.25;
        } else if (roll < 92) {
            a.kind = Action::set_value;
            a.token = tokens_[static_cast<std::size_t>(pick(0, static_cast<int>(tokens_.size()) - 1))];
            // Three times in four the supply is plainly 0 or 1; the rest of the time it gets any
            // number, like the other variables.
            a.value = a.token == sim::var::supply && pick(0, 3) != 0 ? pick(0, 1) * 1.0 : any_value();
        } else {
            a.kind = Action::set_bcd;
            a.token = tokens_[static_cast<std::size_t>(pick(0, static_cast<int>(tokens_.size()) - 1))];
            // Half the words are 32 random bits, whose four-bit groups may exceed 9; the other
            // half are proper BCD.
            a.word = pick(0, 1) == 0 ? static_cast<uint32_t>(random_()) : valid_bcd();
        }
        return a;
    }

private:
    // Both ends are included. The standard leaves the distribution's algorithm to the library, so
    // a seed promises the same actions only with the same library.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Both ends of a draw count, hence the - 1: an area at x 10 with width 5 gives 10 to 14.
    void point_in_area(Action& a) {
        const host::MouseArea& area = areas_[static_cast<std::size_t>(pick(0, static_cast<int>(areas_.size()) - 1))];
        a.x = area.x + pick(0, area.width - 1);
        a.y = area.y + pick(0, area.height - 1);
    }

    uint32_t valid_bcd() {
        uint32_t word = 0;
        // Each digit pushes the earlier ones up four bits, so 1, 2, 3, 4 become 0x1234.
        for (int i = 0; i < 4; ++i) word = word << 4 | static_cast<uint32_t>(pick(0, 9));
        return word;
    }

    double any_value() {
        constexpr double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       1e300, -1e300, -0.0, 0.0, 1.0, 3e38, -3e38, 999.0, 999.5,
                                       360.0, 2147483647.0, -2147483648.0, 4294967296.0};
        switch (pick(0, 5)) {
            case 0: return kSpecial[pick(0, static_cast<int>(std::size(kSpecial)) - 1)];
            case 1: return std::uniform_real_distribution<double>(-1000, 1000)(random_);
            case 2: return pick(-5, 5);
            case 3: return std::uniform_real_distribution<double>(0, 400)(random_);
            case 4: {
                // Any 64 bits make a double, so this also yields NaNs with odd payloads,
                // subnormals and huge magnitudes.
                uint64_t bits = random_();
                double value;
                std::memcpy(&value, &bits, sizeof value);
                return value;
            }
            default: return std::uniform_real_distribution<double>(-1e7, 1e7)(random_);
        }
    }

    std::mt19937_64 random_;
    const host::GaugeHost& gauge_;
    std::vector<uint32_t> tokens_;
    std::vector<host::MouseArea> areas_;
    int width_ = 0, height_ = 0;
};

// Returns an empty string when the sides agree, otherwise all the differences of the step in one
// line. Views are paired by index up to the size of `va`, so `vb` and the element list must be at
// least as long.
std::string compare(const std::string& module, Side& a, Side& b,
                    const std::vector<host::ElementView>& va, const std::vector<host::ElementView>& vb) {
    std::ostringstream out;
    const auto& elements = a.gauge->elements();
    for (std::size_t i = 0; i < va.size(); ++i) {
        const auto &x = va[i], &y = vb[i];
        if (x.text != y.text) out << "element " << i << " text '" << x.text << "' vs '" << y.text << "'; ";
        if (!same_number(x.result, y.result)) out << "element " << i << " result " << x.result << " vs " << y.result << "; ";
        if (!same_number(x.y_result, y.y_result)) out << "element " << i << " y " << x.y_result << " vs " << y.y_result << "; ";
        if (x.image_flags != y.image_flags) out << "element " << i << " flags " << x.image_flags << " vs " << y.image_flags << "; ";
        if (elements[i].kind == host::ElementKind::kIcon) {
            double r = x.result;
            // Not a comparison but a rule both sides could break together: an icon's result must
            // be a whole index below its image count. With 4 images, 3 passes while 4 and 1.5 are
            // reported. The condition is written as a negation so that NaN, which fails every
            // comparison, is reported too.
            if (!(r >= 0 && r < elements[i].image_count && r == std::floor(r)))
                out << "element " << i << " image " << r << " outside its " << elements[i].image_count << " images; ";
        }
    }
    auto ea = a.gauge->take_key_events(), eb = b.gauge->take_key_events();
    if (ea != eb) out << "key events differ (" << ea.size() << " vs " << eb.size() << "); ";
    auto sa = a.gauge->take_sounds(), sb = b.gauge->take_sounds();
    if (sa.size() != sb.size()) out << "sounds differ (" << sa.size() << " vs " << sb.size() << "); ";
    // Stops at the shorter list; a difference in length has been noted already.
    for (std::size_t i = 0; i < std::min(sa.size(), sb.size()); ++i)
        if (sa[i].sound != sb[i].sound || sa[i].flags != sb[i].flags || sa[i].module != sb[i].module)
            out << "sound " << i << " differs; ";
    // State words are compared only when both sides have them, so a run with a worker rests on
    // what the host can see.
    if (a.words && b.words)
        for (const std::string& name : state_word_names(module)) {
            int32_t wa = a.words->read(name), wb = b.words->read(name);
            if (wa != wb) out << name << " " << wa << " vs " << wb << "; ";
        }
    if (a.gauge->take_lookups() != b.gauge->take_lookups()) out << "lookups differ; ";
    return out.str();
}

}  // namespace

std::vector<std::string> state_word_names(const std::string& module) {
    std::string ns = host::ascii_lower(module) + "::";
    std::vector<std::string> names;
    // A word with its namespace keeps it: a fixture built from another gauge's sources.
    for (std::string_view word : testing_support::test_gauge(module).state_words)
        names.push_back(word.find("::") != std::string_view::npos ? std::string(word) : ns + std::string(word));
    return names;
}

// An empty `mismatch` means agreement throughout. `steps_run` counts the steps that reached the
// comparison: a difference at step 4 leaves 5, a host error at step 4 leaves 4.
Outcome run_differential(const std::string& module, Backend first, Backend second, uint64_t seed,
                         std::size_t steps, std::ostream* trace) {
    Side sides[2];
    for (int i = 0; i < 2; ++i) {
        Backend backend = i == 0 ? first : second;
        sides[i].backend = backend;
        sides[i].gauge = testing_support::load_hosted_gauge(backend, module);
        // The cast fails for a host that is not in this process, and `words` then stays null.
        if (auto* local = dynamic_cast<host::InProcessGaugeHost*>(sides[i].gauge.get()))
            sides[i].words = std::make_unique<testing_support::StateWords>(
                testing_support::symbols_path(backend, module), *local);
        sides[i].gauge->install();
    }
    // A set keeps the tokens sorted and single, so their positions do not depend on which side
    // looked one up first. The two initial entries also keep it from being empty.
    std::set<uint32_t> token_set{sim::var::tick_count, sim::var::supply};
    for (Side& s : sides) {
        // Runs the pre-update on both sides and takes the lookups made so far, so that variables
        // looked up by either side can be set later.
        s.gauge->service(frame::kPreUpdate);
        for (uint32_t t : s.gauge->take_lookups()) token_set.insert(t);
    }
    for (const auto& e : sides[0].gauge->elements())
        for (uint32_t t : e.source_tokens)
            if (t != 0) token_set.insert(t);
    ActionSource source(seed, *sides[0].gauge, {token_set.begin(), token_set.end()});

    Outcome outcome;
    for (std::size_t step = 0; step < steps; ++step) {
        Action action = source.next(*sides[0].gauge);
        // Written before the action is applied, so the trace also holds an action that then
        // throws.
        if (trace != nullptr) *trace << step << ": " << action.describe() << "\n";
        std::vector<host::ElementView> views[2];
        for (int i = 0; i < 2; ++i) {
            // Both sides draw after every action, whatever its kind. A host error ends the run at
            // once, so when the first side throws, the second never gets that action.
            try {
                action.apply(*sides[i].gauge);
                views[i] = sides[i].gauge->draw();
            } catch (const host::HostError& error) {
                outcome.mismatch = "step " + std::to_string(step) + " (" + action.describe() + ") on " +
                                   testing_support::backend_name(sides[i].backend) + ": " + error.what();
                return outcome;
            }
        }
        std::string difference = compare(module, sides[0], sides[1], views[0], views[1]);
        outcome.steps_run = step + 1;
        if (!difference.empty()) {
            outcome.mismatch = "step " + std::to_string(step) + " (" + action.describe() + "): " + difference;
            return outcome;
        }
    }
    return outcome;
}

}  // namespace fuzz
