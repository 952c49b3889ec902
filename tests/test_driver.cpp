// Render driver: data checks and messages, visibility, fixed-length cuts,
// layout (module width, start point, text band, extents), background and
// border.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "platform/surfaces/RecordingCanvas.h"
#include "runtime/Kdx.h"
#include "runtime/KdxData.h"
#include "runtime/Layout.h"
#include "Support.h"

using namespace kdx;
using T = TBarCodeType;

namespace {

// Checks the barcode control's drawing entry point against a recording canvas. Each test builds a
// TKordix, sets its code settings and size, and calls DrawBarCode through the Draw helper. It then
// checks the recorded canvas calls, the messages shown, the owner's change count, and the globals
// that drawing writes, such as ModulWidth, CodeWidth, CodeHeight and TextH. The refusal tests
// first put sentinel values into those globals, so they can show that a refused drawing left the
// globals, the settings and the owner alone. The layout tests read the same globals after a
// successful draw, and ValErrorPos and AutoSizeExtent are checked directly against tables.
TEST(Driver, NumericConversionAcceptsWhatValAccepts) {
    struct Case {
        const char* text;
        int pos;  // 0: accepted
    };
    // Positions are 1-based and may point one past the end when the text stops where more was
    // needed: "1e+" has three characters and fails at 4, and "" fails at 1. Leading spaces are
    // accepted but a leading tab is not, a trailing space is refused at its own position, and a
    // 20-digit run too large for any integer type still counts as a number.
    const Case cases[] = {
        {"123", 0},  {"  42", 0},  {"-1", 0},   {"+7", 0},   {"12.5", 0},  {"1e5", 0},  {"1E-3", 0},
        {".5", 0},   {"5.", 0},    {"", 1},     {"12 ", 3},  {"1a", 2},    {"a1", 1},   {"1,5", 2},
        {" ", 2},    {"-", 2},     {".", 2},    {"1e", 3},   {"1e+", 4},   {"\t1", 1},  {"1..2", 3},
        {"12345678901234567890", 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string("\"") + t.text + "\"");
        EXPECT_EQ(ValErrorPos(t.text), t.pos);
    }
}

// Result of one Draw call: the messages shown while it ran, a canvas made for this call alone so
// that its Calls hold only this drawing, and the number of owner change notifications that call
// caused.
struct Drawn {
    std::vector<std::string> messages;
    std::shared_ptr<RecordingCanvas> canvas = std::make_shared<RecordingCanvas>();
    int changes = 0;
};

// Draws k once onto a new recording canvas at (x, y) with the given scale factor. The
// test::Messages object is made before the draw, so its texts are those shown during it. The
// change count is read before and after, so changes counts only this draw, and every caption shown
// must be "Message Box".
Drawn Draw(TKordix& k, int x = 0, int y = 0, double factor = 1.0) {
    Drawn d;
    test::Messages m;
    const int before = k.ChangeCount();
    k.DrawBarCode(*d.canvas, x, y, factor);
    d.messages = m.texts;
    d.changes = k.ChangeCount() - before;
    for (const auto& c : m.captions) EXPECT_EQ(c, "Message Box");
    return d;
}

// Each row gives data or a symbology that is refused. The refusal must be the only message, paint
// nothing, and leave the globals, the caption and the owner as they were.
TEST(Driver, RefusalsShowTheirMessageAndDrawNothing) {
    struct Case {
        T symbology;
        const char* data;
        const char* message;
    };
    // Messages are compared verbatim, so differences in wording between rows (such as "char"
    // against "chars") are pinned too. Rows 13 to 15 have a text at full length whose last digit
    // is a wrong check digit. Rows 16 to 19 are longer still and get the length message that names
    // both accepted lengths.
    const Case cases[] = {
        // 0
        {T::ITF, "", "Caption should be numeric: the Interleaved 2 of 5 caption is empty"},
        {T::Industrial, "12a",
         "Caption should be numeric: Industrial 2 of 5 cannot encode the character \"a\" (code 97) at position 3"},
        {T::EAN_13, "12345678901A",
         "Caption should be numeric: EAN 13 cannot encode the character \"A\" (code 65) at position 12"},
        {T::EAN_8, "123456", "EAN-8 should be 7 numeric char"},
        {T::UPC_A, "1234567890", "UPC-A should be 11 numeric char"},
        // 5
        {T::EAN_13, "12345678901", "EAN-13 should be 12 numeric chars"},
        {T::EAN_13_2AddOn, "123456789012345", "EAN-13-2AdOn should be 14 numeric chars"},
        {T::EAN_13_5AddOn, "123456789012345678", "EAN-13-5AddOn should be 17 numeric chars"},
        {T::Code_39, "abc", "Code 39 cannot encode the character \"a\" (code 97) at position 1"},
        {T::Code_39, "A*B", "Code 39 cannot encode the character \"*\" (code 42) at position 2"},
        // 10
        {T::Code_39, "A\tB", "Code 39 cannot encode the character (code 9) at position 2"},
        {T::Code_39, "\xE9", "Code 39 cannot encode the character \"\xC3\xA9\" (code 233) at position 1"},
        {static_cast<T>(13), "1", "Not implemented"},
        {T::EAN_13, "4006381333930", "EAN-13 check digit should be 1, not 0"},
        {T::EAN_8, "96385075", "EAN-8 check digit should be 4, not 5"},
        // 15
        {T::UPC_A, "036000291450", "UPC-A check digit should be 2, not 0"},
        {T::EAN_13, "40063813339311", "EAN-13 should be 12 numeric chars, or 13 with its check digit"},
        {T::EAN_13, "40063813339312345", "EAN-13 should be 12 numeric chars, or 13 with its check digit"},
        {T::EAN_8, "963850745", "EAN-8 should be 7 numeric chars, or 8 with its check digit"},
        {T::UPC_A, "0360002914521", "UPC-A should be 11 numeric chars, or 12 with its check digit"},
    };
    // An index loop lets the trace name the same row numbers the table's markers use.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        // A fresh control for each row keeps one row's cut or font change from reaching the next.
        TKordix k;
        k.Code().SetCode(cases[i].symbology);
        k.Code().SetCaption(cases[i].data);
        // These values are ones no successful drawing leaves, so finding them unchanged afterwards
        // shows the refusal wrote none of these globals.
        CodeWidth = 1234;
        CodeHeight = 567;
        ModulWidth = 77;
        CS = 777;
        K = 55;
        Drawn d = Draw(k);
        // ASSERT ends the row before messages[0] is read when no message or several appeared.
        ASSERT_EQ(d.messages.size(), 1u);
        EXPECT_EQ(d.messages[0], cases[i].message);
        EXPECT_TRUE(d.canvas->Calls.empty()) << "nothing painted, not even the background";
        EXPECT_EQ(CodeWidth, 1234) << "extent kept";
        EXPECT_EQ(CodeHeight, 567);
        EXPECT_EQ(ModulWidth, 77) << "drawing state untouched";
        EXPECT_EQ(CS, 777) << "check-digit scratch state untouched";
        EXPECT_EQ(K, 55);
        EXPECT_EQ(k.Code().Caption(), cases[i].data) << "no cut on refusal";
        EXPECT_EQ(d.changes, 0) << "the owner is not notified";
    }
}

