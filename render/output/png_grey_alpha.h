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

// Whether `dib` is a 32-bit picture with alpha whose every pixel is grey
// (red, green and blue alike).
bool IsGreyWithAlpha(FIBITMAP* dib);

// The PNG `png` that FreeImage wrote of `dib` (IsGreyWithAlpha), rewritten
// as 8-bit grey with alpha: its IHDR says so, its IDAT chunks are made
// anew from dib's samples, every other chunk stays in its place. Empty when
// the PNG is not FreeImage's 8-bit RGBA of dib's sides or memory is short.
std::vector<std::uint8_t> RewrittenAsGreyAlpha(const std::uint8_t* png, std::size_t size, FIBITMAP* dib);

}  // namespace LM
