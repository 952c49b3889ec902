#pragma once
// The truth rules of a barcode: everything that keeps a drawn symbol from
// carrying its data readably, judged before anything is drawn, with the
// extent the symbol would take. The control's own drawing refuses only what
// it cannot draw at all; a program that writes symbols for others to read
// asks these checks first (the kdx tool does, for every file it writes).
//
// Thread-safe as the components are: each thread checks and draws its own
// controls.

#include <string>

#include "runtime/Kdx.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

enum class TBarCodeIssue : uint8_t {
    None,
    Refused,             // the control's drawing refuses it (the message is the control's)
    Hidden,              // Visible is False outside the designer: nothing would be drawn
    EmptyData,           // no data
    InvisibleBars,       // the bar colour is the background's
    PostnetNonDigit,     // POSTNET draws a red block for it, which no reader takes
    FunctionCharacter,   // Code 128 codes 128 to 134 draw function or code-set characters
    ZeroModuleWidth,     // the factor leaves the module no width
    DoesNotFit,          // without AutoSize, the box cuts off the symbol or its quiet zones
};

struct TBarCodeCheck {
    TBarCodeIssue Issue = TBarCodeIssue::None;
    std::string Message;  // UTF-8; "" when Issue is None
    std::string Warning;  // a doubt about data that would still be drawn
    // What the drawing would take (Issue None or DoesNotFit): the extent in
    // canvas pixels at the factor, the module width, and the data drawn
    // (an EAN/UPC text with its check digit is cut to the data digits).
    int Width = 0;
    int Height = 0;
    int ModuleWidth = 0;
    std::string Data;
    // DoesNotFit: the smallest control side (before the factor, along the
    // reading direction) that holds the symbol.
    int NeededSide = 0;

    explicit operator bool() const { return Issue == TBarCodeIssue::None; }
};

struct TCheckOptions {
    // Code 128: take the codes 128 to 134 for the function and code-set
    // characters they draw (FNC1 = 134) rather than refusing them.
    bool FunctionChars = false;
};

// Checks Control as DrawBarCode(Canvas, 0, 0, Factor) would draw it now,
// without drawing and without changing it: no message box, no caption cut,
// no notification, and CodeWidth/CodeHeight untouched.
TBarCodeCheck CheckBarCode(const TKordix& Control, double Factor, const TCheckOptions& Options = {});

// The data rules alone (empty data, invisible bars, POSTNET non-digits,
// Code 128 function characters), on the control's caption as it stands.
TBarCodeCheck CheckBarCodeData(const TKordix& Control, const TCheckOptions& Options = {});
// The size rules alone, given the module width and extent a drawing at
// Factor took (ModulWidth, CodeWidth and CodeHeight after it).
TBarCodeCheck CheckBarCodeSize(const TKordix& Control, double Factor, int ModuleWidth, int Width, int Height);

}  // namespace kdx

KDX_PUBLIC_END
