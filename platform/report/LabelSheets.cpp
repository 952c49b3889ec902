/*
 * Describes the label sheets a report can print on: a fixed table of common office sheets, plus
 * custom sheets parsed from text of the form PAPER:ACROSSxDOWN:WIDTHxHEIGHT with optional margins
 * and gaps. LabelSheetProblem checks that a sheet fits its paper. LayOutLabelSheet runs that
 * check, then sets up a TQuickRep's paper, margins and columns and adds one detail band per label,
 * so a sheet goes from ParseLabelSheet or the table into LayOutLabelSheet. All measures are
 * millimetres.
 */
#include "platform/report/LabelSheets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace kdx {

namespace {

// The measures a sheet gives its report, to 0.00001 mm (inch fractions stay
// exact): the form stores them as typed, without the noise of arithmetic.
double Rounded(double Millimetres) { return std::round(Millimetres * 1e5) / 1e5; }

std::string Number(double Value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", Value);
    return text;
}

std::string TitleOf(const TLabelSheet& S) {
    // For a4-3x8 this gives "A4, 3 x 8 labels of 63.5 x 33.9 mm". Any paper other than A4 is
    // titled Letter.
    return std::string(S.Paper == TQRPaperSize::A4 ? "A4" : "Letter") + ", " + std::to_string(S.Across) + " x " +
           std::to_string(S.Down) + " labels of " + Number(S.LabelWidth) + " x " + Number(S.LabelHeight) + " mm";
}

TLabelSheet Stock(const char* Name, TQRPaperSize Paper, int Across, int Down, double Width, double Height,
                  double Left, double Top, double ColumnGap, double RowGap = 0, const char* Title = nullptr) {
    // Title starts empty; an explicit Title replaces the generated one, which the Letter sheets
    // use to show inches.
    TLabelSheet s{Name, "", Paper, Across, Down, Width, Height, Left, Top, ColumnGap, RowGap};
    s.Title = Title ? Title : TitleOf(s);
    return s;
}

// Width and height of the paper, portrait.
std::pair<double, double> PaperOf(TQRPaperSize Paper) {
    // A report made only to read this paper size's dimensions.
    TQuickRep r(nullptr);
    r.PaperSize = Paper;
    return {r.PaperWidth(), r.PaperHeight()};
}

bool ParseNumber(std::string_view Text, double& Value) {
    if (Text.empty()) return false;
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    // The whole text must be one finite number: "3x" and "inf" fail, "1e3" passes, and a leading
    // '+' is refused by from_chars.
    return ec == std::errc() && end == Text.data() + Text.size() && std::isfinite(Value);
}

// "AxB" into two numbers.
bool ParsePair(std::string_view Text, char Separator, double& A, double& B) {
    const size_t at = Text.find(Separator);
    // Splits at the first separator, so "3x8" gives 3 and 8, while "3x8x2" fails because "8x2" is
    // not a number.
    return at != std::string_view::npos && ParseNumber(Text.substr(0, at), A) && ParseNumber(Text.substr(at + 1), B);
}

}  // namespace

const std::vector<TLabelSheet>& LabelSheets() {
    using enum TQRPaperSize;
    // Name, paper, across, down, label width and height, left and top
    // margins, gaps between columns (and rows): the common office sheets.
    static const std::vector<TLabelSheet> sheets = {
        Stock("a4-3x7", A4, 3, 7, 63.5, 38.1, 7.25, 15.15, 2.5),
        Stock("a4-2x7", A4, 2, 7, 99.1, 38.1, 4.65, 15.15, 2.5),
        Stock("a4-3x8", A4, 3, 8, 63.5, 33.9, 7.25, 12.9, 2.5),
        Stock("a4-2x4", A4, 2, 4, 99.1, 67.7, 4.65, 13.1, 2.5),
        Stock("a4-5x13", A4, 5, 13, 38.1, 21.2, 4.75, 10.7, 2.5),
        // Letter sheets are measured in inches: 2 5/8 x 1 inch is 66.675 x 25.4 mm.
        Stock("letter-3x10", Letter, 3, 10, 66.675, 25.4, 4.7625, 12.7, 3.175, 0,
              "Letter, 3 x 10 labels of 66.7 x 25.4 mm (2 5/8 x 1 in)"),
        Stock("letter-2x10", Letter, 2, 10, 101.6, 25.4, 3.96875, 12.7, 4.7625, 0,
              "Letter, 2 x 10 labels of 101.6 x 25.4 mm (4 x 1 in)"),
        Stock("letter-2x5", Letter, 2, 5, 101.6, 50.8, 3.96875, 12.7, 4.7625, 0,
              "Letter, 2 x 5 labels of 101.6 x 50.8 mm (4 x 2 in)"),
    };
    return sheets;
}

