#pragma once
// Sizes in millimetres at a resolution: the module width (X-dimension) and
// the bar length, turned into the control's settings.

#include <string>

#include "tools/kdx/Options.h"

namespace kdx::cli {

// Length in millimetres to dots at Dpi dots per inch, and back.
double DotsExact(double Mm, int Dpi);
double MillimetresFor(int Dots, int Dpi);

// Settings that give modules of O.XDim mm and bars of O.BarHeight mm (each
// when given) at Dpi dots per inch: density High and the factor set to the
// module width in dots, the nearest whole number of dots to the asked width;
// the control side across the bars chosen so that the bars are the asked
// length to the nearest dot the factor allows; the font, unless given, 8
// points at that resolution. Throws UsageError when the module width rounds
// to 0 dots or the bars cannot have that length. Warning receives a note
// when the achieved X-dimension differs from the asked one by more than 10 %.
RenderOptions PhysicalSettings(const RenderOptions& O, int Dpi, std::string& Warning);

// The length of the main bars the control draws for these settings at the
// side Across (control pixels before the factor) across the reading
// direction, in dots.
int MainBarLength(const RenderOptions& O, int Across);

}  // namespace kdx::cli
