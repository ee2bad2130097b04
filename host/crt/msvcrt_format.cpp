/*
 * Walks a format string once, left to right, copying literal runs and turning each conversion into
 * text. For a conversion the parser collects flags, width, precision and length into a Spec,
 * fetches the value from FormatArgs and hands it to an emit function, which adds sign, prefix and
 * padding. Everything lands in one Output, which stores a bounded start but counts the full
 * length. Arguments are consumed strictly in format order, so a step that skips or repeats a fetch
 * shifts every later value. An unsupported construct throws FormatError, and then no partial text
 * is returned.
 */
#include "host/crt/msvcrt_format.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "host/crt/msvcrt_fixed.h"
#include "host/limits.h"

namespace host::crt {
namespace {

// The output: the first `keep` characters are built, the rest only counted, so a width or
// padding of INT_MAX costs nothing.
class Output {
public:
    explicit Output(std::size_t keep) : keep_(keep) {}
    void put(std::string_view s) {
        text_.append(s.substr(0, room()));
        length_ += s.size();
    }
    // The count is compared with the room as 64 bits before it is narrowed, so a huge pad
    // allocates no more than what is still kept.
    void repeat(char c, uint64_t count) {
        text_.append(static_cast<std::size_t>(std::min<uint64_t>(count, room())), c);
        length_ += count;
    }
    Formatted done() { return {std::move(text_), length_}; }

private:
    // Cannot wrap below zero: put and repeat append no more than this, so text_ never outgrows
    // keep_.
    std::size_t room() const { return keep_ - text_.size(); }
    std::size_t keep_;
    std::string text_;
    uint64_t length_ = 0;
};

// For integers long_ acts like none, both being 32 bits here; it matters for %c, %s and %f, which
// reject it.
enum class Length { none, short_, long_, int64 };

struct Spec {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    int width = 0;
    int precision = -1;  // -1: none given
    Length length = Length::none;
    char conversion = 0;
};

// What differs between the dialects: the accepted flag and conversion characters, searched with
// strchr, and whether '*' fetches an argument.
struct DialectRules {
    const char* flags;
    const char* conversions;
    bool star;
};

constexpr DialectRules rules(Dialect dialect) {
    return dialect == Dialect::msvcrt ? DialectRules{"-+ #0", "diuoxXcsf", true}
                                      : DialectRules{"-#0", "diuxXcs", false};
}

// msvcrt's layout of every conversion: spaces, the prefix (sign or "0x"), zeros, the text,
// trailing spaces; the '0' flag pads any conversion, strings included.
void emit(Output& out, const Spec& spec, std::string_view prefix, std::string_view text) {
    // Signed, since the text may be longer than the width: "%2d" of 12345 gives -3 and so no
    // padding, never a truncation.
    int64_t padding = int64_t{spec.width} - static_cast<int64_t>(prefix.size() + text.size());
    uint64_t pad = padding > 0 ? static_cast<uint64_t>(padding) : 0;
    if (!spec.left && !spec.zero) out.repeat(' ', pad);
    out.put(prefix);
    if (spec.zero && !spec.left) out.repeat('0', pad);
    out.put(text);
    if (spec.left) out.repeat(' ', pad);
}

// Takes the spec by value because a precision clears its zero flag. The sign arrives apart from
// the magnitude, so zero padding can go between them.
void emit_integer(Output& out, Spec spec, uint64_t magnitude, bool negative) {
    char c = spec.conversion;
    bool is_signed = c == 'd' || c == 'i';
    int base = c == 'o' ? 8 : (c == 'x' || c == 'X') ? 16 : 10;
    const char* digit_set = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    int precision = 1;
    if (spec.precision >= 0) {
        spec.zero = false;  // a precision turns the '0' flag off
        precision = std::min(spec.precision, limits::kMaxCrtPrecision);
    }
    std::string text;
    // Digits come out lowest first, and zero yields none: the default precision of 1 then supplies
    // the "0", while "%.0d" of 0 prints an empty text.
    for (uint64_t v = magnitude; v != 0; v /= static_cast<uint64_t>(base))
        text.push_back(digit_set[v % static_cast<uint64_t>(base)]);
    if (text.size() < static_cast<std::size_t>(precision)) text.append(static_cast<std::size_t>(precision) - text.size(), '0');
    // Still reversed, so back() is the leading digit. Octal 8 is held as "01" and becomes "010"
    // under '#', but "%#.3o" already has its zero from the precision and gets no second one.
    if (c == 'o' && spec.alternate && (text.empty() || text.back() != '0')) text.push_back('0');
    std::reverse(text.begin(), text.end());
    std::string prefix;
    if (is_signed) {
        if (negative) prefix = "-";
        else if (spec.plus) prefix = "+";
        else if (spec.space) prefix = " ";
    }
    // Zero gets no "0x", even with '#'.
    if (base == 16 && spec.alternate && magnitude != 0) prefix = c == 'X' ? "0X" : "0x";
    emit(out, spec, prefix, text);
}

void emit_real(Output& out, const Spec& spec, double value) {
    // The sign is split off this text so that zeros follow it: "%08.2f" of -1.5 has prefix "-" and
    // body "1.50", padded to "-0001.50".
    std::string text = fixed_text(value, spec.precision < 0 ? 6 : spec.precision, spec.alternate);
    std::string_view body = text;
    std::string_view prefix;
    if (body.starts_with('-')) {
        prefix = "-";
        body.remove_prefix(1);
    } else if (spec.plus) {
        prefix = "+";
    } else if (spec.space) {
        prefix = " ";
    }
    emit(out, spec, prefix, body);
}

class Parser {
public:
    Parser(Dialect dialect, std::string_view format, FormatArgs& args)
        : msvcrt_(dialect == Dialect::msvcrt), rules_(rules(dialect)), format_(format), args_(args) {}

