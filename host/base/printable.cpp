/*
 * Escapes text byte by byte for error messages. Quoting a piece cuts it by input bytes and tells
 * its full length, while a whole message is cut by the escaped length reached so far.
 */
#include "host/base/printable.h"

#include <cstdio>

namespace host {
namespace {

// Takes unsigned char because a negative char would print as ffffffNN. A newline becomes \x0a; a
// backslash passes unchanged.
void append_escaped(std::string& out, unsigned char c) {
    if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
        return;
    }
    char esc[8];
    std::snprintf(esc, sizeof esc, "\\x%02x", c);
    out += esc;
}

}  // namespace

// `max` counts bytes before escaping, so the result can be longer: "a", newline, "b" with max 2
// gives a\x0a...(3 bytes).
std::string printable(std::string_view text, std::size_t max) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < max; ++i) append_escaped(out, static_cast<unsigned char>(text[i]));
    if (text.size() > max) out += "...(" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string error_line(std::string_view message) {
    std::string out;
    for (char c : message) {
        if (out.size() >= limits::kErrorLineBytes) {
            out += "...";
            break;
        }
        append_escaped(out, static_cast<unsigned char>(c));
    }
    return out;
}

}  // namespace host
