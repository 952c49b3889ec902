/*
 * Builds barcodes from a symbology, data and physical options, or from a copy of an existing
 * control, and renders them as RGB images, PNG, SVG or PDF. The constructor checks every option,
 * converts the data strictly to Windows-1252, sets up a private TKordix in a fixed order, and fits
 * millimetre sizes to whole dots with FitPhysicalSize. Settle then checks the symbol once and
 * stores its size and module width. Drawing refusals arrive as message boxes: RefusalCapture takes
 * them and RefusalCode maps their opening words to error codes. Modules redraws onto a recording
 * canvas and turns the bar fills back into rows of '0' and '1'.
 */
#include "runtime/Barcode.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/controls/Application.h"
#include "platform/surfaces/RasterCanvas.h"
#include "platform/surfaces/RecordingCanvas.h"
#include "platform/surfaces/VectorCanvas.h"
#include "platform/text/Cp1252.h"
#include "runtime/KdxData.h"
#include "runtime/Layout.h"
#include "runtime/Round.h"
#include "runtime/Symbologies.h"

namespace kdx {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72;
// Bounds on the options, far beyond any printer, so that no size overflows.
constexpr int kMaxResolution = 100'000;
// Bounds on an image made in memory or as PNG.
constexpr int64_t kMaxImagePixels = 100'000'000;

// Reports a failure by throwing BarcodeError; being noreturn, callers need no value after it.
[[noreturn]] void Fail(BarcodeErrc Code, const std::string& Message) { throw BarcodeError(Code, Message); }

// A length or count as people write it: three significant digits below
// 1000 ("0.265", "22.9"), whole above ("1000", not "1e+03").
std::string Figure(double V) {
    char text[32];
    // For example, 0.2646 prints as "0.265", 22.94 as "22.9" and 1234.4 as "1234", where %.3g
    // alone would print "1.23e+03".
    std::snprintf(text, sizeof text, std::abs(V) >= 1000 ? "%.0f" : "%.3g", V);
    return text;
}

// For example, 0.33 mm at 300 dpi is 0.33 * 300 / 25.4, about 3.9 dots. MmFor gives 0 at
// resolution 0, which FromControl allows.
double DotsFor(double Mm, int Resolution) { return Mm * Resolution / kMmPerInch; }
double MmFor(double Dots, int Resolution) { return Resolution > 0 ? Dots * kMmPerInch / Resolution : 0; }

// The drawing refuses what it cannot draw with a message of its own; its
// first words tell the kind.
BarcodeErrc RefusalCode(const std::string& Message) {
    // Matches by prefix only; any message that starts with none of the four heads counts as
    // InvalidData.
    auto starts = [&](std::string_view Head) { return Message.compare(0, Head.size(), Head) == 0; };
    if (starts("The bars are too short") || starts("The bars have no length")) return BarcodeErrc::BarsTooShort;
    if (starts("The barcode is too large") || starts("The scale factor")) return BarcodeErrc::TooLarge;
    return BarcodeErrc::InvalidData;
}

BarcodeErrc CodeOf(const TBarCodeCheck& Check) {
    // None and Refused carry the drawing's own message, so their code comes from its words; the
    // other issues map one to one.
    switch (Check.Issue) {
        case TBarCodeIssue::None:
        case TBarCodeIssue::Refused:
            return RefusalCode(Check.Message);
        case TBarCodeIssue::Hidden:
            return BarcodeErrc::Hidden;
        case TBarCodeIssue::EmptyData:
            return BarcodeErrc::EmptyData;
        case TBarCodeIssue::InvisibleBars:
            return BarcodeErrc::InvisibleBars;
        case TBarCodeIssue::PostnetNonDigit:
            return BarcodeErrc::PostnetNonDigit;
        case TBarCodeIssue::FunctionCharacter:
            return BarcodeErrc::FunctionCharacter;
        case TBarCodeIssue::ZeroModuleWidth:
            return BarcodeErrc::ZeroModuleWidth;
        case TBarCodeIssue::DoesNotFit:
            return BarcodeErrc::DoesNotFit;
    }
    return BarcodeErrc::InvalidData;
}

void CheckOption(bool Good, const std::string& Message) {
    if (!Good) Fail(BarcodeErrc::InvalidOption, Message);
}

// A bar as an interval along the reading direction and its length across it.
struct Bar {
    int From, To;  // reading positions, From < To
    // The extent across the reading direction; it is never negative because BarOf orders the
    // corners first.
    int Length;
};

// Accepts corners in either order. For example, a vertical bar with Top 10, Bottom 40, Left 0 and
// Right 3 gives From -40, To -10 and Length 3, so the lower bar on the page reads first.
Bar BarOf(const TRect& R, TDirection Dir) {
    const int left = std::min(R.Left, R.Right), right = std::max(R.Left, R.Right);
    const int top = std::min(R.Top, R.Bottom), bottom = std::max(R.Top, R.Bottom);
    // Vertical symbols read upwards: the reading position grows as y falls.
    if (Dir == TDirection::Vertical) return {-bottom, -top, right - left};
    return {left, right, bottom - top};
}

// The bars of Calls (fills in the colour BarColor) as rows of modules; with
// TwoLevels a first row of the full-length bars only.
std::vector<std::string> ModuleRows(const std::vector<CanvasCall>& Calls, TDirection Dir, TColor BarColor,
                                    int ModuleWidth, bool TwoLevels) {
    std::vector<Bar> bars;
    // first and last span all bars along the reading direction; longest is the full bar length
    // that picks the top row.
    int first = INT_MAX, last = INT_MIN, longest = 0;
    for (const auto& c : Calls) {
        // Only fills in the bar colour count, and zero-width or zero-length fills are skipped, so
        // background and text fills do not become bars.
        if (c.Op != CanvasCall::Kind::FillRect || c.BrushColor != BarColor) continue;
        const Bar b = BarOf(c.R, Dir);
        if (b.From == b.To || b.Length == 0) continue;
        bars.push_back(b);
        first = std::min(first, b.From);
        last = std::max(last, b.To);
        longest = std::max(longest, b.Length);
    }
    if (bars.empty()) Fail(BarcodeErrc::InvalidData, "no bars were drawn");
    // Each edge must lie a whole number of modules from the first edge; an edge off the grid
    // throws rather than rounds. For example, with ModuleWidth 3 and first 10, edge 19 is module 3
    // and edge 20 throws.
    auto module = [&](int Position) {
        if ((Position - first) % ModuleWidth != 0)
            Fail(BarcodeErrc::InvalidData,
                 "a bar edge lies off the grid of " + std::to_string(ModuleWidth) + "-pixel modules");
        return static_cast<size_t>((Position - first) / ModuleWidth);
    };
    // The row covers only the span from the first bar's leading edge to the last bar's trailing
    // edge, with nothing outside the bars.
    const size_t modules = module(last);
    std::vector<std::string> rows(TwoLevels ? 2 : 1, std::string(modules, '0'));
    for (const Bar& b : bars) {
        const size_t from = module(b.From), to = module(b.To);
        // In two-level output the top row takes only bars as long as the longest; the bottom row
        // takes every bar.
        if (TwoLevels && b.Length == longest) std::fill(rows[0].begin() + from, rows[0].begin() + to, '1');
        std::fill(rows.back().begin() + from, rows.back().begin() + to, '1');
    }
    return rows;
}

// Takes the message boxes of the calling thread while it lives.
class RefusalCapture {
public:
    // The sink keeps only the first message and answers IDOK, so drawing goes on without a dialog;
    // the sink it replaces is kept in FOld.
    RefusalCapture()
        : FOld(Application.SetMessageSink([this](const std::string& Text, const std::string&, int) {
              if (Message.empty()) Message = Text;
              return IDOK;
          })) {}
    // Runs during unwinding too, so the previous sink comes back even when drawing throws.
    ~RefusalCapture() { Application.SetMessageSink(std::move(FOld)); }
    RefusalCapture(const RefusalCapture&) = delete;
    RefusalCapture& operator=(const RefusalCapture&) = delete;