    Formatted run(std::size_t keep) {
        Output out(keep);
        while (at_ < format_.size()) {
            std::size_t percent = format_.find('%', at_);
            if (percent == std::string_view::npos) percent = format_.size();
            out.put(format_.substr(at_, percent - at_));
            at_ = percent;
            if (at_ == format_.size()) break;
            ++at_;
            // Only an immediate "%%" is a literal percent; with anything between, as in "%5%", the
            // second '%' reaches conversion() and is rejected.
            if (peek() == '%') {
                out.put("%");
                ++at_;
                continue;
            }
            conversion(out);
        }
        return out.done();
    }

private:
    // Yields NUL at the end of the format. strchr also matches a string's terminator, so each
    // search on this result must rule NUL out first.
    char peek() const { return at_ < format_.size() ? format_[at_] : '\0'; }
    bool take(std::string_view s) {
        if (!format_.substr(at_).starts_with(s)) return false;
        at_ += s.size();
        return true;
    }

    // Digits of a width or precision, appended to `value`; larger than INT_MAX counts as INT_MAX.
    int number(int64_t value = 0) {
        while (peek() >= '0' && peek() <= '9') value = std::min<int64_t>(value * 10 + (format_[at_++] - '0'), INT_MAX);
        // The cast is lossless: the loop clamps after every digit, and INT_MAX * 10 + 9 still fits
        // in 64 bits.
        return static_cast<int>(value);
    }

    void flags(Spec& spec) {
        for (char c = peek(); c != '\0' && std::strchr(rules_.flags, c) != nullptr; c = peek()) {
            if (c == '-') spec.left = true;
            if (c == '+') spec.plus = true;
            if (c == ' ') spec.space = true;
            if (c == '#') spec.alternate = true;
            if (c == '0') spec.zero = true;
            ++at_;
        }
    }

    // wsprintfA has no '*': it is left for conversion() to print.
    void width_and_precision(Spec& spec) {
        if (rules_.star && peek() == '*') {
            ++at_;
            int width = args_.int32();
            if (width < 0) {  // a negative '*' width left-justifies; INT_MIN stays without padding
                spec.left = true;
                width = width == INT_MIN ? 0 : -width;
            }
            // msvcrt reads digits after the '*' into the same field: "%*1d" of 1 is 11 wide.
            spec.width = number(width);
        } else {
            spec.width = number();
        }
        // Without a '.' the precision stays -1, the conversion's default; a '.' with no digits
        // after it gives 0.
        if (peek() != '.') return;
        ++at_;
        if (rules_.star && peek() == '*') {
            ++at_;
            int precision = args_.int32();
            spec.precision = precision < 0 ? -1 : precision;  // negative: as if none
        } else {
            spec.precision = number();
        }
    }

