// The barcode control: paint cycle and sizes, visibility, opaque style,
// font and settings assignment, data binding, and printer scale.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/controls/Controls.h"
#include "platform/controls/Printers.h"
#include "platform/db/Db.h"
#include "platform/surfaces/RasterCanvas.h"
#include "platform/surfaces/RecordingCanvas.h"
#include "runtime/Kdx.h"
#include "runtime/KdxData.h"
#include "Support.h"

using namespace kdx;

namespace {

// A form with one barcode control on it; the form owns the control.
struct Form {
    // Declared before kordix so the host already exists when the control is built with it as
    // owner; as owner, the host also destroys the control when the form goes.
    TWindowHost host{nullptr};
    TKordix* kordix = new TKordix(&host);
    // Owner and parent are set separately: the owner rules lifetime and notifications, and
    // SetParent places the control on the host, whose ProcessMessages then runs its paints.
    Form() { kordix->SetParent(&host); }
    // Returns what ProcessMessages returns; the tests read it as the number of paints handled, so
    // 0 means nothing was pending.
    int Paint() { return host.ProcessMessages(); }
};

// Scans row 10 of the control's raster surface for any black pixel, a row the bars cross at the
// sizes tested here; a hidden or refused control leaves none.
bool HasBarPixels(const TKordix& k) {
    const RasterCanvas& s = k.Surface();
    for (int x = 0; x < s.Width(); ++x)
        if (s.Pixel(x, 10) == clBlack) return true;
    return false;
}

// A fresh control starts 100 wide. The first paint measures the default Codabar caption 123456
// and, with AutoSize, resizes the control to 110. That resize queues another paint, hence at least
// 2, and once the size is stable nothing more is queued.
TEST(Control, NewControlTakesTheSizeOfItsSymbol) {
    Form f;
    EXPECT_EQ(f.kordix->Width(), 100);
    EXPECT_GE(f.Paint(), 2) << "the resize after the first paint repaints";
    EXPECT_EQ(f.kordix->Width(), 110) << "Codabar 123456 with AutoSize at factor 1";
    EXPECT_EQ(f.kordix->Height(), 50);
    EXPECT_EQ(f.Paint(), 0) << "a stable size paints no more";
    EXPECT_TRUE(HasBarPixels(*f.kordix));
}

// CodeWidth keeps the extent of the last symbol drawn. The first form draws a 40-character Code 39
// caption to leave a width over 500 behind. The second form's 2-digit EAN-8 caption is refused
// with a message, and its size must stay 100 by 50 rather than take the leftover extent.
TEST(Control, RefusedDrawingKeepsTheControlsOwnSize) {
    test::Messages messages;
    Form other;
    other.kordix->Code().SetCode(TBarCodeType::Code_39);
    other.kordix->Code().SetCaption(std::string(40, 'A'));
    other.Paint();  // leaves a long extent behind
    // Guards the setup: without a long leftover extent the size checks below would prove nothing.
    ASSERT_GT(CodeWidth, 500);

    Form f;
    f.kordix->Code().SetCode(TBarCodeType::EAN_8);
    f.kordix->Code().SetCaption("12");
    f.Paint();
    EXPECT_EQ(messages.texts.back(), "EAN-8 should be 7 numeric char");
    EXPECT_EQ(f.kordix->Width(), 100);
    EXPECT_EQ(f.kordix->Height(), 50);
}

// Each pass uses a fresh form. At run time a hidden control draws nothing and keeps its 100-pixel
// area; in the designer it still draws and autosizes to 110.
TEST(Control, VisibleOnlyMattersAtRunTime) {
    for (bool designing : {false, true}) {
        SCOPED_TRACE(designing ? "designer" : "run time");
        Form f;
        f.kordix->Visible = false;
        f.host.SetDesigning(designing);
        f.Paint();
        EXPECT_EQ(HasBarPixels(*f.kordix), designing);
        EXPECT_EQ(f.kordix->Surface().Width(), designing ? 110 : 100) << "hidden: the control keeps its area";
    }
}

// Transparent clears csOpaque from the control style, so the host paints the background before the
// control; the checked pixel then shows the host's clBtnFace. Setting it back restores csOpaque.
TEST(Control, TransparentTogglesTheOpaqueStyle) {
    Form f;
    f.Paint();
    EXPECT_TRUE(f.kordix->ControlStyle() & csOpaque);
    f.kordix->Code().SetTransparent(true);
    EXPECT_FALSE(f.kordix->ControlStyle() & csOpaque);
    // Toggling the style also queues exactly one repaint.
    EXPECT_EQ(f.Paint(), 1) << "and repaints";
    EXPECT_EQ(f.kordix->Surface().Pixel(105, 45), clBtnFace) << "the host erased the background";
    f.kordix->Code().SetTransparent(false);
    EXPECT_TRUE(f.kordix->ControlStyle() & csOpaque);
}

TEST(Control, FontAssignment) {
    Form f;
    f.Paint();
    // Snapshot of the paint count, so each font assignment below can be measured against it.
    const int paints = f.kordix->PaintCount();
    // Assigning the control's own font object changes nothing, so no paint runs and none is
    // queued.
    f.kordix->SetFont(f.kordix->Font());
    EXPECT_EQ(f.kordix->PaintCount(), paints) << "its own font object: nothing happens";
    EXPECT_EQ(f.Paint(), 0);

    TFont other;
    other.SetName("Liberation Serif");
    other.SetSize(12);
    // A different font is copied in by value: name and height follow it, it also reaches the
    // canvas font, and the control repaints at once rather than through the message queue.
    f.kordix->SetFont(other);
    EXPECT_EQ(f.kordix->PaintCount(), paints + 1) << "repainted at once";
    EXPECT_EQ(f.kordix->Font().Name(), "Liberation Serif");
    EXPECT_EQ(f.kordix->Font().Height(), other.Height());
    EXPECT_EQ(f.kordix->Canvas().Font.Name(), "Liberation Serif");
}

// With TextAutoSize the font height follows the control height: at 80 pixels high it settles at
// -10 within three paints, after which nothing repaints.
TEST(Control, TextAutosizePaintsOnlyUntilTheHeightSettles) {
    Form f;
    f.kordix->Code().SetTextAutoSize(true);
    f.kordix->SetHeight(80);
    EXPECT_LE(f.Paint(), 3);
    EXPECT_EQ(f.kordix->Font().Height(), -10);
    EXPECT_EQ(f.Paint(), 0);
}

TEST(Control, SetCodeCopiesSettingsIntoTheControlsOwnObject) {
    TKordix k;
    // Pointer to the settings object the control holds before SetCode; it is compared afterwards.
    const auto own = k.SharedCode();
    TCode value;
    value.SetCode(TBarCodeType::EAN_13);
    value.SetCaption("400638133393");
    value.SetAlignment(TAlignment::txLeft);
    // SetCode copies the value's settings into the object the control already holds, so SharedCode
    // still returns the same pointer. Symbology and caption come across, but the alignment
    // afterwards reads txDensity rather than the txLeft set on the value.
    k.SetCode(value);
    EXPECT_EQ(k.SharedCode(), own);
    EXPECT_EQ(k.Code().Symbology(), TBarCodeType::EAN_13);
    EXPECT_EQ(k.Code().Caption(), "400638133393");
    EXPECT_EQ(k.Code().TextAlignment(), TAlignment::txDensity);
}

// SharedCode hands out a shared_ptr, so the settings object lives on after the control. A setter
// called later must not reach back into the destroyed control.
TEST(Control, SettingsObjectOutlivesTheControl) {
    std::shared_ptr<TCode> code;
    {
        TKordix k;
        code = k.SharedCode();
    }
    code->SetCaption("still usable");  // no handler of the destroyed control runs
    EXPECT_EQ(code->Caption(), "still usable");
}

// Without a data field, GetFieldText gives a sample. In the designer it gives one sized for the
// symbology: 12 digits for EAN-13, 7 for EAN-8, plus 2 or 5 add-on digits. Code 128 in the
// designer and any symbology at run time give 123.
TEST(Control, DesignerSamplesWithoutAField) {
    struct Case {
        TBarCodeType symbology;
        bool designing;
        const char* text;
    };
    const Case cases[] = {
        {TBarCodeType::EAN_13, true, "123456789012"},     {TBarCodeType::EAN_8, true, "1234567"},
        {TBarCodeType::EAN_13_2AddOn, true, "12345678901299"},
        {TBarCodeType::EAN_13_5AddOn, true, "12345678901212345"},
        {TBarCodeType::Code_128, true, "123"},            {TBarCodeType::EAN_8, false, "123"},
    };
    for (const auto& t : cases) {
        // FBarCodeNames is indexed by the symbology's enum value to label each failing case.
        SCOPED_TRACE(testing::Message() << FBarCodeNames[size_t(t.symbology)] << (t.designing ? " designer" : ""));
        TKordix k;
        k.SetDesigning(t.designing);
        k.Code().SetCode(t.symbology);
        EXPECT_EQ(k.GetFieldText(), t.text);
    }
}

// ---- Data binding on a real SQLite file

class Bound : public testing::Test {
protected:
    // Each test gets a fresh SQLite file named after the process id. It holds three rows, and rows
    // 2 and 3 share the text PART-2. The chain query, data source, control is then wired to the
    // code column, with the query left closed.
    void SetUp() override {
        path = std::filesystem::temp_directory_path() / ("kdx-control-" + std::to_string(::getpid()) + ".db");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE parts(id INTEGER, code TEXT, note CLOB);"
                               "INSERT INTO parts VALUES (1, 'PART-1', 'a'), (2, 'PART-2', 'b'), (3, 'PART-2', 'c');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        // Query and source are owned by the form's host, so the host destroys them along with the
        // control.
        query = new TSQLiteQuery(&form.host);
        query->SetDatabaseName(path.string());
        query->SetSQL("SELECT id, code, note FROM parts ORDER BY id");
        source = new TDataSource(&form.host);
        source->SetDataSet(query);
        form.kordix->Code().SetCode(TBarCodeType::Code_39);
        form.kordix->SetDataSource(source);
        form.kordix->SetDataField("code");
    }
    void TearDown() override { std::filesystem::remove(path); }

