// PNG files turned into the game's packed image members: width, height, the stream length and
// the palette bit stream, with a palette of the colours used (most used first), transparent
// runs of up to 64 pixels, each coloured pixel's index in the smallest width that holds it, and
// the inverted alpha of every pixel that is not opaque.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// From raw pixels in the game's convention (0xAARRGGBB, AA inverted: 0 opaque, 0xFF
// transparent). False with a message when the size is not one the game loads.
bool image_to_packed_member(int width, int height, const std::vector<uint32_t> &pixels,
                            std::vector<unsigned char> &out, std::string &error);
// From the bytes of a PNG file (any colour type; read with libpng).
bool png_to_packed_member(const std::vector<unsigned char> &png, std::vector<unsigned char> &out,
                          std::string &error);
// The `pak create` converter: reads the file at path.
bool convert_png_member(const char *path, std::vector<unsigned char> &out, std::string &error);