// A refusal for a character names the symbology, the character as UTF-8 (or
// by its code alone when it would not show) and its position in the caption,
// for the numeric symbologies as well, whose numeric check comes first.
TEST(Driver, RefusalsNameTheCharacterAndItsPosition) {
    struct Case {
        T symbology;
        const char* data;  // Windows-1252; octal escapes where digits follow
        const char* message;
    };
    const std::string numeric = "Caption should be numeric: ";
    // Rows 0 to 6 pass through the numeric check, so the prefix below is added to their expected
    // message; rows from 7 on expect the bare message.
    const Case cases[] = {
        // 0: the numeric check
        {T::ITF, "12A4", "Interleaved 2 of 5 cannot encode the character \"A\" (code 65) at position 3"},
        {T::Industrial, "12\2004",
         "Industrial 2 of 5 cannot encode the character \"\xE2\x82\xAC\" (code 128) at position 3"},
        {T::IATA, "1,5", "IATA 2 of 5 cannot encode the character \",\" (code 44) at position 2"},
        {T::EAN_13, "4006381333 31", "EAN 13 cannot encode the character (code 32) at position 11"},
        {T::EAN_8, "9638\27507", "EAN 8 cannot encode the character \"\xC2\xBD\" (code 189) at position 5"},
        // 5
        {T::EAN_13_2AddOn, "400638133393-12",
         "EAN 13 with 2 AddOn cannot encode the character \"-\" (code 45) at position 13"},
        {T::EAN_13_5AddOn, "4006381333931\240234",
         "EAN 13 with 5 AddOn cannot encode the character (code 160) at position 14"},
        // 7: no numeric check, or a text Val reads as a number
        {T::UPC_A, "03600O29145", "UPC A cannot encode the character \"O\" (code 79) at position 6"},
        {T::ITF, "1e5", "Interleaved 2 of 5 cannot encode the character \"e\" (code 101) at position 2"},
        {T::Code_128, "Caf\xE9", "Code 128 cannot encode the character \"\xC3\xA9\" (code 233) at position 4"},
        // 10
        {T::Code_128, "AB\x1B", "Code 128 cannot encode the character (code 27) at position 3"},
        {T::Code_39, "A\x81", "Code 39 cannot encode the character (code 129) at position 2"},
        {T::Code_93, "AB\x7F", "Code 93 cannot encode the character (code 127) at position 3"},
        {T::Codabar, "12\xA0", "Codabar cannot encode the character (code 160) at position 3"},
        {T::Code_39, "AB\x99", "Code 39 cannot encode the character \"\xE2\x84\xA2\" (code 153) at position 3"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i);
        TKordix k;
        k.Code().SetCode(t.symbology);
        k.Code().SetCaption(t.data);
        const Drawn d = Draw(k);
        // i < 7 matches the row split marked in the table, so inserting a row before row 7 moves
        // that boundary and must change this bound as well.
        const std::string expected = (i < 7 ? numeric : "") + t.message;
        // Comparing the whole vector checks both that exactly one message appeared and what it
        // says.
        EXPECT_EQ(d.messages, std::vector<std::string>{expected});
        EXPECT_TRUE(d.canvas->Calls.empty());
    }
}