    // The first message shown while the capture lived; empty if none was shown.
    std::string Message;

private:
    TApplication::TMessageSink FOld;
};

std::unique_ptr<TKordix> CopyOf(const TKordix& Control) {
    // A parentless control that gets only the listed state: designing flag, code settings, font,
    // colours, size, visibility and bar widths.
    auto copy = std::make_unique<TKordix>(nullptr);
    copy->SetDesigning((Control.ComponentState() & csDesigning) != 0);
    copy->Code().RestoreSettings(Control.Code().Settings());
    copy->SetFont(Control.Font());
    copy->SetBackColor(Control.BackColor());
    copy->SetBarColor(Control.BarColor());
    copy->SetWidth(Control.Width());
    copy->SetHeight(Control.Height());
    copy->Visible = Control.Visible;
    copy->SetBarWidths(Control.BarWidths());
    return copy;
}

int ModuleDots(const TKordix& Control, double Factor) {
    // The density's value plus one is the module in control units, scaled by Factor and rounded;
    // for example, a density of value 1 at factor 2.5 gives 5 dots.
    return RoundInt((static_cast<int>(Control.Code().Density()) + 1) * Factor);
}

}  // namespace

const char* BarcodeErrcName(BarcodeErrc Code) {
    static constexpr std::array<const char*, 13> kNames = {
        "InvalidOption", "InvalidText",     "EmptyData",    "InvalidData", "FunctionCharacter",
        "PostnetNonDigit", "InvisibleBars", "ZeroModuleWidth", "BarsTooShort", "DoesNotFit",
        "TooLarge",      "Hidden",          "WriteFailed",
    };
    // Code 1 is the first name. Code 0 wraps to a huge size_t and, like any value past the end,
    // gives "Unknown".
    const size_t i = static_cast<size_t>(Code) - 1;
    return i < kNames.size() ? kNames[i] : "Unknown";
}

