// The import stubs, called from a real module: printf-family output as msvcrt and USER32
// print it, msvcrt truncation and NULL-buffer rules, atof in ST(0), PlaySoundA recording,
// memory functions, unimplemented imports and the conventions of each stub table.
#include <sys/resource.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "frame/sim_ids.h"
#include "host/exchange/system_dlls.h"
#include "host/limits.h"
#include "host/stubs/stub_api.h"
#include "tests/support/emulator_fixture.h"

namespace {

// This process's peak resident size so far.
long peak_resident_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this in KiB. It is a high-water mark that never falls, so a difference between
    // two readings shows only growth beyond the earlier peak.
    return usage.ru_maxrss;
}

using emu_test::host_error;
using emu_test::put_string;

#pragma pack(push, 4)
// Written byte for byte into guest memory, so the order and size of the fields must match what the
// module reads. Here out, format and s0 hold 32-bit guest addresses, not host pointers.
struct Request {  // the fixture's Request on i386
    uint32_t out = 0;
    uint32_t count = 0;
    uint32_t format = 0;
    uint32_t pad = 0;
    double d0 = 0, d1 = 0;
    int32_t i0 = 0, i1 = 0;
    uint32_t s0 = 0;
};
#pragma pack(pop)
// Four words, two doubles, two ints and one word: 16 + 16 + 8 + 4 = 44. With the 8-byte alignment
// of doubles on a 64-bit host the struct would be padded to 48, which the packing to 4 prevents.
static_assert(sizeof(Request) == 44);

constexpr char kFill = '~';  // bytes the module must not touch

// The values of a call as the host sees them. call() copies the text of s0 into guest memory, and
// nullptr reaches the module as address 0.
struct Args {
    double d0 = 0, d1 = 0;
    int32_t i0 = 0, i1 = 0;
    const char* s0 = nullptr;
};

// Each test loads its own module, so sinks, allocations and failed calls do not carry over from
// one test to the next.
class ImportStubs : public ::testing::Test {
protected:
    void SetUp() override { rt = emu_test::load("imports"); }

    struct Outcome {
        // Whatever the export answers comes back as a double, including the int lengths of the
        // printf family.
        double result;
        std::string buffer;  // the whole buffer after the call
    };

    // Calls `fn` with a buffer of `capacity` bytes filled with kFill and `count` passed on.
    Outcome run(const std::string& fn, const std::string& format, const Args& a, uint32_t count, uint32_t capacity) {
        // The allocation is exactly capacity bytes, and count is passed separately. A test can
        // therefore let the module claim more room than there is, and the host notices the first
        // byte written past the end.
        auto out = static_cast<uint32_t>(rt->allocate(capacity));
        // The fill makes untouched bytes visible, so a test can tell a missing terminator or a
        // stray write from the text itself.
        rt->write(out, std::string(capacity, kFill).data(), capacity);
        double result = call(fn, out, format, a, count);
        return {result, emu_test::read_bytes(*rt, out, capacity)};
    }

    // Calls `fn` with a NULL buffer.
    double run_null(const std::string& fn, const std::string& format, const Args& a, uint32_t count) {
        return call(fn, 0, format, a, count);
    }

    // Puts the format, the text and the request into guest memory, then calls the export with the
    // address of the request. An out of 0 is the NULL buffer.
    double call(const std::string& fn, uint32_t out, const std::string& format, const Args& a, uint32_t count) {
        Request r;
        r.out = out;
        r.count = count;
        r.format = static_cast<uint32_t>(put_string(*rt, format));
        r.d0 = a.d0;
        r.d1 = a.d1;
        r.i0 = a.i0;
        r.i1 = a.i1;
        // A null s0 must stay address 0 instead of becoming an empty text, because the rows for
        // "(null)" and the NULL sound name depend on it.
        r.s0 = a.s0 ? static_cast<uint32_t>(put_string(*rt, a.s0)) : 0;
        host::Addr request = rt->allocate(sizeof r);
        rt->write(request, r);
        return rt->call_element(rt->export_address(fn), request);
    }

    std::unique_ptr<host::ModuleRuntime> rt;
};

