// The ADF frequency and transponder code texts, spelled from their BCD words.
#include "frame/edge.h"
#include "frame/numeric.h"
#include "frame/tables.h"
#include "tesmora/adf_transponder.h"

namespace tesmora {
namespace {

using frame::StringElement;

constexpr double kReadoutResult = 13.0;

int digit(uint32_t word, unsigned shift) { return static_cast<int>((word >> shift) & 15); }

// The spelled digits read back as a number, through single precision.
double spelled_number(const char* spelled) { return frame::to_single(atof(spelled)); }

}  // namespace

double GAUGE_CALL adf_frequency_cb(ElementHeader* element) {
    auto* text = frame::element_as<StringElement>(element);
    uint32_t extended = frame::bcd_word(adf_extended_var.value);
    uint32_t own = frame::bcd_word(text->source[0].value);
    char spelled[16];  // nibbles above 9 need at most 12 bytes
    wsprintfA(spelled, "%d%d%d%d.%d", digit(extended, 8), digit(own, 8), digit(own, 4),
              digit(own, 0), digit(extended, 0));
    frame::write_text(text, "%06.1f", spelled_number(spelled));
    return kReadoutResult;
}

double GAUGE_CALL xpdr_code_cb(ElementHeader* element) {
    auto* text = frame::element_as<StringElement>(element);
    uint32_t code = frame::bcd_word(text->source[0].value);
    char spelled[16];
    wsprintfA(spelled, "%d%d%d%d", digit(code, 12), digit(code, 8), digit(code, 4),
              digit(code, 0));
    frame::write_text(text, "%04.0f", spelled_number(spelled));
    return kReadoutResult;
}

}  // namespace tesmora
