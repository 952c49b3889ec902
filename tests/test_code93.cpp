// Code 93: refused characters, check characters C and K, element sequence and
// geometry in both directions, transparency, and the human-readable text.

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

// Published Code 93 patterns (9 modules, 1 = bar module) used below.
constexpr const char* kStartStop = "101011110";
// A single-module bar after the stop character; it is the one fill beyond the six per character in
// every count below.
constexpr const char* kTermination = "1";

using test::ClearControlChars;
using test::Modules;

// Fixes the symbology to Code_93, so each test passes only its data to the shared encoder fixture.
struct Fixture : test::EncoderFixture {
    explicit Fixture(const std::string& data) : EncoderFixture(TBarCodeType::Code_93, data) {}
};

TEST(Code93, RefusesCharactersOutsideTheDataSet) {
    struct Case {
        const char* data;
        const char* message;  // empty: drawn
        const char* note;
    };
    // Row 1 shows that the start/stop character is refused inside the data, and row 2 that a
    // character reachable only through a shift is refused. Row 5 accepts each of the 43 data
    // characters: digits, letters and seven symbols.
    const Case cases[] = {
        // 0
        {"abc", "Code 93 cannot encode the character \"a\" (code 97) at position 1",
         "no lower case without full ASCII"},
        {"AB*C", "Code 93 cannot encode the character \"*\" (code 42) at position 3", "start/stop inside the data"},
        {"A,B", "Code 93 cannot encode the character \",\" (code 44) at position 2",
         "a shift text is no data character"},
        {"A\tB", "Code 93 cannot encode the character (code 9) at position 2", "control character"},
        {"\xC4", "Code 93 cannot encode the character \"\xC3\x84\" (code 196) at position 1", "8-bit character"},
        // 5
        {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", "", "all 43 data characters"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        Fixture f(t.data);
        if (test::DrawsOrRefuses(f, t.message)) {
            // Six elements per 9-module character; the data plus start, C, K and stop gives n + 4
            // characters, plus the termination bar. Row 5: 47 x 6 + 1 = 283.
            EXPECT_EQ(f.Fills().size(), (std::strlen(t.data) + 4) * 6 + 1);
        }
    }
}

// C and K: weights from the right, cycling after 20 (C) and 15 (K); each is
// drawn from its value's row and shown as Bar93Char[value].
TEST(Code93, CheckCharacters) {
    struct Case {
        const char* data;
        const char* shown;     // texts of C and K
        const char* patterns;  // their modules
        const char* note;
    };
    // Row 0 worked: from the right, 3, 9, 28 (S), 14 (E) and 29 (T) take weights 1 to 6, giving 3
    // + 18 + 87 + 112 + 70 + 174 = 464, and 464 mod 47 = 41. K puts C at weight 1 and moves the
    // others up one place: 617 mod 47 = 6. In row 3, K = 42 + 2 x 42 = 126 and 126 - 94 = 32,
    // shown as W.
    const Case cases[] = {
        // 0
        {"TEST93", "+6", "101110110" "100100010", "C = 41, K = 6"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "00", "100010100" "100010100", "weights restart: both 0"},
        {"12345678901234567890123", "+3", "100100110" "101000010", "C = 43: the first shift character, shown +"},
        {"%", "%W", "110101110" "101101100", "42 counts in both sums"},
        {"1%", ",.", "111011010" "111010100", "C = 44 shown as a comma"},
        // 5
        {"2+", "-$", "111010110" "111001010", "C = 45 shown as minus"},
        {"0V", "V.", "110011010" "100110010", "K = 46 shown as full stop"},
        {"CODE 93", "E0", "110010010" "100010100", "space has value 38"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        Fixture f(t.data);
        // Puts C and K into the drawn text, which is the string compared next.
        f.k.Code().SetShowCtrlsChars(true);
        f.Draw();
        EXPECT_EQ(f.Texts(), std::string(t.data) + t.shown);
        const std::string modules = Modules(f.Fills(), D::Horizontal, 10, 1, clBlack);
        const size_t n = std::strlen(t.data);
        // For "TEST93" this is 9 x 10 + 1 = 91 modules, matching kTest93.
        ASSERT_EQ(modules.size(), 9 * (n + 4) + 1);
        // The start character and n data characters come before C, so C begins at 9 x (n + 1) and
        // K directly follows it; 18 modules cover both.
        EXPECT_EQ(modules.substr(9 * (n + 1), 18), t.patterns);
    }
}

// Start, T, E, S, T, 9, 3, C "+", K "6", stop and the termination bar:
// ten characters, 10 x 9 + 1 = 91 modules, no gaps between characters.
const std::string kTest93 = std::string(kStartStop) +
                            "110100110" "110010010" "110101100" "110100110" "100001010" "101000010"
                            "101110110" "100100010" + kStartStop + kTermination;

TEST(Code93, ElementsAlongTheReadingDirection) {
    struct Case {
        D dir;
        TDensity density;
        bool transparent;
        const char* note;
    };
    const Case cases[] = {
        {D::Horizontal, TDensity::High, false, "opaque: bars and spaces"},
        {D::Horizontal, TDensity::Low, true, "transparent: only the bars and the termination bar"},
        {D::Vertical, TDensity::Medium, false, "vertical, upwards"},
        {D::Vertical, TDensity::High, true, "vertical, transparent"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.note);
        Fixture f("TEST93");
        f.k.Code().SetDirection(t.dir);
        f.k.Code().SetDensity(t.density);
        f.k.Code().SetTransparent(t.transparent);
        f.k.SetBackColor(clYellow);
        f.Draw(3, 4);
        ASSERT_TRUE(f.messages.texts.empty());
        const int mw = ModulWidth;
        const bool h = t.dir == D::Horizontal;
        // Ten 9-module characters and 20 more modules along the reading direction: 110 at a module
        // width of 1.
        EXPECT_EQ(h ? CodeWidth : CodeHeight, (10 * 9 + 20) * mw) << "extent with C and K";

        const auto fills = f.Fills();
        // Transparent drawing gives 10 x 3 + 1 = 31 fills and opaque drawing 10 x 6 + 1 = 61; the
        // termination bar counts once either way.
        EXPECT_EQ(fills.size(), 10u * (t.transparent ? 3 : 6) + 1);
        // Horizontal reading starts 10 modules right of the origin, and vertical reading starts 10
        // modules above the bottom of the box.
        const int start = h ? 3 + 10 * mw : 4 + CodeHeight - 10 * mw;
        EXPECT_EQ(Modules(fills, t.dir, start, mw, clBlack), kTest93);
        for (const auto& c : fills) {
            if (h) {
                EXPECT_EQ(c.R.Top, 4 + 2);
                // Bars end exactly at the box height less TextH, with no extra unit taken off.
                EXPECT_EQ(c.R.Bottom, 4 + CodeHeight - TextH);
            } else {
                EXPECT_EQ(c.R.Left, 3 + 2);
                EXPECT_EQ(c.R.Right, 3 + CodeWidth - TextH);
            }
            EXPECT_TRUE(c.BrushColor == clBlack || (!t.transparent && c.BrushColor == clYellow));
        }
        // The termination bar starts where the position stays: after 90 modules.
        const TRect& last = fills.back().R;
        // After the last character the current position stays at the start of the termination bar,
        // which is then drawn one module wide from there.
        if (h) {
            EXPECT_EQ(CurX, start + 90 * mw);
            EXPECT_EQ(last, Rect(CurX, CurY, CurX + mw, 4 + CodeHeight - TextH));
        } else {
            EXPECT_EQ(CurY, start - 90 * mw);
            // Vertical rectangles run from CurY upwards, so Bottom is CurY - mw, the reverse of
            // the horizontal order.
            EXPECT_EQ(last, Rect(CurX, CurY, 3 + CodeWidth - TextH, CurY - mw));
        }
        // Rec keeps the rectangle of the last fill, the termination bar.
        EXPECT_EQ(Rec, last);
    }
}

// Code 128 draws start, check and stop for empty data. Empty Code 93 data gives no bars, no text
// and no refusal message, only the single background rectangle.
TEST(Code93, EmptyDataDrawsOnlyTheBackground) {
    Fixture f("");
    f.Draw();
    EXPECT_TRUE(f.messages.texts.empty());
    EXPECT_TRUE(f.Fills().empty());
    EXPECT_TRUE(f.canvas.Of(CanvasCall::Kind::TextOut).empty());
    EXPECT_EQ(f.canvas.Of(CanvasCall::Kind::Rectangle).size(), 1u);
}

TEST(Code93, HumanReadableText) {
    struct Out {
        int x, y;
        std::string text;
    };
    struct Case {
        const char* data;
        D dir;
        A align;
        bool check, show, transparent;
        std::vector<Out> expected;  // positions relative to the symbol box
        const char* note;
    };
    // Box at (0, 0): 50 high horizontally, 100 wide vertically; module 1;
    // TextH = 5 + 11. "AB": C = 31 "V", K = 36 "-"; 74 modules high vertically.
    const Case cases[] = {
        // 0
        {"TEST93", D::Horizontal, A::txLeft, true, false, false, {{10, 34, "TEST93"}}, "data only"},
        {"TEST93", D::Horizontal, A::txLeft, true, true, true, {{10, 34, "TEST93+6"}}, "with C and K"},
        {"AB", D::Horizontal, A::txDensity, true, true, false,
         {{20, 34, "A"}, {29, 34, "B"}, {38, 34, "V"}, {47, 34, "-"}}, "1 module into each 9-module cell"},
        {"AB", D::Horizontal, A::txLeft, false, false, false, {{10, 34, "AB"}}, "no check: every data character"},
        {"AB", D::Horizontal, A::txDensity, false, true, true, {{20, 34, "A"}, {29, 34, "B"}}, "no check to show"},
        // 5
        {"AB", D::Vertical, A::txLeft, true, false, false, {{84, 74 - 16, "AB"}}, "16 modules above the bottom"},
        {"AB", D::Vertical, A::txDensity, true, true, true,
         {{84, 54, "A"}, {84, 45, "B"}, {84, 36, "V"}, {84, 27, "-"}}, "upwards from 20 modules"},
    };
    // Worked positions: horizontal bars span y 2 to 50 - 16 = 34, so the text starts at 34, and
    // density text for A starts one module into its cell, 10 + 9 + 1 = 20, then every 9. For "AB"
    // vertically, start, A, B, C, K and stop take 54 modules plus 20, so the box is 74 high;
    // density text starts at 74 - 20 = 54 and moves up by 9 each time, at x = 100 - 16 = 84.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        Fixture f(t.data);
        // Without control characters there are no C and K, so even with ShowCtrlsChars set, rows 3
        // and 4 show only the data.
        if (!t.check) ClearControlChars(f.k.Code());
        f.k.Code().SetDirection(t.dir);
        f.k.Code().SetAlignment(t.align);
        f.k.Code().SetShowCtrlsChars(t.show);
        f.k.Code().SetTransparent(t.transparent);
        f.k.SetBackColor(clYellow);
        f.k.SetBarColor(clNavy);
        f.k.Font().SetColor(clRed);
        f.Draw();
        const auto texts = f.canvas.Of(CanvasCall::Kind::TextOut);
        ASSERT_EQ(texts.size(), t.expected.size());
        for (size_t j = 0; j < texts.size(); ++j) {
            EXPECT_EQ(texts[j].X, t.expected[j].x);
            EXPECT_EQ(texts[j].Y, t.expected[j].y);
            EXPECT_EQ(texts[j].Text, t.expected[j].text);
            // Vertical text is turned 90 degrees, given in tenths of a degree.
            EXPECT_EQ(texts[j].Font.lfEscapement, t.dir == D::Vertical ? 900 : 0);
            EXPECT_EQ(texts[j].TextAlign, TA_LEFT | TA_TOP);
            EXPECT_EQ(texts[j].BkMode, t.transparent ? TRANSPARENT : OPAQUE);
            if (!t.transparent) {
                EXPECT_EQ(texts[j].BrushColor, clYellow) << "text cell in the background colour";
            }
            // The pen carries the bar colour while the text is drawn.
            EXPECT_EQ(texts[j].PenColor, clNavy);
            EXPECT_EQ(texts[j].FontColor, clRed);
        }
    }
}

TEST(Code93, TextOffDrawsNoText) {
    Fixture f("AB");
    f.k.Code().SetTextOn(false);
    f.Draw();
    EXPECT_TRUE(f.canvas.Of(CanvasCall::Kind::TextOut).empty());
    // With the text off the bars end at 50 - 5 = 45: a 5-unit band below them stays, while the 16
    // of TextH used with text is not taken.
    EXPECT_EQ(f.Fills().front().R.Bottom, 50 - 5) << "bars reach down to the 5-module band";
}

}  // namespace
