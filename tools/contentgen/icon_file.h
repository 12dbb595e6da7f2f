// Windows icon files (.ico) from RGBA images: one entry per image, each a 32-bit bitmap with its
// alpha channel and the 1-bit mask older systems draw by, so the resource compiler can make an
// icon group of them.
#pragma once

#include "tools/contentgen/image.h"

#include <string>
#include <vector>

// The .ico file's bytes for these images, in their order. False with a message when an image is
// empty, wider or taller than 256 pixels, or not square.
bool encode_icon(const std::vector<rgba_image> &images, std::vector<unsigned char> &out, std::string &error);

// Reads each PNG and writes OUT as an .ico file of them.
bool write_icon_file(const std::string &path, const std::vector<std::string> &png_paths, std::string &error);