int MainBarLength(const TKordix& Control, int ModuleWidth, int Across) {
    const TCode& code = Control.Code();
    const TBarCodeType symbology = code.Symbology();
    // Takes away the text band (only when text is on and the symbology does not force it off) and
    // the symbology's margin. Symbologies whose shortest bar reaches the text band lose one more
    // dot. Small Across can give zero or less, and FitPhysicalSize probes with 0 to learn the
    // overhead.
    const int fontHeight = code.TextAutosize() ? AutosizedFontHeight(Across) : Control.Font().Height();
    const SymbologyRules& rules = RulesOf(symbology);
    const bool textOn = code.TextOn() && rules.Forced.TextOn.value_or(true);
    const int bar = Across - TextBandHeight(symbology, ModuleWidth, textOn, fontHeight) - BarHeightMargin(symbology);
    return rules.Shortest == ShortestBar::ToTextBand ? bar - 1 : bar;
}

PhysicalFit FitPhysicalSize(TKordix& Control, const PhysicalSize& Size) {
    PhysicalFit fit;
    // Without an X-dimension the factor given in Size stays unchanged.
    fit.Factor = Size.Factor;
    const int res = Size.Resolution;
    CheckOption(res > 0 && res <= kMaxResolution,
                "sizes in millimetres need a resolution between 1 and " + std::to_string(kMaxResolution) +
                    " dots per inch, not " + std::to_string(res));
    CheckOption(std::isfinite(Size.Factor) && Size.Factor > 0,
                "the scale factor must be a number above 0, not " + Figure(Size.Factor));
    CheckOption(std::isfinite(Size.XDimension) && Size.XDimension >= 0,
                "the X-dimension must be a length in millimetres, not " + Figure(Size.XDimension));
    CheckOption(std::isfinite(Size.BarHeight) && Size.BarHeight >= 0,
                "the bar height must be a length in millimetres, not " + Figure(Size.BarHeight));
    CheckOption(std::isfinite(Size.TextSize) && Size.TextSize >= 0 && DotsFor(Size.TextSize, res) < kMaxDrawingPixels,
                "the text size must be a size in points, not " + Figure(Size.TextSize));
    if (Size.TextSize > 0) {
        // For example, 10 pt at 300 dpi is 10 * 300 / 72, about 41.7, rounded to 42 pixels and
        // never below 1; the height is stored negated.
        const int pixels = std::max(1, RoundInt(Size.TextSize * res / kPointsPerInch));
        Control.Font().SetHeight(-pixels);
    }
    // An X-dimension sets High density and makes the factor the whole dot count per module.
    if (Size.XDimension > 0) {
        const double exact = DotsFor(Size.XDimension, res);
        CheckOption(exact < kMaxDrawingPixels, "the X-dimension " + Figure(Size.XDimension) + " mm is too large");
        const int dots = RoundInt(exact);
        CheckOption(dots >= 1, "the X-dimension " + Figure(Size.XDimension) + " mm is " + Figure(exact) +
                                   " dots at " + std::to_string(res) +
                                   " dpi, which rounds to 0: use a larger X-dimension or resolution");
        const double achieved = MmFor(dots, res);
        // Warns when rounding moves the X-dimension by more than 10%. For example, 0.15 mm at 203
        // dpi is 1.2 dots, which rounds to 1 dot or 0.125 mm, about 17% off.
        if (std::abs(achieved - Size.XDimension) > 0.1 * Size.XDimension)
            fit.Warning = "the X-dimension is " + Figure(achieved) + " mm (" + std::to_string(dots) + " dots at " +
                          std::to_string(res) + " dpi), not the " + Figure(Size.XDimension) + " mm asked";
        Control.Code().SetDensity(TDensity::High);
        fit.Factor = dots;
    }
    if (Size.BarHeight > 0) {
        const double wantedExact = DotsFor(Size.BarHeight, res);
        // A height too large to count in dots becomes INT_MAX, which skips the search and fails
        // the check below.
        const int wanted = wantedExact < kMaxDrawingPixels ? RoundInt(wantedExact) : INT_MAX;
        // The first estimate adds back the overhead that MainBarLength removes at extent 0. The
        // loops then climb to the first extent that reaches the wanted length and step down to the
        // smallest extent that still does.
        const int module = ModuleDots(Control, fit.Factor);
        // The extent across the bars that gives them that length: it grows
        // with the bars one for one, but for a text that grows with it.
        int across = wanted == INT_MAX ? INT_MAX : wanted - MainBarLength(Control, module, 0);
        while (across < kMaxDrawingPixels && MainBarLength(Control, module, across) < wanted) ++across;
        while (across > 1 && MainBarLength(Control, module, across - 1) >= wanted) --across;
        // Fails when the height rounds to 0 dots, exceeds the pixel limit, or no extent within the
        // limit gives a bar of at least one dot.
        CheckOption(wanted >= 1 && across <= kMaxDrawingPixels && MainBarLength(Control, module, across) >= 1,
                    "bars of " + (wanted == INT_MAX ? Figure(wantedExact) : std::to_string(wanted)) + " dots at " +
                        std::to_string(res) + " dpi cannot be drawn");
        // The control's side times the factor gives the extent: a factor a
        // little off the whole one keeps the module width and makes the
        // extent exact; where none does, the nearest side at the factor.
        const double base = fit.Factor;
        // For example, across 100 at factor 3 gives side 33, but s = 32 is tried first: 100 / 32 =
        // 3.125 still rounds to 3 dots for a one-unit module, and 32 * 3.125 is exactly 100, so
        // side 32 and factor 3.125 are kept.
        int side = std::max(1, RoundInt(across / base));
        double factor = base;
        // The first of the three sides that passes wins; if none passes, the rounded side stays at
        // the unchanged factor.
        for (int s = std::max(1, side - 1); s <= side + 1; ++s) {
            const double f = static_cast<double>(across) / s;
            if (ModuleDots(Control, f) == module && RoundInt(s * f) == across) {
                side = s;
                factor = f;
                break;
            }
        }
        fit.Factor = factor;
        // Vertical symbols run their bars across the width, so the width holds the extent;
        // otherwise the height does.
        if (Control.Code().Direction() == TDirection::Vertical)
            Control.SetWidth(side);
        else
            Control.SetHeight(side);
    }
    return fit;
}

