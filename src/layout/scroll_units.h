#pragma once

namespace vennic {

// A scroll delta in pixels. Deltas in wheel units become pixels as GTK's scrolled window turns them
// into scrolling: the page size to the power 2/3 per unit. Pixel deltas (touchpads) stay as they are.
double scrollPixels(double delta, bool wheelUnits, double pageSize);

}  // namespace vennic
