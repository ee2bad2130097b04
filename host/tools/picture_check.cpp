/*
 * Writes a picture, compares it with a saved PNG and turns a difference into a single error line.
 * The output is written before the comparison, so a run that fails still leaves its new picture
 * for a look.
 */
#include "host/tools/picture_check.h"

#include "host/base/host_error.h"
#include "host/base/printable.h"
#include "host/limits.h"
#include "host/render/image_compare.h"
#include "host/render/png_reader.h"
#include "host/render/png_writer.h"

namespace gaugehost {
namespace {

std::string size_of(const host::render::Image& image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height);
}

// Gives corner, then size: x 3, y 4, width 6, height 2 become "(3,4 6x2)".
std::string box_of(const host::render::Rect& r) {
    return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height) + ")";
}

}  // namespace

void deliver_picture(const PictureCheck& check, const host::render::Image& picture, const std::string& output,
                     std::ostream& out) {
    if (!output.empty()) host::render::write_png(output, picture);
    if (check.expect.empty()) return;
    host::render::Image saved = host::render::read_png(check.expect);
    host::render::ImageDifference d = host::render::compare_images(saved, picture);
    // Comes before the result is looked at, so the file is written for matching pictures too, and
    // the throw below cannot skip it.
    if (!check.diff.empty()) host::render::write_png(check.diff, host::render::difference_picture(saved, picture));
    std::string name = host::printable(check.expect, host::limits::kErrorLineBytes / 4);
    if (d.pixels == 0) {
        out << "matches " << name << " (" << size_of(picture) << ")\n";
        return;
    }
    // For pictures of one size the line reads like "a.png: 12 of 8000 pixels differ, within (3,4
    // 6x2)"; other sizes are told before the count.
    std::string line = name + ": ";
    if (!d.same_size) line += "the picture is " + size_of(picture) + ", the saved one " + size_of(saved) + "; ";
    line += std::to_string(d.pixels) + " of " + std::to_string(d.compared) + " pixels differ, within " + box_of(d.box);
    if (!check.diff.empty())
        line += "; differences in " + host::printable(check.diff, host::limits::kErrorLineBytes / 4);
    throw host::HostError(line);
}

}  // namespace gaugehost
