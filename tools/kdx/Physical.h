#pragma once
// Sizes in millimetres at a resolution (--xdim, --bar-height), turned into
// the control's settings by the library's FitPhysicalSize.

#include <string>

#include "tools/kdx/Options.h"

namespace kdx::cli {

// Settings that give modules of O.XDim mm and bars of O.BarHeight mm (each
// when given) at Dpi dots per inch: density High and the factor that makes
// the module the nearest whole number of dots to the asked width, the
// control side across the bars that makes them the asked length to the
// nearest dot; the font, unless given, 8 points at that resolution. Throws
// UsageError when that cannot be done. Warning receives a note when the
// achieved X-dimension differs from the asked one by more than 10 %.
RenderOptions PhysicalSettings(const RenderOptions& O, int Dpi, std::string& Warning);

}  // namespace kdx::cli