// ---- Barcode

Barcode::Barcode(TBarCodeType Symbology, std::string_view Data, const BarcodeOptions& O) {
    // The unsigned cast makes a negative value fail the same bound.
    CheckOption(static_cast<unsigned>(Symbology) < kBarCodeTypeCount, "unknown symbology");
    CheckOption(O.Resolution > 0 && O.Resolution <= kMaxResolution,
                "the resolution must be between 1 and " + std::to_string(kMaxResolution) + " dots per inch, not " +
                    std::to_string(O.Resolution));
    CheckOption(std::isfinite(O.BarHeight) && O.BarHeight > 0,
                "the bar height must be a length in millimetres, not " + Figure(O.BarHeight));
    CheckOption(std::isfinite(O.TextSize) && O.TextSize > 0,
                "the text size must be a size in points, not " + Figure(O.TextSize));
    // A ratio of 0 means none is asked for; any other ratio must lie within the bounds and is
    // allowed only for symbologies with wide elements.
    CheckOption(O.WideRatio == 0 || (O.WideRatio >= kMinWideRatio && O.WideRatio <= kMaxWideRatio),
                "the wide-to-narrow ratio must be between 2 and 3, not " + Figure(O.WideRatio));
    CheckOption(O.WideRatio == 0 || RulesOf(Symbology).WideModules != 0,
                std::string(RulesOf(Symbology).DisplayName) + " has no wide elements to set a ratio for");
    CheckOption(O.BarReduce >= 0, "the bar reduction must be 0 or more dots, not " + std::to_string(O.BarReduce));
    std::string data;
    // The data is converted strictly before any control exists, so a character with no
    // Windows-1252 form fails with InvalidText, named by its position.
    if (std::string why = Utf8ToCp1252Checked(Data, data, "the data"); !why.empty())
        Fail(BarcodeErrc::InvalidText, why);

    FControl = std::make_unique<TKordix>(nullptr);
    TKordix& k = *FControl;
    TCode& c = k.Code();
    // In the order of the control's own setting up, so that what a
    // symbology forces applies as it would there.
    c.SetCode(Symbology);
    c.SetCaption(data);
    c.SetAutoSize(true);
    c.SetDensity(O.Density);
    c.SetCtrlChar(O.CheckCharacter);
    c.SetDirection(O.Direction);
    k.SetBackColor(O.BackColor);
    k.SetBarColor(O.BarColor);
    c.SetTextOn(O.Text);
    k.Font().SetName(O.FontName);
    // The starting factor of 1 holds unless an X-dimension replaces it.
    const PhysicalFit fit = FitPhysicalSize(k, {O.XDimension, O.BarHeight, O.TextSize, O.Resolution, 1});
    const int module = ModuleDots(k, fit.Factor);
    // The reduction can only be checked after the fit, because its limit depends on the fitted
    // module width in dots.
    CheckOption(O.BarReduce <= MaxBarReduce(module), BarReduceProblem(O.BarReduce, module, "dot"));
    k.SetBarWidths({O.BarReduce, O.WideRatio});
    FFactor = fit.Factor;
    FResolution = O.Resolution;
    if (!fit.Warning.empty()) FWarnings.push_back(fit.Warning);
    try {
        Settle(TCheckOptions{O.FunctionChars});
    } catch (const BarcodeError& e) {
        // For bars too short, the handler searches up one dot at a time from the asked height,
        // refitting the same control, and throws naming the first height the check does not
        // refuse. If none below 4096 dots works, it rethrows the original error. Every path
        // throws, so the refitted control is never used.
        if (e.Code() != BarcodeErrc::BarsTooShort) throw;
        // Name the bar height that reads, in the units it was asked in.
        for (int dots = RoundInt(DotsFor(O.BarHeight, O.Resolution)) + 1; dots < 4096; ++dots) {
            TKordix& probe = *FControl;
            const double mm = MmFor(dots, O.Resolution);
            const PhysicalFit f = FitPhysicalSize(probe, {O.XDimension, mm, O.TextSize, O.Resolution, 1});
            // Any result other than Refused ends the search, even a different issue.
            if (CheckBarCode(probe, f.Factor, TCheckOptions{O.FunctionChars}).Issue != TBarCodeIssue::Refused)
                Fail(BarcodeErrc::BarsTooShort, "The bars are too short to read: they must be at least " +
                                                    Figure(mm) + " mm long (" + std::to_string(dots) +
                                                    " dots at " + std::to_string(O.Resolution) + " dpi)");
        }
        throw;
    }
}

