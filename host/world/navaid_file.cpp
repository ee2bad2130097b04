/*
 * Turns the bytes of a nav.dat file, plain or gzipped, into a list of navaids. parse_navaid_file
 * unpacks if needed, checks the two header lines, then hands each row to Reader, which appends to
 * the NavaidFile being built. A bad header, broken gzip data, a broken size bound or a file
 * without one readable navaid throws HostError; a single bad row is only counted and reported, and
 * reading goes on.
 */
#include "host/world/navaid_file.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include <zlib.h>

#include "host/base/bounded_file.h"
#include "host/base/host_error.h"
#include "host/base/printable.h"
#include "host/limits.h"

namespace host::world {

const char* kind_name(NavaidKind k) {
    switch (k) {
        case NavaidKind::ndb: return "NDB";
        case NavaidKind::vor: return "VOR";
        case NavaidKind::localizer_ils: return "ILS";
        case NavaidKind::localizer: return "LOC";
        case NavaidKind::glideslope: return "GS";
        case NavaidKind::outer_marker: return "OM";
        case NavaidKind::middle_marker: return "MM";
        case NavaidKind::inner_marker: return "IM";
        case NavaidKind::dme_paired: return "DME";
        case NavaidKind::dme: return "DME";
    }
    // Reached by a value that is none of the enumerators, which a cast from a number can make.
    return "?";
}

namespace {

std::string quoted_name(const std::string& name) { return printable(name, limits::kQuotedBytes * 4); }

// gzip members inflated within the bound; a stream that says more is refused, not cut.
std::string gunzip(std::span<const uint8_t> bytes, const std::string& name) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw HostError(quoted_name(name) + ": cannot start gunzip");
    std::string out;
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    char buf[1 << 16];
    int rc = Z_OK;
    while (true) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
        // Checked after each buffer, so the output passes the bound by at most 64 KiB before it is
        // refused, however far the stream would expand.
        if (out.size() > limits::kNavaidFileBytes) {
            inflateEnd(&z);
            throw HostError(quoted_name(name) + ": unpacks to more than " +
                            std::to_string(limits::kNavaidFileBytes >> 20) + " MiB of navaids");
        }
        if (rc == Z_STREAM_END && z.avail_in > 0) {
            // The reset keeps next_in and avail_in, so inflating goes on at the next member's
            // header. Trailing bytes that are no gzip member therefore end as broken data.
            inflateReset(&z);  // a further gzip member follows
            continue;
        }
        if (rc == Z_STREAM_END) break;
        // Input used up with room left in the buffer means the stream was cut short. A full buffer
        // proves nothing yet, since zlib may hold more output, so the loop runs again.
        if (rc != Z_OK || (z.avail_in == 0 && z.avail_out != 0)) {
            inflateEnd(&z);
            throw HostError(quoted_name(name) + ": broken gzip data" + (z.msg ? std::string(" (") + z.msg + ")" : ""));
        }
    }
    inflateEnd(&z);
    return out;
}

// Whitespace-separated fields of one line, read left to right.
struct Fields {
    std::string_view rest;
    std::string_view next() {
        std::size_t b = rest.find_first_not_of(" \t");
        if (b == std::string_view::npos) return rest = {}, std::string_view{};
        rest.remove_prefix(b);
        std::size_t e = rest.find_first_of(" \t");
        std::string_view f = rest.substr(0, e);
        rest.remove_prefix(e == std::string_view::npos ? rest.size() : e);
        return f;
    }
    std::string_view tail() {  // the rest, trimmed
        std::size_t b = rest.find_first_not_of(" \t");
        if (b == std::string_view::npos) return {};
        std::size_t e = rest.find_last_not_of(" \t");
        return rest.substr(b, e - b + 1);
    }
};

// The type sets what is accepted: a frequency is read as a long, so "116.30" fails at its dot,
// while a latitude may have a fraction. from_chars takes no leading plus, so one is dropped first.
template <class T>
bool number(std::string_view f, T& v) {
    if (f.empty()) return false;
    if (f.front() == '+') f.remove_prefix(1);
    auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    return ec == std::errc() && p == f.data() + f.size();
}

// These codes must match the values of NavaidKind, because row() casts the code straight to it.
bool used_kind(int code) { return (code >= 2 && code <= 9) || code == 12 || code == 13; }

// Holds references to the name and the result, so both must outlive it.
class Reader {
public:
    Reader(const std::string& name, NavaidFile& out) : name_(name), out_(out) {}

    void problem(std::size_t line, const std::string& why) {
        ++out_.malformed;
        // Every problem is counted, but only the first few keep their text, so a file of bad lines
        // cannot grow the list without end.
        if (out_.problems.size() < limits::kNavaidProblemsNamed)
            out_.problems.push_back(quoted_name(name_) + ":" + std::to_string(line) + ": " + why);
    }

