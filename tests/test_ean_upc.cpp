// EAN/UPC family (EAN-13, EAN-8, UPC-A, EAN-13 with add-ons): check digits,
// parity tables, refusal of non-digits, element sequences, bar geometry in
// both directions, human-readable digits and UPC-A's font fitting.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/surfaces/RecordingCanvas.h"
#include "runtime/Kdx.h"
#include "runtime/KdxData.h"
#include "Support.h"

using namespace kdx;
using T = TBarCodeType;
using D = TDirection;

namespace {

// Each row names two functions computing the same check digit: one appends it to the data, the
// other only returns it. As a worked case for row 0, "400638133393" weighted 1, 3, 1, 3 from the
// left gives 4+0+0+18+3+24+1+9+3+9+9+9 = 89, and 90 - 89 = 1.
TEST(EanUpc, CheckDigits) {
    using Routine = std::string (*)(std::string_view);
    using Digit = char (*)(std::string_view);
    // A routine/digit pair plus its input, the expected check character and a note shown in the
    // trace.
    struct Case {
        Routine routine;
        Digit digit;  // the same check digit alone
        const char* data;
        char check;
        const char* note;
    };
    const Case cases[] = {
        // 0
        {AddCheck_EAN13, EAN13CheckDigit, "400638133393", '1', "EAN-13 example"},
        {AddCheck_EAN13, EAN13CheckDigit, "590123412345", '7', "EAN-13 example"},
        {AddCheck_EAN13, EAN13CheckDigit, "000000000000", '0', "all zeros"},
        {AddCheck_EAN13, EAN13CheckDigit, "978020137962", '4', "weights 1, 3 from the left: sum 96"},
        {AddCheck_EAN13, EAN13CheckDigit, "999999999999", '4', "120 - 54 - 6 x (27 mod 10) = 24"},
        // 5
        {AddCheck_Mod10, Mod10CheckDigit, "9638507", '4', "EAN-8 example"},
        {AddCheck_Mod10, Mod10CheckDigit, "9999999", '5', "sum 135"},
        {AddCheck_Mod10, Mod10CheckDigit, "0000000", '0', "sum 0"},
        {AddCheck_Mod10, Mod10CheckDigit, "1234567", '0', "sum 60"},
        {AddCheck_Mod10, Mod10CheckDigit, "1540014128876", '3', "13 digits, sum 97 (Interleaved 2 of 5 use)"},
        // 10
        {AddCheck_UPCA, UPCACheckDigit, "03600029145", '2', "UPC-A example"},
        {AddCheck_UPCA, UPCACheckDigit, "12345678901", '2', "3 x 26 + 20 = 98"},
        {AddCheck_UPCA, UPCACheckDigit, "72527273070", '6', "3 x 26 + 16 = 94"},
        {AddCheck_UPCA, UPCACheckDigit, "00000000000", '0', "10 becomes 0"},
    };
    // The row index and note go into the failure trace, so a broken row can be found without
    // counting the table by hand.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.data << " " << t.note);
        EXPECT_EQ(t.routine(t.data), std::string(t.data) + t.check);
        // The scratch globals are set to values no check-digit computation yields (777 and 99 are
        // not digits) so that any write by the digit-only function shows up.
        CS = 777;
        K = 55;
        Pole.fill(99);
        EXPECT_EQ(t.digit(t.data), t.check);
        EXPECT_EQ(CS, 777) << "the digit alone leaves the scratch state alone";
        EXPECT_EQ(K, 55);
        EXPECT_EQ(Pole[0], 99);
    }