Barcode Barcode::FromControl(const TKordix& Control, double Factor, const TCheckOptions& Options, int Resolution) {
    // A resolution of 0 is allowed here: millimetre sizes then read 0 and vector pages are
    // unscaled.
    CheckOption(Resolution >= 0 && Resolution <= kMaxResolution,
                "the resolution must be between 0 and " + std::to_string(kMaxResolution) + " dots per inch, not " +
                    std::to_string(Resolution));
    Barcode b;
    // Works on a copy, so Settle's caption change never reaches the caller's control.
    b.FControl = CopyOf(Control);
    b.FFactor = Factor;
    b.FResolution = Resolution;
    b.Settle(Options);
    return b;
}

void Barcode::Settle(const TCheckOptions& Options) {
    // One check at the stored factor; a failure throws with the mapped code.
    const TBarCodeCheck c = CheckBarCode(*FControl, FFactor, Options);
    if (!c) Fail(CodeOf(c), c.Message);
    if (!c.Warning.empty()) FWarnings.push_back(c.Warning);
    // The drawing would store the cut of an EAN or UPC text: done here, so
    // that drawing changes nothing.
    FControl->Code().SetCaption(c.Data);
    // Width and height are at least 1 even if the check reports 0.
    FWidth = std::max(1, c.Width);
    FHeight = std::max(1, c.Height);
    FModuleWidth = c.ModuleWidth;
}

