// The formatting engine against the texts Windows 98 to XP's msvcrt.dll and USER32's
// wsprintfA print: the %f digit rules, the spellings of infinities and NaNs, padding, the
// integer and string conversions, refused formats and the bounds on widths and precisions.
#include <sys/resource.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "host/crt/buffer_rules.h"
#include "host/limits.h"
#include "tests/crt/format_args.h"

namespace {

// This process's peak resident size so far.
long peak_resident_kib() {
    // On Linux ru_maxrss is a high-water mark in KiB, so it never falls. The difference of two
    // readings is how far the peak rose in between, and 0 if the work stayed under an earlier
    // peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

using crt_test::Arg;
using crt_test::ListArgs;
using host::crt::Dialect;

// Larger than the texts these tables expect, so nothing is cut and a row can compare the whole
// output. The longest are precision-bound ones of a little over 512 characters.
constexpr std::size_t kKeepAll = 1 << 16;

// Formats without a cut and returns the text. The length counts every character the format yields
// while the text holds only the kept ones, so their equality shows that nothing was dropped. The
// check is an EXPECT: a mismatch is reported and the text still goes back to the caller's own
// comparison.
std::string msvcrt(const char* format, std::vector<Arg> args) {
    ListArgs list(std::move(args));
    host::crt::Formatted f = host::crt::format(Dialect::msvcrt, format, list, kKeepAll);
    EXPECT_EQ(f.length, f.text.size()) << format;
    return f.text;
}

// Copies the bits unchanged, which arithmetic on a NaN would not promise. The sign, the quiet bit
// and the payload decide the printed text below.
double from_bits(uint64_t bits) { return std::bit_cast<double>(bits); }

const double kInf = std::numeric_limits<double>::infinity();
const double kQuietNan = from_bits(0x7FF8000000000000);       // the positive quiet NaN
const double kIndefinite = from_bits(0xFFF8000000000000);     // x87's default NaN: negative
// Differs from kIndefinite in the lowest bit alone, and that bit changes the text from "-1.#IND00"
// to "-1.#QNAN0".
const double kNegativeNan = from_bits(0xFFF8000000000001);    // negative, with a payload
// Signaling because the top fraction bit is clear. The fraction must still be nonzero, or the bits
// would mean infinity.
const double kSignalingNan = from_bits(0x7FF0000000000001);
// 2 to the power -1074, about 4.94e-324: its first digit stands at the 324th decimal.
const double kMinSubnormal = from_bits(1);
// The largest value below DBL_MIN. At 320 decimals both print the same digits, so the step from
// subnormal to normal leaves no mark in the text.
const double kMaxSubnormal = from_bits(0x000FFFFFFFFFFFFF);

struct RealRow {
    const char* format;
    double value;
    // A std::string rather than a literal, so that rows can build runs of hundreds of zeros.
    std::string expected;
};

// The special values are rounded as if their letters were digits: a next character of '5' or above
// in ASCII raises the last one kept. "1#INF" at two decimals keeps "1#I", sees 'N' and turns 'I'
// into 'J', giving "1.#J"; at one decimal 'I' turns '#' into '$'. At none, '#' is below '5', so
// plain "1" is left. Missing places are filled with zeros, as in "1.#INF00".
const RealRow kRealRows[] = {
    // infinities and NaNs: digit strings "1#INF", "1#IND", "1#QNAN", "1#SNAN"
    {"%f", kInf, "1.#INF00"},
    {"%f", -kInf, "-1.#INF00"},
    {"%f", kQuietNan, "1.#QNAN0"},
    {"%f", kIndefinite, "-1.#IND00"},
    {"%f", kNegativeNan, "-1.#QNAN0"},
    {"%f", kSignalingNan, "1.#SNAN0"},
    {"%.0f", kInf, "1"},
    {"%.1f", kInf, "1.$"},
    {"%.2f", kInf, "1.#J"},
    {"%.3f", kInf, "1.#IO"},
    {"%.4f", kInf, "1.#INF"},
    {"%.5f", -kInf, "-1.#INF0"},
    {"%.2f", kQuietNan, "1.#R"},
    {"%.3f", kIndefinite, "-1.#IO"},
    {"%.4f", kIndefinite, "-1.#IND"},
    {"%03.0f", kQuietNan, "001"},
    {"%03.0f", kIndefinite, "-01"},
    {"%06.1f", kInf, "0001.$"},
    {"%010f", -kInf, "-01.#INF00"},
    {"%10.2f|", kInf, "      1.#J|"},
    {"%-8.1f|", kIndefinite, "-1.$    |"},
    {"%+f", kInf, "+1.#INF00"},
    {"% .0f", kQuietNan, " 1"},
    {"%#.0f", kInf, "1."},
    {"BRG %03.0f", kIndefinite, "BRG -01"},
    // signed zero
    {"%f", -0.0, "-0.000000"},
    {"%03.0f", -0.0, "-00"},
    {"%.0f", -0.0, "-0"},
    {"%03.0f", 0.0, "000"},
    {"%.0f", -0.4, "-0"},
    // halves round away from zero
    {"%.0f", 0.5, "1"},
    {"%.0f", 1.5, "2"},
    {"%.0f", 2.5, "3"},
    {"%.0f", -2.5, "-3"},
    {"%.0f", 90.5, "91"},
    {"%03.0f", 90.5, "091"},
    {"%03.0f", 7.5, "008"},
    {"%.2f", 0.125, "0.13"},
    {"%.2f", 0.375, "0.38"},
    {"%.1f", 0.25, "0.3"},
    {"%03.0f", 999.5, "1000"},
    {"%.0f", 999.5, "1000"},
    {"%012.1f", 123456789.25, "0123456789.3"},
    {"%.2f", 2.675, "2.67"},   // 2.67499999999999982236431605997495353221893310546875
    {"%.2f", 9.995, "9.99"},   // just below the half
    {"%.2f", 9.9999, "10.00"},
    {"%.1f", 0.96, "1.0"},
    {"%.2f", 0.005, "0.01"},
    {"%.2f", 0.0096, "0.01"},
    {"%.2f", 0.0006, "0.00"},
    {"%f", 1e-5, "0.000010"},
    // at most 17 significant digits, zeros after them
    {"%.0f", std::ldexp(1.0, 80), "1208925819614629200000000"},
    {"%.0f", 1e23, "99999999999999992000000"},
    {"%.20f", 0.1, "0.10000000000000001000"},
    {"%.20f", 1.0 / 3.0, "0.33333333333333331000"},
    {"%.17f", 0.1, "0.10000000000000001"},
    {"%.0f", DBL_MAX, "17976931348623157" + std::string(292, '0')},
    {"%f", -DBL_MAX, "-17976931348623157" + std::string(292, '0') + ".000000"},
    {"%.3f", 1e300, "10000000000000001" + std::string(284, '0') + ".000"},  // 1.00000000000000005250e300
    // subnormals
    {"%f", kMinSubnormal, "0.000000"},
    {"%.0f", -kMinSubnormal, "-0"},
    {"%.330f", kMinSubnormal, "0." + std::string(323, '0') + "4940656"},
    {"%.320f", kMaxSubnormal, "0." + std::string(307, '0') + "2225073858507"},
    {"%.320f", DBL_MIN, "0." + std::string(307, '0') + "2225073858507"},
    // the formats of the gauges
    {"%.2f", 118.0, "118.00"},
    {"%.2f", static_cast<double>(100.1f), "100.10"},
    {"%06.1f", 344.0, "0344.0"},
    {"%04.0f", 7.0, "0007"},
    {"%04.0f", 11000.0, "11000"},
    {"%03.0f", 359.6, "360"},
    {"%03.0f", -12.0, "-12"},
    // flags
    {"%+.1f", 2.25, "+2.3"},
    {"%-10.4f|", 2.5, "2.5000    |"},
    {"%08.3f", -2.0005, "-002.001"},  // -2.00049999999999994493...: 17 digits end in 5
    {"%#.0f", 3.0, "3."},
    {"%3.1f|", -1234.56, "-1234.6|"},
    {"%-06.1f|", 1.0, "1.0   |"},
};

TEST(MsvcrtFormat, RealConversionsPrintWhatMsvcrtPrints) {
    for (const RealRow& row : kRealRows)
        EXPECT_EQ(msvcrt(row.format, {row.value}), row.expected) << row.format << " of " << row.value;
}

struct IntegerRow {
    const char* format;
    // One entry for each argument, whatever its size: an int64_t for %I64d counts once, and each
    // '*' has an int32_t of its own ahead of the value.
    std::vector<Arg> args;
    std::string expected;
};

// Arguments are narrowed before printing: %hd of 70000 gives 70000 - 65536 = 4464, and %c of 0x142
// keeps 0x42, 'B'. An integer precision sets the least number of digits and switches off zero
// padding, so "%05.3d" of 7 is "  007". A negative '*' width justifies left, and a negative '*'
// precision counts as none given. A null string prints as "(null)" and is cut by the precision
// like other text.
const IntegerRow kIntegerRows[] = {
    {"%d", {int32_t{-42}}, "-42"},
    {"%i", {int32_t{INT_MAX}}, "2147483647"},
    {"%d", {int32_t{INT_MIN}}, "-2147483648"},
    {"%05d", {int32_t{42}}, "00042"},
    {"%05d", {int32_t{-42}}, "-0042"},
    {"%-5d|", {int32_t{7}}, "7    |"},
    {"%+d % d", {int32_t{9}, int32_t{9}}, "+9  9"},
    {"%+u", {int32_t{9}}, "9"},
    {"%x", {int32_t{-1}}, "ffffffff"},
    {"%#X", {int32_t{48879}}, "0XBEEF"},
    {"%#x", {int32_t{0}}, "0"},
    {"%#08x", {int32_t{255}}, "0x0000ff"},
    {"%u", {int32_t{-1}}, "4294967295"},
    {"%o %#o %#o", {int32_t{8}, int32_t{8}, int32_t{0}}, "10 010 0"},
    {"%hd %hu", {int32_t{70000}, int32_t{-1}}, "4464 65535"},
    {"%ld", {int32_t{123456}}, "123456"},
    {"%5.3d|%05.3d", {int32_t{7}, int32_t{7}}, "  007|  007"},
    {"%.0d|%.0x|", {int32_t{0}, int32_t{0}}, "||"},
    {"%I64d %I64x", {int64_t{-3000000021}, int64_t{0x123456789A}}, "-3000000021 123456789a"},
    {"%*d|%-*d|%*d|", {int32_t{6}, int32_t{42}, int32_t{6}, int32_t{42}, int32_t{-6}, int32_t{42}}, "    42|42    |42    |"},
    {"%.*d", {int32_t{4}, int32_t{42}}, "0042"},
    {"%.*d", {int32_t{-4}, int32_t{42}}, "42"},
    {"%*.*f", {int32_t{8}, int32_t{1}, 2.25}, "     2.3"},
    {"%d:%02d", {int32_t{13}, int32_t{5}}, "13:05"},
    {"%c%c", {int32_t{'A'}, int32_t{0x142}}, "AB"},
    {"%3c|%-3c|", {int32_t{'x'}, int32_t{'y'}}, "  x|y  |"},
    {"%s|%.3s|%10s|%-10s|", {"Arial", "Arial", "NAV1", "NAV1"}, "Arial|Ari|      NAV1|NAV1      |"},
    {"%s|%.3s|%.*s", {nullptr, nullptr, int32_t{-1}, nullptr}, "(null)|(nu|(null)"},
    {"%05s|%-05s|", {"ab", "ab"}, "000ab|ab   |"},
    {"%hs", {"narrow"}, "narrow"},
    {"%d %.2f %s|%%", {int32_t{3}, 1.5, "kt"}, "3 1.50 kt|%"},
};

TEST(MsvcrtFormat, IntegerCharacterAndStringConversions) {
    for (const IntegerRow& row : kIntegerRows) {
        // The list is built from row.args, which stays intact in the const table because its size
        // is needed again below.
        ListArgs list(row.args);
        EXPECT_EQ(host::crt::format(Dialect::msvcrt, row.format, list, kKeepAll).text, row.expected) << row.format;
        // Text alone could hide a conversion that reads too many or too few arguments. In a real
        // call such a slip would shift every argument after it.
        EXPECT_EQ(list.taken(), row.args.size()) << row.format;
    }
}

// Uses the dialect's own keep instead of kKeepAll and makes no check of length against text, since
// a long result is meant to be cut here.
std::string wsprintf(const char* format, std::vector<Arg> args) {
    ListArgs list(std::move(args));
    return host::crt::format(Dialect::wsprintf, format, list, host::crt::kWsprintfKeep).text;
}

TEST(WsprintfFormat, IntegersAndStrings) {
    EXPECT_EQ(wsprintf("1%d%d.%d%d", {int32_t{2}, int32_t{3}, int32_t{4}, int32_t{5}}), "123.45");
    EXPECT_EQ(wsprintf("%d%d%d%d.%d", {int32_t{15}, int32_t{10}, int32_t{0}, int32_t{9}, int32_t{12}}), "151009.12");
    EXPECT_EQ(wsprintf("%05d|%-5d|%.3d", {int32_t{42}, int32_t{42}, int32_t{5}}), "00042|42   |005");
    // The prefix of %#x comes on top of the digits, and the 'l' in %08lX leaves a 32-bit value:
    // 1A2B is filled with zeros to eight digits.
    EXPECT_EQ(wsprintf("%x %X %#x %08lX", {int32_t{0xBEEF}, int32_t{0xBEEF}, int32_t{255}, int32_t{0x1A2B}}),
              "beef BEEF 0xff 00001A2B");
    // -2 read as unsigned is 4294967296 - 2 = 4294967294, and 65537 cut to 16 bits is 1.
    EXPECT_EQ(wsprintf("%lu %hd %c", {int32_t{-2}, int32_t{65537}, int32_t{'Q'}}), "4294967294 1 Q");
    EXPECT_EQ(wsprintf("%s|%.2s|%8s|%-8s|", {"117.95", "117.95", "ADF", "ADF"}), "117.95|11|     ADF|ADF     |");
}

TEST(WsprintfFormat, StopsAt1023Characters) {
    // Long enough that the string by itself passes the limit, so the cut falls inside a %s
    // conversion and not between two pieces of the format.
    std::string long_text(2000, 'k');
    ListArgs list({long_text.c_str()});
    host::crt::Formatted f = host::crt::format(Dialect::wsprintf, "%s!", list, host::crt::kWsprintfKeep);
    EXPECT_EQ(f.text, std::string(1023, 'k'));
    // The 2000 letters and the '!' are all counted, although neither the '!' nor the last 977
    // letters are kept.
    EXPECT_EQ(f.length, 2001u);
}

// Where the two libraries differ from C or from each other, each row naming where it is shown.
struct EdgeRow {
    Dialect dialect;
    const char* format;
    // May hold more than the format reads. The wsprintf rows with '*' supply arguments that must
    // stay untouched, which is why taken is a field of its own and not args.size().
    std::vector<Arg> args;
    std::string expected;
    std::size_t taken;  // arguments the format reads
    // Printed with a failure, so that the reader knows which evidence the expected text rests on.
    const char* source;
};

// In msvcrt the digits after '*' are appended to the width in decimal: "%*1d" with 1 gives 1 * 10
// + 1 = 11, ten spaces and the 3, and "%0*0d" with 1 gives 10. In wsprintf '*' ends the
// conversion: what stood between '%' and '*' is dropped, '*' is printed, and the rest is plain
// text. Thus "%-*.6s" prints "*.6s".
const EdgeRow kEdgeRows[] = {
    // a conversion the format ends inside prints nothing
    {Dialect::msvcrt, "%", {}, "", 0, "ReactOS apitests crt/sprintf.c"},
    {Dialect::msvcrt, "%%%", {}, "%", 0, "ReactOS apitests crt/sprintf.c"},
    {Dialect::msvcrt, "%3h", {}, "", 0, "Wine msvcrt/tests/printf.c test_sprintf"},
    {Dialect::wsprintf, "%", {}, "", 0, "ReactOS apitests crt/sprintf.c, USER32 build"},
    {Dialect::wsprintf, "%%%", {}, "%", 0, "ReactOS apitests crt/sprintf.c, USER32 build"},
    // msvcrt's '*' width goes on with the digits after it
    {Dialect::msvcrt, "%*1d", {int32_t{1}, int32_t{3}}, "          3", 2, "Wine msvcrt/tests/printf.c test_sprintf"},
    {Dialect::msvcrt, "%0*0d", {int32_t{1}, int32_t{2}}, "0000000002", 2, "Wine msvcrt/tests/printf.c test_sprintf"},
    {Dialect::msvcrt, "% *2d", {int32_t{0}, int32_t{7}}, " 7", 2, "Wine msvcrt/tests/printf.c test_sprintf"},
    {Dialect::msvcrt, "%*s", {int32_t{-5}, "foo"}, "foo  ", 2, "Wine msvcrt/tests/printf.c test_sprintf"},
    {Dialect::msvcrt, "%-*.6s", {int32_t{-8}, "hello!"}, "hello!  ", 2, "ReactOS apitests crt/sprintf.c"},
    {Dialect::msvcrt, "%*.*s", {int32_t{-8}, int32_t{6}, "hello!"}, "hello!  ", 3, "ReactOS apitests crt/sprintf.c"},
    // wsprintfA has no '*': it prints it and takes no argument for it
    {Dialect::wsprintf, "%*s", {int32_t{-8}, "hello"}, "*s", 0, "ReactOS apitests crt/sprintf.c, USER32 build"},
    {Dialect::wsprintf, "%.*s", {int32_t{-1}, "hello"}, "*s", 0, "ReactOS apitests crt/sprintf.c, USER32 build"},
    {Dialect::wsprintf, "%.*s", {int32_t{5}, "hello!"}, "*s", 0, "ReactOS apitests crt/sprintf.c, USER32 build"},
    {Dialect::wsprintf, "%-*.6s", {int32_t{-8}, "hello!"}, "*.6s", 0, "ReactOS apitests crt/sprintf.c, USER32 build"},
    {Dialect::wsprintf, "%*.*s", {int32_t{-8}, int32_t{6}, "hello!"}, "*.*s", 0,
     "ReactOS apitests crt/sprintf.c, USER32 build"},
    {Dialect::wsprintf, "%*s|%d", {int32_t{7}}, "*s|7", 1, "inferred from ReactOS apitests crt/sprintf.c"},
};

TEST(MsvcrtFormat, EdgesAsWindowsPrintsThem) {
    for (const EdgeRow& row : kEdgeRows) {
        ListArgs list(row.args);
        // Each dialect runs with the limit it has elsewhere in these tests. Every expected text is
        // far shorter, so length must equal its size.
        std::size_t keep = row.dialect == Dialect::wsprintf ? host::crt::kWsprintfKeep : kKeepAll;
        host::crt::Formatted f = host::crt::format(row.dialect, row.format, list, keep);
        EXPECT_EQ(f.text, row.expected) << row.format << " (" << row.source << ")";
        EXPECT_EQ(f.length, row.expected.size()) << row.format << " (" << row.source << ")";
        EXPECT_EQ(list.taken(), row.taken) << row.format << " (" << row.source << ")";
    }
}

struct Refused {
    Dialect dialect;
    const char* format;
    // Compared with the whole of what(), so a change of wording in the engine has to be made here
    // too.
    const char* message;
};

// A refused format is a failure of the work, like every other the host reports (exit 1).
static_assert(std::is_base_of_v<host::HostError, host::crt::FormatError>);

TEST(MsvcrtFormat, RefusesWhatItDoesNotImplementNamingIt) {
    // The message names the first thing the dialect cannot take, so the same format can fail
    // differently. For "%lld" msvcrt recognises the modifier 'll', while wsprintf takes one 'l' as
    // the modifier and the second as the conversion. '+' is no flag for wsprintf and is refused as
    // a conversion, unlike '*', which it prints.
    const Refused rows[] = {
        {Dialect::msvcrt, "%e", "conversion %e is not supported"},
        {Dialect::msvcrt, "%g", "conversion %g is not supported"},
        {Dialect::msvcrt, "%a", "conversion %a is not supported"},
        {Dialect::msvcrt, "%p", "conversion %p is not supported"},
        {Dialect::msvcrt, "%n", "conversion %n is not supported"},
        {Dialect::msvcrt, "%y", "conversion %y is not supported"},
        {Dialect::msvcrt, "%lld", "length modifier 'll' is not supported"},
        {Dialect::msvcrt, "%hhd", "length modifier 'hh' is not supported"},
        {Dialect::msvcrt, "%Lf", "length modifier 'L' is not supported"},
        {Dialect::msvcrt, "%zu", "length modifier 'z' is not supported"},
        {Dialect::msvcrt, "%lf", "length modifier on %f is not supported"},
        {Dialect::msvcrt, "%ls", "wide conversion %ls is not supported"},
        {Dialect::msvcrt, "%lc", "wide conversion %lc is not supported"},
        {Dialect::wsprintf, "%f", "conversion %f is not supported"},
        {Dialect::wsprintf, "%+d", "conversion %+ is not supported"},
        {Dialect::wsprintf, "%lld", "conversion %l is not supported"},
        {Dialect::wsprintf, "%I64d", "length modifier 'I' is not supported"},
        {Dialect::wsprintf, "%ls", "wide conversion %ls is not supported"},
    };
    for (const Refused& row : rows) {
        // Each format has a single conversion, so three arguments are more than enough and a
        // failure cannot come from running out.
        ListArgs list({int32_t{1}, int32_t{1}, int32_t{1}});
        try {
            host::crt::format(row.dialect, row.format, list, kKeepAll);
            // Reached only if format returned without throwing. The loop then goes on, so one run
            // lists every format wrongly accepted.
            ADD_FAILURE() << row.format << " was formatted";
        } catch (const host::crt::FormatError& e) {
            EXPECT_EQ(std::string(e.what()), row.message) << row.format;
        }
    }
}

// A width or precision of INT_MAX from the module costs neither memory nor time: padding is
// counted, not built, and precisions stop at msvcrt's 512.
TEST(MsvcrtFormat, HugeWidthsAndPrecisionsAreBounded) {
    // Must be read before the first huge width is formatted, or growth caused by it would already
    // be in the baseline.
    const long peak_before = peak_resident_kib();
    {
        ListArgs list({int32_t{INT_MAX}, int32_t{5}});
        host::crt::Formatted f = host::crt::format(Dialect::msvcrt, "%*d|", list, 16);
        // The width covers INT_MAX characters including the 5, and the '|' adds one. The sum is
        // made in uint64_t because it does not fit an int.
        EXPECT_EQ(f.length, uint64_t{INT_MAX} + 1);
        // The padding comes first, so the 16 kept characters are all spaces; the 5 lies some two
        // billion characters further on.
        EXPECT_EQ(f.text, std::string(16, ' '));
    }
    {
        // INT_MIN has no positive counterpart in 32 bits. The expected text is the one without
        // padding, where -INT_MAX below still becomes a width of INT_MAX.
        ListArgs list({int32_t{INT_MIN}, int32_t{5}});
        EXPECT_EQ(host::crt::format(Dialect::msvcrt, "%*d|", list, 16).text, "5|");
    }
    {
        ListArgs list({int32_t{-INT_MAX}, 1.0});
        host::crt::Formatted f = host::crt::format(Dialect::msvcrt, "%0*.1f", list, 8);
        EXPECT_EQ(f.length, uint64_t{INT_MAX});
        EXPECT_EQ(f.text, "1.0     ");  // negative: left-justified, so no zeros
    }
    EXPECT_EQ(msvcrt("%.*f", {int32_t{INT_MAX}, 1.0}), "1." + std::string(host::limits::kMaxCrtPrecision, '0'));
    // At the precision's bound and one past it.
    for (int precision : {host::limits::kMaxCrtPrecision, host::limits::kMaxCrtPrecision + 1}) {
        EXPECT_EQ(msvcrt("%.*f", {int32_t{precision}, 1.0}), "1." + std::string(host::limits::kMaxCrtPrecision, '0'));
        // An integer's precision counts all its digits, so the 7 takes one of the places and one
        // zero fewer is printed than for %f, where the precision counts decimals alone.
        EXPECT_EQ(msvcrt("%.*d", {int32_t{precision}, int32_t{7}}),
                  std::string(host::limits::kMaxCrtPrecision - 1, '0') + "7");
    }
    // One below the bound is honoured exactly, which shows that the limit does not set in early.
    EXPECT_EQ(msvcrt("%.*f", {int32_t{host::limits::kMaxCrtPrecision - 1}, 1.0}),
              "1." + std::string(host::limits::kMaxCrtPrecision - 1, '0'));
    // The four characters "#INF" stand after the point and use up four of the decimals, so that
    // many fewer zeros follow. The precision here is written in the format and not passed through
    // '*', and has the same bound.
    EXPECT_EQ(msvcrt("%.2147483647f", {-kInf}), "-1.#INF" + std::string(host::limits::kMaxCrtPrecision - 4, '0'));
    EXPECT_EQ(msvcrt("%.*d", {int32_t{INT_MAX}, int32_t{7}}), std::string(host::limits::kMaxCrtPrecision - 1, '0') + "7");
    {
        ListArgs list({int32_t{3}});
        // The width written here exceeds even 64 bits. It has to stop at INT_MAX while its digits
        // are read, since wrapping round would give some arbitrary width.
        host::crt::Formatted f = host::crt::format(Dialect::msvcrt, "%99999999999999999999d", list, 4);
        EXPECT_EQ(f.length, uint64_t{INT_MAX});
        EXPECT_EQ(f.text, "    ");
    }
    // Built padding would be gigabytes; counted, it costs nothing.
    EXPECT_LT(peak_resident_kib() - peak_before, 64L * 1024) << "kiB more at the peak";
}

TEST(MsvcrtFormat, KeepCutsTheTextButCountsAll) {
    ListArgs list({123.456});
    host::crt::Formatted f = host::crt::format(Dialect::msvcrt, "%.3f", list, 5);
    // The finished text "123.456" is cut, not rounded again: one decimal would have printed
    // "123.5".
    EXPECT_EQ(f.text, "123.4");
    EXPECT_EQ(f.length, 7u);
}

// What one call is given and what must come of it. The fields bytes and terminator are separate
// because the terminator is not counted in bytes: a count of 8 takes 7 characters and then the
// zero.
struct WriteRow {
    bool null_buffer;
    uint64_t count;
    std::size_t bytes;
    bool terminator;
    int32_t result;
    const char* source;
};

TEST(SnprintfWrite, TerminatorOnlyWhenShorterMinusOneWhenCutAndANullBufferOnlyCounted) {
    // The text is "123.456", 7 characters. A count of 8 leaves room for the terminator; 7 is
    // filled exactly, so there is none, yet the result is still 7; 5 takes "123.4" and returns -1.
    // With a null buffer nothing is written and the result is the full length, whatever the count.
    const WriteRow rows[] = {
        {false, 8, 7, true, 7, "Wine msvcrt/tests/printf.c test_snprintf"},
        {false, 7, 7, false, 7, "Wine msvcrt/tests/printf.c test_snprintf"},
        {false, 5, 5, false, -1, "Wine msvcrt/tests/printf.c test_snprintf"},
        {false, 1, 1, false, -1, "ReactOS apitests crt/_sntprintf.h"},
        {false, 0, 0, false, -1, "ReactOS apitests crt/_sntprintf.h"},
        {true, 0, 0, false, 7, "ReactOS apitests crt/_sntprintf.h"},
        {true, 1, 0, false, 7, "ReactOS apitests crt/_sntprintf.h, before Vista"},
        {true, 0x7FFFFFFF, 0, false, 7, "ReactOS apitests crt/_vsnprintf.c, before Vista"},
    };
    for (const WriteRow& row : rows) {
        ListArgs list({123.456});
        // The order matters: the keep is worked out from the count before formatting, and the same
        // count and null_buffer then go to both later calls, which judge the text made with it.
        std::size_t keep = host::crt::snprintf_keep(row.null_buffer, row.count);
        host::crt::Formatted f = host::crt::format(Dialect::msvcrt, "%.3f", list, keep);  // 7 characters
        EXPECT_EQ(f.text.size(), std::min<std::size_t>(keep, 7)) << row.count << " (" << row.source << ")";
        // An ASSERT, because snprintf_write is meant for results that passed this check. A failure
        // ends the test before the write is worked out.
        ASSERT_FALSE(host::crt::snprintf_too_long(f, row.count, row.null_buffer));
        host::crt::SnprintfWrite w = host::crt::snprintf_write(f, row.count, row.null_buffer);
        EXPECT_EQ(w.bytes, row.bytes) << row.count << " (" << row.source << ")";
        EXPECT_EQ(w.terminator, row.terminator) << row.count << " (" << row.source << ")";
        EXPECT_EQ(w.result, row.result) << row.count << " (" << row.source << ")";
    }
}

// What no buffer holds, or no int result says, is refused before anything is written.
TEST(SnprintfWrite, TooLongIsWhatTheBufferOrTheResultCannotTake) {
    struct Row {
        bool null_buffer;
        uint64_t count;
        uint64_t length;
        bool too_long;
    };
    // With a buffer, what counts is how much would be written: a length one over the bound passes
    // when the count cuts it back, and fails when the count lets all of it through. With a null
    // buffer nothing is written, so the count of 0 plays no part and only the length is held
    // against kMaxCountedText.
    const Row rows[] = {
        {false, host::limits::kMaxUnboundedText, host::limits::kMaxUnboundedText + 1, false},  // cut to the count
        {false, host::limits::kMaxUnboundedText + 1, host::limits::kMaxUnboundedText + 1, true},
        {true, 0, host::limits::kMaxCountedText, false},
        {true, 0, host::limits::kMaxCountedText + 1, true},
    };
    for (const Row& row : rows) {
        // Built by hand with an empty text, so that lengths at the bounds can be tried without
        // making texts of that size.
        host::crt::Formatted f{"", row.length};
        EXPECT_EQ(host::crt::snprintf_too_long(f, row.count, row.null_buffer), row.too_long)
            << row.null_buffer << " " << row.count << " " << row.length;
    }
}

}  // namespace