    // msvcrt.dll before Vista knows neither "ll" nor "hh" (it would read "%lld" as 32 bits).
    void length(Spec& spec) {
        // Must come before the single "h" and "l" tests, which would otherwise take half of the
        // pair.
        if (msvcrt_ && (take("ll") || take("hh")))
            throw FormatError("length modifier '" + std::string(format_.substr(at_ - 2, 2)) + "' is not supported");
        if (msvcrt_ && take("I64")) spec.length = Length::int64;
        else if (take("h")) spec.length = Length::short_;
        else if (take("l")) spec.length = Length::long_;
        else if (char c = peek(); c != '\0' && std::strchr("LqwzjtI", c) != nullptr)
            throw FormatError(std::string("length modifier '") + c + "' is not supported");
    }

    // The order of these steps is the order of arguments: a '*' width, a '*' precision, then the
    // value.
    void conversion(Output& out) {
        Spec spec;
        flags(spec);
        width_and_precision(spec);
        length(spec);
        if (at_ >= format_.size()) return;  // the format ends inside the conversion: it prints nothing
        spec.conversion = format_[at_++];
        char c = spec.conversion;
        // Uses no argument, and parsing resumes after the star: "%5*d" prints "*d".
        if (c == '*' && !rules_.star) return out.put("*");  // wsprintfA prints it bare, dropping the rest
        if (c == '\0' || std::strchr(rules_.conversions, c) == nullptr)
            throw FormatError(std::string("conversion %") + c + " is not supported");
        switch (c) {
            case 'd':
            case 'i': {
                int64_t v = spec.length == Length::int64 ? args_.int64() : args_.int32();
                if (spec.length == Length::short_) v = static_cast<int16_t>(v);
                // Negated as unsigned, so the most negative 64-bit value gives 2^63 without signed
                // overflow.
                uint64_t magnitude = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                return emit_integer(out, spec, magnitude, v < 0);
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                // The 32-bit value passes through uint32_t to avoid sign extension: -1 under %x is
                // "ffffffff", not sixteen f's.
                uint64_t v = spec.length == Length::int64 ? static_cast<uint64_t>(args_.int64())
                                                          : static_cast<uint32_t>(args_.int32());
                if (spec.length == Length::short_) v = static_cast<uint16_t>(v);
                return emit_integer(out, spec, v, false);
            }
            case 'c': {
                wide_check(spec, "%lc");
                char ch = static_cast<char>(args_.int32());
                // The view has an explicit length of 1, so a NUL character is output and counted
                // too. A precision has no effect here.
                return emit(out, spec, "", std::string_view(&ch, 1));
            }
            case 's': {
                wide_check(spec, "%ls");
                return emit(out, spec, "", string_argument(spec));
            }
            // Reached by 'f' alone, since the conversion list was checked above; wsprintfA's list
            // lacks it.
            default:  // 'f'
                if (spec.length != Length::none) throw FormatError("length modifier on %f is not supported");
                return emit_real(out, spec, args_.real());
        }
    }

    void wide_check(const Spec& spec, const char* name) {
        if (spec.length == Length::long_ || spec.length == Length::int64)
            throw FormatError(std::string("wide conversion ") + name + " is not supported");
    }

    // A null pointer prints as "(null)", cut by the precision like any other text.
    std::string string_argument(const Spec& spec) {
        // With a precision, no more than that many characters are requested, so "%.3s" needs no
        // terminator within reach. Without one, the limit is one past the maximum, so that an
        // overlong text can be told from one that just fits.
        std::size_t limit = spec.precision >= 0
                                ? std::min<std::size_t>(static_cast<std::size_t>(spec.precision), limits::kMaxGuestText)
                                : limits::kMaxGuestText + 1;
        std::optional<std::string> text = args_.text(limit);
        if (!text) return std::string("(null)").substr(0, limit);
        if (text->size() > limits::kMaxGuestText) throw FormatError("%s argument is not terminated");
        return *text;
    }

    bool msvcrt_;
    DialectRules rules_;
    std::string_view format_;
    FormatArgs& args_;
    // Next unread character of the format. It only moves forward, so a Parser serves a single run.
    std::size_t at_ = 0;
};

}  // namespace

Formatted format(Dialect dialect, std::string_view format, FormatArgs& args, std::size_t keep) {
    return Parser(dialect, format, args).run(keep);
}

}  // namespace host::crt
