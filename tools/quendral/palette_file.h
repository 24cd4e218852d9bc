// A panel's colours from a file: a text file of one colour a line, a GIMP
// palette, or the colour table of a 1-, 4- or 8-bit BMP file.
#pragma once

#include <string>
#include <vector>

#include "image/color_quad.h"

namespace quendral::cli {

// The colours of `path`, in the file's order (1 to 256 of them); false with
// `problem` naming the file, and the line where there is one.
bool ReadPaletteFile(const std::string& path, std::vector<ColorQuad>& colors, std::string& problem);

// "#RRGGBB" or "RRGGBB" (alpha 0); false for anything else.
bool ParseHexColor(const std::string& text, ColorQuad& color);

}  // namespace quendral::cli
