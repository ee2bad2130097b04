/*
 * Builds bitmap bytes for the tests, reads PNGs back and runs the gaugehost program through a
 * shell. make_dib writes header, palette and padded rows with the little-endian put helpers;
 * make_bmp_file reads that header again to find where the pixels start. run_gaugehost sends both
 * output streams to files in a ScratchDir and reads them before the directory is removed.
 */
#include "tests/support/tool_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace tool_tests {
namespace {

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Inside single quotes the shell expands nothing. A quote in the text closes the string, adds an
// escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

Image solid(int width, int height, Rgb colour) { return Image(width, height, colour); }

std::vector<uint8_t> make_dib(const Image& picture, int bit_count, bool top_down) {
    std::vector<Rgb> palette;
    std::map<uint32_t, uint8_t> index_of;
    auto key = [](Rgb c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; };
    if (bit_count <= 8) {
        for (const Rgb& p : picture.pixels) {
            if (index_of.count(key(p))) continue;
            // The palette holds at most 2^bit_count colours, 16 at 4 bpp and 256 at 8, so an index
            // also fits its uint8_t.
            if (palette.size() == (1u << bit_count)) throw std::invalid_argument("too many colours");
            index_of[key(p)] = static_cast<uint8_t>(palette.size());
            palette.push_back(p);
        }
    }
    // Rows are padded to whole 32-bit words: 3 pixels at 24 bpp are 72 bits, (72 + 31) / 32 = 3
    // words, 12 bytes.
    std::size_t stride = ((static_cast<std::size_t>(picture.width) * bit_count + 31) / 32) * 4;
    std::vector<uint8_t> b;
    put32(b, 40);
    put32(b, static_cast<uint32_t>(picture.width));
    // A negative height marks rows stored top first; the row loop below must use the same order.
    put32(b, static_cast<uint32_t>(top_down ? -picture.height : picture.height));
    put16(b, 1);
    put16(b, static_cast<uint16_t>(bit_count));
    put32(b, 0);
    put32(b, static_cast<uint32_t>(stride * picture.height));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, static_cast<uint32_t>(palette.size()));
    put32(b, 0);
    for (const Rgb& c : palette) {
        b.push_back(c.b);
        b.push_back(c.g);
        b.push_back(c.r);
        b.push_back(0);
    }
    for (int row = 0; row < picture.height; ++row) {
        int y = top_down ? row : picture.height - 1 - row;
        std::vector<uint8_t> line(stride, 0);
        for (int x = 0; x < picture.width; ++x) {
            Rgb p = picture.at(x, y);
            if (bit_count == 24) {
                line[3 * x] = p.b;
                line[3 * x + 1] = p.g;
                line[3 * x + 2] = p.r;
            } else if (bit_count == 8) {
                line[x] = index_of[key(p)];
            } else {
                // Two pixels share a byte, the even x in the high half: indices 1 and 2 give 0x12.
                line[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? index_of[key(p)] << 4 : index_of[key(p)]);
            }
        }
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

std::vector<uint8_t> make_bmp_file(const std::vector<uint8_t>& dib, std::size_t gap) {
    uint32_t header = dib[0] | dib[1] << 8;
    uint16_t bits = static_cast<uint16_t>(dib[14] | dib[15] << 8);
    uint32_t used = dib[32] | dib[33] << 8;
    // A colour count of 0 at 8 bpp or less stands for a full palette, 256 entries or 1024 bytes at
    // 8 bpp; at 24 bpp it means no palette.
    std::size_t palette = 4 * static_cast<std::size_t>(used == 0 && bits <= 8 ? 1u << bits : used);
    std::size_t tables = header + palette;
    std::vector<uint8_t> f{'B', 'M'};
    put32(f, static_cast<uint32_t>(14 + dib.size() + gap));
    put32(f, 0);
    // The pixel offset includes the gap: a 24 bpp DIB from make_dib with a gap of 10 gives 14 + 40
    // + 10 = 64.
    put32(f, static_cast<uint32_t>(14 + tables + gap));
    f.insert(f.end(), dib.begin(), dib.begin() + static_cast<std::ptrdiff_t>(tables));
    f.insert(f.end(), gap, 0xEE);
    f.insert(f.end(), dib.begin() + static_cast<std::ptrdiff_t>(tables), dib.end());
    return f;
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Image read_png(const std::string& path) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    // libpng refuses the struct unless the version is set and its opaque pointer is null, hence
    // the memset first.
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << png.message;
        return {};
    }
    // Must be set between the two libpng calls: it makes the second one write three bytes a pixel.
    png.format = PNG_FORMAT_RGB;
    Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << path << ": " << png.message;
        return {};
    }
    return image;
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gaugehost-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp writes the final name over the X's, so it needs a writable buffer ending in a null.
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

ScratchDir::~ScratchDir() {
    // The overload with an error code reports a failed removal without throwing, which would end
    // the process in a destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

CommandResult run_gaugehost(const std::vector<std::string>& args) {
    // Only a run that hangs meets this bound, long enough for a sanitizer build on a busy
    // two-core machine; timeout(1) then ends it with 124.
    constexpr int kLimitSeconds = 300;
    ScratchDir dir;
    std::string command = "timeout -k 10 " + std::to_string(kLimitSeconds);
    command += " " + shell_quote(GAUGEHOST);
    for (const std::string& a : args) command += " " + shell_quote(a);
    command += " >" + shell_quote(dir / "out") + " 2>" + shell_quote(dir / "err") + " </dev/null";
    int status = std::system(command.c_str());
    CommandResult result;
    // Death by a signal is given the way a shell does it, 128 plus the signal number: 9 becomes
    // 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(dir.path() / "out");
    result.err = slurp(dir.path() / "err");
    if (result.exit_code == 124)
        result.err += "(gaugehost did not end by itself within " + std::to_string(kLimitSeconds) + " s)\n";
    return result;
}

int count_colour(const Image& image, Rgb colour, const host::render::Rect& box, bool inside) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) == colour && box.contains(x, y) == inside) ++n;
    return n;
}

}  // namespace tool_tests