    // The EAN-13 routine keeps its digits, check sum and conversion result.
    AddCheck_EAN13("590123412345");
    // After the appending routine, Pole holds the twelve data digits followed by the computed
    // check digit, so Pole[12] and CS agree (7 here).
    EXPECT_EQ(std::vector<int>(Pole.begin(), Pole.begin() + 13),
              (std::vector<int>{5, 9, 0, 1, 2, 3, 4, 1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(CS, 7);
    EXPECT_EQ(K, 0);
}

// Properties of the standard's parity tables; the readers check each row.
TEST(EanUpc, ParityTables) {
    // Putting the rows in a set drops duplicates, so a size of 10 proves all ten leading-digit
    // rows are distinct.
    std::set<std::array<uint8_t, 6>> sadaRows(Sada.begin(), Sada.end());
    EXPECT_EQ(sadaRows.size(), 10u) << "one pattern per leading digit";
    // A value-initialised array is all zeros, which is how an all-L row is written in Sada.
    EXPECT_EQ(Sada[0], (std::array<uint8_t, 6>{})) << "leading 0: all L, as UPC-A";
    // Row 0 is skipped here because the line above already checks it in full.
    for (size_t d = 1; d < Sada.size(); ++d) {
        SCOPED_TRACE(testing::Message() << "Sada row " << d);
        EXPECT_EQ(Sada[d][0], 0) << "the first left digit is always L";
        EXPECT_EQ(std::count(Sada[d].begin(), Sada[d].end(), 1), 3) << "three G, three L";
    }
    // Choosing two of five positions gives exactly C(5,2) = 10 arrangements, so ten distinct rows
    // means every arrangement occurs once.
    std::set<std::array<uint8_t, 5>> addRows(Add5Matr.begin(), Add5Matr.end());
    EXPECT_EQ(addRows.size(), 10u) << "every way of choosing two G of five";
    // Each row must hold exactly two entries of 10 and three of 20, with no other values, since 2
    // + 3 fills all five.
    for (size_t v = 0; v < Add5Matr.size(); ++v) {
        SCOPED_TRACE(testing::Message() << "Add5Matr row " << v);
        EXPECT_EQ(std::count(Add5Matr[v].begin(), Add5Matr[v].end(), 10), 2);
        EXPECT_EQ(std::count(Add5Matr[v].begin(), Add5Matr[v].end(), 20), 3);
    }
}

// Invalid data must yield exactly one message and no canvas call, and must leave the drawing
// globals untouched.
TEST(EanUpc, NonDigitsAreRefusedBeforeDrawing) {
    // One invalid caption per row, with the exact message expected and a note for the trace.
    struct Case {
        T symbology;
        const char* data;
        const char* message;
        const char* note;
    };
    // Rows 1 and 6 show the order of checks. "123456789A" is ten characters, so the length message
    // wins over the letter. A twelve-character UPC-A with a letter is reported by character, not
    // by check-digit mismatch.
    const Case cases[] = {
        // 0
        {T::UPC_A, "1234567890A", "UPC A cannot encode the character \"A\" (code 65) at position 11",
         "UPC-A has no numeric test"},
        {T::UPC_A, "123456789A", "UPC-A should be 11 numeric char", "the length rule comes first"},
        {T::EAN_13, "40063813339.", "EAN 13 cannot encode the character \".\" (code 46) at position 12",
         "a number to Val"},
        {T::EAN_8, "+963850", "EAN 8 cannot encode the character \"+\" (code 43) at position 1", "a sign"},
        {T::EAN_13_2AddOn, "4006381333e112",
         "EAN 13 with 2 AddOn cannot encode the character \"e\" (code 101) at position 11", "an exponent"},
        // 5
        {T::EAN_13_5AddOn, " 4006381333935249",
         "EAN 13 with 5 AddOn cannot encode the character (code 32) at position 1", "a leading blank"},
        {T::UPC_A, "03600029145A", "UPC A cannot encode the character \"A\" (code 65) at position 12",
         "no check digit is compared with a letter"},
        {T::UPC_A, "0360002914A2", "UPC A cannot encode the character \"A\" (code 65) at position 11",
         "nor computed from data with a letter"},
        {T::EAN_13, "40063813339.1", "EAN 13 cannot encode the character \".\" (code 46) at position 12",
         "a point in the data"},
        {T::EAN_8, "963850e1", "EAN 8 cannot encode the character \"e\" (code 101) at position 7",
         "an exponent in the data"},
    };
    // A fresh control, canvas and message sink per row, so one row's messages cannot leak into the
    // next.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        TKordix k;
        RecordingCanvas canvas;
        test::Messages messages;
        k.Code().SetCode(t.symbology);
        k.Code().SetCaption(t.data);
        // ModulWidth and CurX are globals; the sentinel values prove DrawBarCode returns before
        // any geometry is set up.
        ModulWidth = 77;
        CurX = 1234;
        k.DrawBarCode(canvas, 0, 0, 1.0);
        EXPECT_EQ(messages.texts, std::vector<std::string>{t.message});
        EXPECT_TRUE(canvas.Calls.empty());
        EXPECT_EQ(ModulWidth, 77) << "drawing state untouched";
        EXPECT_EQ(CurX, 1234);
    }

    // Called directly, an encoder draws nothing for such data or a wrong length.
    using Encoder = void (TKordix::*)(TCanvas&, int, int, D, int, std::string, bool, int, int);
    // These calls skip DrawBarCode's validation. Each encoder gets one caption with a non-digit or
    // one with the wrong number of characters, and must still draw nothing.
    const std::pair<Encoder, const char*> direct[] = {
        {&TKordix::Print_EAN13, "40063813339."},
        {&TKordix::Print_EAN13, "4006381333931"},
        {&TKordix::Print_EAN8, "96385e7"},
        {&TKordix::Print_EAN8, "963850"},
        {&TKordix::Print_UPCA, "0360002914A"},
        {&TKordix::Print_UPCA, "036000291452"},
        {&TKordix::Print_EAN13_2AddOn, "400638133393-2"},
        {&TKordix::Print_EAN13_5AddOn, "4006381333935249."},
    };
    // The trailing arguments are the same for every encoder; only the data differs.
    for (const auto& [encoder, data] : direct) {
        SCOPED_TRACE(data);
        TKordix k;
        RecordingCanvas canvas;
        // ModulWidth is shared state left by earlier draws, so it is set to the same positive
        // value before each direct call.
        ModulWidth = 1;
        (k.*encoder)(canvas, 0, 0, D::Horizontal, 30, data, true, 100, 50);
        // The recording canvas logs every call, so an empty log means the encoder drew nothing at
        // all.
        EXPECT_TRUE(canvas.Calls.empty());
    }
}

// Bundles a control, a recording canvas and a message sink. The constructor sets symbology,
// caption, direction and density; the defaults are horizontal and High. Draw forwards to
// DrawBarCode with an optional origin and scale factor.
struct Fixture {
    TKordix k;
    RecordingCanvas canvas;
    test::Messages messages;
    Fixture(T symbology, const std::string& data, D dir = D::Horizontal, TDensity density = TDensity::High) {
        k.Code().SetCode(symbology);
        k.Code().SetCaption(data);
        k.Code().SetDirection(dir);
        k.Code().SetDensity(density);
    }
    void Draw(int x = 0, int y = 0, double factor = 1.0) { k.DrawBarCode(canvas, x, y, factor); }
};

// One element as drawn, in the symbol's own frame: along the reading
// direction in modules from the first bar, across it in pixels.
struct Element {
    int start, modules;
    int near, length;
    bool bar;
};

// Reads the globals ModulWidth and CodeHeight left by the last draw, so call it right after
// f.Draw. Horizontal symbols start 10 modules right of x. Vertical ones read upwards from 10
// modules above the bottom, y + CodeHeight. For example, mw 2 and x 3 give origin 23, so a rect
// with Left 27 starts at module 2.
std::vector<Element> Elements(const Fixture& f, D dir, int x, int y) {
    const int mw = ModulWidth;
    const bool h = dir == D::Horizontal;
    const int origin = h ? x + 10 * mw : y + CodeHeight - 10 * mw;
    std::vector<Element> out;
    for (const auto& c : f.canvas.Of(CanvasCall::Kind::FillRect)) {
        const TRect& r = c.R;
        Element e;
        // Vertical rects have Top below Bottom numerically (Top > Bottom), so the subtractions are
        // reversed to keep start and modules positive.
        e.start = h ? (r.Left - origin) / mw : (origin - r.Top) / mw;
        e.modules = h ? (r.Right - r.Left) / mw : (r.Top - r.Bottom) / mw;
        e.near = h ? r.Top : r.Left;
        e.length = h ? r.Bottom - r.Top : r.Right - r.Left;
        // An element is a bar only if filled in the bar colour; every other fill counts as space.
        e.bar = c.BrushColor == f.k.BarColor();
        out.push_back(e);
    }
    return out;
}

// '1' per bar module, '0' per space module; unpainted gaps are spaces.
std::string ModuleString(const std::vector<Element>& elements) {
    std::string s;
    for (const auto& e : elements) {
        // Only forward gaps are padded; an element starting before the current end is appended as
        // is.
        if (e.start > static_cast<int>(s.size())) s.append(e.start - s.size(), '0');
        s.append(e.modules, e.bar ? '1' : '0');
    }
    return s;
}

// 3 + 6x7 + 5 + 6x7 + 3 = 95 modules, the full main symbol, reused as the prefix of every add-on
// row.
const std::string kEAN13_4006381333931 =
    "101" "0001101" "0100111" "0101111" "0111101" "0001001" "0110011"  // L0 G0 L6 L3 G8 G1
    "01010" "1000010" "1000010" "1000010" "1110100" "1000010" "1100110" "101";  // R3 R3 R3 R9 R3 R1
// Eight space modules between the main symbol's end guard and the add-on's start.
const std::string kAddOnGap = "00000000";

// Because Elements divides by ModulWidth, one module string must match every density and both
// directions.
TEST(EanUpc, ElementSequence) {
    struct Case {
        T symbology;
        const char* data;
        D dir;
        TDensity density;
        std::string modules;
        const char* note;
    };
    const Case cases[] = {
        // 0
        {T::EAN_13, "400638133393", D::Horizontal, TDensity::High, kEAN13_4006381333931, "parity LGLLGG"},
        {T::EAN_13, "012345678901", D::Vertical, TDensity::Medium,
         "101" "0011001" "0010011" "0111101" "0100011" "0110001" "0101111"
         "01010" "1000100" "1001000" "1110100" "1110010" "1100110" "1101100" "101",
         "leading 0: parity LLLLLL, upwards"},
        {T::EAN_8, "9638507", D::Horizontal, TDensity::Low,
         "101" "0001011" "0101111" "0111101" "0110111" "01010" "1001110" "1110010" "1000100" "1011100" "101",
         "L 9638, R 5074: 67 modules"},
        {T::UPC_A, "03600029145", D::Vertical, TDensity::High,
         "101" "0001101" "0111101" "0101111" "0001101" "0001101" "0001101"
         "01010" "1101100" "1110100" "1100110" "1011100" "1001110" "1101100" "101",
         "L 036000, R 291452: 95 modules"},
        {T::EAN_13_2AddOn, "40063813339312", D::Horizontal, TDensity::High,
         kEAN13_4006381333931 + kAddOnGap + "1011" "0011001" "01" "0010011", "add-on 12: 12 mod 4 = 0, L L"},
        // 5
        {T::EAN_13_2AddOn, "40063813339313", D::Horizontal, TDensity::High,
         kEAN13_4006381333931 + kAddOnGap + "1011" "0011001" "01" "0100001", "add-on 13: L G"},
        {T::EAN_13_2AddOn, "40063813339314", D::Vertical, TDensity::Medium,
         kEAN13_4006381333931 + kAddOnGap + "1011" "0110011" "01" "0100011", "add-on 14: G L"},
        {T::EAN_13_2AddOn, "40063813339315", D::Horizontal, TDensity::High,
         kEAN13_4006381333931 + kAddOnGap + "1011" "0110011" "01" "0111001", "add-on 15: G G"},
        {T::EAN_13_5AddOn, "40063813339352495", D::Horizontal, TDensity::High,
         kEAN13_4006381333931 + kAddOnGap +
             "1011" "0111001" "01" "0010011" "01" "0011101" "01" "0001011" "01" "0110001",
         "add-on 52495: sum 141, row 1 G L G L L"},
        {T::EAN_13_5AddOn, "40063813339324539", D::Vertical, TDensity::Low,
         kEAN13_4006381333931 + kAddOnGap +
             "1011" "0011011" "01" "0100011" "01" "0111001" "01" "0111101" "01" "0001011",
         "add-on 24539: sum 111, row 1 as well"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        Fixture f(t.symbology, t.data, t.dir, t.density);
        f.Draw(3, 4);
        // An ASSERT, so a refused caption stops the row instead of comparing an empty drawing.
        ASSERT_TRUE(f.messages.texts.empty());
        EXPECT_EQ(ModuleString(Elements(f, t.dir, 3, 4)), t.modules);
    }
}

// Bars are long (guard height: 5 modules more), data height, or add-on bars
// (TextH shorter, starting TextH further from the bars' starting line).
TEST(EanUpc, BarLengths) {
    // A half-open module range; the default {0, 0} contains no bar, since any bar has at least one
    // module.
    struct Range {
        int from, to;  // modules [from, to)
    };
    struct Case {
        T symbology;
        const char* data;
        D dir;
        TDensity density;
        bool textOn;
        std::vector<Range> tall;
        Range addOn;
        int modules;
        const char* note;
    };
    // Start guard 0-3, centre guard 45-50 and end guard 92-95 of the 95-module EAN-13.
    const std::vector<Range> ean13Guards = {{0, 3}, {45, 50}, {92, 95}};
    // Add-on ranges start at 103 = 95 + 8. Two digits take 4 + 7 + 2 + 7 = 20 modules (to 123);
    // five take 4 + 5x7 + 4x2 = 47 (to 150).
    const Case cases[] = {
        // 0
        {T::EAN_13, "400638133393", D::Horizontal, TDensity::High, true, ean13Guards, {}, 95, ""},
        {T::EAN_13, "400638133393", D::Vertical, TDensity::Medium, false, ean13Guards, {}, 95,
         "long guards with the text off"},
        {T::EAN_8, "9638507", D::Horizontal, TDensity::Low, false, {{0, 3}, {31, 36}, {64, 67}}, {}, 67,
         "long guards with the text off"},
        {T::EAN_8, "9638507", D::Vertical, TDensity::High, true, {{0, 3}, {31, 36}, {64, 67}}, {}, 67, ""},
        {T::UPC_A, "03600029145", D::Horizontal, TDensity::High, true, {{0, 10}, {45, 50}, {85, 95}}, {}, 95,
         "outer digits long with the guards"},
        // 5
        {T::UPC_A, "03600029145", D::Vertical, TDensity::Medium, false, {}, {}, 95, "text off: all bars alike"},
        {T::EAN_13_2AddOn, "40063813339312", D::Horizontal, TDensity::High, true, ean13Guards, {103, 123}, 123,
         "8-module gap, 20-module add-on"},
        {T::EAN_13_5AddOn, "40063813339352495", D::Vertical, TDensity::Low, true, ean13Guards, {103, 150}, 150,
         "47-module add-on"},
        {T::EAN_13_5AddOn, "40063813339352495", D::Horizontal, TDensity::Medium, false, ean13Guards, {103, 150},
         150, "text off: still shortened by TextH"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        Fixture f(t.symbology, t.data, t.dir, t.density);
        f.k.Code().SetTextOn(t.textOn);
        // A control height of 100 gives bars long enough that the TextH and guard offsets stay
        // distinct.
        f.k.SetHeight(100);
        f.Draw(3, 4);
        ASSERT_TRUE(f.messages.texts.empty());
        const bool h = t.dir == D::Horizontal;
        const int mw = ModulWidth;
        // Bars start two pixels in from the drawing origin (y for horizontal, x for vertical).
        const int line = h ? 4 + 2 : 3 + 2;  // where the bars start
        // The two-digit add-on symbol loses one more pixel of bar height than the others.
        const int margin = t.symbology == T::EAN_13_2AddOn ? 2 : 1;
        const int barHeight = (h ? CodeHeight : CodeWidth) - TextH - margin;
        // TextH always reserves 5 modules, plus 11 pixels when the text is on. That is why add-on
        // bars are shortened even with text off.
        EXPECT_EQ(TextH, 5 * mw + (t.textOn ? 11 : 0));

        const auto elements = Elements(f, t.dir, 3, 4);
        ASSERT_FALSE(elements.empty());
        EXPECT_EQ(elements.front().start, 0);
        // The last element must end exactly at the symbol's module count, so no trailing element
        // is missing or extra.
        EXPECT_EQ(elements.back().start + elements.back().modules, t.modules);
        for (const auto& e : elements) {
            if (!e.bar) continue;
            SCOPED_TRACE(testing::Message() << "bar at module " << e.start);
            const auto in = [&](Range r) { return e.start >= r.from && e.start + e.modules <= r.to; };
            // With the default empty addOn range this branch is never taken, so plain symbols test
            // only tall versus data bars.
            if (in(t.addOn)) {
                EXPECT_EQ(e.near, line + TextH);
                EXPECT_EQ(e.length, barHeight - TextH) << "ends level with the data bars";
            } else {
                EXPECT_EQ(e.near, line);
                const bool tall = std::any_of(t.tall.begin(), t.tall.end(), in);
                EXPECT_EQ(e.length, tall ? barHeight + 5 * mw : barHeight);
            }
        }
        // ModulHeight is left holding the add-on bar height when an add-on is drawn, and the data
        // bar height otherwise.
        EXPECT_EQ(ModulHeight, t.addOn.to ? barHeight - TextH : barHeight);
    }
}

// Each drawn digit's position, text, rotation and alignment must match the expected runs, in
// drawing order.
TEST(EanUpc, HumanReadableDigits) {
    // A run of digits: pitch pixels apart along the reading direction.
    struct Run {
        // Expanded per digit: horizontal runs step right by pitch, vertical runs step up (y
        // decreasing). Pitch 7 is one 7-module digit at 1 pixel per module (High). Add-on pitch 9
        // adds the 2-module separator; Medium doubles both to 14 and 18.
        int x, y, pitch;
        const char* digits;
    };
    struct Case {
        T symbology;
        const char* data;
        D dir;
        TDensity density;
        std::vector<Run> runs;
        const char* note;
        // Rows override this only where a different control height changes the layout.
        int height = 50;  // the control's
    };
    // Box at (4, 6), control 100 x 50 unless the row says, font height -11. Horizontal: first bar
    // at x = 14 (24 at Medium), bars from y = 8, text line 8 + BarHeight.
    // Vertical: bars from x = 6, text column 6 + BarHeight + 2, first bar at
    // the row 6 + CodeHeight - 10, upwards.
    const Case cases[] = {
        // 0
        {T::EAN_13, "400638133393", D::Horizontal, TDensity::High,
         {{4, 41, 0, "4"}, {21, 41, 7, "006381"}, {64, 41, 7, "333931"}},
         "leading digit at the box edge; left half 4 pixels in"},
        {T::EAN_13, "400638133393", D::Vertical, TDensity::High,
         {{91, 125, 0, "4"}, {91, 112, 7, "006381"}, {91, 65, 7, "333931"}},
         "leading digit at the bottom edge Y + H"},
        {T::EAN_8, "9638507", D::Horizontal, TDensity::High, {{17, 41, 7, "9638"}, {50, 41, 7, "5074"}},
         "no digit outside the guards"},
        {T::EAN_8, "9638507", D::Vertical, TDensity::High, {{91, 77, 7, "9638"}, {91, 44, 7, "5074"}}, ""},
        {T::UPC_A, "03600029145", D::Horizontal, TDensity::High,
         {{7, 43, 0, "0"}, {25, 41, 7, "36000"}, {64, 41, 7, "29145"}, {112, 43, 0, "2"}},
         "outer digits 3 modules into the quiet zones, 2 pixels lower"},
        // 5
        {T::UPC_A, "03600029145", D::Vertical, TDensity::High,
         {{95, 122, 0, "0"}, {91, 104, 7, "36000"}, {91, 65, 7, "29145"}, {95, 17, 0, "2"}},
         "outer digits 4 pixels further right"},
        {T::EAN_13_2AddOn, "40063813339312", D::Horizontal, TDensity::High,
         {{4, 40, 0, "4"}, {17, 40, 7, "006381"}, {64, 40, 7, "333931"}, {121, 6, 9, "12"}},
         "bars a pixel shorter; add-on digits at the top edge"},
        {T::EAN_13_2AddOn, "40063813339312", D::Vertical, TDensity::High,
         {{90, 157, 0, "4"}, {90, 144, 7, "006381"}, {90, 97, 7, "333931"}, {4, 40, 9, "12"}},
         "add-on digits at the left edge"},
        {T::EAN_13_5AddOn, "40063813339352495", D::Horizontal, TDensity::Medium,
         {{4, 37, 0, "4"}, {30, 37, 14, "006381"}, {124, 37, 14, "333931"}, {238, 6, 18, "52495"}},
         "fifth add-on digit 36 modules after the first; 51 high for add-on bars of 8 pixels",
         51},
        {T::EAN_13_5AddOn, "40063813339352495", D::Vertical, TDensity::High,
         {{91, 178, 0, "4"}, {91, 165, 7, "006381"}, {91, 118, 7, "333931"}, {4, 61, 9, "52495"}}, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        Fixture f(t.symbology, t.data, t.dir, t.density);
        f.k.SetHeight(t.height);
        f.Draw(4, 6);
        ASSERT_TRUE(f.messages.texts.empty());
        std::vector<std::tuple<int, int, std::string>> expected;
        for (const Run& r : t.runs) {
            // For example, {21, 41, 7, "006381"} gives x = 21, 28, ..., 56, all at y = 41.
            for (int k = 0; r.digits[k]; ++k) {
                const int step = k * r.pitch;
                expected.emplace_back(t.dir == D::Horizontal ? r.x + step : r.x,
                                      t.dir == D::Horizontal ? r.y : r.y - step, std::string(1, r.digits[k]));
            }
        }
        std::vector<std::tuple<int, int, std::string>> drawn;
        for (const auto& c : f.canvas.Of(CanvasCall::Kind::TextOut)) {
            drawn.emplace_back(c.X, c.Y, c.Text);
            // Escapement is in tenths of a degree, so 900 is text turned 90 degrees for vertical
            // symbols.
            EXPECT_EQ(c.Font.lfEscapement, t.dir == D::Vertical ? 900 : 0);
            EXPECT_EQ(c.TextAlign, TA_LEFT | TA_TOP);
        }
        EXPECT_EQ(drawn, expected);
    }
}

// Each symbology is drawn opaque, transparent and without text, on a yellow background with navy
// bars.
TEST(EanUpc, TextCells) {
    const std::pair<T, const char*> symbols[] = {
        {T::EAN_13, "400638133393"},
        {T::EAN_8, "9638507"},
        {T::UPC_A, "03600029145"},
        {T::EAN_13_2AddOn, "40063813339312"},
        {T::EAN_13_5AddOn, "40063813339352495"},
    };
    struct Mode {
        bool transparent, textOn;
        const char* note;
    };
    const Mode modes[] = {{false, true, "opaque"}, {true, true, "transparent"}, {false, false, "no text"}};
    for (const auto& [symbology, data] : symbols) {
        for (const auto& [transparent, textOn, note] : modes) {
            SCOPED_TRACE(testing::Message() << data << " " << note);
            Fixture f(symbology, data);
            f.k.SetBackColor(clYellow);
            f.k.SetBarColor(clNavy);
            f.k.Code().SetTransparent(transparent);
            f.k.Code().SetTextOn(textOn);
            f.Draw();
            const auto texts = f.canvas.Of(CanvasCall::Kind::TextOut);
            // One TextOut per data character plus the check digit. For example, EAN-13 with a
            // 2-digit add-on draws 14 + 1 = 15.
            EXPECT_EQ(texts.size(), textOn ? std::string(data).size() + 1 : 0u) << "every digit and the check digit";
            for (const auto& c : texts) {
                EXPECT_EQ(c.BkMode, transparent ? TRANSPARENT : OPAQUE);
                if (!transparent) {
                    // Opaque text cells are filled with the control's background colour, not the
                    // bar colour.
                    EXPECT_EQ(c.BrushColor, clYellow) << "cell in the background colour";
                }
            }
            // Alignment is set once for all the digits, and not at all when the text is off.
            EXPECT_EQ(f.canvas.Of(CanvasCall::Kind::SetTextAlign).size(), textOn ? 1u : 0u);
        }
    }
}

// UPC-A lowers the font until six digits fit the 35 modules less a pixel of
// the left half, but never below 1 point, so that the fitting always ends;
// the outer digits are 2 points smaller (at least 1 point).
TEST(EanUpc, UpcaFontFitting) {
    // Rows with inner 0 are checked against a measured width; the others against a fixed size.
    struct Case {
        TDensity density;
        double factor;
        int points;
        D dir;
        int inner;  // expected size, or 0: the largest that fits
        const char* note;
    };
    const Case cases[] = {
        // 0
        {TDensity::High, 1.0, 8, D::Horizontal, 0, "default font, 34-pixel span"},
        {TDensity::High, 1.0, 30, D::Vertical, 0, "a large font, turned again after every step"},
        {TDensity::Low, 1.0, 8, D::Horizontal, 8, "fits at once: no change"},
        {TDensity::High, 0.4, 8, D::Horizontal, 1, "factor 0.4: module width 0, span -1, never fits"},
        {TDensity::High, 0.4, 8, D::Vertical, 1, "module width 0, vertical"},
        // 5
        {TDensity::High, 0.4, 2, D::Horizontal, 1, "2 points: outer digits stay at 1 point"},
    };
    // Converts a logical font height back to points through TFont, so sizes can be compared in the
    // units SetSize takes.
    const auto pointsOf = [](int height) {
        TFont font;
        font.SetHeight(height);
        return font.Size();
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        Fixture f(T::UPC_A, "03600029145", t.dir, t.density);
        f.k.Font().SetSize(t.points);
        f.Draw(0, 0, t.factor);
        ASSERT_TRUE(f.messages.texts.empty());
        const auto texts = f.canvas.Of(CanvasCall::Kind::TextOut);
        // UPC-A draws twelve digits: the outer digit at index 0, ten inner ones, then the check
        // digit at index 11.
        ASSERT_EQ(texts.size(), 12u);
        const int inner = pointsOf(texts[1].Font.lfHeight);
        for (size_t d = 1; d < 11; ++d) EXPECT_EQ(texts[d].Font.lfHeight, texts[1].Font.lfHeight);
        // The outer digits are two points below the inner ones, but at 1 point when the inner size
        // is 1 or 2.
        for (size_t d : {size_t(0), size_t(11)}) EXPECT_EQ(pointsOf(texts[d].Font.lfHeight), std::max(inner - 2, 1));
        for (const auto& c : texts) EXPECT_EQ(c.Font.lfEscapement, t.dir == D::Vertical ? 900 : 0);

        if (t.inner) {
            EXPECT_EQ(inner, t.inner);
            continue;
        }
        // The largest size not above the font's own whose text fits the span.
        const int span = 35 * ModulWidth - 1;
        RecordingCanvas measure;
        measure.Font.SetName("Arial");
        // Measured on a separate canvas so the measuring calls do not mix with the recorded
        // drawing.
        const auto width = [&](int points) {
            measure.Font.SetSize(points);
            return measure.TextWidth("360002");
        };
        // Together these three checks prove the size was lowered and is the largest one at which
        // six digits fit the span.
        EXPECT_LT(inner, t.points);
        EXPECT_LE(width(inner), span);
        EXPECT_GT(width(inner + 1), span);
    }
}

}  // namespace