struct FormatRow {
    // The name of an export of the test module. Its suffix tells which arguments it passes on,
    // such as _d for d0 or _ids for i0, d0 and s0.
    const char* fn;
    const char* format;
    Args args;
    std::string expected;  // what msvcrt.dll / USER32.dll print
    const char* source = "";  // where the expectation comes from, when it is not the common case
};

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Every kind of argument taken from the guest stack, with msvcrt's texts; the engine's own
// tests hold the full table of its rules.
const FormatRow kCrtRows[] = {
    {"snprintf_d", "%.2f", {.d0 = 118.0}, "118.00"},
    {"snprintf_d", "%.2f", {.d0 = 0.125}, "0.13"},
    {"snprintf_d", "%.2f", {.d0 = 2.675}, "2.67"},
    {"snprintf_d", "%07.3f", {.d0 = -3.14159}, "-03.142"},
    {"snprintf_d", "%-10.4f|", {.d0 = 2.5}, "2.5000    |"},
    {"snprintf_d", "%+.0f", {.d0 = 2.5}, "+3"},
    {"snprintf_d", "% .1f", {.d0 = 0.05}, " 0.1"},
    {"snprintf_d", "%#.0f", {.d0 = 3.0}, "3."},
    {"snprintf_d", "%f", {.d0 = -0.0}, "-0.000000"},
    {"snprintf_d", "%f", {.d0 = kNan}, "1.#QNAN0"},
    {"snprintf_d", "%f", {.d0 = -kNan}, "-1.#IND00"},
    {"snprintf_d", "%5.1f", {.d0 = -kInf}, " -1.$"},
    {"snprintf_d", "%.2f", {.d0 = kInf}, "1.#J"},
    {"snprintf_d", "%.0f", {.d0 = 1e300}, "10000000000000001" + std::string(284, '0')},
    {"snprintf_d", "%08.3f", {.d0 = -2.0005}, "-002.001"},
    {"snprintf_d", "%012.1f", {.d0 = 123456789.25}, "0123456789.3"},
    {"snprintf_d", "%3.1f|", {.d0 = -1234.56}, "-1234.6|"},
    {"snprintf_d", "%10f|", {.d0 = -0.5}, " -0.500000|"},
    {"snprintf_d", "%.20f", {.d0 = 0.1}, "0.10000000000000001000"},
    {"snprintf_dd", "%06.1f %04.0f", {.d0 = 108.05, .d1 = 0.5}, "0108.1 0001"},
    {"snprintf_d", "%03.0f|%%", {.d0 = 90.5}, "091|%"},
    {"snprintf_dd", "%.3f/%.3f", {.d0 = 108.0, .d1 = 117.95}, "108.000/117.950"},
    {"snprintf_dd", "%06.2f %.1f", {.d0 = 1.005, .d1 = 123456789.0}, "001.00 123456789.0"},
    {"snprintf_i", "%d", {.i0 = -42}, "-42"},
    {"snprintf_i", "%05d", {.i0 = 42}, "00042"},
    {"snprintf_i", "%-5d|", {.i0 = 7}, "7    |"},
    {"snprintf_ii", "%+d|% d", {.i0 = 9, .i1 = 9}, "+9| 9"},
    {"snprintf_i", "%x", {.i0 = -1}, "ffffffff"},
    {"snprintf_i", "%#X", {.i0 = 48879}, "0XBEEF"},
    {"snprintf_i", "%08x", {.i0 = 0x1234}, "00001234"},
    {"snprintf_i", "%u", {.i0 = -1}, "4294967295"},
    {"snprintf_i", "%o", {.i0 = 8}, "10"},
    {"snprintf_i", "%hd", {.i0 = 70000}, "4464"},
    {"snprintf_i", "%c", {.i0 = 'A'}, "A"},
    {"snprintf_i", "%ld", {.i0 = 123456}, "123456"},
    {"snprintf_i", "%5.3d", {.i0 = 7}, "  007"},
    {"snprintf_i", "%i", {.i0 = 2147483647}, "2147483647"},
    {"snprintf_i", "%d", {.i0 = -2147483647 - 1}, "-2147483648"},
    {"snprintf_i", "%x", {.i0 = 0}, "0"},
    {"snprintf_ii", "%d%u", {.i0 = 0, .i1 = -7}, "04294967289"},
    {"snprintf_ii", "%*d|", {.i0 = 6, .i1 = 42}, "    42|"},
    {"snprintf_ii", "%-*d|", {.i0 = 6, .i1 = 42}, "42    |"},
    {"snprintf_ii", "%*d|", {.i0 = -6, .i1 = 42}, "42    |"},
    {"snprintf_ii", "%.*d", {.i0 = 4, .i1 = 42}, "0042"},
    {"snprintf_ii", "%d:%02d", {.i0 = 13, .i1 = 5}, "13:05"},
    {"snprintf_s", "%s", {.s0 = "Arial"}, "Arial"},
    {"snprintf_s", "%.3s", {.s0 = "Arial"}, "Ari"},
    {"snprintf_s", "%10s|", {.s0 = "NAV1"}, "      NAV1|"},
    {"snprintf_s", "%-10s|", {.s0 = "NAV1"}, "NAV1      |"},
    {"snprintf_s", "(%s)", {.s0 = ""}, "()"},
    {"snprintf_s", "[%s]", {.s0 = nullptr}, "[(null)]"},
    {"snprintf_ids", "%d %.2f %s", {.d0 = 1.5, .i0 = 3, .s0 = "kt"}, "3 1.50 kt"},
    {"snprintf_ids", "%*.2f|%s", {.d0 = 1.5, .i0 = -8, .s0 = "x"}, "1.50    |x"},
    {"snprintf_ids", "%0*.1f|%s", {.d0 = -2.25, .i0 = 9, .s0 = "y"}, "-000002.3|y"},
    {"snprintf_ll", "%I64d %d", {.i0 = 3, .i1 = -1}, "3000000021 -1"},
    {"snprintf_ll", "%I64x|%d", {.i0 = 77, .i1 = 8}, "11ed8ec41b|8"},
    {"snprintf_i", "%%%", {}, "%", "ReactOS apitests crt/sprintf.c"},
    {"snprintf_i", "%", {}, "", "ReactOS apitests crt/sprintf.c"},
    {"snprintf_i", "%3h", {}, "", "Wine msvcrt/tests/printf.c test_sprintf"},
    {"snprintf_ii", "%*1d", {.i0 = 1, .i1 = 3}, "          3", "Wine msvcrt/tests/printf.c test_sprintf"},
    {"snprintf_ii", "%0*0d", {.i0 = 1, .i1 = 2}, "0000000002", "Wine msvcrt/tests/printf.c test_sprintf"},
    {"snprintf_ii", "% *2d", {.i0 = 0, .i1 = 7}, " 7", "Wine msvcrt/tests/printf.c test_sprintf"},
};

