#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/controls/Application.h"
#include "platform/text/Cp1252.h"
#include "runtime/Encoders.h"
#include "runtime/Kdx.h"
#include "runtime/KdxData.h"
#include "runtime/Layout.h"
#include "runtime/Round.h"
#include "runtime/Symbologies.h"

namespace kdx {

thread_local int CodeWidth = 0;
thread_local int CodeHeight = 0;

int ValErrorPos(std::string_view Text) {
    const size_t n = Text.size();
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < n && Text[i] >= '0' && Text[i] <= '9') ++i;
        return i > start;
    };
    auto error = [&] { return static_cast<int>(i) + 1; };

    while (i < n && Text[i] == ' ') ++i;
    if (i < n && (Text[i] == '+' || Text[i] == '-')) ++i;
    bool mantissa = digits();
    if (i < n && Text[i] == '.') {
        ++i;
        mantissa = digits() || mantissa;
    }
    if (!mantissa) return error();
    if (i < n && (Text[i] == 'E' || Text[i] == 'e')) {
        ++i;
        if (i < n && (Text[i] == '+' || Text[i] == '-')) ++i;
        if (!digits()) return error();
    }
    return i == n ? 0 : error();
}

namespace {

const std::string kMessageCaption = "Message Box";

// Shows the refusal; the drawing then stops.
bool Refuse(const std::string& Text) {
    Application.MessageBox(Text, kMessageCaption, 0);
    return false;
}

// The refusal text for a character the encoder cannot encode.
std::string UnencodableMessage(TBarCodeType Symbology, std::string_view Data, const Unencodable& Bad) {
    std::string text =
        std::string(RulesOf(Symbology).DisplayName) + " cannot encode " + CharacterAt(Data, Bad.Position);
    if (!Bad.Reason.empty()) text += " " + std::string(Bad.Reason);
    return text;
}

// The refusal text for a caption that does not read as a number: the
// message callers know, followed by the first character that is no digit.
std::string NotNumericMessage(TBarCodeType Symbology, std::string_view Caption) {
    const std::string head = "Caption should be numeric: ";
    const size_t bad = FirstNonDigit(Caption);
    // A text of digits alone reads as a number unless it is empty.
    if (bad == kAllEncodable)
        return head + "the " + std::string(RulesOf(Symbology).DisplayName) + " caption is empty";
    return head + UnencodableMessage(Symbology, Caption, {bad, {}});
}

// Applies the fixed-length rule of the symbology to Data; false when refused.
// A text one digit longer than the data is taken as the data and its check
// digit (a whole GTIN): Data becomes the data when that digit is right, and
// the text is refused when it is wrong, so that no digit is ever dropped
// silently. Only works out the cut: the caller stores it once nothing else
// refuses the drawing.
bool ApplyLengthRule(TBarCodeType Symbology, std::string& Data) {
    const FixedLength& rule = RulesOf(Symbology).Length;
    if (rule.Length == 0) return true;
    const size_t n = Data.size();
    if (n < rule.Length || (!rule.CheckDigit && n != rule.Length)) return Refuse(rule.Message);
    if (n == rule.Length) return true;
    const std::string name = rule.Name;
    if (n > rule.Length + 1)
        return Refuse(name + " should be " + std::to_string(rule.Length) + " numeric chars, or " +
                      std::to_string(rule.Length + 1) + " with its check digit");
    // A check digit is computed from digits only: the character check
    // that follows reports anything else.
    if (FirstNonDigit(Data) != kAllEncodable) return true;
    const char expected = rule.CheckDigit(std::string_view(Data).substr(0, rule.Length));
    if (Data.back() != expected)
        return Refuse(name + " check digit should be " + expected + ", not " + Data.back());
    Data.resize(rule.Length);
    return true;
}

}  // namespace

size_t EncodedLength(TBarCodeType Symbology, size_t CaptionLength) {
    const size_t fixed = RulesOf(Symbology).Length.Length;
    return fixed != 0 ? fixed : CaptionLength;
}

int TextBandHeight(TBarCodeType Symbology, int MW, bool TextOn, int FontHeight) {
    if (const int fixed = RulesOf(Symbology).FixedTextBand; fixed != 0) return fixed;
    return TextOn ? 5 * MW - FontHeight : 5 * MW;
}

int BarHeightMargin(TBarCodeType Symbology) { return RulesOf(Symbology).BarMargin; }

std::string CharacterAt(std::string_view Data, size_t Position) {
    const auto c = static_cast<unsigned char>(Data[Position]);
    const char32_t u = Cp1252ToUnicode(c);
    const bool visible = u > 0x20 && u != 0x7F && !(u >= 0x80 && u <= 0xA0);
    std::string text = "the character ";
    if (visible) text += "\"" + Cp1252ToUtf8(Data.substr(Position, 1)) + "\" ";
    return text + "(code " + std::to_string(c) + ") at position " + std::to_string(Position + 1);
}

