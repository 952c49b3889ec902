#pragma once
// Barcodes for applications: a symbol made from a symbology and UTF-8 data,
// sized in millimetres at a resolution, checked against every rule that
// keeps a drawn symbol from carrying its data readably, measured before it
// is drawn, and drawn on a canvas, into a PNG, SVG or PDF file or into an
// image in memory.
//
//     kdx::BarcodeOptions options;
//     options.Resolution = 300;     // dots per inch
//     options.XDimension = 0.33;    // mm per module: 4 dots
//     options.BarHeight = 22.85;    // mm
//     kdx::Barcode ean(kdx::TBarCodeType::EAN_13, "400638133393", options);
//     ean.Write("ean.png");         // 0.339 mm modules, pHYs at 300 dpi
//
// Errors: every function that can fail throws BarcodeError, which carries a
// code and the message (UTF-8). Nothing is printed and no message box is
// shown; a Barcode that exists is one that draws. Warnings (data that is
// drawn but doubtful, an X-dimension more than 10 % off the one asked) are
// kept in Warnings().
//
// Threads: a Barcode belongs to one thread at a time. Separate threads may
// make, measure and draw their own Barcodes at the same time (the drawing
// state of the components is per thread).

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "runtime/Check.h"
#include "runtime/Kdx.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

enum class BarcodeErrc : uint8_t {
    InvalidOption = 1,  // an option out of range (resolution, X-dimension, bar height, text size)
    InvalidText,        // the data is not UTF-8, or has a character without a Windows-1252 form
    EmptyData,          // no data
    InvalidData,        // the symbology cannot encode the data (a character, the length, a check digit)
    FunctionCharacter,  // Code 128 would draw a function character for it (see FunctionChars)
    PostnetNonDigit,    // POSTNET takes digits only
    InvisibleBars,      // the bar colour is the background's
    ZeroModuleWidth,    // the modules would have no width
    BarsTooShort,       // the bars would be too short to read
    DoesNotFit,         // the control's box cuts the symbol off (a control without AutoSize)
    TooLarge,           // the symbol would be too large to draw
    Hidden,             // the control is hidden: nothing would be drawn
    WriteFailed,        // the file could not be written
};

// The name of a code, as "InvalidData".
const char* BarcodeErrcName(BarcodeErrc Code);

class BarcodeError : public std::runtime_error {
public:
    BarcodeError(BarcodeErrc Code, const std::string& Message) : std::runtime_error(Message), FCode(Code) {}
    BarcodeErrc Code() const { return FCode; }

private:
    BarcodeErrc FCode;
};

struct BarcodeOptions {
    // Dots (pixels) per inch of the output: the sizes below become whole
    // dots at it, PNG files record it, SVG and PDF pages are sized by it.
    int Resolution = 96;
    // The module width in millimetres, made the nearest whole number of dots
    // (a warning when that is more than 10 % off); 0: Density's 1, 2 or 3 dots.
    double XDimension = 0;
    TDensity Density = TDensity::High;
    // The length of the main bars in millimetres, to the nearest dot.
    double BarHeight = 15;
    bool Text = true;      // the human-readable text under the bars (never for POSTNET)
    double TextSize = 8;   // points
    std::string FontName = "Arial";
    // The optional check character of Code 39 and Interleaved 2 of 5; the
    // other symbologies always carry theirs.
    bool CheckCharacter = true;
    TDirection Direction = TDirection::Horizontal;
    TColor BarColor = clBlack;
    TColor BackColor = clWhite;
    // Code 128: the characters of codes 128 to 134 (in Windows-1252: "€",
    // U+0081, "‚", "ƒ", "„", "…", "†") are taken for the function and
    // code-set characters they draw (FNC1 is "†"); otherwise they are refused.
    bool FunctionChars = false;
    // The output's bar widths (TBarWidths): every bar BarReduce dots narrower
    // (ink or heat spread), and the wide elements of Code 39, the 2 of 5
    // family and Codabar WideRatio narrow ones wide (between 2 and 3, to the
    // nearest whole dot; 0: their own 3 and 2).
    int BarReduce = 0;
    double WideRatio = 0;
};