// Each Barcode owns its own control, rebuilt by CopyOf rather than shared.
Barcode::Barcode(const Barcode& Other)
    : FControl(CopyOf(*Other.FControl)),
      FFactor(Other.FFactor),
      FResolution(Other.FResolution),
      FWidth(Other.FWidth),
      FHeight(Other.FHeight),
      FModuleWidth(Other.FModuleWidth),
      FWarnings(Other.FWarnings) {}

Barcode& Barcode::operator=(const Barcode& Other) {
    // Builds the copy first and then move-assigns it, so a throwing copy leaves *this unchanged.
    if (this != &Other) *this = Barcode(Other);
    return *this;
}

Barcode::Barcode(Barcode&&) noexcept = default;
Barcode& Barcode::operator=(Barcode&&) noexcept = default;
Barcode::~Barcode() = default;

TBarCodeType Barcode::Symbology() const { return FControl->Code().Symbology(); }

// The caption holds Windows-1252 bytes, already cut by Settle, and is returned as UTF-8.
std::string Barcode::Data() const { return Cp1252ToUtf8(FControl->Code().Caption()); }

// Derived from the pixel sizes at FResolution; each is 0 when the resolution is 0.
double Barcode::WidthMm() const { return MmFor(FWidth, FResolution); }
double Barcode::HeightMm() const { return MmFor(FHeight, FResolution); }
double Barcode::XDimensionMm() const { return MmFor(FModuleWidth, FResolution); }

int Barcode::BarLength() const {
    const bool vertical = FControl->Code().Direction() == TDirection::Vertical;
    // The extent across the bars is the width for vertical symbols and the height otherwise.
    return MainBarLength(*FControl, FModuleWidth, vertical ? FWidth : FHeight);
}

