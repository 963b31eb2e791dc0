// Snapping 2-D drawing positions to the window's pixel grid.
//
// Menus and the display draw text in virtual units whose pixels are
// fractional; text started on a whole pixel looks the same wherever it is
// drawn (every row of a list alike), where a fractional start shifts how its
// edges are filtered.
//
//   zavRenderUtils::SetOrtho2D(false, 512, 512);
//   zavPixelGrid::Snap(x, y);   // (x, y) now lands on a pixel corner
#pragma once

namespace zavPixelGrid {

// Moves (x, y), in the units of the current orthographic projection, to the
// nearest pixel corner of the window. Left unchanged when the projection or
// the window is degenerate.
void Snap(float &x, float &y);

}  // namespace zavPixelGrid