// _snprintf takes the arguments from its own stack words, _vsnprintf where its va_list points.
TEST_F(ImportStubs, SnprintfAndVsnprintfPrintMsvcrtTextsWhenTheTextFits) {
    // With the prefix, snprintf_d becomes vsnprintf_d, so the same rows check both ways of finding
    // the arguments.
    for (const char* prefix : {"", "v"}) {
        // Digits are rounded to 17 places first, then to the precision with halves going up.
        // 108.05 is stored a little low but is 108.05000000000000 at 17 digits, so %.1f prints
        // 108.1. 2.675 is 2.6749999999999998 at 17 digits and prints 2.67. For %hd the low 16 bits
        // count: 70000 - 65536 = 4464.
        for (const FormatRow& row : kCrtRows) {
            constexpr uint32_t kSize = 400;
            // Strictly less, so the terminator fits as well. The longest row is 1e300 with 17 +
            // 284 = 301 characters.
            ASSERT_LT(row.expected.size(), kSize);
            std::string fn = prefix + std::string(row.fn);
            Outcome out = run(fn, row.format, row.args, kSize, kSize);
            // The result counts the characters without the terminator.
            EXPECT_EQ(out.result, static_cast<double>(row.expected.size()))
                << fn << " " << row.format << " " << row.source;
            // One byte more than the text is compared, which takes in the terminator.
            EXPECT_EQ(out.buffer.substr(0, row.expected.size() + 1), row.expected + '\0')
                << fn << " " << row.format << " " << row.source;
            // All bytes after the terminator must still hold the fill, so a stub that clears the
            // rest of the buffer, as strncpy does, would fail here.
            EXPECT_EQ(out.buffer.substr(row.expected.size() + 1), std::string(kSize - row.expected.size() - 1, kFill));
        }
    }
}

TEST_F(ImportStubs, SprintfPrintsMsvcrtTexts) {
    for (const FormatRow& row : kCrtRows) {
        std::string fn = row.fn;
        // Only these two argument shapes are run through sprintf. The other rows are covered by
        // the test above.
        if (fn != "snprintf_d" && fn != "snprintf_ids") continue;
        // Dropping two characters from snprintf_d leaves printf_d, and the s in front makes
        // sprintf_d.
        fn = "s" + fn.substr(2);  // sprintf_d, sprintf_ids
        // sprintf takes no count, so 0 is passed and the capacity of 400 is what gives the longest
        // row its room.
        Outcome out = run(fn, row.format, row.args, 0, 400);
        EXPECT_EQ(out.result, static_cast<double>(row.expected.size())) << fn << " " << row.format;
        EXPECT_EQ(out.buffer.substr(0, row.expected.size() + 1), row.expected + '\0') << fn << " " << row.format;
        // One byte past the terminator is enough to show that the text was ended once and nothing
        // followed.
        EXPECT_EQ(out.buffer[row.expected.size() + 1], kFill);
    }
}

TEST_F(ImportStubs, SnprintfTruncatesWithoutTerminatorLikeMsvcrt) {
    const Args value{.d0 = 123.456};
    const std::string text = "123.456";
    struct Row {
        uint32_t count;
        double result;
        // The bytes expected at the start of the buffer. The rest of the 12 must be fill.
        std::string written;
    };
    const Row rows[] = {
        {8, 7, text + '\0'},                 // fits with its terminator
        {7, 7, text},                        // fills the buffer: no terminator
        {5, -1, text.substr(0, 5)},          // cut: no terminator, -1
        {1, -1, text.substr(0, 1)},
        {0, -1, ""},
    };
    for (const char* fn : {"snprintf_d", "vsnprintf_d"}) {
        for (const Row& row : rows) {
            // The buffer is larger than the largest count, 8, so a write past the count lands in
            // the fill and is seen instead of stopping the call. With count 5 the buffer holds
            // "123.4" and seven fill bytes.
            Outcome out = run(fn, "%.3f", value, row.count, 12);
            EXPECT_EQ(out.result, row.result) << fn << " count " << row.count;
            EXPECT_EQ(out.buffer, row.written + std::string(12 - row.written.size(), kFill))
                << fn << " count " << row.count;
        }
    }
}