std::string ParseLabelSheet(std::string_view Text, TLabelSheet& Sheet) {
    for (const TLabelSheet& s : LabelSheets())
        if (s.Name == Text) {
            Sheet = s;
            return {};
        }
    const std::string wrong = "'" + std::string(Text) +
                              "' is neither a label sheet of the table nor PAPER:ACROSSxDOWN:WIDTHxHEIGHT"
                              "[:LEFT,TOP[:COLUMNGAP,ROWGAP]] (e.g. a4:3x8:70x37)";
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t colon = Text.find(':', start);
        // Empty parts are kept: "a4::70x37" gives three parts, the middle one empty, and it then
        // fails to parse.
        parts.push_back(Text.substr(start, colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (parts.size() < 3 || parts.size() > 5) return wrong;
    TLabelSheet s;
    if (parts[0] == "a4" || parts[0] == "A4")
        s.Paper = TQRPaperSize::A4;
    else if (parts[0] == "letter" || parts[0] == "Letter")
        s.Paper = TQRPaperSize::Letter;
    else
        return wrong;
    double across = 0, down = 0;
    // Across and down must be whole numbers from 1 to 100; "2.5x8" is rejected.
    if (!ParsePair(parts[1], 'x', across, down) || across != std::floor(across) || down != std::floor(down) ||
        across < 1 || down < 1 || across > 100 || down > 100)
        return wrong;
    s.Across = static_cast<int>(across);
    s.Down = static_cast<int>(down);
    if (!ParsePair(parts[2], 'x', s.LabelWidth, s.LabelHeight) || s.LabelWidth <= 0 || s.LabelHeight <= 0)
        return wrong;
    // The gaps are parsed before the margins because the centred default margins depend on them;
    // without a fifth part both gaps stay at TLabelSheet's defaults.
    if (parts.size() > 4 && !ParsePair(parts[4], ',', s.ColumnGap, s.RowGap)) return wrong;
    const auto [paperWidth, paperHeight] = PaperOf(s.Paper);
    if (parts.size() > 3) {
        if (!ParsePair(parts[3], ',', s.LeftMargin, s.TopMargin)) return wrong;
    } else {
        // Without given margins the labels are centred: for a paper width P, three 70 mm labels
        // with no gap leave (P - 210) / 2 on the left. The top margin is found the same way.
        s.LeftMargin = Rounded((paperWidth - s.Across * s.LabelWidth - (s.Across - 1) * s.ColumnGap) / 2);
        s.TopMargin = Rounded((paperHeight - s.Down * s.LabelHeight - (s.Down - 1) * s.RowGap) / 2);
    }
    // The custom text itself becomes the sheet's name.
    s.Name = std::string(Text);
    s.Title = TitleOf(s);
    Sheet = s;
    return {};
}

std::string LabelSheetProblem(const TLabelSheet& S) {
    const auto [paperWidth, paperHeight] = PaperOf(S.Paper);
    // Measures are typed to a hundredth of a millimetre or so.
    constexpr double kTolerance = 0.005;
    // The count and size checks come first, so the fit test below always works with at least one
    // positive label.
    if (S.Across < 1 || S.Down < 1 || S.LabelWidth <= 0 || S.LabelHeight <= 0)
        return S.Title + ": a sheet needs at least one label with a width and a height";
    if (S.LeftMargin < 0 || S.TopMargin < 0 || S.ColumnGap < 0 || S.RowGap < 0)
        return S.Title + ": margins and gaps cannot be negative";
    const double width = S.LeftMargin + S.Across * S.LabelWidth + (S.Across - 1) * S.ColumnGap;
    // The height counts a row gap below every row, the last one included, which matches the band
    // pitch that LayOutLabelSheet uses.
    const double height = S.TopMargin + S.Down * (S.LabelHeight + S.RowGap);
    // The 0.005 mm tolerance lets measures rounded to hundredths pass when they overshoot the
    // paper only through rounding.
    if (width > paperWidth + kTolerance || height > paperHeight + kTolerance) {
        char text[200];
        std::snprintf(text, sizeof text, "the labels need %g x %g mm from the paper's corner; the paper is %g x %g mm",
                      Rounded(width), Rounded(height), paperWidth, paperHeight);
        return S.Title + ": " + text;
    }
    return {};
}

TQRBand* LayOutLabelSheet(TQuickRep& Report, const TLabelSheet& S, TComponent* Owner) {
    // An invalid sheet throws before the report is changed at all.
    if (const std::string problem = LabelSheetProblem(S); !problem.empty()) throw std::invalid_argument(problem);
    Report.PaperSize = S.Paper;
    Report.Orientation = TQROrientation::poPortrait;
    Report.LeftMargin = Rounded(S.LeftMargin);
    Report.TopMargin = Rounded(S.TopMargin);
    Report.Columns = S.Across;
    Report.ColumnSpace = Rounded(S.ColumnGap);
    // The margins on the right and at the bottom leave exactly the labels'
    // room, so that each column is one label wide and each page holds Down rows.
    const double pitch = S.LabelHeight + S.RowGap;
    // Whatever width the labels leave becomes the right margin; max keeps it at 0 or more.
    Report.RightMargin = std::max(
        0.0, Rounded(Report.PaperWidth() - S.LeftMargin - S.Across * S.LabelWidth - (S.Across - 1) * S.ColumnGap));
    Report.BottomMargin = std::max(0.0, Rounded(Report.PaperHeight() - S.TopMargin - S.Down * pitch));
    // The band is created with Owner as its owning component and is then attached to Report.
    auto* band = new TQRBand(Owner);
    band->SetBandType(TQRBandType::rbDetail);
    // Each detail band is one label plus one row gap tall, so Down bands fill the room the bottom
    // margin leaves.
    band->SetHeight(Rounded(pitch));
    band->SetReport(&Report);
    return band;
}

}  // namespace kdx