// The drawing state of the unit and the extents, set to values no drawing
// leaves, so that a refusal can be seen to have left them alone. ECode is
// the exception: the numeric check writes it before anything else.
struct DrawingState {
    std::array<uint8_t, 16> pole;
    int k, l;
    uint16_t cs;
    int modulHeight, modulWidth, curX, curY, textH, firstPos, secondPos;
    std::array<uint8_t, 6> matr;
    TRect rec;
    float stepXReal, curXReal;
    int codeWidth, codeHeight;
    // Defaulted equality compares every field, the arrays and floats included, so any global a
    // refused draw changed makes the comparison fail.
    bool operator==(const DrawingState&) const = default;

    // Snapshots the globals into a DrawingState. The braced list must follow the order in which
    // the fields are declared, because aggregate initialisation assigns by position.
    static DrawingState Now() {
        return {Pole,     K,        L,     CS,   ModulHeight, ModulWidth, CurX,     CurY, TextH,
                FirstPos, SecondPos, Matr, Rec,  StepXReal,   CurXReal,   CodeWidth, CodeHeight};
    }
    // Writes the sentinel values into the globals and returns the resulting snapshot, for
    // comparison with Now() after drawing.
    static DrawingState Sentinel() {
        Pole.fill(9);
        K = 55;
        L = 66;
        CS = 777;
        ModulHeight = 88;
        ModulWidth = 77;
        CurX = -5;
        CurY = -6;
        TextH = 99;
        FirstPos = 11;
        SecondPos = 12;
        Matr.fill(7);
        Rec = Rect(1, 2, 3, 4);
        StepXReal = 4.5f;
        CurXReal = -3.5f;
        CodeWidth = 1234;
        CodeHeight = 567;
        return Now();
    }
};

// Every refusal, of the data and of the drawing's size, comes before any
// state changes: the data is not cut (even when the text would be cut to
// its data before drawing), TextOn stays on for POSTNET, TextAutosize sets
// no font, the owner hears nothing and the drawing state is untouched.
TEST(Driver, EveryRefusalLeavesTheSettingsTheOwnerAndTheDrawingStateAsTheyWere) {
    struct Case {
        T symbology;
        const char* data;
        int height;
        double factor;
        int fontHeight;
        bool textAutosize;
        const char* message;
    };
    // Rows 5 to 9 pass every data check and are refused only for size or scale. If a refusal came
    // after TextAutosize set the font, row 6 would show a changed font height and row 5 a cut
    // caption.
    const Case cases[] = {
        // 0
        {static_cast<T>(13), "4006381333931", 50, 1.0, -11, true, "Not implemented"},
        {T::EAN_13, "400638133393x", 50, 1.0, -11, true,
         "Caption should be numeric: EAN 13 cannot encode the character \"x\" (code 120) at position 13"},
        {T::EAN_8, "963850", 50, 1.0, -11, true, "EAN-8 should be 7 numeric char"},
        {T::EAN_13, "4006381333930", 50, 1.0, -11, true, "EAN-13 check digit should be 1, not 0"},
        {T::UPC_A, "03600029145x", 50, 1.0, -11, true,
         "UPC A cannot encode the character \"x\" (code 120) at position 12"},
        // 5: texts with their right check digit, which a drawing would cut
        {T::EAN_13, "4006381333931", 10, 1.0, -11, false,
         "The bars are too short to read: the control must be at least 21 pixels high"},
        {T::EAN_13, "4006381333931", 4, 1.0, -11, true,
         "The bars are too short to read: the control must be at least 11 pixels high"},
        {T::EAN_8, "96385074", 50, 1e9, -11, false,
         "The barcode is too large to draw: its module width would be 1000000000 pixels, at most 1048576"},
        {T::UPC_A, "036000291452", 50, 1.0, -2000000, false,
         "The barcode is too large to draw: its font height would be 2000000 pixels, at most 1048576"},
        {T::EAN_13, "4006381333931", 50, 0.0, -11, true, "The bars have no length at a scale factor of 0"},
        // 10: POSTNET would switch TextOn off
        {T::POSTNET, "12345", 1, 1.0, -11, true,
         "The bars are too short to read: the control must be at least 13 pixels high"},
        {T::POSTNET, "12345", 50, 1e9, -11, false,
         "The barcode is too large to draw: its module width would be 1000000000 pixels, at most 1048576"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.message);
        TKordix k;
        k.Code().SetCode(t.symbology);
        k.Code().SetCaption(t.data);
        k.Code().SetTextAutoSize(t.textAutosize);
        k.SetHeight(t.height);
        k.Font().SetHeight(t.fontHeight);
        // Every row starts with TextOn set, so the check after drawing can show that POSTNET rows
        // did not turn it off.
        ASSERT_TRUE(k.Code().TextOn());
        // Settings are captured before Sentinel runs; Sentinel writes only globals, not the
        // control.
        const TCodeSettings settings = k.Code().Settings();
        const DrawingState before = DrawingState::Sentinel();
        Drawn d = Draw(k, 0, 0, t.factor);
        EXPECT_EQ(d.messages, std::vector<std::string>{t.message});
        EXPECT_TRUE(d.canvas->Calls.empty()) << "nothing painted";
        // The caption is streamed only to make a failure readable.
        EXPECT_TRUE(k.Code().Settings() == settings) << "caption now " << k.Code().Caption();
        EXPECT_EQ(k.Code().Caption(), t.data);
        EXPECT_TRUE(k.Code().TextOn());
        EXPECT_EQ(k.Font().Height(), t.fontHeight);
        EXPECT_EQ(d.changes, 0) << "the owner is not notified";
        EXPECT_TRUE(DrawingState::Now() == before) << "drawing state untouched";
    }
}

