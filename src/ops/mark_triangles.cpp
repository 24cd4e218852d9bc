#include "ops/mark_triangles.h"

#include <algorithm>

#include "image/bitmap_image.h"

namespace quendral {
namespace {

void ClearRedGreen(ColorQuad* first, ColorQuad* last) {
  for (ColorQuad* p = first; p <= last; ++p) {
    p->green = 0;
    p->red = 0;
  }
}

}  // namespace

// Rows 0 .. min(half - 1, height - 1) are marked: row j's left triangle is
// columns 0 .. half - j, its right one half + j .. width - 1. Where the two
// meet (a narrow picture) a column is counted once.
TriangleSpans TriangleSpansOfRow(int width, int height, int j) {
  const int half = width / 2;
  const int lastRow = std::min(std::max(half - 1, 0), height - 1);
  if (j > lastRow) return {-1, width};
  const int left = std::min(half - j, width - 1);
  return {left, std::min(std::max(half + j, left + 1), width)};
}

void MarkTriangles(BitmapImage& image) {
  const int width = image.Width();
  for (int j = 0; j < image.Height(); ++j) {
    const TriangleSpans spans = TriangleSpansOfRow(width, image.Height(), j);
    if (spans.leftEnd < 0) break;  // every row below is missed too
    ColorQuad* row = image.Row(j);
    ClearRedGreen(row, row + spans.leftEnd);
    ClearRedGreen(row + spans.rightStart, row + width - 1);
  }
}

}  // namespace quendral
