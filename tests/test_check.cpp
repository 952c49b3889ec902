// The truth rules of a barcode, asked before drawing: what keeps a symbol
// from carrying its data readably, by issue and message, and the extent the
// drawing would take, without touching the control or the drawing state.

#include <gtest/gtest.h>

#include <string>

#include "platform/surfaces/RecordingCanvas.h"
#include "platform/text/Cp1252.h"
#include "runtime/Check.h"
#include "runtime/KdxData.h"
#include "Support.h"

using namespace kdx;

namespace {

// One row of the check table; `what` labels the row in the failure trace.
struct Case {
    const char* what;
    TBarCodeType symbology;
    std::string data;  // Windows-1252
    TBarCodeIssue issue;
    std::string message;  // "" : any
};

// Sets only the symbology and caption; every other setting keeps the TKordix default.
void Configure(TKordix& K, const Case& C) {
    K.Code().SetCode(C.symbology);
    K.Code().SetCaption(C.data);
}

}  // namespace

// Each row checks a fresh control at factor 1.0. In the euro row the lossy conversion leaves
// "PRICE 5" plus byte 128 at position 8, which Code 128 would take as FNC3. In the EAN-13 row the
// data ends in 2 where the check digit is 1 (the valid "4006381333931" appears below).
TEST(Check, IssuesAndMessagesBeforeDrawing) {
    const Case cases[] = {
        {"euro sign from a lossy conversion", TBarCodeType::Code_128, Utf8ToCp1252Lossy("PRICE 5\xE2\x82\xAC"),
         TBarCodeIssue::FunctionCharacter,
         "Code 128 would draw the character \"\xE2\x82\xAC\" (code 128) at position 8 as the symbol character FNC3, "
         "which reads back as something else"},
        {"empty Code 128", TBarCodeType::Code_128, "", TBarCodeIssue::EmptyData,
         "the data is empty: there is nothing to encode"},
        {"POSTNET letter", TBarCodeType::POSTNET, "12A45", TBarCodeIssue::PostnetNonDigit,
         "POSTNET cannot encode the character \"A\" (code 65) at position 3: only digits"},
        {"wrong check digit", TBarCodeType::EAN_13, "4006381333932", TBarCodeIssue::Refused,
         "EAN-13 check digit should be 1, not 2"},
        {"letter in ITF", TBarCodeType::ITF, "12A4", TBarCodeIssue::Refused, ""},
        {"plain Code 39", TBarCodeType::Code_39, "KDX-1", TBarCodeIssue::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TKordix k;
        Configure(k, c);
        // boxes gathers any message box texts; it must stay empty because CheckBarCode reports
        // through its result alone.
        test::Messages boxes;
        const TBarCodeCheck r = CheckBarCode(k, 1.0);
        EXPECT_EQ(r.Issue, c.issue) << r.Message;
        if (!c.message.empty()) {
            EXPECT_EQ(r.Message, c.message);
        }
        // The result tests true exactly when Issue is None.
        EXPECT_EQ(static_cast<bool>(r), c.issue == TBarCodeIssue::None);
        EXPECT_TRUE(boxes.texts.empty()) << "no message box";
    }
}

TEST(Check, ColourHiddenSizeAndFunctionCharacters) {
    TKordix k;
    // Byte 134 in Code 128 is a function character. Without options it is refused;
    // TCheckOptions{true} accepts it.
    Configure(k, {"", TBarCodeType::Code_128, "A\x86" "B", TBarCodeIssue::None, ""});
    EXPECT_EQ(CheckBarCode(k, 1.0).Issue, TBarCodeIssue::FunctionCharacter);
    EXPECT_TRUE(CheckBarCode(k, 1.0, TCheckOptions{true})) << "FNC1 asked for";

    k.Code().SetCaption("AB");
    // White bars on the control's background colour would draw nothing visible.
    k.SetBarColor(clWhite);
    EXPECT_EQ(CheckBarCode(k, 1.0).Issue, TBarCodeIssue::InvisibleBars);
    k.SetBarColor(clBlack);

    // A hidden control is refused unless designing, because the designer still draws it.
    k.Visible = false;
    EXPECT_EQ(CheckBarCode(k, 1.0).Issue, TBarCodeIssue::Hidden);
    k.SetDesigning(true);
    EXPECT_TRUE(CheckBarCode(k, 1.0)) << "the designer draws a hidden control";
    k.SetDesigning(false);
    k.Visible = true;

    // With AutoSize off the control keeps its 40 pixel width. At factor 2 that is too small, and
    // NeededSide names a width that, once set, lets the check pass.
    k.Code().SetAutoSize(false);
    k.SetWidth(40);
    const TBarCodeCheck small = CheckBarCode(k, 2.0);
    EXPECT_EQ(small.Issue, TBarCodeIssue::DoesNotFit);
    EXPECT_GT(small.NeededSide, 40);
    k.SetWidth(small.NeededSide);
    EXPECT_TRUE(CheckBarCode(k, 2.0)) << "the side it names holds the symbol";
}

// The check measures what DrawBarCode then draws, and leaves the control,
// its owner's notifications and the extent variables as they were: a refused
// check never reports an earlier symbol's size.
TEST(Check, MeasuresWithoutTouchingTheControl) {
    TKordix k;
    Configure(k, {"", TBarCodeType::EAN_13, "4006381333931", TBarCodeIssue::None, ""});
    // CodeWidth and CodeHeight are set to 7 first, so any write to them by the check would show.
    CodeWidth = CodeHeight = 7;
    // The change count taken before the check proves the check sends the owner no notification.
    const int changes = k.ChangeCount();
    const TBarCodeCheck r = CheckBarCode(k, 3.0);
    ASSERT_TRUE(r) << r.Message;
    // Data drops the thirteenth digit as the drawing does, while the caption keeps all 13.
    EXPECT_EQ(r.Data, "400638133393") << "the check digit cut as the drawing would";
    EXPECT_EQ(k.Code().Caption(), "4006381333931");
    EXPECT_EQ(k.ChangeCount(), changes);
    EXPECT_EQ(CodeWidth, 7);
    EXPECT_EQ(CodeHeight, 7);

    RecordingCanvas canvas;
    // Drawing afterwards sets the extent variables to exactly what the check measured.
    k.DrawBarCode(canvas, 0, 0, 3.0);
    EXPECT_EQ(CodeWidth, r.Width);
    EXPECT_EQ(CodeHeight, r.Height);
    EXPECT_EQ(ModulWidth, r.ModuleWidth);

    // Ending in 2 instead of 1 is refused, and the sizes are 0 rather than the earlier symbol's.
    k.Code().SetCaption("4006381333932");
    const TBarCodeCheck refused = CheckBarCode(k, 3.0);
    EXPECT_EQ(refused.Issue, TBarCodeIssue::Refused);
    EXPECT_EQ(refused.Width, 0);
    EXPECT_EQ(refused.Height, 0);
}
