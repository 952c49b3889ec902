#pragma once
// Stock label sheets: the paper, how many labels stand across and down it,
// their size and where the first one stands. A report laid out for a sheet
// prints one label per record, in the detail band's columns.

#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Report.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

struct TLabelSheet {
    std::string Name;   // for the command line: "a4-3x7"
    std::string Title;  // for people: "A4, 3 x 7 labels of 63.5 x 38.1 mm"
    TQRPaperSize Paper = TQRPaperSize::A4;
    int Across = 1, Down = 1;
    double LabelWidth = 0, LabelHeight = 0;  // millimetres
    double LeftMargin = 0, TopMargin = 0;    // from the paper's corner to the first label
    double ColumnGap = 0, RowGap = 0;        // between neighbouring labels
};

// The stock sheets, A4 first, then US Letter.
const std::vector<TLabelSheet>& LabelSheets();

// A sheet by its name in the table, or one from its measurements:
//   PAPER:ACROSSxDOWN:WIDTHxHEIGHT[:LEFT,TOP[:COLUMNGAP,ROWGAP]]
// with PAPER a4 or letter and millimetres, e.g. "a4:3x8:70x37" (without
// LEFT,TOP the labels stand in the middle of the paper). Returns "" with
// Sheet set, or what is wrong with Text.
std::string ParseLabelSheet(std::string_view Text, TLabelSheet& Sheet);

// Why the sheet's labels do not fit its paper, or "".
std::string LabelSheetProblem(const TLabelSheet& Sheet);

// Gives Report the sheet's paper, margins and columns, and a detail band
// (owned by Owner) one label high with the gap below it, which it returns.
// Throws std::invalid_argument with LabelSheetProblem's text.
TQRBand* LayOutLabelSheet(TQuickRep& Report, const TLabelSheet& Sheet, TComponent* Owner);

}  // namespace kdx

KDX_PUBLIC_END
