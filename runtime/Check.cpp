#include "runtime/Check.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/controls/Application.h"
#include "runtime/Encoders.h"
#include "runtime/KdxData.h"
#include "runtime/Layout.h"
#include "runtime/Symbologies.h"

namespace kdx {

namespace {

TBarCodeCheck Found(TBarCodeIssue Issue, std::string Message) {
    TBarCodeCheck c;
    c.Issue = Issue;
    c.Message = std::move(Message);
    return c;
}

// A canvas that measures text and keeps nothing: the drawing runs through
// every step and leaves its extent, and no pixel is made.
class MeasuringCanvas : public TCanvas {
protected:
    void DoFillRect(const TRect&, TColor) override {}
};

}  // namespace

TBarCodeCheck CheckBarCodeData(const TKordix& Control, const TCheckOptions& Options) {
    const std::string& data = Control.Code().Caption();
    if (data.empty()) return Found(TBarCodeIssue::EmptyData, "the data is empty: there is nothing to encode");
    const TColor background = Control.Code().Transparent() ? clWhite : Control.BackColor();
    if (Control.BarColor() == background)
        return Found(TBarCodeIssue::InvisibleBars,
                     "the bars would not show: the bar colour is the colour of the background");
    // What the symbology would draw that reads back as something else.
    if (const auto rule = RulesOf(Control.Code().Symbology()).DataRule) return rule(data, Options);
    return {};
}

TBarCodeCheck CheckBarCodeSize(const TKordix& Control, double Factor, int ModuleWidth, int Width, int Height) {
    const TCode& code = Control.Code();
    if (ModuleWidth <= 0) {
        char factor[32];
        std::snprintf(factor, sizeof factor, "%g", Factor);
        return Found(TBarCodeIssue::ZeroModuleWidth,
                     "the module width would be 0 pixels (density " +
                         std::string(DensityNames[static_cast<size_t>(code.Density())]) + " at factor " + factor +
                         "): no bars would be drawn");
    }
    TBarCodeCheck c;
    c.Width = Width;
    c.Height = Height;
    c.ModuleWidth = ModuleWidth;
    // Without AutoSize the box may be shorter than the symbol with its quiet
    // zones, the length AutoSize gives it; the drawing would cut it off.
    const bool vertical = code.Direction() == TDirection::Vertical;
    const int64_t extent =
        AutoSizeExtent(code.Symbology(), static_cast<int64_t>(code.Caption().size()), code.ControlChars(),
                       code.Direction(), ModuleWidth,
                       WideElementWidth(code.Symbology(), ModuleWidth, Control.BarWidths().Ratio));
    if ((vertical ? Height : Width) >= extent) return c;
    // The smallest control side (before the factor) that holds it.
    auto scaled = [&](int64_t Side) { return static_cast<int64_t>(std::nearbyint(static_cast<double>(Side) * Factor)); };
    int64_t side = static_cast<int64_t>(std::ceil(static_cast<double>(extent) / Factor));
    while (scaled(side) < extent) ++side;
    while (side > 1 && scaled(side - 1) >= extent) --side;
    const int current = vertical ? Control.Height() : Control.Width();
    c.Issue = TBarCodeIssue::DoesNotFit;
    c.NeededSide = static_cast<int>(side);
    c.Message = "the symbol does not fit in the control: with its quiet zones it needs a control " +
                std::to_string(side) + " pixels " + (vertical ? "high" : "wide") + ", not " + std::to_string(current);
    return c;
}

TBarCodeCheck CheckBarCode(const TKordix& Control, double Factor, const TCheckOptions& Options) {
    if (!Control.DataProblem().empty()) return Found(TBarCodeIssue::Refused, Control.DataProblem());
    TBarCodeCheck data = CheckBarCodeData(Control, Options);
    if (!data) return data;

    // A copy of the control draws on a surface that keeps nothing, with its
    // message boxes taken here; the drawing state it leaves is put back.
    TKordix probe(nullptr);
    probe.SetDesigning((Control.ComponentState() & csDesigning) != 0);
    probe.Code().RestoreSettings(Control.Code().Settings());
    probe.SetFont(Control.Font());
    probe.SetBackColor(Control.BackColor());
    probe.SetBarColor(Control.BarColor());
    probe.SetWidth(Control.Width());
    probe.SetHeight(Control.Height());
    probe.Visible = Control.Visible;
    probe.SetBarWidths(Control.BarWidths());
    std::string refusal;
    auto previous = Application.SetMessageSink([&](const std::string& Text, const std::string&, int) {
        if (refusal.empty()) refusal = Text;
        return IDOK;
    });
    const int savedWidth = CodeWidth, savedHeight = CodeHeight, savedModule = ModulWidth;
    CodeWidth = CodeHeight = -1;
    MeasuringCanvas canvas;
    probe.DrawBarCode(canvas, 0, 0, Factor);
    const int width = CodeWidth, height = CodeHeight, module = ModulWidth;
    CodeWidth = savedWidth;
    CodeHeight = savedHeight;
    ModulWidth = savedModule;
    Application.SetMessageSink(std::move(previous));

    if (!refusal.empty()) return Found(TBarCodeIssue::Refused, refusal);
    if (width < 0 || height < 0)
        return Found(TBarCodeIssue::Hidden, "the control is hidden (Visible is False): nothing would be drawn");
    TBarCodeCheck size = CheckBarCodeSize(probe, Factor, module, width, height);
    size.Data = probe.Code().Caption();
    size.Warning = data.Warning;
    return size;
}

}  // namespace kdx