    // One navaid row; false with `why` when it cannot be read.
    bool row(std::string_view text, bool wide, std::string& why) {
        Fields f{text};
        int code = 0;
        // The comma sets why and then returns false. The fields below are read in file order, as
        // each next() moves past the one it returns.
        if (!number(f.next(), code)) return why = "the first field is not a row code", false;
        if (!used_kind(code)) {
            // Left before the other fields are looked at, so a row of another kind is not called
            // malformed for its layout. It still counts as read, hence true.
            ++out_.skipped;
            return true;
        }
        Navaid n;
        n.kind = static_cast<NavaidKind>(code);
        double elevation = 0, range = 0;
        long frequency = 0;
        if (!number(f.next(), n.lat) || n.lat < -90 || n.lat > 90) return why = "latitude is not a number of -90 .. 90", false;
        if (!number(f.next(), n.lon) || n.lon < -180 || n.lon > 180) return why = "longitude is not a number of -180 .. 180", false;
        if (!number(f.next(), elevation) || elevation < -2000 || elevation > 30000)
            return why = "elevation is not feet of -2000 .. 30000", false;
        if (!number(f.next(), frequency) || frequency < 0 || frequency > 200000)
            return why = "frequency is not a whole number of 0 .. 200000", false;
        if (!number(f.next(), range) || range < 0 || range > 1000) return why = "range is not NM of 0 .. 1000", false;
        if (!number(f.next(), n.value)) return why = "the seventh field is not a number", false;
        std::string_view ident = f.next();
        if (ident.empty()) return why = "the ident is missing", false;
        if (wide) {  // 1100: terminal region and ICAO region before the name
            // Both calls also step over the regions, which would otherwise end up in the name.
            if (f.next().empty() || f.next().empty()) return why = "the region fields of version 1100 are missing", false;
        }
        n.elevation_ft = elevation;
        n.range_nm = range;
        // VOR, localizer and DME frequencies in 10 kHz units; an NDB's in kHz.
        n.khz = n.kind == NavaidKind::ndb ? static_cast<int>(frequency) : static_cast<int>(frequency * 10);
        // A magnetic course of 90 and a true one of 93.5 are stored as 32493.5, and the remainder
        // by 360 gives back 93.5.
        if (is_localizer(n.kind) && n.value >= 360) n.value = std::fmod(n.value, 360.0);  // 1150: magnetic * 360 + true
        // Copied into strings, as the text the views point into is gone once parsing ends.
        n.ident.assign(ident);
        n.name.assign(f.tail());
        // Too many navaids stops the whole load, unlike the faults above, which cost one row.
        if (out_.navaids.size() >= limits::kNavaids)
            throw HostError(quoted_name(name_) + ": more than " + std::to_string(limits::kNavaids) + " navaids");
        out_.navaids.push_back(std::move(n));
        return true;
    }

private:
    const std::string& name_;
    NavaidFile& out_;
};

std::string_view trim_cr(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

}  // namespace

NavaidFile parse_navaid_file(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.size() > limits::kNavaidFileBytes)
        throw HostError(quoted_name(name) + ": larger than " + std::to_string(limits::kNavaidFileBytes >> 20) + " MiB");
    // Declared out here because text goes on pointing into it after the branch that fills it.
    std::string unpacked;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b) {
        unpacked = gunzip(bytes, name);
        text = unpacked;
    }
    NavaidFile out;
    Reader reader(name, out);
    std::size_t pos = 0, line_no = 0;
    // A last line without a newline is still returned; pos then lies past the end and the next
    // call gives false. line_no rises only for a line handed out, so messages name the line last
    // read.
    auto next_line = [&](std::string_view& line) {
        if (pos >= text.size()) return false;
        std::size_t e = text.find('\n', pos);
        if (e == std::string_view::npos) e = text.size();
        line = text.substr(pos, e - pos);
        pos = e + 1;
        ++line_no;
        return true;
    };
    std::string_view line;
    // The header: I or A, then "<version> Version ..." (any case).
    auto refuse = [&](const std::string& why) {
        throw HostError(quoted_name(name) + ":" + std::to_string(line_no) + ": not a nav.dat file: " + why);
    };
    if (!next_line(line)) refuse("it is empty");
    line = trim_cr(line);
    if (line.size() > 3 && static_cast<unsigned char>(line[0]) == 0xEF) line.remove_prefix(3);  // a BOM
    if (line != "I" && line != "A") refuse("the first line is not I or A");
    if (!next_line(line)) refuse("the version line is missing");
    {
        Fields f{trim_cr(line)};
        // The version has to be taken first, as both calls move through the same line.
        std::string_view v = f.next(), word = f.next();
        bool version_word = word.size() == 7 && (word[0] == 'V' || word[0] == 'v') && word.substr(1) == "ersion";
        if (!number(v, out.version) || !version_word) refuse("the second line is not \"<number> Version ...\"");
        if (out.version < 600 || out.version > 9999) refuse("version " + std::to_string(out.version) + " is not a nav.dat version");
    }
    // From 1100 on, row() expects two region fields between the ident and the name.
    bool wide = out.version >= 1100;
    bool ended = false;
    std::string why;
    while (next_line(line)) {
        // Tested before the line is split, so an overlong one costs one problem and no parsing.
        if (line.size() > limits::kNavaidLineBytes) {
            reader.problem(line_no, "longer than " + std::to_string(limits::kNavaidLineBytes) + " bytes");
            continue;
        }
        line = trim_cr(line);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        Fields f{line};
        std::string_view first = f.next();
        // This must come before row(), which would count 99 as a skipped kind and read on.
        // Whatever follows the 99 line is ignored.
        if (first == "99") {
            ended = true;
            break;
        }
        if (!reader.row(line, wide, why)) reader.problem(line_no, why);
    }
    if (out.navaids.empty()) {
        // The result is lost with the throw, so the first problem goes into the message.
        std::string first = out.problems.empty() ? "" : "; first: " + out.problems.front();
        throw HostError(quoted_name(name) + ": no navaid read (" + std::to_string(out.malformed) + " lines malformed)" +
                        first);
    }
    // A missing end line does not refuse the file: the navaids read so far are kept, and malformed
    // goes up by one.
    if (!ended) reader.problem(line_no, "no 99 line ends the file (cut short?)");
    return out;
}

NavaidFile read_navaid_file(const std::string& path) {
    std::vector<uint8_t> bytes = read_bounded_file(path, limits::kNavaidFileBytes, "navaid file");
    return parse_navaid_file(bytes, path);
}

}  // namespace host::world