    std::filesystem::path path;
    Form form;
    TSQLiteQuery* query = nullptr;
    TDataSource* source = nullptr;
};

// While the data set is closed, the control keeps its default caption 123456. Opening it puts
// record 1's code in the caption, and each change of text queues a paint.
TEST_F(Bound, FollowsTheRecordsAndRepaintsOnlyOnChange) {
    EXPECT_EQ(form.kordix->Code().Caption(), "123456") << "a closed data set leaves the caption";
    query->Open();
    EXPECT_EQ(form.kordix->Code().Caption(), "PART-1");
    EXPECT_GE(form.Paint(), 1);
    query->Next();
    EXPECT_EQ(form.kordix->Code().Caption(), "PART-2");
    EXPECT_GE(form.Paint(), 1);
    // Record 3 carries the same PART-2 as record 2, so the caption does not change and no paint is
    // queued.
    query->Next();  // same text in the next record
    EXPECT_EQ(form.Paint(), 0) << "unchanged text: no repaint";
    // The control's data link resolved the field by the name given to SetDataField.
    EXPECT_EQ(form.kordix->CMGetDataLink()->Field()->FieldName(), "code");
}

// A data field absent from the query gives the run-time sample 123 as caption once the data set
// opens.
TEST_F(Bound, MissingFieldShowsTheRunTimeSample) {
    form.kordix->SetDataField("nope");
    query->Open();
    EXPECT_EQ(form.kordix->Code().Caption(), "123");
}

TEST_F(Bound, RemovedDataSourceIsDropped) {
    query->Open();
    // Source and control share the host as owner, so deleting the source notifies the control,
    // which drops it and falls back to 123. The following Next must then not reach the control
    // through a stale link.
    delete source;  // removed from the form
    EXPECT_EQ(form.kordix->GetDataSource(), nullptr);
    EXPECT_EQ(form.kordix->Code().Caption(), "123") << "the unbound control shows the run-time sample";
    query->Next();  // no dangling link
    EXPECT_EQ(form.kordix->Code().Caption(), "123");
}

TEST_F(Bound, DataSourceOnAnotherOwnerIsDroppedToo) {
    // A second owner, so the shared-owner path cannot tell the control; the deletion must still
    // clear its data source.
    TWindowHost module(nullptr);
    auto* elsewhere = new TDataSource(&module);
    elsewhere->SetDataSet(query);
    form.kordix->SetDataSource(elsewhere);
    delete elsewhere;
    EXPECT_EQ(form.kordix->GetDataSource(), nullptr);
}

// A record's value reaches the control as data through the one field path:
// UTF-8 from the database as Windows-1252, and a value that gives no data
// refused by name at the next paint, never drawn as the last record's.
TEST_F(Bound, FieldValuesBecomeDataOrAreRefusedByName) {
    // Adds rows 4 to 8: text with a Windows-1252 form, text with a character lacking one, NULL,
    // empty text, and plain text. The query is narrowed to them and switched to Code 128.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO parts VALUES (4, 'CAF\xC3\x89-1', ''), (5, 'BOLT \xCE\xA9', ''), "
                               "(6, NULL, ''), (7, '', ''), (8, 'PART-8', '')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    query->SetSQL("SELECT id, code, note FROM parts WHERE id >= 4 ORDER BY id");
    form.kordix->Code().SetCode(TBarCodeType::Code_128);
    kdx::test::Messages boxes;
    // The expected caption and DataProblem for each record in turn. A refused record keeps the
    // last accepted caption (record 4's), and an empty problem means the value was accepted.
    const struct {
        const char* caption;  // Windows-1252
        const char* problem;
    } records[] = {
        {"CAF\xC9-1", ""},
        {"CAF\xC9-1", "field 'code': character 6 '\xCE\xA9' (U+03A9) has no Windows-1252 form"},
        {"CAF\xC9-1", "the field 'code' is NULL: there is nothing to encode"},
        {"CAF\xC9-1", "the field 'code' is empty: there is nothing to encode"},
        {"PART-8", ""},
    };
    query->Open();
    for (const auto& r : records) {
        SCOPED_TRACE(r.caption);
        EXPECT_EQ(form.kordix->Code().Caption(), r.caption);
        EXPECT_EQ(form.kordix->DataProblem(), r.problem);
        // Cleared before each paint, so only the messages of this paint are compared.
        boxes.texts.clear();
        form.Paint();
        // Only refused records must raise a message, and exactly the text DataProblem reported.
        if (*r.problem) {
            EXPECT_EQ(boxes.texts, std::vector<std::string>{r.problem}) << "refused at the paint";
        }
        query->Next();
    }
    // The final record, PART-8, is accepted again and drawn.
    EXPECT_TRUE(HasBarPixels(*form.kordix)) << "the last record is drawn";
}

// ---- Printer scale

TEST(Control, PrinterScaleWholeAndExact) {
    struct Case {
        bool configured;
        int16_t quality;
        int printFactor;   // PrintBarCode: resolution div 96
        double dbcFactor;  // DBC: resolution / 96
    };
    // Traced for 600: integer 600/96 = 6, so PrintBarCode gives height 50*6 = 300 and module 3*6 =
    // 18. DBC uses the exact 6.25, so width nearbyint(625.0) = 625 and module nearbyint(18.75) =
    // 19. No printer and a negative quality both fall back to 300.
    const Case cases[] = {
        {true, 600, 6, 6.25},
        {true, 300, 3, 3.125},
        {false, 0, 3, 3.125},   // no printer: 300 dots per inch
        {true, -4, 3, 3.125},   // a quality code, not a resolution
        {true, 1200, 12, 12.5},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << t.quality << (t.configured ? "" : " (no printer)"));
        // Configure takes an empty printer name with the case's quality; Unconfigure leaves no
        // printer at all.
        if (t.configured)
            Printer().Configure("", t.quality);
        else
            Printer().Unconfigure();
        // Code 39 at Low density without AutoSize: the bases 50, 3 and 100 in the checks are the
        // measures for these settings before scaling.
        TKordix k;
        k.Code().SetCode(TBarCodeType::Code_39);
        k.Code().SetDensity(TDensity::Low);
        k.Code().SetAutoSize(false);

        // Outside a document the idle printer canvas is used, and CodeHeight and ModulWidth keep
        // the measures of this draw.
        k.PrintBarCode(0, 0);  // outside a document: the idle printer canvas
        EXPECT_EQ(CodeHeight, 50 * t.printFactor);
        EXPECT_EQ(ModulWidth, 3 * t.printFactor);

        // DBC draws onto any canvas; a recording canvas is enough, since only the resulting
        // globals are checked.
        RecordingCanvas canvas;
        k.DBC(canvas, 0, 0);
        EXPECT_EQ(CodeWidth, static_cast<int>(std::nearbyint(100 * t.dbcFactor)));
        EXPECT_EQ(ModulWidth, static_cast<int>(std::nearbyint(3 * t.dbcFactor)));
    }
    // Leaves no configured printer behind for the tests that follow.
    Printer().Unconfigure();
}

}  // namespace