// Geometry beyond the drawable range is refused before anything is drawn,
// so that no coordinate overflows and no caller sizes a giant image.
TEST(Driver, OversizedDrawingsAreRefused) {
    struct Case {
        double factor;
        int width;
        int fontHeight;
        size_t captionLength;
        int x;
        const char* message;  // empty: drawn
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Worked row 6: 1<<20 Code 39 characters plus start, check and stop make 1048579 characters of
    // 16 modules, plus 20, which is 16777284 pixels at module width 1. Row 10's 20000 characters
    // give 20003 × 16 + 20 = 320068, which is under the limit, so it draws. Infinity gets the same
    // not-a-number message as NaN, and the negative x of row 5 is reported by its magnitude.
    const Case cases[] = {
        // 0
        {1e9, 100, -11, 6, 0, "The barcode is too large to draw: its module width would be 1000000000 pixels, at most 1048576"},
        {inf, 100, -11, 6, 0, "The scale factor is not a number"},
        {std::nan(""), 100, -11, 6, 0, "The scale factor is not a number"},
        {1.0, 2000000, -11, 6, 0, "The barcode is too large to draw: its width would be 2000000 pixels, at most 1048576"},
        {1.0, 100, -2000000, 6, 0, "The barcode is too large to draw: its font height would be 2000000 pixels, at most 1048576"},
        // 5
        {1.0, 100, -11, 6, -2000000, "The barcode is too large to draw: its position would be 2000000 pixels, at most 1048576"},
        {1.0, 100, -11, 1 << 20, 0, "The barcode is too large to draw: the symbol would be 16777284 pixels long, at most 1048576"},
        {-1.0, 100, -11, 6, 0, "The bars have no length at a scale factor of -1"},
        {0.0, 100, -11, 6, 0, "The bars have no length at a scale factor of 0"},
        {0.4, 100, -11, 6, 0, ""},
        // 10
        {1.0, 100, -11, 20000, 0, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i);
        TKordix k;
        k.Code().SetCode(T::Code_39);
        // Only 'A' is repeated, so the caption length alone sets the symbol size.
        k.Code().SetCaption(std::string(t.captionLength, 'A'));
        k.SetWidth(t.width);
        k.Font().SetHeight(t.fontHeight);
        Drawn d = Draw(k, t.x, 0, t.factor);
        // An empty expected message marks a row that must draw.
        if (*t.message) {
            ASSERT_EQ(d.messages.size(), 1u);
            EXPECT_EQ(d.messages[0], t.message);
            EXPECT_TRUE(d.canvas->Calls.empty());
        } else {
            EXPECT_TRUE(d.messages.empty());
            EXPECT_FALSE(d.canvas->Calls.empty()) << "a degenerate or long symbol still draws";
        }
    }
}

// Bars too short to read across the reading direction (a text band or font
// that takes most of the height, add-on bars shortened twice by it, POSTNET
// full bars under 8 modules) are refused before anything changes. The bars
// need 2 pixels, 4 for Codabar, EAN-13, EAN-8 and UPC-A, 8 for the add-on
// bars (tests/data/min-bar-length.tsv). The message names the control side
// from which every side gives readable bars: one less is refused too.
TEST(Driver, BarsTooShortToReadAreRefusedWithTheSideTheyNeed) {
    using D = TDirection;
    using De = TDensity;
    struct Case {
        T symbology;
        D dir;
        De density;
        double factor;
        bool textOn, textAutosize;
        int fontHeight;
        int side;    // the control's height (horizontal) or width (vertical)
        int needed;  // 0: no side gives bars
        const char* note;
    };
    // Each note traces the row's threshold. With a scale factor the control side is scaled and
    // rounded half to even, so consecutive sides can skip a canvas extent: in row 12, 5 × 2.5 =
    // 12.5 becomes 12 while 6 gives 15.
    const Case cases[] = {
        // 0
        {T::Code_39, D::Horizontal, De::High, 1.0, true, false, -43, 50, 52,
         "32 points on the default control: bars from 2 pixels in to a 48-pixel text band"},
        {T::Code_128, D::Horizontal, De::High, 1.0, true, false, -11, 18, 19, "BarHeight = 19 - 16 - 1 = 2"},
        {T::Codabar, D::Vertical, De::High, 1.0, false, false, -11, 5, 10, "text off: a 5-module band, 4-pixel bars"},
        {T::EAN_13_2AddOn, D::Horizontal, De::Low, 1.0, true, false, -11, 50, 62,
         "default height, Low: add-on bars need 62 - 26 - 2 - 26 = 8"},
        {T::EAN_13_5AddOn, D::Horizontal, De::High, 1.0, true, false, -11, 20, 41, "add-on bars 41 - 16 - 1 - 16"},
        // 5
        {T::EAN_13_5AddOn, D::Vertical, De::Medium, 2.5, true, false, -11, 20, 33,
         "module 5: needs 81 canvas pixels; 32 x 2.5 is 80, 33 x 2.5 rounds to 82"},
        {T::EAN_13_2AddOn, D::Horizontal, De::High, 1.0, true, true, -11, 14, 26,
         "TextAutosize: add-on bars 26 - 2 x 8 - 2"},
        {T::Code_128, D::Vertical, De::Low, 2.5, true, true, -11, 18, 20,
         "TextAutosize, module 8: 49 canvas pixels; 19 x 2.5 = 47.5 rounds to 48, 20 gives 50"},
        {T::POSTNET, D::Horizontal, De::High, 1.0, true, false, -11, 6, 13,
         "full bars of 8 modules: 13 - 4 - 1; TextOn stays as it is"},
        {T::POSTNET, D::Vertical, De::Low, 6.0, false, false, -11, 1, 25,
         "module 18, full bars of 144 pixels, 4-pixel band at any scale: 149 canvas pixels"},
        // 10
        {T::Code_128, D::Horizontal, De::High, 6.0, true, false, -11, 7, 8, "factor 6: the font is not scaled"},
        {T::EAN_13, D::Vertical, De::Medium, 1.0, true, false, -20, 30, 35, "a 20-pixel font"},
        {T::UPC_A, D::Horizontal, De::High, 2.5, false, false, -11, 4, 6, "5 x 2.5 = 12.5 rounds to 12, 6 gives 15"},
        {T::Code_93, D::Vertical, De::High, 1.0, true, false, -11, 10, 20, "bars from 2 pixels in to the band"},
        {T::EAN_8, D::Horizontal, De::High, 1.0, true, true, -11, 5, 11, "TextAutosize, a font of 1 pixel"},
        // 15
        {T::Code_128, D::Horizontal, De::High, 1.0, true, false, -1048576, 50, 0,
         "a font as high as the largest drawing"},
        {T::ITF, D::Vertical, De::High, 1e-9, true, false, -11, 50, 0, "a factor that leaves every side at 0 pixels"},
        {T::EAN_13_2AddOn, D::Horizontal, De::High, 1.4, true, true, -11, 10, 19,
         "as row 6 at factor 1.4: 18 gives 25 canvas pixels, 19 gives 27"},
        {T::EAN_13_5AddOn, D::Horizontal, De::High, 1.0, true, true, -11, 24, 25,
         "TextAutosize: add-on bars of 8 pixels at 23, of 7 at 24 (the font grows), of 8 from 25 on"},
        {T::EAN_13_5AddOn, D::Horizontal, De::High, 1.45, true, true, -11, 10, 16,
         "as row 18, but the sides skip the extent 24: 16 gives 23, 17 gives 25"},
    };
    // Data each symbology accepts without refusal, so only the side decides the outcome; at()
    // throws for a symbology left out of this map.
    const std::map<T, std::string> data = {
        {T::Code_39, "CODE39"},          {T::Code_93, "CODE93"},
        {T::Code_128, "Code 128"},       {T::ITF, "123456"},
        {T::Codabar, "123456"},          {T::EAN_13, "400638133393"},
        {T::EAN_8, "9638507"},           {T::EAN_13_2AddOn, "40063813339312"},
        {T::EAN_13_5AddOn, "40063813339352495"}, {T::UPC_A, "03600029145"},
        {T::POSTNET, "12345"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << t.note);
        // h picks both the side that is set and the wording of the message ("high"/"height" or
        // "wide"/"width").
        const bool h = t.dir == D::Horizontal;
        TKordix k;
        k.Code().SetCode(t.symbology);
        k.Code().SetCaption(data.at(t.symbology));
        k.Code().SetDirection(t.dir);
        k.Code().SetDensity(t.density);
        k.Code().SetTextOn(t.textOn);
        k.Code().SetTextAutoSize(t.textAutosize);
        k.Font().SetHeight(t.fontHeight);
        // Horizontal symbols are limited by the control's height and vertical ones by its width.
        const auto setSide = [&](int side) { h ? k.SetHeight(side) : k.SetWidth(side); };
        // A needed of 0 selects the message saying no side gives readable bars.
        const std::string message =
            t.needed ? "The bars are too short to read: the control must be at least " + std::to_string(t.needed) +
                           " pixels " + (h ? "high" : "wide")
                     : std::string("The bars are too short to read at any control ") + (h ? "height" : "width");

        setSide(t.side);
        // Sentinels again, so that the checks after drawing show the refusal wrote none of them.
        CodeWidth = 1234;
        CodeHeight = 567;
        ModulWidth = 77;
        Drawn d = Draw(k, 0, 0, t.factor);
        EXPECT_EQ(d.messages, std::vector<std::string>{message});
        EXPECT_TRUE(d.canvas->Calls.empty()) << "nothing painted";
        EXPECT_EQ(CodeWidth, 1234) << "extent kept";
        EXPECT_EQ(CodeHeight, 567);
        EXPECT_EQ(ModulWidth, 77) << "drawing state untouched";
        EXPECT_EQ(d.changes, 0) << "the owner is not notified";
        EXPECT_EQ(k.Font().Height(), t.fontHeight) << "TextAutosize has not set the font";
        EXPECT_EQ(k.Code().TextOn(), t.textOn);
        // Rows where no side works end here; the others also probe the boundary.
        if (!t.needed) continue;

        // One pixel under the threshold must also be refused, so needed is the least working side
        // and not just any side that works.
        setSide(t.needed - 1);
        EXPECT_EQ(Draw(k, 0, 0, t.factor).messages, std::vector<std::string>{message}) << "one pixel less";
        // Sixteen sides from the threshold on must all draw. This catches thresholds where a
        // larger side shortens the bars again, as the growing font does at 24 in row 18.
        for (int side = t.needed; side < t.needed + 16; ++side) {
            SCOPED_TRACE(testing::Message() << "side " << side);
            setSide(side);
            Drawn drawn = Draw(k, 0, 0, t.factor);
            EXPECT_TRUE(drawn.messages.empty());
            const auto fills = drawn.canvas->Of(CanvasCall::Kind::FillRect);
            ASSERT_FALSE(fills.empty());
            // Each filled bar must be at least one pixel long across the reading direction: bottom
            // minus top for horizontal symbols, right minus left for vertical ones.
            for (const auto& f : fills) EXPECT_GE(h ? f.R.Bottom - f.R.Top : f.R.Right - f.R.Left, 1);
        }
    }
}

// The numeric check runs even for a hidden control and still shows its message. Later refusals
// give no message while hidden, and designing mode draws regardless of visibility.
TEST(Driver, HiddenControlIsSkippedAfterTheNumericCheck) {
    TKordix k;
    k.Visible = false;
    k.Code().SetCode(T::EAN_13);
    k.Code().SetCaption("12x");
    EXPECT_EQ(Draw(k).messages, std::vector<std::string>{"Caption should be numeric: EAN 13 cannot encode the "
                                                         "character \"x\" (code 120) at position 3"});

    k.Code().SetCaption("123");  // numeric but too short: no message when hidden
    Drawn d = Draw(k);
    EXPECT_TRUE(d.messages.empty());
    EXPECT_TRUE(d.canvas->Calls.empty());

    // Code 39 has no numeric check, so its unencodable lowercase data gives no message while the
    // control is hidden.
    k.Code().SetCode(T::Code_39);
    k.Code().SetCaption("abc");  // not encodable, but hidden
    EXPECT_TRUE(Draw(k).messages.empty());

    k.SetDesigning(true);  // the designer always draws
    // Valid data, so the designer's drawing paints without any message.
    k.Code().SetCaption("ABC");
    d = Draw(k);
    EXPECT_TRUE(d.messages.empty());
    EXPECT_FALSE(d.canvas->Calls.empty());
}

// A text one digit longer than the data, ending in the data's check digit (a
// whole GTIN), is cut to the data through the setter and drawn as the data.
TEST(Driver, FixedLengthTextsWithTheirCheckDigitAreCut) {
    struct Case {
        T symbology;
        const char* data;
        const char* kept;
        // Owner notifications expected from the cut; 0 where the text already has the data's
        // length and nothing is cut.
        int changes;
    };
    const Case cases[] = {
        {T::EAN_13, "4006381333931", "400638133393", 1},
        {T::EAN_8, "96385074", "9638507", 1},
        {T::UPC_A, "036000291452", "03600029145", 1},
        {T::EAN_13, "590123412345", "590123412345", 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.data);
        TKordix k;
        k.Code().SetCode(t.symbology);
        k.Code().SetCaption(t.data);
        Drawn d = Draw(k);
        EXPECT_TRUE(d.messages.empty());
        EXPECT_EQ(k.Code().Caption(), t.kept);
        EXPECT_EQ(d.changes, t.changes) << "the owner is notified once of a cut";

        // A control given the cut data directly must produce the same fill rectangles in the same
        // order, so the cut text draws exactly as its data would.
        TKordix plain;
        plain.Code().SetCode(t.symbology);
        plain.Code().SetCaption(t.kept);
        const auto fills = d.canvas->Of(CanvasCall::Kind::FillRect);
        const auto expected = Draw(plain).canvas->Of(CanvasCall::Kind::FillRect);
        ASSERT_FALSE(fills.empty());
        ASSERT_EQ(fills.size(), expected.size());
        for (size_t i = 0; i < fills.size(); ++i) EXPECT_EQ(fills[i].R, expected[i].R) << "fill " << i;
    }
}

TEST(Driver, ModuleWidthRoundsHalvesToEven) {
    struct Case {
        TDensity density;
        double factor;
        int mw;
    };
    // The widths at factor 1 (1, 2, 3 for High, Medium, Low) are multiplied by the factor and
    // rounded half to even. So 2.5 becomes 2, 7.5 becomes 8, Low at 0.5 gives 1.5 which becomes 2,
    // and 6.25 becomes 6.
    const Case cases[] = {
        {TDensity::High, 1.0, 1},   {TDensity::Medium, 1.0, 2}, {TDensity::Low, 1.0, 3},
        {TDensity::High, 2.5, 2},   {TDensity::Medium, 2.5, 5}, {TDensity::Low, 2.5, 8},
        {TDensity::High, 6.25, 6},  {TDensity::Low, 0.5, 2},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "density " << int(t.density) << " factor " << t.factor);
        TKordix k;
        k.Code().SetCode(T::Code_39);
        k.Code().SetDensity(t.density);
        Draw(k, 0, 0, t.factor);
        EXPECT_EQ(ModulWidth, t.mw);
        // StepXReal holds the same rounded width as a float, not the unrounded product.
        EXPECT_FLOAT_EQ(StepXReal, float(t.mw));
    }
}

