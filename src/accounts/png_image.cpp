#include "accounts/png_image.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace skerryclient_lib::png {

namespace {

std::uint32_t big_endian_u32(std::string_view bytes, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

struct Sink {
    std::string out;
};

void write_to_sink(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    sink->out.append(reinterpret_cast<const char*>(data), length);
}

void flush_nothing(png_structp) {}

// Only plain data lives in this frame: libpng leaves it by longjmp on an error.
bool encode_into(Sink& sink, const Image& image, std::vector<png_bytep>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, write_to_sink, flush_nothing);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool has_signature(std::string_view bytes) { return bytes.size() >= kSignature.size() && bytes.starts_with(kSignature); }

std::optional<Size> header_size(std::string_view bytes) {
    // signature, chunk length 13, "IHDR", width, height
    if (!has_signature(bytes) || bytes.size() < 24) return std::nullopt;
    if (big_endian_u32(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    return Size{big_endian_u32(bytes, 16), big_endian_u32(bytes, 20)};
}

Image Image::blank(std::uint32_t width, std::uint32_t height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(std::size_t{width} * height * 4, 0);
    return image;
}

Result<Image> decode_rgba(std::string_view bytes, std::uint32_t max_width, std::uint32_t max_height) {
    const auto size = header_size(bytes);
    if (!size || size->width == 0 || size->height == 0) return fail("the data is not a PNG image");
    if (size->width > max_width || size->height > max_height)
        return fail("the image is " + std::to_string(size->width) + "x" + std::to_string(size->height) +
                    " pixels, more than allowed");

    png_image reader;
    std::memset(&reader, 0, sizeof reader);
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&reader, bytes.data(), bytes.size())) {
        std::string why = reader.message;
        png_image_free(&reader);
        return fail("the PNG image could not be read: " + why);
    }
    // The header libpng read must be the one checked above.
    if (reader.width != size->width || reader.height != size->height) {
        png_image_free(&reader);
        return fail("the PNG image could not be read");
    }
    reader.format = PNG_FORMAT_RGBA;
    Image image = Image::blank(reader.width, reader.height);
    if (!png_image_finish_read(&reader, nullptr, image.rgba.data(), 0, nullptr)) {
        std::string why = reader.message;
        png_image_free(&reader);
        return fail("the PNG image could not be decoded: " + why);
    }
    return image;
}

Result<std::string> encode_rgba(const Image& image) {
    if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4)
        return fail("the image has no pixels to encode");
    std::vector<png_bytep> rows(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.rgba.data() + std::size_t{y} * image.width * 4);
    Sink sink;
    if (!encode_into(sink, image, rows)) return fail("the PNG encoder failed");
    return std::move(sink.out);
}

}  // namespace skerryclient_lib::png