// Into a NULL buffer msvcrt only counts: the call succeeds, writes nothing and answers the
// whole length, even for a count the NULL buffer cannot hold (as msvcrt did before Vista).
TEST_F(ImportStubs, SnprintfIntoANullBufferAnswersTheLength) {
    // The formats with a huge width or count can be run here because no buffer of that size has to
    // exist. The last row pads to 2147483646 and adds one '|', which gives 2147483647, the largest
    // length an int can answer.
    struct Row {
        const char* fn;
        uint32_t count;
        const char* format;
        Args args;
        double result;
        const char* source;
    };
    const Row rows[] = {
        {"snprintf_s", 0, "Hello", {}, 5, "ReactOS apitests crt/_sntprintf.h"},
        {"snprintf_s", 1, "Hello", {}, 5, "ReactOS apitests crt/_sntprintf.h, before Vista"},
        {"vsnprintf_s", 0, "%s it really work?", {.s0 = "does"}, 20, "ReactOS apitests crt/_vsnprintf.c"},
        {"vsnprintf_s", 0x7FFFFFFF, "%s it really work?", {.s0 = "does"}, 20,
         "ReactOS apitests crt/_vsnprintf.c, before Vista"},
        {"snprintf_d", 0, "%.3f", {.d0 = 123.456}, 7, "ReactOS apitests crt/_sntprintf.h"},
        {"vsnprintf_ii", 0, "%*d|", {.i0 = 2147483646, .i1 = 5}, 2147483647, "the bound limits::kMaxCountedText"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(run_null(row.fn, row.format, row.args, row.count), row.result)
            << row.fn << " " << row.format << " " << row.source;
    // A length its int result cannot say is a broken width, as for sprintf.
    std::string message =
        host_error([&] { run_null("snprintf_ids", "%*.2f|%s", {.d0 = 1.5, .i0 = 2147483647, .s0 = "x"}, 0); });
    // The width of 2147483647 plus the '|' and the 'x' makes 2147483649, two more than an int can
    // hold.
    EXPECT_NE(message.find("msvcrt.dll!_snprintf: output of 2147483649 characters is too long"), std::string::npos)
        << message;
}

// Text the module hands a stub is read up to limits::kMaxGuestText characters: one that ends
// there is taken whole, one a character longer is not terminated, whichever text it is.
TEST_F(ImportStubs, GuestTextEndsWithinItsBoundOrIsNotTerminated) {
    const std::size_t n = host::limits::kMaxGuestText;
    // One text exactly at the bound and one a single character longer, to pin down the limit from
    // both sides.
    const std::string at(n, 'a'), past(n + 1, 'a');
    // The NULL buffer makes the stub count only, so the bound is tested without an output buffer
    // of that size.
    EXPECT_EQ(run_null("snprintf_s", at, {}, 0), static_cast<double>(n));
    EXPECT_EQ(run_null("snprintf_s", "%s", {.s0 = at.c_str()}, 0), static_cast<double>(n));
    const std::string zeros(n, '0');
    // Zeros still read as 0.0 at any length, so the text can be as long as the bound without
    // changing the expected value.
    EXPECT_EQ(run_null("atof_value", "", {.s0 = zeros.c_str()}, 0), 0.0);
    struct Row {
        const char* fn;
        std::string format;
        // Borrows the strings declared outside the loop, which must live until the loop is over.
        const char* s0;
        const char* message;
    };
    const std::string more_zeros(n + 1, '0');
    for (const Row& row : {Row{"snprintf_s", past, nullptr, "msvcrt.dll!_snprintf: format is not terminated"},
                           Row{"snprintf_s", "%s", past.c_str(), "%s argument is not terminated"},
                           Row{"atof_value", "", more_zeros.c_str(), "msvcrt.dll!atof: atof text is not terminated"}}) {
        std::string message = host_error([&] { run_null(row.fn, row.format, {.s0 = row.s0}, 0); });
        // The output is cut to 200 characters because a message that quoted the guest text would
        // otherwise fill the log.
        EXPECT_TRUE(emu_test::one_line(message)) << message.substr(0, 200);
        EXPECT_NE(message.find(row.message), std::string::npos) << message.substr(0, 200);
    }
}

TEST_F(ImportStubs, VsnprintfArgumentListOutsideGuestMemoryFails) {
    struct Row {
        // Passed on as the va_list, so this number is the guest address the arguments are read
        // from.
        int32_t list;
        const char* expected;
    };
    // -2 is address 0xFFFFFFFE, where a 4-byte argument would run past the end of the 32-bit
    // address space. 0x10 can be addressed but has no guest memory behind it. The two cases have
    // different messages.
    for (Row row : {Row{-2, "runs past the address space"}, Row{0x10, "outside guest memory"}}) {
        std::string message = host_error([&] { run("vsnprintf_list", "%d", {.i0 = row.list}, 16, 16); });
        EXPECT_TRUE(emu_test::one_line(message)) << message;
        EXPECT_NE(message.find("msvcrt.dll!_vsnprintf"), std::string::npos) << message;
        EXPECT_NE(message.find(row.expected), std::string::npos) << message;
    }
}

// A '*' width of INT_MAX from the module: the buffer bounds what is built, the time stays short.
TEST_F(ImportStubs, HugeStarWidthIsCutByTheCountNotBuilt) {
    // Read before the calls, since the peak does not go down again. The limit below is 64 * 1024
    // KiB, or 64 MiB, small next to the 2 GiB the padding would take.
    const long peak_before = peak_resident_kib();
    Outcome out = run("snprintf_ids", "%*.2f|%s", {.d0 = 1.5, .i0 = 2147483647, .s0 = "x"}, 10, 12);
    EXPECT_EQ(out.result, -1.0);
    // The count of 10 is used up by padding before the number is reached, so there are ten blanks,
    // no terminator and two untouched bytes.
    EXPECT_EQ(out.buffer, std::string(10, ' ') + std::string(2, kFill));
    // sprintf has no count to cut the output by, so the same width is an error there instead of a
    // truncated text.
    std::string message = host_error([&] { run("sprintf_ids", "%*.2f|%s", {.d0 = 1.5, .i0 = 2147483647, .s0 = "x"}, 0, 12); });
    EXPECT_NE(message.find("msvcrt.dll!sprintf: output of 2147483649 characters is too long"), std::string::npos) << message;
    // Built padding would be gigabytes; counted, it costs nothing.
    EXPECT_LT(peak_resident_kib() - peak_before, 64L * 1024) << "kiB more at the peak";
}

TEST_F(ImportStubs, SnprintfCountBeyondTheBufferIsCaught) {
    // 12 characters into an 8-byte host buffer that the module claims holds 16.
    std::string message = host_error([&] { run("snprintf_s", "%s", {.s0 = "0123456789AB"}, 16, 8); });
    EXPECT_TRUE(emu_test::one_line(message)) << message;
    EXPECT_NE(message.find("msvcrt.dll!_snprintf"), std::string::npos) << message;
    // The buffer's bytes are 0 to 7, so the first one outside is byte 8, right at the end. Its
    // distance from the end is 0.
    EXPECT_NE(message.find("0 bytes past the end of host allocation"), std::string::npos) << message;
}

// USER32 does not know '*' as a width. It drops the '%' and any flags before the star and prints
// the rest as plain text, so "%-*.6s" becomes "*.6s". No argument is used up by it: in "%*s|%d"
// the %d still gets the first one, 7.
const FormatRow kWsprintfRows[] = {
    {"wsprintf_i", "%d", {.i0 = -42}, "-42"},
    {"wsprintf_i", "%05d", {.i0 = 42}, "00042"},
    {"wsprintf_i", "%-5d|", {.i0 = 42}, "42   |"},
    {"wsprintf_i", "%u", {.i0 = -1}, "4294967295"},
    {"wsprintf_i", "%x", {.i0 = 0xBEEF}, "beef"},
    {"wsprintf_i", "%X", {.i0 = 0xBEEF}, "BEEF"},
    {"wsprintf_i", "%08lX", {.i0 = 0x1A2B}, "00001A2B"},
    {"wsprintf_i", "%#x", {.i0 = 255}, "0xff"},
    {"wsprintf_i", "%c", {.i0 = 'Q'}, "Q"},
    {"wsprintf_i", "%ld", {.i0 = 1 << 30}, "1073741824"},
    {"wsprintf_i", "%lu", {.i0 = -2}, "4294967294"},
    {"wsprintf_i", "%hd", {.i0 = 65537}, "1"},
    {"wsprintf_i", "%.3d", {.i0 = 5}, "005"},
    {"wsprintf_ii", "%d%d", {.i0 = 1, .i1 = 8}, "18"},
    {"wsprintf_ii", "%d.%x", {.i0 = -2147483647 - 1, .i1 = -1}, "-2147483648.ffffffff"},
    {"wsprintf_s", "%s", {.s0 = "117.95"}, "117.95"},
    {"wsprintf_s", "%.2s", {.s0 = "117.95"}, "11"},
    {"wsprintf_s", "%8s|", {.s0 = "ADF"}, "     ADF|"},
    {"wsprintf_s", "%-8s|", {.s0 = "ADF"}, "ADF     |"},
    {"wsprintf_isi", "%d-%s-%03d", {.i0 = 1, .i1 = 7, .s0 = "x"}, "1-x-007"},
    {"wsprintf_i", "%%%", {}, "%", "ReactOS apitests crt/sprintf.c, USER32 build"},
    {"wsprintf_i", "%", {}, "", "ReactOS apitests crt/sprintf.c, USER32 build"},
    {"wsprintf_isi", "%*s", {.i0 = -8, .s0 = "hello"}, "*s", "ReactOS apitests crt/sprintf.c, USER32 build"},
    {"wsprintf_isi", "%.*s", {.i0 = -1, .s0 = "hello"}, "*s", "ReactOS apitests crt/sprintf.c, USER32 build"},
    {"wsprintf_isi", "%-*.6s", {.i0 = -8, .s0 = "hello!"}, "*.6s", "ReactOS apitests crt/sprintf.c, USER32 build"},
    {"wsprintf_isi", "%*.*s", {.i0 = -8, .i1 = 6, .s0 = "hello!"}, "*.*s", "ReactOS apitests crt/sprintf.c, USER32"},
    {"wsprintf_i", "%*s|%d", {.i0 = 7}, "*s|7", "inferred from ReactOS apitests crt/sprintf.c"},
};

TEST_F(ImportStubs, WsprintfPrintsUser32Texts) {
    for (const FormatRow& row : kWsprintfRows) {
        // wsprintfA takes no count either. The 64 bytes are more than any row needs, so the byte
        // after the terminator can be checked.
        Outcome out = run(row.fn, row.format, row.args, 0, 64);
        EXPECT_EQ(out.result, static_cast<double>(row.expected.size()))
            << row.fn << " " << row.format << " " << row.source;
        EXPECT_EQ(out.buffer.substr(0, row.expected.size() + 1), row.expected + '\0')
            << row.fn << " " << row.format << " " << row.source;
        EXPECT_EQ(out.buffer[row.expected.size() + 1], kFill);
    }
}

TEST_F(ImportStubs, WsprintfStopsAt1024BytesWithTerminator) {
    std::string long_text(2000, 'k');
    // The text is longer than the limit and the buffer is too, so it is the limit of 1024 that
    // stops the output, not the end of the text or of the buffer.
    Outcome out = run("wsprintf_s", "%s", {.s0 = long_text.c_str()}, 0, 1100);
    // 1024 bytes include the terminator, which leaves 1023 characters. Unlike _snprintf, the cut
    // text is terminated and its length is answered instead of -1.
    EXPECT_EQ(out.result, 1023.0);
    EXPECT_EQ(out.buffer.substr(0, 1024), std::string(1023, 'k') + '\0');
    EXPECT_EQ(out.buffer.substr(1024), std::string(1100 - 1024, kFill));
}

TEST_F(ImportStubs, WsprintfRejectsWhatWindowsCannotFormat) {
    struct Row {
        const char* format;
        const char* expected;
    };
    // The message names the conversion up to the character where parsing stopped. '+' is not a
    // flag here, so "%+d" is reported as %+, and "%lld" as %l because one l is taken as the length
    // and the second is no conversion.
    for (Row row : {Row{"%f", "conversion %f is not supported"}, Row{"%+d", "conversion %+ is not supported"},
                    Row{"%lld", "conversion %l is not supported"}}) {
        std::string message = host_error([&] { run("wsprintf_i", row.format, {.i0 = 1}, 0, 64); });
        EXPECT_NE(message.find("USER32.dll!wsprintfA"), std::string::npos) << message;
        EXPECT_NE(message.find(row.expected), std::string::npos) << row.format << ": " << message;
        EXPECT_TRUE(emu_test::one_line(message));
    }
}

TEST_F(ImportStubs, CrtRejectsConversionsItDoesNotImplementNamingThem) {
    struct Row {
        const char* format;
        const char* expected;
    };
    // These are refused with an error instead of being printed approximately. The doubled l is
    // reported as a length modifier here, unlike in wsprintfA.
    for (Row row : {Row{"%n", "conversion %n"}, Row{"%Lf", "length modifier 'L'"}, Row{"%ls", "wide conversion %ls"},
                    Row{"%e", "conversion %e"}, Row{"%g", "conversion %g"}, Row{"%a", "conversion %a"},
                    Row{"%lld", "length modifier 'll'"}}) {
        std::string message = host_error([&] { run("snprintf_d", row.format, {.d0 = 1}, 64, 64); });
        EXPECT_NE(message.find("msvcrt.dll!_snprintf: " + std::string(row.expected)), std::string::npos) << message;
        // The whole format is quoted as well, so the message can be traced to the call that used
        // it.
        EXPECT_NE(message.find("in format \"" + std::string(row.format) + "\""), std::string::npos) << message;
        EXPECT_TRUE(emu_test::one_line(message));
    }
}

TEST_F(ImportStubs, AtofReadsDecimalTextIntoSt0) {
    struct Row {
        const char* text;
        double expected;
    };
    // Leading blanks are skipped and reading stops at the first character that does not fit, so "
    // -1.5e3xyz" is -1500. Hexadecimal and "nan" are not understood: "0x1p3" ends after the 0. Too
    // large a number gives infinity, and 4.9e-324 is the smallest double above zero.
    const Row rows[] = {{"123.456", 123.456}, {"  -1.5e3xyz", -1500.0}, {"108.95", 108.95}, {"0x1p3", 0.0},
                        {"", 0.0}, {"abc", 0.0}, {"1e400", kInf}, {"-0", -0.0}, {"4.9e-324", 4.9e-324},
                        {"nan", 0.0}, {"100.100", 100.1}};
    for (const Row& row : rows) {
        Outcome out = run("atof_value", "", {.s0 = row.text}, 0, 1);
        // Compared by bytes because == holds for 0.0 and -0.0 alike, and the sign from "-0" has to
        // survive.
        EXPECT_EQ(std::memcmp(&out.result, &row.expected, sizeof row.expected), 0)
            << row.text << ": got " << out.result << " expected " << row.expected;
    }
}

// The module multiplies the value atof left in ST(0). A stub that returned it elsewhere, or left
// the x87 stack out of balance, would spoil the product.
TEST_F(ImportStubs, AtofResultTakesPartInX87Arithmetic) {
    for (double factor : {3.0, -0.5, 1e10}) {
        Outcome out = run("atof_times_d0", "", {.d0 = factor, .s0 = "2.5"}, 0, 1);
        // The products 7.5, -1.25 and 25000000000 are exact in a double, so the higher precision
        // of the x87 cannot cause a difference and == is allowed.
        EXPECT_EQ(out.result, 2.5 * factor);
    }
}

// One call into the module may make limits::kImportCallsPerCall import calls, not one more.
TEST_F(ImportStubs, ImportCallsInOneCallUpToTheirBound) {
    const auto n = static_cast<int32_t>(host::limits::kImportCallsPerCall);
    // The module adds up one atof("1") per call, so the sum is the number of import calls that
    // went through, and exactly n must be reached.
    EXPECT_EQ(run("atof_times_i0", "", {.i0 = n, .s0 = "1"}, 0, 1).result, static_cast<double>(n));
    std::string message = host_error([&] { run("atof_times_i0", "", {.i0 = n + 1, .s0 = "1"}, 0, 1); });
    // The 10000 is spelled out in the text, so changing limits::kImportCallsPerCall means changing
    // this line too.
    EXPECT_NE(message.find("made more than 10000 import calls in one call (endless loop?), the last to msvcrt.dll!atof"),
              std::string::npos)
        << message;
}

TEST_F(ImportStubs, PlaySoundIsRecordedInOrder) {
    std::vector<host::SoundRequest> sounds;
    // The sink keeps a reference to the local vector, so the module must not play a sound after
    // this test's body has ended.
    rt->on_sound([&](const host::SoundRequest& r) { sounds.push_back(r); });
    // i0 is passed as the module handle, i1 as the flags and s0 as the name. Different values are
    // used in the first two calls so that swapped arguments would be noticed.
    EXPECT_EQ(run("play_sound", "", {.i0 = 0, .i1 = 0x20001, .s0 = "sound\\click2.wav"}, 0, 1).result, 1.0);
    EXPECT_EQ(run("play_sound", "", {.i0 = 0x1234, .i1 = 4, .s0 = "other.wav"}, 0, 1).result, 1.0);
    EXPECT_EQ(run("play_sound", "", {.i0 = 0, .i1 = 0, .s0 = nullptr}, 0, 1).result, 1.0);
    // Fatal, because the lines below index all three requests.
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[0].sound, "sound\\click2.wav");
    EXPECT_EQ(sounds[0].module, 0u);
    EXPECT_EQ(sounds[0].flags, 0x20001u);
    EXPECT_EQ(sounds[1].sound, "other.wav");
    EXPECT_EQ(sounds[1].module, 0x1234u);
    EXPECT_EQ(sounds[1].flags, 4u);
    // A NULL name is still recorded as a request, with an empty name, and does not get dropped.
    EXPECT_EQ(sounds[2].sound, "");
}

// A name as long as a Windows path may be plays; one byte longer fails there, so nothing plays.
TEST_F(ImportStubs, PlaySoundNameAtItsBoundPlaysAndOneLongerFails) {
    std::vector<host::SoundRequest> sounds;
    rt->on_sound([&](const host::SoundRequest& r) { sounds.push_back(r); });
    const std::string at(host::limits::kSoundNameBytes, 'w'), past(host::limits::kSoundNameBytes + 1, 'w');
    EXPECT_EQ(run("play_sound", "", {.i1 = 1, .s0 = at.c_str()}, 0, 1).result, 1.0);
    // 0 is what PlaySoundA answers for failure. The module gets an ordinary result and the call
    // goes on, with no host error.
    EXPECT_EQ(run("play_sound", "", {.i1 = 2, .s0 = past.c_str()}, 0, 1).result, 0.0);
    // The name that was too long must not reach the sink, not even cut to the bound.
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].sound, at);
}