TEST(Driver, AutoSizeExtentTable) {
    using D = TDirection;
    struct Case {
        T symbology;
        int n;
        bool check;
        D dir;
        int mw;
        int extent;
    };
    // Worked row 0: six data characters plus start, check and stop make 9 Code 39 characters of 16
    // modules, plus 20, which is 164 at width 1. Without the check there are 8, and row 1's width
    // of 2 doubles 148 to 296. Row 2's (2 + 3) × 16 + 20 = 100 is the vertical extent
    // VerticalLayout sees.
    const Case cases[] = {
        // 0
        {T::Code_39, 6, true, D::Horizontal, 1, (9 * 16 + 20)},
        {T::Code_39, 6, false, D::Horizontal, 2, (8 * 16 + 20) * 2},
        {T::Code_39, 2, true, D::Vertical, 1, 100},
        {T::Code_93, 5, true, D::Horizontal, 1, 9 * 9 + 20},
        {T::Code_93, 5, false, D::Vertical, 3, (7 * 9 + 20) * 3},
        // 5
        {T::Code_128, 9, true, D::Horizontal, 1, 11 * 11 + 33},
        {T::Code_128, 9, false, D::Horizontal, 1, 10 * 11 + 33},
        {T::ITF, 6, true, D::Horizontal, 1, 84},
        {T::ITF, 5, true, D::Horizontal, 1, 70},
        {T::ITF, 5, false, D::Horizontal, 1, 7 * 6 + 28},
        // 10
        {T::ITF, 6, false, D::Vertical, 1, 7 * 6 + 28},
        {T::Industrial, 4, true, D::Horizontal, 2, (48 + 48) * 2},
        {T::Industrial, 4, false, D::Horizontal, 1, 48 + 36},
        {T::IATA, 4, true, D::Horizontal, 1, 48 + 28},
        {T::Codabar, 6, true, D::Horizontal, 1, 110},
        // 15
        {T::Codabar, 6, false, D::Horizontal, 1, 100},
        {T::EAN_13, 12, true, D::Horizontal, 1, 7 * 12 + 31},
        {T::EAN_13, 12, true, D::Vertical, 1, 7 * 13 + 28},
        {T::EAN_8, 7, true, D::Horizontal, 2, (7 * 8 + 28) * 2},
        {T::EAN_13_2AddOn, 14, true, D::Horizontal, 1, 7 * 14 + 46},
        // 20
        {T::EAN_13_2AddOn, 14, true, D::Vertical, 1, 7 * 15 + 46},
        {T::EAN_13_5AddOn, 17, true, D::Horizontal, 1, 7 * 17 + 52},
        {T::EAN_13_5AddOn, 17, true, D::Vertical, 1, 7 * 18 + 46},
        {T::UPC_A, 11, true, D::Horizontal, 1, 119},
        {T::UPC_A, 11, true, D::Vertical, 2, 231},
        // 25: POSTNET holds its whole symbol (15n + 19 modules) from its
        // start, 2 modules in (horizontal) or 10 above the bottom (vertical),
        // with 2 modules of margin after it.
        {T::POSTNET, 5, true, D::Horizontal, 1, 2 + 94 + 2},
        {T::POSTNET, 5, true, D::Vertical, 2, (10 + 94 + 2) * 2},
        {T::POSTNET, 0, true, D::Horizontal, 1, 2 + 19 + 2},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i);
        // The result is in pixels, modules times mw, as rows 1, 4, 11, 18 and 24 show.
        EXPECT_EQ(AutoSizeExtent(t.symbology, t.n, t.check, t.dir, t.mw), t.extent);
    }
}

