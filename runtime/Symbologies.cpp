/*
 * Holds one constant row of rules per TBarCodeType, in ordinal order, plus the small functions the
 * rows point to: data rules, AutoSize extents, wide-element counts and encoder adapters. Callers
 * reach a row through RulesOf, which falls back to a neutral row for an ordinal past the table. A
 * compile-time check refuses a table whose rows are out of order or lack a name, sample, extent,
 * unencodable test or encoder. The identifier and display-name arrays are built from the same
 * rows, so a new symbology needs only a new row.
 */
#include "runtime/Symbologies.h"

#include <string>
#include <utility>

namespace kdx {

namespace {

using T = TBarCodeType;

// Sets only the issue and message; every other field of the check keeps its default.
TBarCodeCheck Found(TBarCodeIssue Issue, std::string Message) {
    TBarCodeCheck c;
    c.Issue = Issue;
    c.Message = std::move(Message);
    return c;
}

// POSTNET draws a red block for a character other than a digit, which no
// reader takes; the Postal Service reads three lengths only.
TBarCodeCheck PostnetDataRule(std::string_view Data, const TCheckOptions&) {
    // A non-digit is a hard issue. For "12a45" the message names the character at index 2.
    if (const size_t bad = FirstNonDigit(Data); bad != kAllEncodable)
        return Found(TBarCodeIssue::PostnetNonDigit, "POSTNET cannot encode " + CharacterAt(Data, bad) + ": only digits");
    // A digit string of the wrong length still draws, so it gets a warning only. Six digits return
    // a check with no issue and the warning text.
    TBarCodeCheck ok;
    if (Data.size() != 5 && Data.size() != 9 && Data.size() != 11)
        ok.Warning = "POSTNET data of " + std::to_string(Data.size()) +
                     " digits; the Postal Service reads 5 (ZIP), 9 (ZIP+4) or 11 (delivery point) digits";
    return ok;
}

// The symbol characters Code 128 draws for the codes 128 to 134.
constexpr std::array<const char*, 7> kCode128FunctionChars = {"FNC3", "FNC2",   "Shift", "Code C",
                                                              "FNC4", "Code A", "FNC1"};
// Bytes 128 to 134 index kCode128FunctionChars from this base. Byte 130 gives index 2, "Shift".
constexpr unsigned char kFirstFunctionChar = 128;

// Code 128 draws the codes 128 to 134 as function and code-set characters,
// which read back as something else unless the caller means them.
TBarCodeCheck Code128DataRule(std::string_view Data, const TCheckOptions& Options) {
    // When the caller asks for function characters, those bytes are meant, and nothing is
    // reported.
    if (Options.FunctionChars) return {};
    for (size_t i = 0; i < Data.size(); ++i) {
        const auto c = static_cast<unsigned char>(Data[i]);
        // Only the first offending byte is reported; later ones are not looked at.
        if (c >= kFirstFunctionChar && c < kFirstFunctionChar + kCode128FunctionChars.size())
            return Found(TBarCodeIssue::FunctionCharacter,
                         "Code 128 would draw " + CharacterAt(Data, i) + " as the symbol character " +
                             kCode128FunctionChars[c - kFirstFunctionChar] + ", which reads back as something else");
    }
    return {};
}

// Digit-only symbologies share this test; the second member of Unencodable stays empty.
Unencodable Digits(std::string_view Data) { return {FirstNonDigit(Data), {}}; }

// The encoders of TKordix in the one shape the driver calls.
void DrawCode39(TKordix& K, TCanvas& C, const EncoderArgs& A) { K.Print_Code39(C, A.X, A.Y, A.Dir, A.W, A.H); }
// Code 39 and Code 93 get only position, direction and extent; the bar height, caption and TextOn
// in the arguments are not passed on.
void DrawCode93(TKordix& K, TCanvas& C, const EncoderArgs& A) { K.Print_Code93(C, A.X, A.Y, A.Dir, A.W, A.H); }
// The remaining adapters pass every argument, so all the rows' Draw pointers share the one Encoder
// signature.
void DrawCode128(TKordix& K, TCanvas& C, const EncoderArgs& A) {
    K.Print_Code128(C, A.X, A.Y, A.Dir, A.BarHeight, A.Caption, A.TextOn, A.W, A.H);
}
void DrawITF(TKordix& K, TCanvas& C, const EncoderArgs& A) {
    K.Print_ITF(C, A.X, A.Y, A.Dir, A.BarHeight, A.Caption, A.TextOn, A.W, A.H);
}
void DrawIndustrial(TKordix& K, TCanvas& C, const EncoderArgs& A) {
    K.Print_INDUSTRIAL(C, A.X, A.Y, A.Dir, A.BarHeight, A.Caption, A.TextOn, A.W, A.H);
}
void DrawIATA(TKordix& K, TCanvas& C, const EncoderArgs& A) {
    K.Print_IATA(C, A.X, A.Y, A.Dir, A.BarHeight, A.Caption, A.TextOn, A.W, A.H);
}
void DrawCodabar(TKordix& K, TCanvas& C, const EncoderArgs& A) {
    K.Print_Codabar(C, A.X, A.Y, A.Dir, A.BarHeight, A.Caption, A.TextOn, A.W, A.H);
}
void DrawEAN13(TKordix& K, TCanvas& C, const EncoderArgs& A) {
    K.Print_EAN13(C, A.X, A.Y, A.Dir, A.BarHeight, A.Caption, A.TextOn, A.W, A.H);
}
void DrawEAN8(TKordix& K, TCanvas& C, const EncoderArgs& A) {
    K.Print_EAN8(C, A.X, A.Y, A.Dir, A.BarHeight, A.Caption, A.TextOn, A.W, A.H);
}
void DrawEAN13_2AddOn(TKordix& K, TCanvas& C, const EncoderArgs& A) {
    K.Print_EAN13_2AddOn(C, A.X, A.Y, A.Dir, A.BarHeight, A.Caption, A.TextOn, A.W, A.H);
}
void DrawEAN13_5AddOn(TKordix& K, TCanvas& C, const EncoderArgs& A) {
    K.Print_EAN13_5AddOn(C, A.X, A.Y, A.Dir, A.BarHeight, A.Caption, A.TextOn, A.W, A.H);
}
void DrawUPCA(TKordix& K, TCanvas& C, const EncoderArgs& A) {
    K.Print_UPCA(C, A.X, A.Y, A.Dir, A.BarHeight, A.Caption, A.TextOn, A.W, A.H);
}
void DrawPOSTNET(TKordix& K, TCanvas& C, const EncoderArgs& A) {
    K.Print_POSTNET(C, A.X, A.Y, A.Dir, A.BarHeight, A.Caption, A.TextOn, A.W, A.H);
}

// The AutoSize extents: the symbol for n data characters with its quiet
// zones, c = 1 with the check character.
constexpr int64_t WithCheck(bool ControlChars) { return ControlChars ? 1 : 0; }
// Only the EAN and POSTNET extents depend on the direction; the others ignore it.
constexpr bool Vertical(TDirection Dir) { return Dir == TDirection::Vertical; }

// Counts in modules, then scales by the module width MW. For n = 3 with the check and MW = 2: ((3
// + 2 + 1) * 16 + 20) * 2 = 232.
int64_t Code39Extent(int64_t n, bool C, TDirection, int64_t MW) { return ((n + 2 + WithCheck(C)) * 16 + 20) * MW; }
// With ControlChars on, two characters are added instead of one. For n = 3: (3 + 2 + 2) * 9 + 20 =
// 83 modules.
int64_t Code93Extent(int64_t n, bool C, TDirection, int64_t MW) { return ((n + 2 + 2 * WithCheck(C)) * 9 + 20) * MW; }
// For n = 3 without the check: (3 + 1) * 11 + 33 = 77 modules.
int64_t Code128Extent(int64_t n, bool C, TDirection, int64_t MW) { return ((n + 1 + WithCheck(C)) * 11 + 33) * MW; }
int64_t ITFExtent(int64_t n, bool C, TDirection, int64_t MW) {
    // The check digit (when on) and a padding zero make the count even.
    const bool pad = C ? n % 2 == 0 : n % 2 == 1;
    // Odd n without the check (5 becomes 6), and even n with it (4 becomes 5), gain the padding
    // digit.
    const int64_t m = pad ? n + 1 : n;
    // n = 5 gives 7 * 6 + 28 = 70 modules without the check, and 7 * 5 + 35 = 70 with it.
    return (7 * m + (C ? 35 : 28)) * MW;
}
// For n = 6 without the check: 12 * 6 + 36 = 108 modules.
int64_t IndustrialExtent(int64_t n, bool C, TDirection, int64_t MW) { return (12 * n + (C ? 48 : 36)) * MW; }
// IATA ignores ControlChars, matching its row's check of "none".
int64_t IATAExtent(int64_t n, bool, TDirection, int64_t MW) { return (12 * n + 28) * MW; }
// The same shape as Code 39 at 10 modules per character. For n = 8 without the check: (8 + 2) * 10
// + 20 = 120.
int64_t CodabarExtent(int64_t n, bool C, TDirection, int64_t MW) { return ((n + 2 + WithCheck(C)) * 10 + 20) * MW; }
// The wide elements: three in every Code 39 character; two in every digit
// of the 2 of 5 family (with ITF's padding zero and check digit), with
// those of the start and stop patterns; three at most in a Codabar
// character.
int64_t Code39Wide(int64_t n, bool C) { return (n + 2 + WithCheck(C)) * 3; }
// Pads by the same rule as ITFExtent, so the two stay consistent.
int64_t ITFWide(int64_t n, bool C) {
    const bool pad = C ? n % 2 == 0 : n % 2 == 1;
    // n = 5 without the check gives 2 * (5 + 1) + 1 = 13. n = 4 with the check gives 2 * (4 + 1 +
    // 1) + 1 = 13.
    return 2 * (n + (pad ? 1 : 0) + WithCheck(C)) + 1;
}
// For n = 6 with the check: 2 * 7 + 4 = 18 wide elements.
int64_t IndustrialWide(int64_t n, bool C) { return 2 * (n + WithCheck(C)) + 4; }
int64_t IATAWide(int64_t n, bool) { return 2 * n + 1; }
int64_t CodabarWide(int64_t n, bool C) { return (n + 2 + WithCheck(C)) * 3; }
// The vertical length counts one more character. For n = 12: 7 * 13 + 28 = 119 vertical, and 7 *
// 12 + 31 = 115 horizontal.
int64_t EAN13Extent(int64_t n, bool, TDirection D, int64_t MW) {
    return Vertical(D) ? (7 * (n + 1) + 28) * MW : (7 * n + 31) * MW;
}
// Independent of the direction. For n = 7: 7 * 8 + 28 = 84 modules.
int64_t EAN8Extent(int64_t n, bool, TDirection, int64_t MW) { return (7 * (n + 1) + 28) * MW; }
int64_t EAN13_2AddOnExtent(int64_t n, bool, TDirection D, int64_t MW) {
    // For n = 14: 7 * 15 + 46 = 151 vertical, and 7 * 14 + 46 = 144 horizontal.
    return Vertical(D) ? (7 * (n + 1) + 46) * MW : (7 * n + 46) * MW;
}
int64_t EAN13_5AddOnExtent(int64_t n, bool, TDirection D, int64_t MW) {
    // For n = 17: 7 * 18 + 46 = 172 vertical, and 7 * 17 + 52 = 171 horizontal.
    return Vertical(D) ? (7 * (n + 1) + 46) * MW : (7 * n + 52) * MW;
}
// The trailing 7 is added after the multiplication, so it stays the same at every module width.
// For n = 11: 119 at MW = 1, and 231 at MW = 2.
int64_t UPCAExtent(int64_t n, bool, TDirection, int64_t MW) { return (7 * (n + 1) + 28) * MW + 7; }
// For n = 5: 15 * 5 + 19 + 2 + 2 = 98 modules horizontal, and 106 vertical.
int64_t POSTNETExtent(int64_t n, bool, TDirection D, int64_t MW) {
    // The symbol (two frame bars and 15 modules per digit, check digit
    // included: 15n + 19) from its start, plus 2 modules after it.
    return (15 * n + 19 + (Vertical(D) ? 10 : 2) + 2) * MW;
}

// Settings forced by the symbologies that force any.
constexpr ForcedSettings kFree{};
// The EAN rows force only the text alignment; AutoSize, Border and TextOn stay free.
constexpr ForcedSettings kTextByDensity{.TextAlignment = TAlignment::txDensity};
// POSTNET is a postal symbol without text or border, always sized to its data.
constexpr ForcedSettings kPostal{.AutoSize = true, .Border = false, .TextOn = false};

// The symbology table, by ordinal.
constexpr std::array<SymbologyRules, kBarCodeTypeCount> kRows = {{
    // 0
    {.Type = T::Code_39,
     .Identifier = "Code_39",
     .DisplayName = "Code 39",
     .Characters = "digits, A-Z, space and - . $ / + %; any length",
     .Check = {"modulo 43 check character", true},
     .Forced = kFree,
     .Sample = "CODE39",
     .DesignText = "123",
     .FirstUnencodable = [](std::string_view D) { return Unencodable{Code39FirstUnencodable(D), {}}; },
     .AutoSizeExtent = Code39Extent,
     .WideModules = 3,
     .WideElements = Code39Wide,
     .BlackBrush = true,
     .Draw = DrawCode39,
     .Shortest = ShortestBar::ToTextBand},
    {.Type = T::Code_93,
     .Identifier = "Code_93",
     .DisplayName = "Code 93",
     .Characters = "digits, A-Z, space and - . $ / + %; any length",
     .Check = {"two modulo 47 check characters (C and K)", false},
     .Forced = kFree,
     .Sample = "CODE93",
     .DesignText = "123",
     .FirstUnencodable = [](std::string_view D) { return Unencodable{Code93FirstUnencodable(D), {}}; },
     .AutoSizeExtent = Code93Extent,
     .BlackBrush = true,
     .Draw = DrawCode93,
     .Shortest = ShortestBar::ToTextBand},
    {.Type = T::Code_128,
     .Identifier = "Code_128",
     .DisplayName = "Code 128",
     .Characters = "codes 32 to 127 (code set B), 128 to 134 for its function characters; any length",
     .Check = {"modulo 103 check character", false},
     .Forced = kFree,
     .Sample = "Code 128",
     .DesignText = "123",
     .FirstUnencodable = [](std::string_view D) { return Unencodable{Code128FirstUnencodable(D), {}}; },
     .DataRule = Code128DataRule,
     .AutoSizeExtent = Code128Extent,
     .BlackBrush = true,
     .Draw = DrawCode128},
    {.Type = T::ITF,
     .Identifier = "ITF",
     .DisplayName = "Interleaved 2 of 5",
     .Characters = "digits; any length (a leading 0 makes the count even)",
     .Check = {"modulo 10 check digit", true},
     .Forced = kFree,
     .Sample = "1234567890",
     .DesignText = "123",
     .NumericCheck = true,
     .FirstUnencodable = Digits,
     .AutoSizeExtent = ITFExtent,
     .WideModules = 2,
     .WideElements = ITFWide,
     .BlackBrush = true,
     .Draw = DrawITF},
    {.Type = T::Industrial,
     .Identifier = "Industrial",
     .DisplayName = "Industrial 2 of 5",
     .Characters = "digits; any length",
     .Check = {"modulo 10 check digit", false},
     .Forced = kFree,
     .Sample = "123456",
     .DesignText = "123",
     .NumericCheck = true,
     .FirstUnencodable = Digits,
     .AutoSizeExtent = IndustrialExtent,
     .WideModules = 2,
     .WideElements = IndustrialWide,
     .BlackBrush = true,
     .Draw = DrawIndustrial},
    // 5
    {.Type = T::IATA,
     .Identifier = "IATA",
     .DisplayName = "IATA 2 of 5",
     .Characters = "digits; any length",
     .Check = {"none", false},
     .Forced = kFree,
     .Sample = "123456",
     .DesignText = "123",
     .NumericCheck = true,
     .FirstUnencodable = Digits,
     .AutoSizeExtent = IATAExtent,
     .WideModules = 2,
     .WideElements = IATAWide,
     .BlackBrush = true,
     .Draw = DrawIATA},
    {.Type = T::Codabar,
     .Identifier = "Codabar",
     .DisplayName = "Codabar",
     .Characters = "digits and - $ : / . + between start and stop letters A-D (A when not given); any length",
     .Check = {"modulo 16 check character", false},
     .Forced = kFree,
     .Sample = "A123456B",
     .DesignText = "123",
     .FirstUnencodable = CodabarFirstUnencodable,
     .AutoSizeExtent = CodabarExtent,
     .WideModules = 2,
     .WideElements = CodabarWide,
     .ThinBackgroundPen = true,
     .BlackBrush = true,
     .Draw = DrawCodabar,
     .ReadableBarPixels = 4},
    {.Type = T::EAN_13,
     .Identifier = "EAN_13",
     .DisplayName = "EAN 13",
     .Characters = "digits; 12 (13 with the check digit)",
     .Check = {"modulo 10 check digit", false},
     .Forced = kTextByDensity,
     .Sample = "400638133393",
     .DesignText = "123456789012",
     .NumericCheck = true,
     .Length = {12, "EAN-13 should be 12 numeric chars", EAN13CheckDigit, "EAN-13"},
     .FirstUnencodable = Digits,
     .AutoSizeExtent = EAN13Extent,
     .Draw = DrawEAN13,
     .ReadableBarPixels = 4},
    {.Type = T::EAN_8,
     .Identifier = "EAN_8",
     .DisplayName = "EAN 8",
     .Characters = "digits; 7 (8 with the check digit)",
     .Check = {"modulo 10 check digit", false},
     .Forced = kTextByDensity,
     .Sample = "9638507",
     .DesignText = "1234567",
     .NumericCheck = true,
     .Length = {7, "EAN-8 should be 7 numeric char", Mod10CheckDigit, "EAN-8"},
     .FirstUnencodable = Digits,
     .AutoSizeExtent = EAN8Extent,
     .Draw = DrawEAN8,
     .ReadableBarPixels = 4},
    {.Type = T::EAN_13_2AddOn,
     .Identifier = "EAN_13_2AddOn",
     .DisplayName = "EAN 13 with 2 AddOn",
     .Characters = "digits; 14 (12 for the EAN-13, then 2 for the add-on)",
     .Check = {"modulo 10 check digit (the add-on's check is its parity)", false},
     .Forced = kTextByDensity,
     .Sample = "40063813339312",
     .DesignText = "12345678901299",
     .NumericCheck = true,
     .Length = {14, "EAN-13-2AdOn should be 14 numeric chars", nullptr, ""},
     .FirstUnencodable = Digits,
     .AutoSizeExtent = EAN13_2AddOnExtent,
     .BarMargin = 2,
     .Draw = DrawEAN13_2AddOn,
     .Shortest = ShortestBar::AddOnBars,
     .ReadableBarPixels = 8},
    // 10
    {.Type = T::EAN_13_5AddOn,
     .Identifier = "EAN_13_5AddOn",
     .DisplayName = "EAN 13 with 5 AddOn",
     .Characters = "digits; 17 (12 for the EAN-13, then 5 for the add-on)",
     .Check = {"modulo 10 check digit (the add-on's check is its parity)", false},
     .Forced = kTextByDensity,
     .Sample = "40063813339312345",
     .DesignText = "12345678901212345",
     .NumericCheck = true,
     .Length = {17, "EAN-13-5AddOn should be 17 numeric chars", nullptr, ""},
     .FirstUnencodable = Digits,
     .AutoSizeExtent = EAN13_5AddOnExtent,
     .Draw = DrawEAN13_5AddOn,
     .Shortest = ShortestBar::AddOnBars,
     .ReadableBarPixels = 8},
    {.Type = T::UPC_A,
     .Identifier = "UPC_A",
     .DisplayName = "UPC A",
     .Characters = "digits; 11 (12 with the check digit)",
     .Check = {"modulo 10 check digit", false},
     .Forced = kFree,
     .Sample = "03600029145",
     .DesignText = "123",
     .Length = {11, "UPC-A should be 11 numeric char", UPCACheckDigit, "UPC-A"},
     .FirstUnencodable = Digits,
     .AutoSizeExtent = UPCAExtent,
     .Draw = DrawUPCA,
     .ReadableBarPixels = 4},
    // POSTNET, which neither reader reads, takes the postal proportions: full
    // bars of at least 0.115 inch at 22 bars an inch (a bar and its space are
    // 3 modules) are 7.6 modules, so 8; the half bars are then at least 3
    // modules, above the 0.040 inch (2.6 modules) they need. Its non-digits
    // are drawn as red blocks (see PostnetDataRule).
    {.Type = T::POSTNET,
     .Identifier = "POSTNET",
     .DisplayName = "POSTNET",
     .Characters = "digits; 5 (ZIP), 9 (ZIP+4) or 11 (delivery point)",
     .Check = {"modulo 10 check digit", false},
     .Forced = kPostal,
     .Sample = "12345",
     .DesignText = "123",
     .FirstUnencodable = [](std::string_view) { return Unencodable{}; },
     .DataRule = PostnetDataRule,
     .AutoSizeExtent = POSTNETExtent,
     .StartModules = 2,
     .FixedTextBand = 4,
     .Draw = DrawPOSTNET,
     .ReadableBarModules = 8,
     .TwoBarHeights = true},
}};

// Runs at compile time. A row's Type must equal its index, so RulesOf can index by ordinal without
// searching.
constexpr bool RowsComplete() {
    for (size_t i = 0; i < kRows.size(); ++i) {
        const SymbologyRules& r = kRows[i];
        // DataRule and WideElements may be null, so they are not required here; callers must test
        // those pointers.
        if (static_cast<size_t>(r.Type) != i || r.Identifier.empty() || r.DisplayName.empty() || r.Sample.empty() ||
            !r.FirstUnencodable || !r.AutoSizeExtent || !r.Draw)
            return false;
    }
    // Every row passed, so the table is complete.
    return true;
}
// Adding an enumerator without a matching row, or reordering rows, stops the build here.
static_assert(RowsComplete(), "one complete row per TBarCodeType, in ordinal order");

// A value outside the enumeration: the driver refuses it before it asks
// anything else, and the other rules stay neutral.
constexpr SymbologyRules kUnknown{
    .DesignText = "123",
    .FirstUnencodable = [](std::string_view) { return Unencodable{}; },
    .AutoSizeExtent = [](int64_t, bool, TDirection, int64_t) -> int64_t { return 0; },
};

// Copies one string_view member of every row into an array of Name, using the pointer to member as
// the field selector.
template <class Name>
constexpr std::array<Name, kBarCodeTypeCount> Names(std::string_view SymbologyRules::*Field) {
    std::array<Name, kBarCodeTypeCount> names{};
    // Array slots past kRows.size() would keep their value-initialised default, but the sizes are
    // equal.
    for (size_t i = 0; i < kRows.size(); ++i) names[i] = Name(kRows[i].*Field);
    return names;
}

}  // namespace

// A constant-initialised copy of the table, so it is ready before any dynamic initialiser can read
// it.
constinit const std::array<SymbologyRules, kBarCodeTypeCount> Symbologies = kRows;

// Callers may pass any stored ordinal; out-of-range values get kUnknown rather than undefined
// indexing.
const SymbologyRules& RulesOf(TBarCodeType Symbology) {
    const auto i = static_cast<size_t>(Symbology);
    // kUnknown has a null Draw and an extent of 0, so a caller that skips the refusal must not
    // draw through it.
    return i < Symbologies.size() ? Symbologies[i] : kUnknown;
}

// Constant-initialised views onto the rows' literal identifiers, indexed by ordinal.
constinit const std::array<std::string_view, kBarCodeTypeCount> BarCodeTypeNames =
    Names<std::string_view>(&SymbologyRules::Identifier);
// std::string cannot be constinit here, so the display names are built during dynamic
// initialisation from the same rows.
const std::array<std::string, kBarCodeTypeCount> FBarCodeNames = Names<std::string>(&SymbologyRules::DisplayName);

}  // namespace kdx
