// The one transformation the export applies to a loaded picture.
#pragma once

namespace quendral {

class BitmapImage;

// The columns of row j (0 = top) of a width x height picture that the
// triangles cover: 0 .. leftEnd and rightStart .. width - 1, the two never
// overlapping (leftEnd -1 and rightStart width for a row they miss).
struct TriangleSpans {
  int leftEnd;
  int rightStart;
};
TriangleSpans TriangleSpansOfRow(int width, int height, int j);

// Clears red and green in two right-angled triangles at the top corners,
// whose slanted edges meet at the top centre. Blue, alpha, the size, the
// depth and the colour table are left alone.
void MarkTriangles(BitmapImage& image);

}  // namespace quendral
