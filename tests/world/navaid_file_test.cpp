// The nav.dat reader: both layouts, gzip, malformed lines counted and named, a file of another
// kind refused in one line, the line bound at the bound and one past.
#include <gtest/gtest.h>

#include <zlib.h>

#include "host/base/host_error.h"
#include "host/limits.h"
#include "host/world/navaid_file.h"

namespace host::world {
namespace {

// The span only borrows the string's bytes, so the string must outlive every use of it.
std::span<const uint8_t> bytes_of(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

NavaidFile parse(const std::string& text) { return parse_navaid_file(bytes_of(text), "nav.dat"); }

// Returns the refusal's text, or "(read)" if the file was accepted, which no expected message
// equals. Only HostError is caught, so another exception type fails the test.
std::string refused(const std::string& text) {
    try {
        parse(text);
    } catch (const HostError& e) {
        return e.what();
    }
    return "(read)";
}

// Packs the text in memory, so the reader's gzip path is tested without a file on disk.
std::vector<uint8_t> gzip(const std::string& text) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
    // zlib wrapper.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound depends on the settings of the stream, so it comes after deflateInit2. With
    // room for the worst case, one deflate call with Z_FINISH can end the stream, which the
    // Z_STREAM_END check below demands.
    std::vector<uint8_t> out(deflateBound(&z, text.size()) + 64);
    // zlib declares next_in without const by default, though deflate only reads from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer down to the bytes written; otherwise zeros would trail the gzip data.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Each row holds a kind code, latitude, longitude, elevation, frequency, range, a value whose
// meaning depends on the kind, the ident and the name. The row 99 ends the file. Runs of spaces
// count as one separator, as the aligned columns show.
const std::string k810 =
    "I\n810 Version - data cycle 0000, made up for a test\n"
    "2  38.08   -077.46    0   396  50     0.0 APH  A P HILL NDB\n"
    "3  47.4353 -122.3096  354 11680 130   19.0 SEA  SEATTLE VORTAC\n"
    "4  47.4353 -122.3096  338 11030  18  180.343 ISNQ KSEA 34R ILS-cat-I\n"
    "12 47.4353 -122.3096  369 11030  18    0.3 ISNQ KSEA 34R DME-ILS\n"
    "13 47.0    -122.0     100 11720  60    0.0 XYZ  STANDALONE DME\n"
    "99\n";

TEST(NavaidFile, Version810ReadsEachKindInItsUnits) {
    NavaidFile f = parse(k810);
    EXPECT_EQ(f.version, 810);
    EXPECT_EQ(f.malformed, 0u);
    // An ASSERT, as the lines below index all five entries. They also rely on the navaids keeping
    // the order of the file.
    ASSERT_EQ(f.navaids.size(), 5u);
    const Navaid& ndb = f.navaids[0];
    EXPECT_EQ(ndb.kind, NavaidKind::ndb);
    // The unit of the frequency column depends on the row's kind: 396 stays 396 kHz for the NDB,
    // while the VOR's 11680 is multiplied by 10 to give 116800 kHz.
    EXPECT_EQ(ndb.khz, 396) << "an NDB's frequency is kHz";
    EXPECT_EQ(ndb.name, "A P HILL NDB");
    const Navaid& vor = f.navaids[1];
    EXPECT_EQ(vor.kind, NavaidKind::vor);
    EXPECT_EQ(vor.khz, 116800) << "a VOR's is in 10 kHz units";
    EXPECT_DOUBLE_EQ(vor.lat, 47.4353);
    EXPECT_DOUBLE_EQ(vor.lon, -122.3096);
    EXPECT_DOUBLE_EQ(vor.elevation_ft, 354);
    EXPECT_DOUBLE_EQ(vor.range_nm, 130);
    EXPECT_DOUBLE_EQ(vor.value, 19.0);
    EXPECT_EQ(vor.ident, "SEA");
    EXPECT_EQ(vor.name, "SEATTLE VORTAC");
    EXPECT_EQ(f.navaids[2].kind, NavaidKind::localizer_ils);
    EXPECT_DOUBLE_EQ(f.navaids[2].value, 180.343) << "a localizer's course";
    // In this layout everything after the ident is the name, so the airport KSEA stays in it. The
    // 1100 layout below drops it.
    EXPECT_EQ(f.navaids[2].name, "KSEA 34R ILS-cat-I");
    EXPECT_EQ(f.navaids[3].kind, NavaidKind::dme_paired);
    EXPECT_DOUBLE_EQ(f.navaids[3].value, 0.3) << "a DME's bias";
    EXPECT_EQ(f.navaids[4].kind, NavaidKind::dme);
}

TEST(NavaidFile, Version1100SkipsTheRegionColumnsAndReadsGzipAlike) {
    const std::string text =
        "A\r\n1100 Version - made up\r\n"
        "3  47.4353 -122.3096  354 11680 130   19.0 SEA  ENRT K1 SEATTLE VORTAC\r\n"
        "4  47.4353 -122.3096  338 11030  18  64980.343 ISNQ KSEA K1 34R ILS-cat-I\r\n"
        "14 47.4 -122.3 338 0 0 0 XXXX KSEA K1 a kind the host does not use\r\n"
        "99\r\n";
    // Both rounds pass the name nav.dat.gz, so plain bytes under that name must be read as well:
    // the content tells whether to unpack, not the name.
    for (bool packed : {false, true}) {
        std::vector<uint8_t> bytes = packed ? gzip(text) : std::vector<uint8_t>(text.begin(), text.end());
        NavaidFile f = parse_navaid_file(bytes, "nav.dat.gz");
        EXPECT_EQ(f.version, 1100) << packed;
        ASSERT_EQ(f.navaids.size(), 2u) << packed;
        EXPECT_EQ(f.navaids[0].name, "SEATTLE VORTAC") << packed;
        EXPECT_EQ(f.navaids[0].khz, 116800);
        // 64980.343 is 180 * 360 + 180.343, so taking away the whole turns leaves the true course.
        // The subtraction costs a few digits, hence a tolerance rather than an exact comparison.
        EXPECT_NEAR(f.navaids[1].value, 180.343, 1e-9) << "magnetic * 360 + true: the true course is kept";
        EXPECT_EQ(f.navaids[1].name, "34R ILS-cat-I");
        EXPECT_EQ(f.skipped, 1u);
        EXPECT_EQ(f.malformed, 0u);
    }
}

TEST(NavaidFile, MalformedLinesAreCountedAndTheFirstFewNamed) {
    std::string text = "I\n810 Version\n3 45 -40 0 11390 40 0 KSV KESTRAVA\n";
    // One fault to a line: latitude, missing ident, row code, longitude, a frequency with a
    // fraction, and a range in letters. The last line has too few fields, yet it counts as skipped
    // and not as malformed, so the code is judged before the other fields.
    const char* bad[] = {"3 95 -40 0 11390 40 0 BAD too far north", "3 45 -40 0 11390 40 0",
                         "X 45 -40 0 11390 40 0 BAD", "3 45 -190 0 11390 40 0 BAD", "3 45 -40 0 113.9 40 0 BAD",
                         "3 45 -40 0 11390 forty 0 BAD", "1100 45 -40"};
    for (const char* line : bad) text += std::string(line) + "\n";
    text += "99\n";
    NavaidFile f = parse(text);
    EXPECT_EQ(f.navaids.size(), 1u);
    EXPECT_EQ(f.malformed, 6u) << "the row code 1100 is a kind the host skips";
    EXPECT_EQ(f.skipped, 1u);
    // The list of named problems is held to its limit, while malformed has to count every bad
    // line.
    ASSERT_EQ(f.problems.size(), limits::kNavaidProblemsNamed);
    EXPECT_EQ(f.problems[0], "nav.dat:4: latitude is not a number of -90 .. 90");
    EXPECT_EQ(f.problems[1], "nav.dat:5: the ident is missing");
    EXPECT_EQ(f.problems[2], "nav.dat:6: the first field is not a row code");
    EXPECT_EQ(f.problems[3], "nav.dat:7: longitude is not a number of -180 .. 180");
    EXPECT_EQ(f.problems[4], "nav.dat:8: frequency is not a whole number of 0 .. 200000");
}

TEST(NavaidFile, AFileOfAnotherKindIsRefusedInOneLine) {
    struct Case {
        std::string text, message;
    };
    for (const Case& c : {Case{"", "nav.dat:0: not a nav.dat file: it is empty"},
                          Case{"I\n1000 Version\n3 47 -122 zero 11390 40 0 X\n99\n", "nav.dat: no navaid read (1 lines malformed); first: nav.dat:3: elevation"},
                          Case{"A\n810 version\n99\n", "nav.dat: no navaid read (0 lines malformed)"},
                          Case{"<html>\n", "nav.dat:1: not a nav.dat file: the first line is not I or A"},
                          Case{"I\n", "nav.dat:1: not a nav.dat file: the version line is missing"},
                          Case{"I\nVersion 810\n", "nav.dat:2: not a nav.dat file: the second line is not \"<number> Version ...\""},
                          Case{"I\n42 Version\n", "nav.dat:2: not a nav.dat file: version 42 is not a nav.dat version"},
                          Case{std::string("\x1f\x8b\x08\0garbage", 11), "nav.dat: broken gzip data"}}) {
        std::string got = refused(c.text);
        // Only the start is compared, so a message may go on with detail, as the elevation case
        // does. The next check covers the whole message, since a refusal has to stay on one line.
        EXPECT_EQ(got.substr(0, c.message.size()), c.message) << got;
        EXPECT_EQ(got.find('\n'), std::string::npos) << got;
    }
}

TEST(NavaidFile, ALineAtTheBoundIsReadOnePastIsMalformed) {
    std::string row = "3 45 -40 0 11390 40 0 KSV ";
    // Pads the name so that the row is exactly kNavaidLineBytes long without its newline. The
    // row's start takes 26 bytes, so with the bound of 1024 the name has 998. One N more makes the
    // line malformed but does not refuse the file.
    std::string at = row + std::string(limits::kNavaidLineBytes - row.size(), 'N');
    std::string past = at + "N";
    NavaidFile f = parse("I\n810 Version\n" + at + "\n" + past + "\n99\n");
    EXPECT_EQ(f.navaids.size(), 1u);
    EXPECT_EQ(f.navaids[0].name.size(), limits::kNavaidLineBytes - row.size());
    EXPECT_EQ(f.malformed, 1u);
    EXPECT_EQ(f.problems.at(0), "nav.dat:4: longer than 1024 bytes");
}

TEST(NavaidFile, NavaidsUpToTheBoundAreReadOneMoreRefusesTheFile) {
    std::string rows;
    // The shortest useful rows, with equal idents and positions. Duplicates are kept, or the count
    // below could not reach the bound.
    for (std::size_t i = 0; i < limits::kNavaids; ++i) rows += "2 0 0 0 350 25 0 A\n";
    EXPECT_EQ(parse("I\n810 Version\n" + rows + "99\n").navaids.size(), limits::kNavaids);
    // Unlike a line that is too long, one navaid too many refuses the whole file.
    EXPECT_EQ(refused("I\n810 Version\n" + rows + "2 0 0 0 350 25 0 A\n99\n"), "nav.dat: more than 500000 navaids");
}

TEST(NavaidFile, AFileCutShortIsReadAndSaysSo) {
    // A missing end row is noted among the problems with the number of the last line read, but the
    // navaids before it are kept.
    NavaidFile f = parse("I\n810 Version\n3 45 -40 0 11390 40 0 KSV KESTRAVA\n");
    EXPECT_EQ(f.navaids.size(), 1u);
    EXPECT_EQ(f.problems.at(0), "nav.dat:3: no 99 line ends the file (cut short?)");
}

TEST(NavaidFile, TheDemoWorldReadsWhole) {
    NavaidFile f = parse_navaid_file(bytes_of(demo_world_text()), "demo");
    EXPECT_EQ(f.malformed, 0u);
    EXPECT_EQ(f.navaids.size(), 12u);
    int vors = 0, ndbs = 0, localizers = 0, dmes = 0;
    // Each comparison adds 0 or 1. The kinds counted here come to 10 of the 12 navaids; the other
    // two are of kinds this loop does not count.
    for (const Navaid& n : f.navaids) {
        vors += n.kind == NavaidKind::vor;
        ndbs += n.kind == NavaidKind::ndb;
        localizers += is_localizer(n.kind);
        dmes += is_dme(n.kind);
    }
    EXPECT_EQ(vors, 3);
    EXPECT_EQ(ndbs, 2);
    EXPECT_EQ(localizers, 1);
    EXPECT_EQ(dmes, 4);
}

}  // namespace
}  // namespace host::world
