/*
 * Synthesises the click as a complete WAV file in memory. The samples are computed first because
 * the header must state their length; the header is then written field by field in the
 * little-endian order WAV requires.
 */
#include <cmath>
#include <cstdint>
#include <numbers>

#include "host/serve/assets.h"

namespace host::serve {
namespace {

void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v & 0xFFFF));
    put16(s, static_cast<uint16_t>(v >> 16));
}

// A mechanical click: a fast-decaying 1.8 kHz tone with a little noise at the attack.
std::string make_click() {
    constexpr uint32_t rate = 22050;
    // Integer division drops the fraction: 992.25 becomes 992 samples, or 1984 bytes.
    constexpr uint32_t samples = rate * 45 / 1000;
    std::string pcm;
    uint32_t noise = 0x12345678u;
    for (uint32_t i = 0; i < samples; ++i) {
        double t = static_cast<double>(i) / rate;
        // The fixed seed and the wrapping 32-bit arithmetic give the same noise on each run.
        noise = noise * 1664525u + 1013904223u;
        // The upper 24 bits become a fraction in [0, 1), then stretch to [-1, 1).
        double n = (static_cast<double>(noise >> 8) / (1u << 24)) * 2.0 - 1.0;
        double v = std::sin(2 * std::numbers::pi * 1800 * t) * std::exp(-t * 140) +
                   n * 0.5 * std::exp(-t * 600);
        v = std::fmax(-1.0, std::fmin(1.0, v * 0.6));
        put16(pcm, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
    }
    std::string wav = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 36 remaining header bytes plus 1984 of
    // samples give 2020.
    put32(wav, static_cast<uint32_t>(36 + pcm.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);         // PCM
    put16(wav, 1);         // mono
    put32(wav, rate);
    put32(wav, rate * 2);  // bytes per second
    put16(wav, 2);         // block align
    put16(wav, 16);        // bits per sample
    wav += "data";
    put32(wav, static_cast<uint32_t>(pcm.size()));
    return wav + pcm;
}

}  // namespace

const std::string& click_wav() {
    static const std::string wav = make_click();
    return wav;
}

}  // namespace host::serve
