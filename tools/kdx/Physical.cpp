/*
 * Converts physical sizes, the X-dimension and bar length in millimetres at a given resolution,
 * into ordinary render settings. It supplies a font size scaled to the resolution, applies the
 * options to a scratch control, and lets FitPhysicalSize choose the factor and the control's size.
 * The returned copy takes density, factor, width and height from that fitted control; library
 * errors become UsageErrors naming the option concerned.
 */
#include "tools/kdx/Physical.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/controls/Controls.h"
#include "runtime/Barcode.h"
#include "runtime/Round.h"
#include "tools/kdx/Output.h"

namespace kdx::cli {

namespace {

// The font a label prints in when none is given: 8 points on paper.
constexpr int kLabelFontPoints = 8;
// The largest control side the command line accepts.
constexpr int kMaxSide = 10000;

std::string Figure(double V) {
    char text[32];
    // "%.0f" for large values keeps them out of exponent form: 0.33 gives "0.33", 1234.6 gives
    // "1235".
    std::snprintf(text, sizeof text, std::abs(V) >= 1000 ? "%.0f" : "%.3g", V);
    return text;
}

}  // namespace

RenderOptions PhysicalSettings(const RenderOptions& O, int Dpi, std::string& Warning) {
    RenderOptions p = O;
    // The 8-point default scales from screen to print pixels: at 600 dpi and 96 pixels per inch
    // that is 8 * 600 / 96 = 50.
    if (!p.FontSize) p.FontSize = RoundInt(static_cast<double>(kLabelFontPoints) * Dpi / Screen.PixelsPerInch);
    TKordix control;
    ApplySettings(control, p);
    PhysicalFit fit;
    try {
        fit = FitPhysicalSize(control, {O.XDim, O.BarHeight, 0, Dpi, O.Factor});
    } catch (const BarcodeError& e) {
        const std::string why = e.what();
        // rfind at position 0 tests for the prefix, which tells which option the library's message
        // concerns.
        if (why.rfind("bars of ", 0) == 0)
            throw UsageError("bad value " + Figure(O.BarHeight) + " for --bar-height: " + why);
        if (why.rfind("the X-dimension ", 0) == 0)
            throw UsageError("bad value " + Figure(O.XDim) + " for --xdim: " + why);
        throw UsageError(why);
    }
    // The report converts millimetres to dots: a 120 mm bar at 2400 dpi is about 11339 dots, above
    // the 10000 limit.
    if (std::max(control.Width(), control.Height()) > kMaxSide)
        throw UsageError("bad value " + Figure(O.BarHeight) + " for --bar-height: bars of " +
                         std::to_string(RoundInt(O.BarHeight * Dpi / 25.4)) + " dots at " + std::to_string(Dpi) +
                         " dpi cannot be drawn");
    Warning = fit.Warning;
    // Density is read back from the control, since fitting may have changed it.
    p.Density = control.Code().Density();
    p.Factor = fit.Factor;
    p.Width = control.Width();
    p.Height = control.Height();
    return p;
}

}  // namespace kdx::cli
