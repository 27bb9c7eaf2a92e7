#pragma once

#include <QFont>

namespace platform {

// The layouts are measured in points, one point to a device-independent
// pixel, so type sizes are pixel sizes on screen.

// The size of the user-interface font the windows' layouts are made for.
constexpr int kSystemFontPixels = 13;

// The sans-serif face the layouts name as Arial (or Helvetica): Arial where
// it is installed, else a family with the same metrics, so that captions
// measured for Arial fit.
QFont sansFont(int pixelSize, bool bold);

} // namespace platform