enum class FileFormat : uint8_t { FromExtension, PNG, SVG, PDF };

// An image in memory: rows of R, G, B bytes, top to bottom.
struct BarcodeImage {
    int Width = 0;
    int Height = 0;
    int Resolution = 0;  // dots per inch
    std::vector<uint8_t> Rgb;
};

class Barcode {
public:
    // Makes the symbol of Data (UTF-8) in Symbology; throws BarcodeError.
    Barcode(TBarCodeType Symbology, std::string_view Data, const BarcodeOptions& Options = {});

    // The symbol a configured control draws at Factor (its settings, font,
    // colours and box taken as they are now; the control is not changed),
    // for output at Resolution dots per inch (0: none recorded). Throws
    // BarcodeError when the control would not draw a readable symbol of its
    // data.
    static Barcode FromControl(const TKordix& Control, double Factor, const TCheckOptions& Options = {},
                               int Resolution = 0);

    Barcode(const Barcode& Other);
    Barcode& operator=(const Barcode& Other);
    Barcode(Barcode&&) noexcept;
    Barcode& operator=(Barcode&&) noexcept;
    ~Barcode();

    TBarCodeType Symbology() const;
    // The data the symbol carries, UTF-8 (an EAN or UPC text given with its
    // check digit is cut to the data digits).
    std::string Data() const;
    const std::vector<std::string>& Warnings() const { return FWarnings; }

    // The extent of the symbol with its quiet zones and text, in dots at the
    // resolution, and in millimetres (0 without a resolution).
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Resolution() const { return FResolution; }
    double WidthMm() const;
    double HeightMm() const;
    // The width of the narrowest module in dots, and in millimetres.
    int ModuleWidth() const { return FModuleWidth; }
    double XDimensionMm() const;
    // The length of the main bars in dots.
    int BarLength() const;

    // The modules from the first bar to the last: '1' a bar, '0' a space,
    // one character a module. POSTNET gives two rows (its full bars, then
    // all bars); the others one. The symbol's own modules: BarReduce and
    // WideRatio change the drawing, not these.
    std::vector<std::string> Modules() const;

    // Draws the symbol with its top-left corner at (X, Y).
    void Draw(TCanvas& Canvas, int X, int Y) const;
    // Writes the symbol into a file of its size. The file appears whole or
    // not at all; an existing file is replaced only by a complete one.
    void Write(const std::string& Path, FileFormat Format = FileFormat::FromExtension) const;
    BarcodeImage Image() const;

    // The control that draws the symbol and the factor it draws at.
    const TKordix& Control() const { return *FControl; }
    double Factor() const { return FFactor; }

private:
    Barcode() = default;
    void Settle(const TCheckOptions& Options);

    std::unique_ptr<TKordix> FControl;
    double FFactor = 1;
    int FResolution = 0;
    int FWidth = 0;
    int FHeight = 0;
    int FModuleWidth = 0;
    std::vector<std::string> FWarnings;
};

// Sizes in millimetres given to a control: the module width (X-dimension,
// 0: keep the control's density), the main bars' length (0: keep the
// control's box) and the text size in points (0: keep the control's font),
// at a resolution.
struct PhysicalSize {
    double XDimension = 0;
    double BarHeight = 0;
    double TextSize = 0;
    int Resolution = 0;
    double Factor = 1;  // the factor to draw at when no X-dimension is given
};

struct PhysicalFit {
    double Factor = 1;     // the factor to draw the control at
    std::string Warning;   // the X-dimension is more than 10 % off the one asked
};

// Sets Control (density, box across the bars, font) so that at the factor
// returned its modules are the nearest whole number of dots to the
// X-dimension and its main bars the asked length to the nearest dot. Throws
// BarcodeError (InvalidOption) when that cannot be done.
PhysicalFit FitPhysicalSize(TKordix& Control, const PhysicalSize& Size);

// The length in pixels of the main bars the control draws when its extent
// across the reading direction is Across pixels and its modules ModuleWidth.
int MainBarLength(const TKordix& Control, int ModuleWidth, int Across);

}  // namespace kdx

KDX_PUBLIC_END