TEST_F(ImportStubs, PlaySoundWithoutSinkStillSucceeds) {
    // A host that never calls on_sound must look the same to the module as one that does.
    EXPECT_EQ(run("play_sound", "", {.i0 = 0, .i1 = 0x20001, .s0 = "a.wav"}, 0, 1).result, 1.0);
}

TEST_F(ImportStubs, MemcpyAndMemset) {
    // Five bytes are copied, then three are filled right behind them: "ABCDE" and "zzz" make 8,
    // which leaves 8 of the 16 bytes untouched.
    Outcome out = run("copy_and_fill", "", {.i0 = 'z', .i1 = 3, .s0 = "ABCDEFGH"}, 5, 16);
    EXPECT_EQ(out.result, 1.0);  // memcpy returned its destination
    EXPECT_EQ(out.buffer, "ABCDEzzz" + std::string(8, kFill));
    // 20 bytes are more than both the source text and the 16-byte buffer hold, and the check
    // accepts the message for either of them.
    std::string message = host_error([&] { run("copy_and_fill", "", {.i0 = 0, .i1 = 0, .s0 = "ABCDEFGH"}, 20, 16); });
    EXPECT_NE(message.find("msvcrt.dll!memcpy"), std::string::npos) << message;
    EXPECT_NE(message.find("past the end of host allocation"), std::string::npos) << message;
}