int64_t AutoSizeExtent(TBarCodeType Symbology, int64_t n, bool ControlChars, TDirection Dir, int64_t MW,
                       int64_t WideWidth) {
    const SymbologyRules& rules = RulesOf(Symbology);
    int64_t extent = rules.AutoSizeExtent(n, ControlChars, Dir, MW);
    if (WideWidth != 0 && rules.WideElements)
        extent += rules.WideElements(n, ControlChars) * (WideWidth - rules.WideModules * MW);
    return extent;
}

std::string BarReduceProblem(int Reduce, int MW, std::string_view Unit) {
    const std::string unit(Unit);
    const auto count = [&](int N) { return std::to_string(N) + " " + unit + (N == 1 ? "" : "s"); };
    if (MaxBarReduce(MW) == 0)
        return "A bar reduction needs narrow bars of at least 3 " + unit + "s, not " + std::to_string(MW) +
               ": it may take at most a third of them, or readers fail";
    return "A bar reduction of " + count(Reduce) + " is more than a third of the " + std::to_string(MW) + "-" + unit +
           " narrow bars, which readers fail to read: at most " + count(MaxBarReduce(MW));
}

int WideElementWidth(TBarCodeType Symbology, int MW, double Ratio) {
    const int own = RulesOf(Symbology).WideModules;
    if (own == 0 || !(Ratio > 0)) return 0;
    const auto dots = static_cast<int>(std::floor(Ratio * MW + 0.5));
    return dots == own * MW ? 0 : dots;
}

size_t FirstNonDigit(std::string_view Data) {
    for (size_t i = 0; i < Data.size(); ++i)
        if (Data[i] < '0' || Data[i] > '9') return i;
    return kAllEncodable;
}

Unencodable FirstUnencodable(TBarCodeType Symbology, std::string_view Data) {
    return RulesOf(Symbology).FirstUnencodable(Data);
}

namespace {

// A pixel count for a message; counts beyond any canvas are written in full
// without a conversion to an integer type that could not hold them.
std::string PixelCount(double Pixels) {
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", Pixels);
    return text;
}

// The refusal text for a drawing whose geometry leaves the drawable range,
// or an empty text. Worked out in 64 bits before anything is drawn.
std::string TooLarge(const TCode& Code, std::string_view Data, int X, int Y, int Width, int Height, double Factor,
                     int FontHeight, double Ratio) {
    if (!std::isfinite(Factor)) return "The scale factor is not a number";
    const double mw = std::nearbyint((static_cast<int>(Code.Density()) + 1) * Factor);
    const double w = std::nearbyint(Width * Factor), h = std::nearbyint(Height * Factor);
    const struct {
        const char* What;
        double Pixels;
    } sizes[] = {
        {"its module width", std::fabs(mw)},
        {"its width", std::fabs(w)},
        {"its height", std::fabs(h)},
        {"its font height", std::abs(static_cast<double>(FontHeight))},
        {"its position", std::max(std::abs(static_cast<double>(X)), std::abs(static_cast<double>(Y)))},
    };
    for (const auto& s : sizes)
        if (s.Pixels > kMaxDrawingPixels)
            return "The barcode is too large to draw: " + std::string(s.What) + " would be " +
                   PixelCount(s.Pixels) + " pixels, at most " +
                   std::to_string(kMaxDrawingPixels);
    const int module = static_cast<int>(std::fabs(mw));
    const int64_t length = AutoSizeExtent(Code.Symbology(), static_cast<int64_t>(Data.size()), Code.ControlChars(),
                                          Code.Direction(), module, WideElementWidth(Code.Symbology(), module, Ratio));
    if (length > kMaxDrawingPixels)
        return "The barcode is too large to draw: the symbol would be " + std::to_string(length) +
               " pixels long, at most " + std::to_string(kMaxDrawingPixels);
    return {};
}

// The refusal text for bar widths of the output that cannot be drawn with
// modules of MW pixels, or an empty text.
std::string BarWidthsProblem(const TBarWidths& Widths, int MW) {
    char figure[64];
    if (Widths.Ratio != 0 && !(Widths.Ratio >= kMinWideRatio && Widths.Ratio <= kMaxWideRatio)) {
        std::snprintf(figure, sizeof figure, "%g", Widths.Ratio);
        return std::string("The wide-to-narrow ratio must be between 2 and 3, not ") + figure;
    }
    if (Widths.Reduce < 0)
        return "The bar reduction must be 0 or more pixels, not " + std::to_string(Widths.Reduce);
    if (Widths.Reduce > MaxBarReduce(MW)) return BarReduceProblem(Widths.Reduce, MW, "pixel");
    return {};
}

// ModulWidth: 1, 2 or 3 times the factor for High, Medium, Low, rounded.
int ScaledModuleWidth(TDensity Density, double Factor) {
    return RoundInt((static_cast<int>(Density) + 1) * Factor);
}

// The shortest bars are those that zbar and ZXing-cpp both decode at that
// length and every longer one, at any density and in both directions
// (bench/min-bar-length; its table is tests/data/min-bar-length.tsv): the
// readers need pixels, not modules. The symbology table holds them.

// What sets the length of the bars across the reading direction, besides
// the extent there (Across, in canvas pixels).
struct BarLengths {
    TBarCodeType Symbology;
    int MW;
    bool TextOn;
    bool TextAutosize;
    int FontHeight;  // the control's, unless TextAutosize sets it

