#include "host/render/png_writer.h"

#include <png.h>

#include <cstring>

#include "host/module/module_runtime.h"

namespace host::render {
namespace {

// libpng's simplified interface: no setjmp in our code, errors come back as a message.
png_image describe(const Image& image) {
    png_image png;
    // libpng requires the unused fields, the opaque pointer among them, to be zero before the
    // first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    return png;
}

void check_size(const Image& image) {
    if (image.width <= 0 || image.height <= 0) throw HostError("cannot write an empty picture");
    static_assert(sizeof(Rgb) == 3, "pixels are packed RGB bytes");
}

}  // namespace

void write_png(const std::string& path, const Image& image) {
    check_size(image);
    png_image png = describe(image);
    // Row stride 0 tells libpng that the rows are packed without padding, which the 3-byte Rgb
    // layout guarantees.
    if (png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) == 0) {
        std::string why = png.message;
        png_image_free(&png);
        throw HostError(path + ": cannot write PNG: " + why);
    }
}

namespace {

std::vector<uint8_t> encode(png_image png, const void* pixels) {
    png.flags = PNG_IMAGE_FLAG_FAST;  // pictures sent live: time matters more than bytes
    // One pass into room for the largest possible result.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels, 0, nullptr))
        throw HostError(std::string("cannot encode PNG: ") + png.message);
    // A copy of the size written: the room asked for is several times the picture, and a
    // live panel keeps its pictures.
    return std::vector<uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace

std::vector<uint8_t> encode_png(const Image& image) {
    check_size(image);
    return encode(describe(image), image.pixels.data());
}

std::vector<uint8_t> encode_png_keyed(const Image& image) {
    check_size(image);
    std::vector<uint8_t> rgba;
    rgba.reserve(image.pixels.size() * 4);
    for (const Rgb& p : image.pixels) {
        bool black = p.r == 0 && p.g == 0 && p.b == 0;
        rgba.insert(rgba.end(), {p.r, p.g, p.b, static_cast<uint8_t>(black ? 0 : 255)});
    }
    png_image png = describe(image);
    // This must precede encode(), which derives both the buffer bound and the row length from the
    // format: four bytes per pixel instead of three.
    png.format = PNG_FORMAT_RGBA;
    return encode(png, rgba.data());
}

}  // namespace host::render