TEST_F(ImportStubs, KernelStub) { EXPECT_EQ(run("disable_thread_calls", "", {}, 0, 1).result, 1.0); }

TEST_F(ImportStubs, UnimplementedImportFailsWhenCalledNamingIt) {
    // SetUp has already loaded the module although this import has no stub, so a missing import
    // matters only when it is called.
    std::string message = host_error([&] { run("tick_count", "", {}, 0, 1); });
    EXPECT_TRUE(emu_test::one_line(message)) << message;
    EXPECT_NE(message.find("call to KERNEL32.dll!GetTickCount, an import the host does not provide"), std::string::npos)
        << message;
    // The rest of the module keeps working.
    EXPECT_EQ(run("disable_thread_calls", "", {}, 0, 1).result, 1.0);
}

TEST(StubTables, ConventionsMatchTheWindowsDeclarations) {
    struct Row {
        const char* dll;
        const char* name;
        host::stubs::CallConv conv;
        // The argument words that are fixed on the stack. Those behind the "..." are not counted,
        // so sprintf has 2: the buffer and the format.
        unsigned words;
        bool varargs;
    };
    using enum host::stubs::CallConv;
    const Row rows[] = {
        {"msvcrt.dll", "_snprintf", cdecl_, 3, true}, {"msvcrt.dll", "_vsnprintf", cdecl_, 4, false},
        {"msvcrt.dll", "sprintf", cdecl_, 2, true},
        {"msvcrt.dll", "atof", cdecl_, 1, false},     {"msvcrt.dll", "memcpy", cdecl_, 3, false},
        {"msvcrt.dll", "memset", cdecl_, 3, false},   {"USER32.dll", "wsprintfA", cdecl_, 2, true},
        {"WINMM.DLL", "PlaySoundA", stdcall_, 3, false},
        {"KERNEL32.dll", "DisableThreadLibraryCalls", stdcall_, 1, false},
    };
    for (const Row& row : rows) {
        const host::stubs::StubSpec* spec = host::stubs::find_stub(row.dll, row.name);
        // Fatal for a stub that is not found, as the next lines read through the pointer.
        ASSERT_NE(spec, nullptr) << row.name;
        EXPECT_EQ(spec->conv, row.conv) << row.name;
        EXPECT_EQ(spec->arg_words, row.words) << row.name;
        EXPECT_EQ(spec->varargs, row.varargs) << row.name;
    }
    // A stdcall function removes its own arguments from the stack and so must know how many there
    // are, which it cannot with a variable list. This goes through all the tables, not just the
    // rows above.
    for (const auto* library : host::stubs::stub_libraries())
        for (const auto& spec : library->stubs)
            EXPECT_FALSE(spec.conv == stdcall_ && spec.varargs) << spec.name << ": stdcall cannot take varargs";
    // GetTickCount belongs to KERNEL32, so asking msvcrt for it shows that a name is looked up
    // within the given DLL.
    EXPECT_EQ(host::stubs::find_stub("msvcrt.dll", "GetTickCount"), nullptr);
    // The pointers are compared, so both spellings must lead to the same entry and not to two
    // equal copies.
    EXPECT_EQ(host::stubs::find_stub("user32", "wsprintfA"), host::stubs::find_stub("USER32.DLL", "wsprintfA"));
}

