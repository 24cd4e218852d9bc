/*
 * Reads convert's --palette file into 1 to 256 ColorQuad entries, with blue first and the fourth
 * byte 0. ReadPaletteFile peeks at the first two bytes and puts them back. If they are "BM", it
 * hands the file to the BMP row reader for its colour table. Otherwise it reads up to about a
 * megabyte of text and parses it line by line. A text line gives a colour as six hex digits or as
 * three decimal channels, and GIMP palette header lines are skipped. ParseHexColor is exported for
 * other callers that read a single colour.
 */
#include "palette_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "bmp/row_reader.h"
#include "image/bitmap_image.h"
#include "platform/file.h"

namespace quendral::cli {
namespace {

bool IsHexDigits(const std::string& text) {
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  // Empty text is not hex digits, although the loop would pass it.
  return !text.empty();
}

// A decimal channel 0 to 255.
bool ParseChannel(const std::string& text, int& value) {
  // At most three digits, so stoi cannot overflow. "256" passes the length check but fails the 255
  // bound, and "-1" fails the digit check.
  if (text.empty() || text.size() > 3) return false;
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  value = std::stoi(text);
  return value <= 255;
}

// A line's colour: the first word "#RRGGBB" or "RRGGBB", or the first three
// words "R G B"; what follows is a name. False when the line has none.
bool ColorOfLine(const std::string& line, ColorQuad& color) {
  std::istringstream words(line);
  std::string first, second, third;
  words >> first;
  // The hex form is tried first, so "102030" is a colour rather than a channel. "10 20 30" fails
  // as hex and is read as three channels.
  if (ParseHexColor(first, color)) return true;
  words >> second >> third;
  int red = 0, green = 0, blue = 0;
  if (!ParseChannel(first, red) || !ParseChannel(second, green) || !ParseChannel(third, blue))
    return false;
  // The channels are stored blue first, then green, then red.
  color = ColorQuad{static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
                     static_cast<std::uint8_t>(red), 0};
  return true;
}

bool ReadTextPalette(const std::string& path, const std::string& text,
                     std::vector<ColorQuad>& colors, std::string& problem) {
  std::istringstream lines(text);
  std::string line;
  bool gimp = false;
  // Line numbers count from 1 and appear in error messages.
  for (int number = 1; std::getline(lines, line); ++number) {
    // Drops the carriage return of a CRLF line ending.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    const std::string rest = start == std::string::npos ? "" : line.substr(start);
    // The GIMP header is recognised only on the first line, after any leading spaces or tabs.
    if (number == 1 && rest == "GIMP Palette") {
      gimp = true;
      continue;
    }
    if (rest.empty() || (gimp && (rest.rfind("Name:", 0) == 0 || rest.rfind("Columns:", 0) == 0)))
      continue;
    ColorQuad color;
    if (!ColorOfLine(rest, color)) {
      // A line starting with "#" is a comment only when it is not a colour. "#ff0000" is read as a
      // colour first.
      if (rest[0] == '#') continue;  // a comment
      problem = path + ":" + std::to_string(number) + ": not a colour: '" + rest + "'";
      return false;
    }
    // The check comes before the push, so a 257th colour line fails and is named by its line
    // number.
    if (colors.size() == 256) {
      problem = path + ":" + std::to_string(number) + ": more than 256 colours";
      return false;
    }
    colors.push_back(color);
  }
  if (colors.empty()) problem = path + ": no colours";
  return !colors.empty();
}

// The colour table of a 1-, 4- or 8-bit BMP file, as loading gives it.
bool ReadBmpPalette(const std::string& path, File& file, std::vector<ColorQuad>& colors,
                    std::string& problem) {
  BmpRowReader reader(file);
  // Palette files of other depths are refused along with unreadable headers.
  if (reader.ReadHeaders() != HeaderVerdict::kAccepted || !IsIndexedDepth(reader.depth())) {
    problem = path + ": a BMP palette must be a readable 1-, 4- or 8-bit BMP file";
    return false;
  }
  // ReadTables must come after ReadHeaders for palette() to hold the colour table.
  reader.ReadTables();
  // Takes 2^depth entries, for example 16 for a 4-bit file.
  colors.assign(reader.palette(), reader.palette() + IntegerPower(2, reader.depth()));
  return true;
}

}  // namespace

bool ParseHexColor(const std::string& text, ColorQuad& color) {
  const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  if (digits.size() != 6 || !IsHexDigits(digits)) return false;
  // Six hex digits fit in the value. The lowest byte is blue: "#FF8000" gives red 255, green 128
  // and blue 0.
  const unsigned long value = std::stoul(digits, nullptr, 16);
  color = ColorQuad{static_cast<std::uint8_t>(value & 0xFF),
                     static_cast<std::uint8_t>((value >> 8) & 0xFF),
                     static_cast<std::uint8_t>((value >> 16) & 0xFF), 0};
  return true;
}

bool ReadPaletteFile(const std::string& path, std::vector<ColorQuad>& colors, std::string& problem) {
  colors.clear();
  errno = 0;
  File file = File::Open(path.c_str(), "rb");
  if (!file.IsOpen()) {
    problem = path + ": " + std::strerror(errno != 0 ? errno : ENOENT);
    return false;
  }
  char head[2] = {};
  const std::size_t got = file.Read(head, 1, 2);
  const bool bmp = got == 2 && head[0] == 'B' && head[1] == 'M';
  // The peeked bytes are put back, so that both the BMP reader and the text reader see the file
  // from its first byte.
  file.PutBack(head, got);
  if (bmp) return ReadBmpPalette(path, file, colors, problem);
  // A palette is a few lines; more than a megabyte is not one.
  std::string text;
  char buffer[4096];
  // Reading stops once the text reaches 1 MiB (1048576 bytes). The text can run past that by up to
  // one buffer, and the rest of the file is left unread.
  for (std::size_t got; (got = file.Read(buffer, 1, sizeof buffer)) > 0 && text.size() < (1u << 20);)
    text.append(buffer, got);
  if (file.Error() != 0) {
    problem = path + ": " + std::strerror(file.Error());
    return false;
  }
  return ReadTextPalette(path, text, colors, problem);
}

}  // namespace quendral::cli
