// Code 128 (code set B): refused characters, the modulo-103 check character,
// element sequence and geometry in both directions, the values 95 to 102 of
// codes 127 to 134, transparency, and the human-readable text.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/surfaces/RecordingCanvas.h"
#include "runtime/Kdx.h"
#include "runtime/KdxData.h"
#include "Support.h"

using namespace kdx;

namespace {

using D = TDirection;
using A = TAlignment;

// Published Code 128 patterns (11 modules, 1 = bar module) used below.
constexpr const char* kStartB = "11010010000";
// Thirteen modules: the eleven-module stop character followed by the two-module termination bar,
// which is why every symbol length below ends in + 13 rather than + 11.
constexpr const char* kStop = "1100011101011";  // with the termination bar
// Value 1 is code 33 in code set B, and it is also the check pattern whenever the weighted sum
// leaves remainder 1, as for "ABC" and for empty data.
constexpr const char* kValue1 = "11001101100";   // "!"

using test::ClearControlChars;
using test::Modules;

// Fixes the symbology to Code_128, so each test passes only its data; drawing, fills, texts and
// messages come from the shared encoder fixture.
struct Fixture : test::EncoderFixture {
    explicit Fixture(const std::string& data) : EncoderFixture(TBarCodeType::Code_128, data) {}
};

TEST(Code128, RefusesCodesOutside32To134) {
    struct Case {
        const char* data;
        const char* message;  // empty: drawn
        const char* note;
    };
    // Rows 0 to 3 are refused below, inside and above the accepted range, and positions in the
    // messages count from 1, so "A\x1F" reports position 2. Row 4 holds the lowest and highest
    // accepted codes together with 126 and 127.
    const Case cases[] = {
        // 0
        {"A\x1F", "Code 128 cannot encode the character (code 31) at position 2", "below space"},
        {"\n", "Code 128 cannot encode the character (code 10) at position 1", "control character"},
        {"\x87", "Code 128 cannot encode the character \"\xE2\x80\xA1\" (code 135) at position 1", "past value 102"},
        {"\xFF", "Code 128 cannot encode the character \"\xC3\xBF\" (code 255) at position 1",
         "top of the 8-bit range"},
        {" ~\x7F\x86", "", "codes 32, 126, 127 and 134 have values"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        Fixture f(t.data);
        // The fill count is checked only when the helper reports a drawing, so refused rows are
        // judged by their message alone.
        if (test::DrawsOrRefuses(f, t.message)) {
            // Each 11-module character is three bars and three spaces, so six fills. The data plus
            // start and check give n + 2 characters, and stop with its termination bar adds four
            // bars and three spaces. Row 4: 6 x 6 + 7 = 43.
            EXPECT_EQ(f.Fills().size(), 6 * (std::strlen(t.data) + 2) + 7) << "start, data, check, stop";
        }
    }
}

// 104 + sum of position x value, mod 103; the character of code value + 32
// is appended, drawn from its row and shown with ShowCtrlsChars.
TEST(Code128, CheckCharacter) {
    struct Case {
        const char* data;
        // The character expected after the data in the drawn text is value + 32, so value 1 is '!'
        // and value 95 is code 127.
        char check;
        const char* pattern;
        const char* note;
    };
    // Row 0 worked: A, B and C have values 33, 34 and 35 at positions 1, 2 and 3, so 104 + 33 + 68
    // + 105 = 310, and 310 - 3 x 103 = 1. Row 2 shows that for empty data the start value alone
    // decides the check.
    const Case cases[] = {
        // 0
        {"ABC", '!', kValue1, "104 + 33 + 68 + 105 = 310: value 1"},
        {"~", '\x7F', "10111101000", "104 + 94 = 198: value 95, code 127"},
        {"", '!', kValue1, "empty data: 104 mod 103 = 1"},
        {"Code 128", '`', "10100001100", "value 64"},
        {"\x7F", '\x80', "10111100010", "DEL as data; check value 96"},
        // 5
        {"KDX-Ax", '\x86', "11110101110", "check value 102, the last row"},
        {"Hello, World!", 'l', "11001010000", "value 76"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        Fixture f(t.data);
        // With this cleared the check character stays out of the drawn text, so the comparison of
        // data plus check below depends on it.
        f.k.Code().SetShowCtrlsChars(true);
        f.Draw();
        ASSERT_TRUE(f.messages.texts.empty());
        EXPECT_EQ(f.Texts(), std::string(t.data) + t.check);
        // Rebuilds the 0/1 module string from the black fills, read rightwards from x = 10 with
        // one unit per module, where the start character begins 10 modules into a box at the
        // origin.
        const std::string modules = Modules(f.Fills(), D::Horizontal, 10, 1, clBlack);
        const size_t n = std::strlen(t.data);
        // For "ABC" this is 11 x 5 + 13 = 68 modules; a wrong length stops the row before substr
        // reads the wrong slices.
        ASSERT_EQ(modules.size(), 11 * (n + 2) + 13);
        EXPECT_EQ(modules.substr(0, 11), kStartB);
        // The check character follows the start character and the n data characters, so it begins
        // at 11 x (n + 1): 44 for "ABC" and 11 for empty data.
        EXPECT_EQ(modules.substr(11 * (n + 1), 11), t.pattern);
        EXPECT_EQ(modules.substr(11 * (n + 2)), kStop);
    }
}

// Codes 127 to 134 have values 95 to 102 (DEL and the function characters
// of code set B), drawn from the last eight rows.
TEST(Code128, Codes127To134DrawValues95To102) {
    // One data character for each of the eight codes, in ascending order, so the pattern for value
    // 95 comes first.
    Fixture f("\x7F\x80\x81\x82\x83\x84\x85\x86");
    f.Draw();
    ASSERT_TRUE(f.messages.texts.empty());
    // Skips the 11-module start character and takes the eight data characters, 8 x 11 = 88
    // modules, leaving out the check and stop characters.
    EXPECT_EQ(Modules(f.Fills(), D::Horizontal, 10, 1, clBlack).substr(11, 88),
              "10111101000"    // 95
              "10111100010"    // 96
              "11110101000"    // 97
              "11110100010"    // 98
              "10111011110"    // 99
              "10111101110"    // 100
              "11101011110"    // 101
              "11110101110");  // 102
}

// Start B, A, B, C, check "!", stop: 11 + 44 + 13 = 68 modules.
const std::string kAbc = std::string(kStartB) + "10100011000" "10001011000" "10001000110" + kValue1 + kStop;

TEST(Code128, ElementsAlongTheReadingDirection) {
    struct Case {
        D dir;
        TDensity density;
        bool transparent;
        const char* note;
    };
    const Case cases[] = {
        {D::Horizontal, TDensity::High, false, "opaque: bars and spaces"},
        {D::Horizontal, TDensity::Low, true, "transparent: only the bars"},
        {D::Vertical, TDensity::Medium, false, "vertical, upwards"},
        {D::Vertical, TDensity::High, true, "vertical, transparent"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.note);
        Fixture f("ABC");
        f.k.Code().SetDirection(t.dir);
        f.k.Code().SetDensity(t.density);
        f.k.Code().SetTransparent(t.transparent);
        f.k.SetBackColor(clYellow);
        // Draws with the box origin at (3, 4), so that the expected coordinates below keep the
        // origin apart from the fixed offsets.
        f.Draw(3, 4);
        ASSERT_TRUE(f.messages.texts.empty());
        const int mw = ModulWidth;
        const bool h = t.dir == D::Horizontal;
        // The 55 modules for start, three data characters and check, plus 33: the 13 stop modules
        // and 10-module margins on both sides, which the start position and the end position below
        // confirm.
        EXPECT_EQ(h ? CodeWidth : CodeHeight, (5 * 11 + 33) * mw) << "extent with the check character";
        // The bar length is the cross extent less the text band and one more unit; in the 50-high
        // box of the text test that is 50 - 16 - 1 = 33.
        EXPECT_EQ(ModulHeight, (h ? CodeHeight : CodeWidth) - TextH - 1) << "the driver's BarHeight";

        const auto fills = f.Fills();
        // Opaque drawing fills the spaces too, five characters of six elements plus seven for
        // stop, which is 37. Transparent drawing keeps only the bars, 5 x 3 + 4 = 19.
        EXPECT_EQ(fills.size(), t.transparent ? 19u : 37u);
        // Vertical symbols read upwards, so the first module sits 10 modules above the bottom edge
        // of the box instead of right of its left edge.
        const int start = h ? 3 + 10 * mw : 4 + CodeHeight - 10 * mw;
        EXPECT_EQ(Modules(fills, t.dir, start, mw, clBlack), kAbc);
        for (const auto& c : fills) {
            if (h) {
                // Every bar and space starts two units into the box across the reading direction,
                // whatever the density.
                EXPECT_EQ(c.R.Top, 4 + 2);
                EXPECT_EQ(c.R.Bottom, 4 + 2 + ModulHeight);
            } else {
                EXPECT_EQ(c.R.Left, 3 + 2);
                EXPECT_EQ(c.R.Right, 3 + 2 + ModulHeight);
            }
            // Spaces are filled in the background colour set above, and only when the symbol is
            // opaque.
            EXPECT_TRUE(c.BrushColor == clBlack || (!t.transparent && c.BrushColor == clYellow));
        }
        // The position ends past the termination bar.
        EXPECT_EQ(h ? CurX : CurY, h ? start + 68 * mw : start - 68 * mw);
    }
}

TEST(Code128, HumanReadableText) {
    struct Out {
        int x, y;
        std::string text;
    };
    struct Case {
        D dir;
        A align;
        bool check, show, transparent, textOn;
        std::vector<Out> expected;  // positions relative to the symbol box
        const char* note;
    };
    // Data ABC, check "!". Box at (0, 0): 50 high horizontally, 100 wide
    // vertically; module 1; TextH = 5 + 11, so the bars are 33 (horizontal)
    // or 83 (vertical) long; 88 modules high vertically.
    const Case cases[] = {
        // 0
        {D::Horizontal, A::txLeft, true, false, false, true, {{10, 35, "ABC"}}, "data only, below the bars"},
        {D::Horizontal, A::txLeft, true, true, true, true, {{10, 35, "ABC!"}}, "with the check character"},
        {D::Horizontal, A::txDensity, true, true, false, true,
         {{21, 35, "A"}, {32, 35, "B"}, {43, 35, "C"}, {54, 35, "!"}}, "at the left edge of each character"},
        {D::Horizontal, A::txLeft, false, false, false, true, {{10, 35, "ABC"}}, "no check: every data character"},
        {D::Horizontal, A::txDensity, false, true, true, true, {{21, 35, "A"}, {32, 35, "B"}, {43, 35, "C"}},
         "no check to show"},
        // 5
        {D::Vertical, A::txLeft, true, false, false, true, {{85, 78, "ABC"}}, "10 modules above the bottom"},
        {D::Vertical, A::txDensity, true, true, true, true,
         {{85, 66, "A"}, {85, 55, "B"}, {85, 44, "C"}, {85, 33, "!"}}, "one module into each character"},
        {D::Horizontal, A::txLeft, true, true, false, false, {}, "TextOn cleared"},
    };
    // Worked positions: left-aligned text starts at the 10-module margin and at the bar end, y = 2
    // + 33 = 35. Density alignment starts each text at its character's left edge, 10 + 11 = 21 for
    // A, then every 11. Vertically the bars end at x = 2 + 83 = 85, and the start character spans
    // 78 down to 67, so the text for A sits one module in, at 66.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        Fixture f("ABC");
        // Clearing the control characters drops the check character, so even with ShowCtrlsChars
        // set only the data is shown, as in row 4.
        if (!t.check) ClearControlChars(f.k.Code());
        f.k.Code().SetDirection(t.dir);
        f.k.Code().SetAlignment(t.align);
        f.k.Code().SetShowCtrlsChars(t.show);
        f.k.Code().SetTransparent(t.transparent);
        f.k.Code().SetTextOn(t.textOn);
        f.k.SetBackColor(clYellow);
        f.k.SetBarColor(clNavy);
        f.k.Font().SetColor(clRed);
        f.Draw();
        // Only the TextOut calls are compared here; the bars are covered by the element test.
        const auto texts = f.canvas.Of(CanvasCall::Kind::TextOut);
        ASSERT_EQ(texts.size(), t.expected.size());
        for (size_t j = 0; j < texts.size(); ++j) {
            EXPECT_EQ(texts[j].X, t.expected[j].x);
            EXPECT_EQ(texts[j].Y, t.expected[j].y);
            EXPECT_EQ(texts[j].Text, t.expected[j].text);
            // Escapement is given in tenths of a degree, so vertical text is turned 90 degrees to
            // run up alongside the bars.
            EXPECT_EQ(texts[j].Font.lfEscapement, t.dir == D::Vertical ? 900 : 0);
            EXPECT_EQ(texts[j].TextAlign, TA_LEFT | TA_TOP);
            // Transparent symbols draw their text with no background cell, and opaque ones fill it
            // with the brush checked next.
            EXPECT_EQ(texts[j].BkMode, t.transparent ? TRANSPARENT : OPAQUE);
            if (!t.transparent) {
                EXPECT_EQ(texts[j].BrushColor, clYellow) << "text cell in the background colour";
            }
            // The pen carries the bar colour, not the font colour, while the text is drawn.
            EXPECT_EQ(texts[j].PenColor, clNavy);
            EXPECT_EQ(texts[j].FontColor, clRed);
        }
    }
}

}  // namespace
