#include "accounts/builtin_skins.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "accounts/png_image.hpp"

namespace skerryclient_lib::skin {

namespace {

using Colour = std::array<std::uint8_t, 4>;

void fill(png::Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h, Colour c) {
    for (std::uint32_t y = y0; y < y0 + h; ++y)
        for (std::uint32_t x = x0; x < x0 + w; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            // A faint diagonal texture keeps large areas from looking flat.
            const int shade = ((x + y) % 4 == 0) ? -10 : 0;
            for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(std::max(0, c[i] + shade));
            p[3] = c[3];
        }
}

// One box of the skin layout: its six faces around (x, y) for a box w wide, h high, d deep.
void box(png::Image& image, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t d,
         Colour side, Colour top, Colour bottom) {
    fill(image, x + d, y, w, d, top);
    fill(image, x + d + w, y, w, d, bottom);
    fill(image, x, y + d, d + w + d + w, h, side);
}

png::Image draw_default_skin() {
    const Colour skin{214, 170, 132, 255}, hair{58, 40, 30, 255}, shirt{38, 132, 142, 255},
        shirt_dark{28, 100, 108, 255}, trousers{52, 56, 92, 255}, shoes{40, 40, 44, 255}, eye_white{245, 245, 245, 255},
        eye{40, 70, 150, 255}, mouth{150, 90, 80, 255};
    png::Image image = png::Image::blank(64, 64);
    box(image, 0, 0, 8, 8, 8, skin, hair, skin);                  // head
    fill(image, 0, 8, 32, 2, hair);                               // hair around the head
    fill(image, 24, 8, 8, 6, hair);                               // back of the head
    fill(image, 9, 12, 2, 1, eye_white);                          // face
    fill(image, 13, 12, 2, 1, eye_white);
    fill(image, 10, 12, 1, 1, eye);
    fill(image, 13, 12, 1, 1, eye);
    fill(image, 11, 14, 2, 1, mouth);
    box(image, 16, 16, 8, 12, 4, shirt, shirt_dark, shirt_dark);  // body
    box(image, 40, 16, 4, 12, 4, shirt, shirt_dark, skin);        // right arm
    fill(image, 40, 28, 16, 4, skin);                             // bare hand
    box(image, 32, 48, 4, 12, 4, shirt, shirt_dark, skin);        // left arm
    fill(image, 32, 60, 16, 4, skin);
    box(image, 0, 16, 4, 12, 4, trousers, trousers, shoes);       // right leg
    fill(image, 0, 29, 16, 3, shoes);
    box(image, 16, 48, 4, 12, 4, trousers, trousers, shoes);      // left leg
    fill(image, 16, 61, 16, 3, shoes);
    return image;
}

std::string encode_or_empty(const png::Image& image) {
    auto encoded = png::encode_rgba(image);
    return encoded ? std::move(*encoded) : std::string();
}

}  // namespace

const std::string& default_offline_skin_png() {
    static const std::string bytes = encode_or_empty(draw_default_skin());
    return bytes;
}

const std::string& no_cape_guard_png() {
    static const std::string bytes = encode_or_empty(png::Image::blank(64, 32));
    return bytes;
}

}  // namespace skerryclient_lib::skin
