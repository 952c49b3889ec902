#pragma once
// The rules of every symbology in one table, one row per TBarCodeType in
// ordinal order: its names, characters and lengths, check character, the
// settings it forces, sample data, layout, encoder, and what it would draw
// that no reader takes back as the data. The driver, the settings, the
// checks and the tools read these rules here and keep none of their own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/Check.h"
#include "runtime/Encoders.h"
#include "runtime/Kdx.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// The check character: what it is, and whether ControlChars may leave it
// out (for the other symbologies the setting stays on).
struct CheckRule {
    std::string_view Text = {};  // for people: "modulo 43 check character", "none"
    bool Optional = false;
};

// The settings a symbology forces: whatever their setters are handed, these
// values are stored (std::nullopt: the setting is free). ControlChars is
// forced on unless the check character is optional.
struct ForcedSettings {
    std::optional<bool> AutoSize = std::nullopt;
    std::optional<bool> Border = std::nullopt;
    std::optional<bool> TextOn = std::nullopt;
    std::optional<TAlignment> TextAlignment = std::nullopt;
};

// A fixed number of data digits (EAN and UPC).
struct FixedLength {
    size_t Length = 0;              // 0: any length
    const char* Message = nullptr;  // the refusal of a shorter text, or of any other length when exact
    // The check digit of Length digits: a text one digit longer is the data
    // with its check digit. nullptr: the length is exact.
    char (*CheckDigit)(std::string_view Data) = nullptr;
    const char* Name = "";  // in the messages about a text with its check digit
};

// What decides the length of the shortest bar, given the bar length the
// encoder gets (BarHeight) and the text band (TextH).
enum class ShortestBar : uint8_t {
    BarHeight,   // every bar is BarHeight long
    ToTextBand,  // bars run from 2 pixels in to the text band: BarHeight - 1
    AddOnBars,   // the add-on bars are shorter by the text band
};

// The arguments the driver hands an encoder.
struct EncoderArgs {
    int X, Y;
    TDirection Dir;
    int BarHeight;  // across the reading direction
    const std::string& Caption;
    bool TextOn;
    int W, H;  // the symbol's extent
};
using Encoder = void (*)(TKordix& Control, TCanvas& Canvas, const EncoderArgs& Args);

// One symbology's rules.
struct SymbologyRules {
    TBarCodeType Type = TBarCodeType::Code_39;
    std::string_view Identifier = {};   // the enumeration value's name: stored forms, kdx --symbology
    std::string_view DisplayName = {};  // for applications (FBarCodeNames)
    std::string_view Characters = {};   // its characters and lengths, for people
    CheckRule Check = {};
    ForcedSettings Forced = {};
    std::string_view Sample = {};      // data that draws and reads back at the control's default size
    std::string_view DesignText = {};  // what the designer shows without a bound field

    // The data, in the order the driver judges it.
    bool NumericCheck = false;  // the caption must read as a number
    FixedLength Length = {};
    Unencodable (*FirstUnencodable)(std::string_view Data) = nullptr;
    // Data that would be drawn, but not readably or not as this data: an
    // issue for CheckBarCodeData, or a warning alone. nullptr: none.
    TBarCodeCheck (*DataRule)(std::string_view Data, const TCheckOptions& Options) = nullptr;

    // The layout and the encoder.
    int64_t (*AutoSizeExtent)(int64_t n, bool ControlChars, TDirection Dir, int64_t MW) = nullptr;
    // Two-width symbologies: the modules of a wide element, and how many wide
    // elements the symbol of n data characters has (at most, for Codabar,
    // whose characters differ).
    int WideModules = 0;
    int64_t (*WideElements)(int64_t n, bool ControlChars) = nullptr;
    int StartModules = 10;           // horizontal: where the symbol starts, in modules from the left edge
    int FixedTextBand = 0;           // a text band of this many pixels at any scale; 0: see TextBandHeight
    int BarMargin = 1;               // BarHeightMargin
    bool ThinBackgroundPen = false;  // horizontal: the background is outlined with pen width 0
    bool BlackBrush = false;  // the encoder gets a black brush; else the background colour, and the pen again
    Encoder Draw = nullptr;

    // Readable bars: the shortest bar that zbar and ZXing-cpp both decode,
    // in canvas pixels, or in modules (when not 0) for a symbology with
    // proportions of its own.
    ShortestBar Shortest = ShortestBar::BarHeight;
    int ReadableBarPixels = 2;
    int ReadableBarModules = 0;
    bool TwoBarHeights = false;  // full and half bars: the height carries the data

    // ControlChars as stored: forced on unless the check is optional.
    constexpr std::optional<bool> ForcedControlChars() const {
        return Check.Optional ? std::nullopt : std::optional<bool>(true);
    }
};

// The table, indexed by ordinal.
extern const std::array<SymbologyRules, kBarCodeTypeCount> Symbologies;

// The row of a symbology; for a value outside the enumeration a row without
// any rule (no name, no encoder, nothing forced but ControlChars, no extent).
const SymbologyRules& RulesOf(TBarCodeType Symbology);

}  // namespace kdx

KDX_PUBLIC_END
