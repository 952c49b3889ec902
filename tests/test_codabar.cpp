// Codabar: refused characters, start/stop letters and the modulo-16 check
// character, element sequence and geometry in both directions, transparency,
// and the human-readable text.

#include <gtest/gtest.h>

#include <map>

#include "platform/surfaces/RecordingCanvas.h"
#include "runtime/Kdx.h"
#include "runtime/KdxData.h"
#include "Support.h"

using namespace kdx;

namespace {

using D = TDirection;
using A = TAlignment;

// The published Codabar patterns (narrow 1 module, wide 2; 1 = bar module),
// each followed here by the 1-module space the encoder draws after it.
std::string Pattern(char C) {
    // Digits and the characters "-" and "$" take nine modules, while letters and ":/.+" take ten.
    // With the space added below, that gives the 10 and 11 modules used in the extent checks
    // further down.
    static const std::map<char, std::string> patterns = {
        {'0', "101010011"},  {'1', "101011001"},  {'2', "101001011"},  {'3', "110010101"},
        {'4', "101101001"},  {'5', "110101001"},  {'6', "100101011"},  {'7', "100101101"},
        {'8', "100110101"},  {'9', "110100101"},  {'-', "101001101"},  {'$', "101100101"},
        {':', "1101011011"}, {'/', "1101101011"}, {'.', "1101101101"}, {'+', "1011011011"},
        {'A', "1011001001"}, {'B', "1001001011"}, {'C', "1010010011"}, {'D', "1010011001"},
    };
    // at() throws for a character outside the table, so a mistyped symbol string fails the test
    // loudly instead of giving a shorter pattern.
    return patterns.at(C) + "0";
}

// For example, "A1234-A" joins 11 + 4 x 10 + 10 + 11 = 72 modules.
std::string Patterns(const std::string& Symbol) {
    std::string out;
    for (char c : Symbol) out += Pattern(c);
    return out;
}

using test::ClearControlChars;
using test::Modules;

// Each case builds its own fixture, so settings applied through k.Code() never carry over to the
// next case.
struct Fixture : test::EncoderFixture {
    explicit Fixture(const std::string& data) : EncoderFixture(TBarCodeType::Codabar, data) {}
};

// Characters outside the twenty, and start/stop letters inside the data
// (a reader would end the symbol there).
TEST(Codabar, RefusesCharactersItCannotEncodeWhereTheyStand) {
    // An empty message means the data is drawn, and characters is then the number of symbol
    // characters expected.
    struct Case {
        const char* data;
        std::string message;  // empty: drawn
        size_t characters;    // drawn: the symbol characters, check included
        const char* note;
    };
    const std::string inside = " inside the data: A to D are start and stop characters";
    // Positions count from 1. For example, "12B34" names the B at position 3.
    const auto b = [&](int Position) {
        return "Codabar cannot encode the character \"B\" (code 66) at position " + std::to_string(Position) + inside;
    };
    const Case cases[] = {
        // 0
        {"a123b", "Codabar cannot encode the character \"a\" (code 97) at position 1", 0,
         "lower-case letters are no start letters"},
        {"12E4", "Codabar cannot encode the character \"E\" (code 69) at position 3", 0, "only A to D"},
        {"1 2", "Codabar cannot encode the character (code 32) at position 2", 0, "space"},
        {"12*", "Codabar cannot encode the character \"*\" (code 42) at position 3", 0, "other punctuation"},
        {"B0123456789-$:/.+C", "", 19, "every data character between a start and a stop letter"},
        // 5
        {"12B34", b(3), 0, "a letter in the middle"},
        {"A1B2", b(3), 0, "after a start letter, before the last character"},
        {"ABC", b(2), 0, "three letters: the middle one"},
        {"1D2a", "Codabar cannot encode the character \"D\" (code 68) at position 2" + inside, 0,
         "the first offending character is named"},
        {"AB", "", 3, "start and stop letters only"},
        // 10
        {"D", "", 3, "one letter: the start letter"},
        {"C12", "", 5, "a first letter is the start letter"},
        {"12D", "", 5, "a last letter is the stop letter"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        Fixture f(t.data);
        // The caption is copied from the data, and it is checked after a refusal as well as after
        // a drawing.
        const std::string caption = t.data;
        if (test::DrawsOrRefuses(f, t.message.c_str())) {
            // Each character gives eight fills: seven elements and its space. For example, "AB"
            // gains a check character and gives 3 x 8 = 24.
            EXPECT_EQ(f.Fills().size(), t.characters * 8) << "seven elements and a space per character";
        }
        EXPECT_EQ(f.k.Code().Caption(), caption);
    }
}

// Start and stop letters ("A" where the data brings none) and the check
// character: sum of all values mod 16, inserted before the stop letter.
TEST(Codabar, SymbolCharacters) {
    // The symbol field holds every drawn character, including the start letter, the check
    // character and the stop letter.
    struct Case {
        const char* data;
        bool check;
        const char* symbol;  // the characters drawn
        const char* note;
    };
    const Case cases[] = {
        // 0
        {"1234", true, "A1234-A", "16 + 10 + 16 = 42, 42 mod 16 = 10: minus"},
        {"A401B", true, "A4016B", "letters given: 38 mod 16 = 6"},
        {"B123", true, "B1237A", "start B kept, stop A added"},
        {"D:/.+$-", true, "D:/.+$-.A", "every punctuation character; 110 mod 16 = 14"},
        {"0", true, "A00A", "32 mod 16 = 0: the remainder, not 16 minus it"},
        // 5
        {"C", true, "C2A", "a single letter gets its own stop letter"},
        {"1234", false, "A1234A", "no check character"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        Fixture f(t.data);
        // A row with check false draws no check character; row 6 draws A1234A.
        if (!t.check) ClearControlChars(f.k.Code());
        // Even with control characters shown, the text drops only the first and last letter, so
        // the check stays visible: "A1234-A" shows "1234-".
        f.k.Code().SetShowCtrlsChars(true);
        f.Draw();
        ASSERT_TRUE(f.messages.texts.empty());
        // Reading starts at x 10 with module width 1, because the bars begin ten modules into the
        // box, as start in the direction test derives.
        EXPECT_EQ(Modules(f.Fills(), D::Horizontal, 10, 1, clBlack), Patterns(t.symbol));
        const std::string symbol = t.symbol;
        EXPECT_EQ(f.Texts(), symbol.substr(1, symbol.size() - 2)) << "shown without the letters";
    }
}

// With no data there is no message, no bar and no text, only the one background rectangle.
TEST(Codabar, EmptyDataDrawsOnlyTheBackground) {
    Fixture f("");
    f.Draw();
    EXPECT_TRUE(f.messages.texts.empty());
    EXPECT_TRUE(f.Fills().empty());
    EXPECT_TRUE(f.canvas.Of(CanvasCall::Kind::TextOut).empty());
    EXPECT_EQ(f.canvas.Of(CanvasCall::Kind::Rectangle).size(), 1u);
}

TEST(Codabar, ElementsAlongTheReadingDirection) {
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
        Fixture f("1234");
        f.k.Code().SetDirection(t.dir);
        f.k.Code().SetDensity(t.density);
        f.k.Code().SetTransparent(t.transparent);
        f.k.SetBackColor(clYellow);
        // The box is drawn at (3, 4) so that every expected coordinate below includes that offset.
        f.Draw(3, 4);
        ASSERT_TRUE(f.messages.texts.empty());
        const int mw = ModulWidth;
        const bool h = t.dir == D::Horizontal;
        // The extent is 7 x 10 + 20 modules; with module width 2 that is 180.
        EXPECT_EQ(h ? CodeWidth : CodeHeight, (7 * 10 + 20) * mw) << "extent with the check character";
        EXPECT_EQ(ModulHeight, (h ? CodeHeight : CodeWidth) - TextH - 1) << "the driver's BarHeight";

        // A1234-A: 7 characters of 7 elements and a space each.
        const auto fills = f.Fills();
        // An opaque symbol fills all seven elements and the space of each character, giving 8
        // fills. A transparent one fills only the four bars.
        EXPECT_EQ(fills.size(), 7u * (t.transparent ? 4 : 8));
        // Horizontal symbols read left to right from the box's left edge. Vertical ones read
        // upwards, starting ten modules above the bottom of the box.
        const int start = h ? 3 + 10 * mw : 4 + CodeHeight - 10 * mw;
        const std::string modules = Modules(fills, t.dir, start, mw, clBlack);
        const std::string expected = Patterns("A1234-A");
        EXPECT_EQ(expected.size(), 72u) << "11 + 4 x 10 + 10 + 11";
        // Transparent: the space after the stop letter is not filled.
        EXPECT_EQ(modules, t.transparent ? expected.substr(0, 71) : expected);
        // Each fill spans ModulHeight across the reading direction, starting two units inside the
        // box.
        for (const auto& c : fills) {
            if (h) {
                EXPECT_EQ(c.R.Top, 4 + 2);
                EXPECT_EQ(c.R.Bottom, 4 + 2 + ModulHeight);
            } else {
                EXPECT_EQ(c.R.Left, 3 + 2);
                EXPECT_EQ(c.R.Right, 3 + 2 + ModulHeight);
            }
            // Bars are drawn in black. The background colour appears only as opaque space fills.
            EXPECT_TRUE(c.BrushColor == clBlack || (!t.transparent && c.BrushColor == clYellow));
        }
        // The cursor is left 72 modules from the start, after the stop letter's space. It moves in
        // the negative direction when vertical.
        EXPECT_EQ(h ? CurX : CurY, h ? start + 72 * mw : start - 72 * mw) << "past the space after the stop";
    }
}

TEST(Codabar, HumanReadableText) {
    struct Out {
        int x, y;
        std::string text;
    };
    struct Case {
        D dir;
        A align;
        bool check, show, transparent;
        // Positions are relative to a box at (0, 0). For example, horizontal text at x 10 sits
        // under the start letter.
        std::vector<Out> expected;  // positions relative to the symbol box
        const char* note;
    };
    // Data 1234, drawn A1234-A. Box at (0, 0): 50 high horizontally, 100 wide
    // vertically; module 1; TextH = 5 + 11, so the bars are 33 (horizontal)
    // or 83 (vertical) long; 90 modules high vertically.
    const Case cases[] = {
        // 0
        {D::Horizontal, A::txLeft, true, false, false, {{10, 35, "1234"}}, "at the start letter, below the bars"},
        {D::Horizontal, A::txLeft, true, true, true, {{10, 35, "1234-"}}, "with the check character"},
        {D::Horizontal, A::txDensity, true, true, false,
         {{20, 35, "1"}, {30, 35, "2"}, {40, 35, "3"}, {50, 35, "4"}, {60, 35, "-"}}, "10-module steps"},
        {D::Horizontal, A::txLeft, false, false, false, {{10, 35, "1234"}}, "no check: every data character"},
        {D::Horizontal, A::txLeft, false, true, true, {{10, 35, "1234"}}, "no check to show"},
        // 5
        {D::Vertical, A::txLeft, true, false, false, {{85, 79, "1234"}}, "one module above the start row"},
        {D::Vertical, A::txDensity, true, true, true,
         {{85, 69, "1"}, {85, 59, "2"}, {85, 49, "3"}, {85, 39, "4"}, {85, 29, "-"}}, "upwards"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        Fixture f("1234");
        if (!t.check) ClearControlChars(f.k.Code());
        f.k.Code().SetDirection(t.dir);
        f.k.Code().SetAlignment(t.align);
        f.k.Code().SetShowCtrlsChars(t.show);
        f.k.Code().SetTransparent(t.transparent);
        f.k.SetBackColor(clYellow);
        f.k.SetBarColor(clNavy);
        f.k.Font().SetColor(clRed);
        f.Draw();
        // Only TextOut calls are compared, in the order they were drawn. With txDensity, each
        // character is its own call.
        const auto texts = f.canvas.Of(CanvasCall::Kind::TextOut);
        ASSERT_EQ(texts.size(), t.expected.size());
        for (size_t j = 0; j < texts.size(); ++j) {
            EXPECT_EQ(texts[j].X, t.expected[j].x);
            EXPECT_EQ(texts[j].Y, t.expected[j].y);
            EXPECT_EQ(texts[j].Text, t.expected[j].text);
            // lfEscapement counts tenths of a degree, so 900 turns vertical text by 90 degrees.
            EXPECT_EQ(texts[j].Font.lfEscapement, t.dir == D::Vertical ? 900 : 0);
            EXPECT_EQ(texts[j].TextAlign, TA_LEFT | TA_TOP);
            // The background mode follows the transparent setting. The cell colour is checked only
            // when drawing is opaque.
            EXPECT_EQ(texts[j].BkMode, t.transparent ? TRANSPARENT : OPAQUE);
            if (!t.transparent) {
                EXPECT_EQ(texts[j].BrushColor, clYellow) << "text cell in the background colour";
            }
            // The pen keeps the bar colour, while the text colour comes from the font.
            EXPECT_EQ(texts[j].PenColor, clNavy);
            EXPECT_EQ(texts[j].FontColor, clRed);
        }
    }
}

}  // namespace
