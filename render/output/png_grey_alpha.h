#pragma once
// A grey picture with alpha saved as PNG stays grey with alpha. FreeImage
// holds such a picture as colour with alpha (it has no grey-with-alpha
// picture) and its PNG writer writes it so: the PNG it wrote is rewritten
// with the picture's grey and alpha samples, every other chunk kept as it
// was written.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace LM {

// Whether `dib` is a picture with alpha (32-bit, or 16 bits a channel)
// whose every pixel is grey (red, green and blue alike).
bool IsGreyWithAlpha(FIBITMAP* dib);

// The PNG `png` that FreeImage wrote of `dib` (IsGreyWithAlpha), rewritten
// as grey with alpha of dib's depth (8 or 16 bits): its IHDR says so, its
// IDAT chunks are made anew from dib's samples, every other chunk stays in
// its place. Empty when the PNG is not FreeImage's RGBA of dib's sides and
// depth or memory is short.
std::vector<std::uint8_t> RewrittenAsGreyAlpha(const std::uint8_t* png, std::size_t size, FIBITMAP* dib);

}  // namespace LM
