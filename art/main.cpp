// art_generator OUTDIR: draws every bitmap of every listed gauge and writes
// OUTDIR/<module>/<id>.bmp plus OUTDIR/<module>/resources.rc for the resource compiler.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "art/artwork.h"

namespace fs = std::filesystem;

namespace {

// Draws each registered gauge in turn and passes the resulting Module to write_module, which saves
// its bitmaps and then the resource script that lists them. The script text is collected in memory
// and written last, so it names only files already saved. Failures travel as exceptions to main,
// which prints them and returns 1.
std::string hex4(unsigned id, bool upper) {
    char buf[8];
    std::snprintf(buf, sizeof buf, upper ? "%04X" : "%04x", id & 0xFFFFu);
    return buf;
}

void write_module(const art::Module& m, const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) throw std::runtime_error("cannot create directory " + dir.string());

    // Starts empty for each module, so an id may recur in another module but not within this one.
    std::set<unsigned> seen;
    std::ostringstream rc;
    for (const auto& b : m.bitmaps) {
        if (!seen.insert(b.id).second) throw std::logic_error("bitmap id drawn twice: 0x" + hex4(b.id, true));
        const fs::path file = dir / (hex4(b.id, false) + ".bmp");
        art::write_bmp(b, file);
        // generic_string gives forward slashes; a backslash inside the quotes would start an
        // escape in the resource script.
        rc << "0x" << hex4(b.id, true) << " BITMAP \"" << file.generic_string() << "\"\n";
    }
    const fs::path rc_path = dir / "resources.rc";
    std::ofstream f(rc_path, std::ios::trunc);
    f << rc.str();
    // Closing flushes the buffer, so the test below also catches a write that fails only then, as
    // on a full disk.
    f.close();
    if (!f) throw std::runtime_error("cannot write " + rc_path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::cerr << "usage: art_generator OUTDIR (writes OUTDIR/<gauge>/ for";
        for (const art::RegisteredArtwork& gauge : art::registered_artwork()) std::cerr << " " << gauge.directory;
        std::cerr << ")\n";
        return 2;
    }
    try {
        const fs::path root = fs::weakly_canonical(fs::absolute(argv[1]));
        // A quote in the path would end the quoted file name early in resources.rc.
        if (root.generic_string().find('"') != std::string::npos)
            throw std::runtime_error("output path must not contain a double quote");
        std::error_code ec;
        fs::create_directories(root, ec);  // fail before drawing anything
        if (ec || !fs::is_directory(root)) throw std::runtime_error("cannot create directory " + root.string());
        const art::Fonts fonts(ART_FONT_DIR);
        for (const art::RegisteredArtwork& gauge : art::registered_artwork())
            write_module(gauge.draw(fonts), root / gauge.directory);
    } catch (const std::exception& e) {
        std::cerr << "art_generator: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