TEST(Driver, HorizontalLayout) {
    TKordix k;
    k.Code().SetCode(T::Code_39);
    k.Code().SetCaption("CODE39");
    k.Code().SetBorder(true);
    // Drawing at (5, 7) makes every expected coordinate show the origin added.
    Drawn d = Draw(k, 5, 7, 1.0);
    // 164 is AutoSizeExtent's value for six Code 39 characters with their check character, at
    // width 1.
    EXPECT_EQ(CodeWidth, 9 * 16 + 20);
    EXPECT_EQ(CodeHeight, 50);
    EXPECT_EQ(TextH, 5 + 11) << "five modules plus the character height";
    ASSERT_FALSE(d.canvas->Calls.empty());
    // The background must be the first canvas call, before any bar.
    const CanvasCall& bg = d.canvas->Calls[0];
    EXPECT_EQ(bg.Op, CanvasCall::Kind::Rectangle);
    // Right edge 5 + 164 and bottom 7 + 50: the rectangle covers exactly the computed extents from
    // the drawing origin.
    EXPECT_EQ(bg.R, Rect(5, 7, 5 + 164, 7 + 50));
    EXPECT_EQ(bg.BrushColor, clWhite);
    EXPECT_EQ(bg.PenColor, clBlack) << "border";
    // The first bar starts after the 10-module quiet zone, 2 pixels down.
    const auto fills = d.canvas->Of(CanvasCall::Kind::FillRect);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].R.Left, 5 + 10);
    EXPECT_EQ(fills[0].R.Top, 7 + 2);
}

