/*
 * Turns a PNG file into an RGB picture in two libpng steps: the header is parsed and its
 * dimensions checked, then the pixels are decoded straight into the picture's own storage. The
 * file's size is bounded before that, when it is read into memory.
 */
#include "host/render/png_reader.h"

#include <png.h>

#include <cstring>

#include "host/base/bounded_file.h"
#include "host/base/host_error.h"
#include "host/base/printable.h"
#include "host/limits.h"

namespace host::render {

Image read_png(const std::string& path) {
    std::vector<uint8_t> bytes = read_bounded_file(path, limits::kSavedPictureFileBytes, "picture");
    std::string name = printable(path, limits::kErrorLineBytes / 4);
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    // libpng's simplified interface: no setjmp in our code, errors come back as a message.
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0)
        throw HostError(name + ": not a PNG picture (" + png.message + ")");
    // Checked before the Image is allocated, so a small file cannot claim a huge one. The product
    // is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32.
    if (png.width == 0 || png.height == 0 ||
        static_cast<uint64_t>(png.width) * png.height > limits::kSavedPicturePixels) {
        png_image_free(&png);
        throw HostError(name + ": a picture of " + std::to_string(png.width) + "x" + std::to_string(png.height) +
                        " pixels, more than " + std::to_string(limits::kSavedPicturePixels) + " in all");
    }
    png.format = PNG_FORMAT_RGB;
    Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    static_assert(sizeof(Rgb) == 3, "pixels are packed RGB bytes");
    // The output format has no alpha, so libpng needs a background colour to lay transparent
    // pixels on.
    png_color black{0, 0, 0};
    if (png_image_finish_read(&png, &black, image.pixels.data(), 0, nullptr) == 0) {
        std::string why = png.message;
        png_image_free(&png);
        throw HostError(name + ": cannot read PNG: " + why);
    }
    return image;
}

}  // namespace host::render
