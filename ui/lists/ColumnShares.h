// Columns that share a list's free width: some columns keep a width of their own, the
// stretch columns divide what is left by shares in thousandths, so that a window
// that grows or shrinks keeps the user's proportions. Plain arithmetic in header
// units (HeaderWin::PixelsToUnits); the lists feed it their measures.
#pragma once

namespace columnshares {

// Sizes `count` columns for a list `total` units wide. With `saved`, the other columns
// keep their `widths` and each stretch column gets its share of the free width
// (total less those widths, not below 0). Without, every column starts from its
// `measured` width and the stretch columns divide the free width equally: each
// 1000 / n thousandths, the first the remainder of the thousandths (334, 333, 333),
// written into `shares`. A stretch column is never narrower than measured.
void Size(int total, const int* measured, const bool* stretch, int count, bool saved, int* widths, int* shares);

// The shares the widths give the stretch columns: each its part of their sum,
// rounded (all 0 when they have no width).
void Shares(const int* widths, const bool* stretch, int count, int* shares);

} // namespace columnshares