TEST(Driver, VerticalLayout) {
    TKordix k;
    k.Code().SetCode(T::Code_39);
    k.Code().SetCaption("AB");
    k.Code().SetDirection(TDirection::Vertical);
    Drawn d = Draw(k);
    // (2 + 3) × 16 + 20 = 100 modules along the reading direction, which now runs down the
    // control.
    EXPECT_EQ(CodeHeight, 100);
    EXPECT_EQ(CodeWidth, 100) << "the other extent is the control's";
    const auto fills = d.canvas->Of(CanvasCall::Kind::FillRect);
    ASSERT_FALSE(fills.empty());
    // Bars start 2 pixels in from the left, as horizontal ones start 2 pixels down.
    EXPECT_EQ(fills[0].R.Left, 2);
    EXPECT_EQ(fills[0].R.Top, 90) << "ten modules above the bottom edge";
}

TEST(Driver, NoAutoSizeKeepsTheScaledControlSize) {
    TKordix k;
    k.Code().SetCode(T::Code_39);
    k.Code().SetAutoSize(false);
    k.SetWidth(300);
    k.SetHeight(41);
    // With AutoSize off the extents are the control's size times the factor: 300 × 2.5 = 750, and
    // 41 × 2.5 = 102.5.
    Draw(k, 0, 0, 2.5);
    EXPECT_EQ(CodeWidth, 750);
    EXPECT_EQ(CodeHeight, 102) << "102.5 rounds to even";
}

