/*
 * Converts a zero-ended UTF-16 string to UTF-8, joining surrogate pairs into one code point and
 * refusing any unpaired surrogate.
 */
#include "platform/path_conversion.h"

namespace quendral {

bool Utf16ToUtf8(const char16_t* text, std::string& out) {
  out.clear();
  for (const char16_t* p = text; *p != 0; ++p) {
    std::uint32_t code = *p;
    if (code >= 0xD800 && code <= 0xDBFF) {
      // When p[1] is the terminating 0 it fails this range test, so a high surrogate at the end is
      // refused without reading past the string.
      const std::uint32_t low = p[1];
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Example: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      ++p;
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      return false;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return true;
}


}  // namespace quendral