// One table for each DLL a module may import, found by the name in any case, with or
// without ".dll", as Windows finds it; a name that only starts like one finds nothing.
TEST(StubTables, OneTableForEachSystemDll) {
    const auto libraries = host::stubs::stub_libraries();
    // Checked first because the loop uses one index for both lists, which must also be in the same
    // order.
    ASSERT_EQ(libraries.size(), std::size(host::kSystemDlls));
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        const std::string dll(host::kSystemDlls[i]);
        EXPECT_EQ(libraries[i]->dll, dll);
        ASSERT_FALSE(libraries[i]->stubs.empty()) << dll;
        // Whichever stub comes first serves as the probe, so the test does not depend on what a
        // table contains.
        const char* first = libraries[i]->stubs.front().name;
        // Cuts off the four characters of the extension, so "USER32.dll" leaves "USER32".
        const std::string stem = dll.substr(0, dll.size() - 4);
        std::string upper = dll, lower = dll;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char can have.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // For USER32.dll these are the name itself, all capitals, all small letters, and the name
        // without its extension in both the given and the small spelling.
        for (const std::string& name : {dll, upper, lower, stem, lower.substr(0, lower.size() - 4)})
            EXPECT_EQ(host::stubs::find_stub(name, first), &libraries[i]->stubs.front()) << name;
        // Near misses for USER32.dll: "USER32.dl", "USER32x.dll", "USER32.dll.dll" and "SER32".
        // They fail if the lookup compares only a prefix or a part of the name, or strips the
        // extension more than once.
        for (const std::string& name : {stem + ".dl", stem + "x.dll", dll + ".dll", stem.substr(1)})
            EXPECT_EQ(host::stubs::find_stub(name, first), nullptr) << name;
    }
}

}  // namespace
