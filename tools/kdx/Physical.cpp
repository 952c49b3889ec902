#include "tools/kdx/Physical.h"

#include <cmath>
#include <cstdio>

#include "platform/controls/Controls.h"
#include "runtime/KdxData.h"
#include "runtime/Layout.h"

namespace kdx::cli {

namespace {

constexpr double kMmPerInch = 25.4;
// The font a label prints in when none is given: 8 points on paper.
constexpr int kLabelFontPoints = 8;
// The largest control side the command line accepts.
constexpr int kMaxSide = 10000;

// A length or count as people write it: three significant digits below
// 1000 ("0.265", "22.9"), whole above ("1000", not "1e+03").
std::string Figure(double V) {
    char text[32];
    std::snprintf(text, sizeof text, std::abs(V) >= 1000 ? "%.0f" : "%.3g", V);
    return text;
}

}  // namespace

double DotsExact(double Mm, int Dpi) { return Mm * Dpi / kMmPerInch; }

double MillimetresFor(int Dots, int Dpi) { return Dots * kMmPerInch / Dpi; }

int MainBarLength(const RenderOptions& O, int Across) {
    TFont font;
    font.SetName(O.FontName);
    if (O.FontSize) font.SetSize(*O.FontSize);
    const int mw = RoundInt((static_cast<int>(O.Density) + 1) * O.Factor);
    const int across = RoundInt(Across * O.Factor);
    const int fontHeight = O.TextAutosize ? AutosizedFontHeight(across) : font.Height();
    const bool textOn = O.TextOn && O.Symbology != TBarCodeType::POSTNET;
    const int bar = across - TextBandHeight(O.Symbology, mw, textOn, fontHeight) - BarHeightMargin(O.Symbology);
    // Code 39 and Code 93 draw their bars from the top margin to the text band.
    const bool toTextBand = O.Symbology == TBarCodeType::Code_39 || O.Symbology == TBarCodeType::Code_93;
    return toTextBand ? bar - 1 : bar;
}

RenderOptions PhysicalSettings(const RenderOptions& O, int Dpi, std::string& Warning) {
    RenderOptions p = O;
    if (!p.FontSize) p.FontSize = RoundInt(static_cast<double>(kLabelFontPoints) * Dpi / Screen.PixelsPerInch);
    if (O.XDim > 0) {
        const double exact = DotsExact(O.XDim, Dpi);
        const int dots = static_cast<int>(std::lround(exact));
        if (dots < 1)
            throw UsageError("--xdim " + Figure(O.XDim) + " mm is " + Figure(exact) + " dots at " +
                             std::to_string(Dpi) + " dpi, which rounds to 0: use a larger X-dimension or resolution");
        const double achieved = MillimetresFor(dots, Dpi);
        if (std::abs(achieved - O.XDim) > 0.1 * O.XDim)
            Warning = "the X-dimension is " + Figure(achieved) + " mm (" + std::to_string(dots) + " dots at " +
                      std::to_string(Dpi) + " dpi), not the " + Figure(O.XDim) + " mm asked";
        p.Density = TDensity::High;
        p.Factor = dots;
    }
    if (O.BarHeight > 0) {
        const int wanted = static_cast<int>(std::lround(DotsExact(O.BarHeight, Dpi)));
        // The bar length grows with the side by about the factor per pixel:
        // start from that estimate and take the nearest side around it.
        int& side = O.Direction == TDirection::Vertical ? p.Width : p.Height;
        int best = -1, bestError = 0;
        const int base = MainBarLength(p, 0);
        const int estimate = static_cast<int>(std::lround((wanted - base) / p.Factor));
        for (int s = std::max(1, estimate - 4); s <= std::min(kMaxSide, estimate + 4); ++s) {
            const int error = std::abs(MainBarLength(p, s) - wanted);
            if (MainBarLength(p, s) >= 1 && (best < 0 || error < bestError)) {
                best = s;
                bestError = error;
            }
        }
        if (best < 0 || wanted < 1)
            throw UsageError("bad value " + Figure(O.BarHeight) + " for --bar-height: bars of " + std::to_string(wanted) +
                             " dots at " + std::to_string(Dpi) + " dpi cannot be drawn");
        side = best;
    }
    return p;
}

}  // namespace kdx::cli