void Barcode::Draw(TCanvas& Canvas, int X, int Y) const {
    // Refusals come as messages, not return values; the first one becomes a BarcodeError once
    // drawing returns.
    RefusalCapture capture;
    FControl->DrawBarCode(Canvas, X, Y, FFactor);
    if (!capture.Message.empty()) Fail(RefusalCode(capture.Message), capture.Message);
}

std::vector<std::string> Barcode::Modules() const {
    // The symbol's own modules: the output's bar widths left out.
    const auto plain = CopyOf(*FControl);
    // With the bar widths reset, the bars are drawn without the output's reduction or ratio, so
    // their edges can fall on the grid ModuleRows requires.
    plain->SetBarWidths({});
    RecordingCanvas canvas;
    {
        // The inner scope restores the message sink before the recorded calls are read.
        RefusalCapture capture;
        plain->DrawBarCode(canvas, 0, 0, FFactor);
        if (!capture.Message.empty()) Fail(RefusalCode(capture.Message), capture.Message);
    }
    return ModuleRows(canvas.Calls, FControl->Code().Direction(), FControl->BarColor(), FModuleWidth,
                      RulesOf(Symbology()).TwoBarHeights);
}

BarcodeImage Barcode::Image() const {
    // The product is taken in 64 bits so it cannot overflow before the 100-million check; the
    // buffer is then copied at 3 bytes per pixel.
    if (static_cast<int64_t>(FWidth) * FHeight > kMaxImagePixels)
        Fail(BarcodeErrc::TooLarge, "the image would be " + std::to_string(FWidth) + " x " + std::to_string(FHeight) +
                                        " pixels, more than 100 million");
    RasterCanvas canvas(FWidth, FHeight, clWhite);
    Draw(canvas, 0, 0);
    BarcodeImage image;
    image.Width = FWidth;
    image.Height = FHeight;
    image.Resolution = FResolution;
    image.Rgb.assign(canvas.Data(), canvas.Data() + static_cast<size_t>(FWidth) * FHeight * 3);
    return image;
}

void Barcode::Write(const std::string& Path, FileFormat Format) const {
    // Uses the suffix after the last dot, in any case: "a.PNG" is PNG, while a name with no dot or
    // another suffix fails.
    if (Format == FileFormat::FromExtension) {
        const size_t dot = Path.rfind('.');
        std::string ext = dot == std::string::npos ? "" : Path.substr(dot + 1);
        for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (ext == "png") Format = FileFormat::PNG;
        else if (ext == "svg") Format = FileFormat::SVG;
        else if (ext == "pdf") Format = FileFormat::PDF;
        else Fail(BarcodeErrc::InvalidOption, "cannot tell the format of '" + Path + "': name it .png, .svg or .pdf");
    }
    std::string error;
    if (Format == FileFormat::PNG) {
        // PNG output has the same pixel limit as Image, and the canvas gets the resolution before
        // saving.
        if (static_cast<int64_t>(FWidth) * FHeight > kMaxImagePixels)
            Fail(BarcodeErrc::TooLarge, "the image would be " + std::to_string(FWidth) + " x " +
                                            std::to_string(FHeight) + " pixels, more than 100 million");
        RasterCanvas canvas(FWidth, FHeight, clWhite);
        canvas.SetResolution(FResolution);
        Draw(canvas, 0, 0);
        if (!canvas.SavePng(Path, &error)) Fail(BarcodeErrc::WriteFailed, error);
        return;
    }
    // The document appears under Path only when Finish completes it.
    VectorCanvas canvas(Format == FileFormat::PDF ? VectorCanvas::Format::PDF : VectorCanvas::Format::SVG, Path,
                        FWidth, FHeight, FResolution > 0 ? kPointsPerInch / FResolution : 1.0);
    // An open failure stops before drawing. If Draw throws, the canvas is destroyed without
    // Finish, so nothing appears under Path.
    if (!canvas.Ok()) Fail(BarcodeErrc::WriteFailed, canvas.Error());
    Draw(canvas, 0, 0);
    if (!canvas.Finish()) Fail(BarcodeErrc::WriteFailed, canvas.Error());
}

}  // namespace kdx