    // The bar that decides whether the symbol can be read: the shortest bar
    // (its bars, its add-on bars), or the full bars of a two-height symbol.
    int Shortest(int Across) const {
        const int fontHeight = TextAutosize ? AutosizedFontHeight(Across) : FontHeight;
        const int textH = TextBandHeight(Symbology, MW, TextOn, fontHeight);
        const int bar = Across - textH - BarHeightMargin(Symbology);
        switch (RulesOf(Symbology).Shortest) {
            case ShortestBar::ToTextBand:
                return bar - 1;
            case ShortestBar::AddOnBars:
                return std::min(bar, bar - textH);
            case ShortestBar::BarHeight:
                break;
        }
        return bar;
    }

    // Whether that bar is long enough to read.
    bool Readable(int Across) const {
        const SymbologyRules& rules = RulesOf(Symbology);
        const int needed = rules.ReadableBarModules != 0 ? rules.ReadableBarModules * MW : rules.ReadableBarPixels;
        return Shortest(Across) >= needed;
    }

    // Whether every extent from Across up to Top gives readable bars. Eight
    // in a row decide: eight pixels more lengthen every bar by at least six
    // (the text band of TextAutosize grows by a pixel in eight, and the add-on
    // bars lose that pixel twice), and the length needed stays the same.
    bool AllFrom(int Across, int Top) const {
        for (int c = Across; c <= std::min(Top, Across + 7); ++c)
            if (!Readable(c)) return false;
        return true;
    }
};

// The smallest control side (height horizontal, width vertical) from which
// every side up to the largest that can be drawn gives readable bars; 0 when
// there is none. Factor is above 0, so the extent grows with the side.
int SmallestReadableSide(const BarLengths& Bars, double Factor) {
    const auto across = [Factor](int64_t Side) { return RoundInt(static_cast<double>(Side) * Factor); };
    const int64_t largest = std::numeric_limits<int>::max();
    const int top = static_cast<int>(std::min<int64_t>(kMaxDrawingPixels, across(largest)));
    const auto settled = [&](int64_t Side) {
        const int c = across(Side);
        return c > top || Bars.AllFrom(c, top);
    };
    if (!settled(largest)) return 0;
    int64_t lo = 1, hi = largest;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (settled(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    // Above a factor of 1 the sides skip extents, perhaps one with bars too
    // short: the sides just below may give readable bars as well.
    while (lo > 1 && Bars.Readable(across(lo - 1))) --lo;
    return across(lo) <= top ? static_cast<int>(lo) : 0;
}

// The refusal text for bars too short to read across the reading direction
// (of no length at all, too), or an empty text. Side is the control's height
// (horizontal) or width (vertical). Worked out from the settings alone: the
// control's font and settings stay as they are.
std::string BarsTooShort(const TCode& Code, int Side, double Factor, int FontHeight) {
    const BarLengths bars{Code.Symbology(), ScaledModuleWidth(Code.Density(), Factor), Code.TextOn(),
                          Code.TextAutosize(), FontHeight};
    if (Factor > 0 && bars.Readable(RoundInt(Side * Factor))) return {};
    const bool vertical = Code.Direction() == TDirection::Vertical;
    if (!(Factor > 0)) {
        char factor[64];
        std::snprintf(factor, sizeof factor, "%g", Factor == 0 ? 0.0 : Factor);
        return std::string("The bars have no length at a scale factor of ") + factor;
    }
    const int needed = SmallestReadableSide(bars, Factor);
    if (needed == 0)
        return std::string("The bars are too short to read at any control ") + (vertical ? "width" : "height");
    return "The bars are too short to read: the control must be at least " + std::to_string(needed) + " pixels " +
           (vertical ? "wide" : "high");
}

}  // namespace

void TKordix::DrawBarCode(TCanvas& ACanvas, int X, int Y, double Factor) { Draw(ACanvas, X, Y, Factor); }

bool TKordix::Draw(TCanvas& ACanvas, int X, int Y, double Factor) {
    TCode& code = *FCode;
    const auto symbology = code.Symbology();
    const SymbologyRules& rules = RulesOf(symbology);

    // 1. Range.
    if (static_cast<unsigned>(symbology) >= kBarCodeTypeCount) return Refuse("Not implemented");
    // A bound field whose value gives no data: the caption still holds the
    // last record's data, which is not this record's.
    if (!FDataProblem.empty()) return Refuse(FDataProblem);
    // 2. Numeric check.
    if (rules.NumericCheck) {
        ECode = ValErrorPos(code.Caption());
        if (ECode != 0) return Refuse(NotNumericMessage(symbology, code.Caption()));
    }
    // 3. Visibility.
    if (!Visible && !(ComponentState() & csDesigning)) return false;
    // 4. Length rules, what the encoder itself cannot take, and sizes that
    // cannot be drawn or leave the bars too short: all judged on the data as
    // it would be cut, and all before anything changes. Only a drawing that
    // goes ahead stores the cut (through the setter, so the owner hears it).
    std::string data = code.Caption();
    if (!ApplyLengthRule(symbology, data)) return false;
    if (const Unencodable bad = FirstUnencodable(symbology, data); bad.Position != kAllEncodable)
        return Refuse(UnencodableMessage(symbology, data, bad));
    if (const std::string why = TooLarge(code, data, X, Y, Width(), Height(), Factor, FFont.Height(),
                                         FBarWidths.Ratio);
        !why.empty())
        return Refuse(why);
    if (const std::string why = BarWidthsProblem(FBarWidths, ScaledModuleWidth(code.Density(), Factor)); !why.empty())
        return Refuse(why);
    const int side = code.Direction() == TDirection::Vertical ? Width() : Height();
    if (const std::string why = BarsTooShort(code, side, Factor, FFont.Height()); !why.empty()) return Refuse(why);
    code.SetCaption(data);

    // 5. Preparation.
    const TDirection dir = code.Direction();
    const bool vertical = dir == TDirection::Vertical;
    CodeWidth = RoundInt(Width() * Factor);
    CodeHeight = RoundInt(Height() * Factor);
    ModulWidth = ScaledModuleWidth(code.Density(), Factor);
    const int MW = ModulWidth;
    WideWidth = WideElementWidth(symbology, MW, FBarWidths.Ratio);
    BarReduce = FBarWidths.Reduce;
    if (!vertical) {
        CurX = X + rules.StartModules * MW;
        CurXReal = static_cast<float>(CurX);
        CurY = Y + 2;
    } else {
        CurX = X + 2;
        CurY = 10 * MW;
        CurXReal = static_cast<float>(CurY);
    }
    ACanvas.Brush.SetColor(FBackColor);
    ACanvas.Font.Assign(FFont);
    ACanvas.Brush.SetColor(FBackColor);
    if (code.TextAutosize()) FFont.SetHeight(AutosizedFontHeight(vertical ? CodeWidth : CodeHeight));
    // A symbology without text draws none, whatever was stored before it was chosen.
    if (rules.Forced.TextOn) code.SetTextOn(*rules.Forced.TextOn);
    TextH = TextBandHeight(symbology, MW, code.TextOn(), FFont.Height());
    ACanvas.Pen.SetColor(code.Border() ? clBlack : FBackColor);

    // 6. Step and extent.
    StepXReal = static_cast<float>(MW);
    if (code.AutoSize()) {
        const int64_t extent = AutoSizeExtent(symbology, static_cast<int64_t>(code.Caption().size()),
                                              code.ControlChars(), dir, MW, WideWidth);
        (vertical ? CodeHeight : CodeWidth) = static_cast<int>(extent);
    }
    // 7. Vertical start: ten modules above the bottom edge, drawn upwards.
    if (vertical) {
        CurY = Y + CodeHeight - 10 * MW;
        CurXReal = static_cast<float>(CurY);
    }
    // 8. Background and border.
    if (!code.Transparent()) {
        ACanvas.Brush.SetColor(FBackColor);
        if (rules.ThinBackgroundPen && !vertical) ACanvas.Pen.SetWidth(0);
        ACanvas.Rectangle(X, Y, X + CodeWidth, Y + CodeHeight);
    }
    // 9. Colours handed to the encoder.
    ACanvas.Brush.SetStyle(TBrushStyle::bsSolid);
    if (rules.BlackBrush) {
        ACanvas.Brush.SetColor(clBlack);
    } else {
        ACanvas.Brush.SetColor(FBackColor);
        ACanvas.Pen.SetColor(code.Border() ? clBlack : FBackColor);
    }
    // 10. The encoder.
    const int barHeight = (vertical ? CodeWidth : CodeHeight) - TextH - BarHeightMargin(symbology);
    rules.Draw(*this, ACanvas, {X, Y, dir, barHeight, code.Caption(), code.TextOn(), CodeWidth, CodeHeight});
    return true;
}

}  // namespace kdx
