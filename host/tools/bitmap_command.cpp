/*
 * Looks up one bitmap of a module by resource id and saves it as a PNG. The command line is parsed
 * into BitmapOptions, with the id kept both as typed and as a number; write_bitmap() then loads
 * the module, fetches, decodes and writes.
 */
#include "host/tools/bitmap_command.h"

#include "host/base/host_error.h"
#include "host/engine/steps.h"
#include "host/panel/loaded_gauge.h"
#include "host/render/dib.h"
#include "host/render/png_writer.h"

namespace gaugehost {
namespace {

void declare(CLI::App& app, BitmapOptions& o) {
    host::cli::declare_module_file(app, o.module, true);
    app.add_option("ID", o.id_text, "the bitmap's resource id")->required();
    app.add_option("-o,--output", o.output, "where the PNG goes")->required()->type_name("OUT.png");
    host::cli::declare_bitmaps_option(app, o.module.bitmap_dir);
    // Runs once parsing has filled id_text. It holds o by reference, so the options must outlive
    // the parse.
    app.callback([&o] { o.id = parse_token(o.id_text, "bitmap id"); });
}

}  // namespace

int write_bitmap(const BitmapOptions& o, std::ostream& out, std::ostream&) {
    host::panel::LoadedGauge g = host::panel::load_gauge_file(o.module.file, o.module.bitmap_dir);
    auto dib = g.fetch(o.id);
    if (!dib) throw host::HostError(o.module.file + " has no bitmap " + o.id_text);
    // Decoding comes before write_png(), so a bitmap that fails to decode does not touch the
    // output file.
    host::render::Image picture = host::render::decode_dib(*dib);
    host::render::write_png(o.output, picture);
    out << "wrote " << o.output << ": bitmap " << o.id_text << " of " << o.module.file << ", " << picture.width << "x"
        << picture.height << "\n";
    return 0;
}

const host::cli::CommandOf<BitmapOptions> kBitmapCommand = {
    "bitmap", "FILE ID -o OUT.png [--bitmaps DIR]",
    "Writes one of the module's bitmaps, by resource id (decimal or 0x-hex), as a PNG,\n"
    "e.g. the faceplate: gaugehost bitmap dist/Brevanolis.gau 0x3000 -o faceplate.png\n",
    declare, write_bitmap};

host::cli::Command bitmap_command() { return host::cli::command(kBitmapCommand); }

}  // namespace gaugehost