TEST(Driver, TextAutosizeSetsTheControlFont) {
    TKordix k;
    k.Code().SetCode(T::Code_39);
    k.Code().SetTextAutoSize(true);
    k.SetHeight(80);
    Drawn d = Draw(k);
    // At a control height of 80 the font is set to -10, and TextH follows the new font rather than
    // the default height of 11 seen in HorizontalLayout.
    EXPECT_EQ(k.Font().Height(), -10);
    EXPECT_EQ(TextH, 5 + 10);
    EXPECT_EQ(d.changes, 1) << "the font change notifies";
    EXPECT_EQ(Draw(k).changes, 0) << "and only when the height changes";
}

TEST(Driver, TransparentPaintsNoBackground) {
    TKordix k;
    k.Code().SetCode(T::Code_39);
    k.Code().SetTransparent(true);
    k.Code().SetBorder(true);
    Drawn d = Draw(k);
    // No Rectangle call appears even with the border on; in HorizontalLayout the border came as
    // the pen of that background rectangle.
    EXPECT_TRUE(d.canvas->Of(CanvasCall::Kind::Rectangle).empty());
}

TEST(Driver, EmptyCode39DataPaintsOnlyTheBackground) {
    TKordix k;
    k.Code().SetCode(T::Code_39);
    k.Code().SetCaption("");
    Drawn d = Draw(k);
    EXPECT_TRUE(d.messages.empty());
    // Exactly one Rectangle, the background, and no bar fills, while the extent still counts the
    // fixed characters: 3 × 16 + 20 = 68.
    EXPECT_EQ(d.canvas->Of(CanvasCall::Kind::Rectangle).size(), 1u);
    EXPECT_TRUE(d.canvas->Of(CanvasCall::Kind::FillRect).empty());
    EXPECT_EQ(CodeWidth, 3 * 16 + 20) << "start, check and stop characters";
}

}  // namespace
