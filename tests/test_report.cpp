// The band report engine and the report barcode: the run's order of bands
// and pages, the printable protocol, and the report barcode's behaviour on
// the component model (sizes, shared settings, data source, the two ways it
// prints).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Database.h"
#include "Process.h"
#include "Support.h"
#include "platform/classes/Filer.h"
#include "platform/controls/Printers.h"
#include "platform/db/Shard.h"
#include "platform/report/LabelSheets.h"
#include "platform/surfaces/RasterCanvas.h"
#include "runtime/KdxData.h"
#include "runtime/QRKdx.h"

using namespace kdx;
using kdx::test::MakeDatabase;
using kdx::test::TempDir;

namespace {

// "n1, n2, ..." rows of a one-column table t(v).
std::string Rows(int Count) {
    // Despite the comment above, the table has three columns, id, v and m. Rows(2) yields "...
    // VALUES (1, 'R1', 'memo'), (2, 'R2', 'memo');".
    std::string sql = "CREATE TABLE t(id INTEGER, v TEXT, m MEMO); INSERT INTO t VALUES ";
    for (int i = 1; i <= Count; ++i)
        sql += (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'R" + std::to_string(i) + "', 'memo')";
    return sql + ";";
}

// A printable that notes the calls of the run protocol.
class Probe : public TQRPrintable {
public:
    Probe(TComponent* AOwner, std::vector<std::string>& Log, std::string Name)
        : TQRPrintable(AOwner), FLog(Log), FName(std::move(Name)) {}
    void Prepare() override { FLog.push_back(FName + " prepare"); }
    // Logs "<name> p<page> r<record> at <x>,<y>". %g prints whole millimetres without decimals, so
    // an offset of 10 reads "10" and 75 reads "75". snprintf cuts anything past 119 characters.
    void Print(double OffsetX, double OffsetY) override {
        const TQuickRep* r = ParentReport();
        char text[120];
        std::snprintf(text, sizeof text, "%s p%d r%d at %g,%g", FName.c_str(), r->QRPrinter()->PageNumber(),
                      r->RecordNumber(), OffsetX, OffsetY);
        FLog.push_back(text);
    }
    void Unprepare() override { FLog.push_back(FName + " unprepare"); }

private:
    // A reference to the vector held by the test, which must outlive every call the probe logs.
    std::vector<std::string>& FLog;
    std::string FName;
};

// A report over the rows of t with one probe on each band given.
struct ProbeReport {
    // Declared first, so the query and report initialisers below can already pass &owner. owner
    // then frees every component created on it.
    TComponent owner{nullptr};
    TSQLiteQuery* query = new TSQLiteQuery(&owner);
    TQuickRep* report = new TQuickRep(&owner);
    std::vector<std::string> log;

    ProbeReport(const std::string& Db, std::initializer_list<std::pair<TQRBandType, double>> Bands) {
        query->SetDatabaseName(Db);
        query->SetSQL("SELECT v FROM t ORDER BY id");
        report->SetDataSet(query);
        report->TopMargin = 10;
        // 297 - 10 - 17 = 270 mm on A4. The left margin is left at the report's value, which the
        // expected logs show as 10.
        report->BottomMargin = 17;  // 270 mm between the margins on A4
        // Indexed by the band type's integer value, so the names must stay in the enumeration's
        // order: title, page header, column header, detail, page footer, summary.
        static const char* names[] = {"title", "header", "columns", "detail", "footer", "summary"};
        for (const auto& [type, height] : Bands) {
            auto* band = new TQRBand(&owner);
            band->SetBandType(type);
            band->SetHeight(height);
            band->SetReport(report);
            (new Probe(&owner, log, names[static_cast<int>(type)]))->SetBand(band);
        }
    }
};

}  // namespace

TEST(ReportRun, BandsInOrderWithNewPagesWhenFull) {
    TempDir dir;
    const std::string db = MakeDatabase(dir, Rows(3));
    // 270 mm between the margins: header 20 + title 100 + columns 10 leave
    // 140 above the 20 mm footer; two 60 mm details fit, the third goes to
    // page 2 below its header and column header; the summary follows it.
    const std::vector<std::string> expected = {
        "header prepare",       "title prepare",        "columns prepare",      "detail prepare",
        "footer prepare",       "summary prepare",      "header p1 r0 at 10,10", "title p1 r0 at 10,30",
        "columns p1 r0 at 10,130", "detail p1 r1 at 10,140", "detail p1 r2 at 10,200", "footer p1 r0 at 10,260",
        "header p2 r0 at 10,10", "columns p2 r0 at 10,30", "detail p2 r3 at 10,40", "summary p2 r0 at 10,100",
        "footer p2 r0 at 10,260", "header unprepare",     "title unprepare",      "columns unprepare",
        "detail unprepare",     "footer unprepare",     "summary unprepare",
    };
    // The records read whole or forward; a second run reads them again.
    for (const bool forward : {false, true}) {
        SCOPED_TRACE(forward ? "unidirectional" : "read whole");
        ProbeReport r(db, {{TQRBandType::rbPageHeader, 20},
                           {TQRBandType::rbTitle, 100},
                           {TQRBandType::rbColumnHeader, 10},
                           {TQRBandType::rbDetail, 60},
                           {TQRBandType::rbPageFooter, 20},
                           {TQRBandType::rbSummary, 30}});
        r.query->SetUniDirectional(forward);
        // Two runs on the same report: the second must rewind the data and reset the page count.
        // The log is cleared so each run is compared whole.
        for (int run = 0; run < 2; ++run) {
            r.log.clear();
            std::string error;
            // Preview calls the lambda once per page for the PNG path. Both runs write p1.png and
            // p2.png again.
            ASSERT_TRUE(
                r.report->Preview([&](int Page) { return dir / ("p" + std::to_string(Page) + ".png"); }, error))
                << error;
            EXPECT_EQ(r.log, expected);
            EXPECT_EQ(r.report->PageCount(), 2);
        }
    }
    // Only the two page images and the database remain, so Preview leaves no other files.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"p1.png", "p2.png", "test.db"}));
}

TEST(ReportRun, LayoutThatCannotWorkIsRefusedBeforeAnyOutput) {
    TempDir dir;
    const std::string db = MakeDatabase(dir, Rows(2));
    struct Case {
        std::vector<std::pair<TQRBandType, double>> Bands;
        double Margin;
        const char* Error;
    };
    const Case cases[] = {
        // 0
        {{{TQRBandType::rbPageHeader, 100}, {TQRBandType::rbDetail, 180}},
         10,
         "the detail band does not fit on a page: with the page header, column header and page footer it needs "
         "280.0 mm, the page has 277.0 mm between its margins"},
        /* 1 */ {{{TQRBandType::rbDetail, 10}, {TQRBandType::rbDetail, 10}}, 10, "the report has 2 detail bands"},
        /* 2 */ {{{TQRBandType::rbDetail, 10}}, 150, "the page margins leave no room on the paper"},
        // Blank pages would pass for a report that ran.
        /* 3 */ {{{TQRBandType::rbTitle, 10}, {TQRBandType::rbDetail, 10}}, 10,
                 "the report prints nothing: none of its bands holds a printable"},
    };
    // None of the rows puts a printable on any band, yet rows 0 to 2 expect their own message. The
    // layout and margin checks therefore run before the check for an empty report.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        // No bands from ProbeReport, so each row's bands carry no printable.
        ProbeReport r(db, {});
        for (const auto& [type, height] : cases[i].Bands) {
            auto* band = new TQRBand(&r.owner);
            band->SetBandType(type);
            band->SetHeight(height);
            band->SetReport(r.report);
        }
        r.report->TopMargin = r.report->BottomMargin = r.report->LeftMargin = cases[i].Margin;
        std::string error;
        EXPECT_FALSE(r.report->Print(dir / "a.pdf", 300, error));
        EXPECT_EQ(error, cases[i].Error);
        // Preview is refused as well, and neither call creates a file.
        EXPECT_FALSE(r.report->Preview([&](int) { return dir / "p.png"; }, error));
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"test.db"});
    }
}

TEST(ReportRun, WithoutADataSetTheDetailBandPrintsOnce) {
    TempDir dir;
    // The database file is never opened, so it is never created.
    ProbeReport r(dir / "unused.db",
                  {{TQRBandType::rbTitle, 20}, {TQRBandType::rbDetail, 30}, {TQRBandType::rbSummary, 10}});
    r.report->SetDataSet(nullptr);
    std::string error;
    ASSERT_TRUE(r.report->Print(dir / "a.pdf", 300, error)) << error;
    // With no data set the detail band prints once, as record 0: title at 10, detail at 10 + 20 =
    // 30, summary at 30 + 30 = 60.
    EXPECT_EQ(r.log, (std::vector<std::string>{"title prepare", "detail prepare", "summary prepare",
                                               "title p1 r0 at 10,10", "detail p1 r0 at 10,30",
                                               "summary p1 r0 at 10,60", "title unprepare", "detail unprepare",
                                               "summary unprepare"}));
    EXPECT_EQ(r.report->PageCount(), 1);
    // Only a.pdf remains, which shows that unused.db was never created.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.pdf"});
}

TEST(ReportRun, LabelSheetColumnsFillEachRowLeftToRight) {
    TempDir dir;
    const std::string db = MakeDatabase(dir, Rows(7));
    // 190 mm between the side margins: three columns 5 mm apart are 60 mm
    // wide. Two 100 mm rows fit in the 270 mm of a page; record 7 starts
    // page 2 and the summary comes below its row, across the whole width.
    ProbeReport r(db, {{TQRBandType::rbDetail, 100}, {TQRBandType::rbSummary, 10}});
    r.report->Columns = 3;
    r.report->ColumnSpace = 5;
    // (190 - 2 x 5) / 3 = 60 mm. The columns then start at 10, 10 + 65 = 75 and 140.
    EXPECT_DOUBLE_EQ(r.report->ColumnWidth(), 60);
    std::string error;
    // Rows start at 10 and 110. A third row would end at 310, past the 280 where the page ends, so
    // record 7 starts page 2.
    ASSERT_TRUE(r.report->Preview([&](int Page) { return dir / ("p" + std::to_string(Page) + ".png"); }, error))
        << error;
    // Drops the two entries at each end of the log: prepare before printing, unprepare after.
    const std::vector<std::string> printed(r.log.begin() + 2, r.log.end() - 2);
    EXPECT_EQ(printed, (std::vector<std::string>{
                           "detail p1 r1 at 10,10", "detail p1 r2 at 75,10", "detail p1 r3 at 140,10",
                           "detail p1 r4 at 10,110", "detail p1 r5 at 75,110", "detail p1 r6 at 140,110",
                           "detail p2 r7 at 10,10", "summary p2 r0 at 10,110"}));
    EXPECT_EQ(r.report->PageCount(), 2);
}

TEST(ReportRun, ColumnsThatLeaveNoRoomOrAPrintableWiderThanItsColumnAreRefused) {
    TempDir dir;
    const std::string db = MakeDatabase(dir, Rows(2));
    struct Case {
        int Columns;
        double Space;
        double PrintableWidth;
        const char* Error;
    };
    const Case cases[] = {
        /* 0 */ {0, 0, 10, "the report has 0 columns; it needs at least one"},
        /* 1 */ {4, 70, 10, "the 4 columns, 70 mm apart, leave no room between the page margins"},
        /* 2 */ {2, 10, 90.1,
                 "detail: it stands outside its band detail (left 0 mm, top 0 mm, 90.1 mm x 5 mm; the band is 90 mm "
                 "x 20 mm between the page margins)"},
        /* 3 */ {2, -1, 10, "the 2 columns, -1 mm apart, leave no room between the page margins"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        ProbeReport r(db, {{TQRBandType::rbDetail, 20}});
        r.report->Columns = cases[i].Columns;
        r.report->ColumnSpace = cases[i].Space;
        // The probe ProbeReport placed on the only band.
        auto* probe = r.report->Bands()[0]->Printables()[0];
        probe->SetName("detail");
        r.report->Bands()[0]->SetName("detail");
        // SetSize takes left, top, width and height in millimetres.
        probe->SetSize(0, 0, cases[i].PrintableWidth, 5);
        std::string error;
        EXPECT_FALSE(r.report->Preview([&](int) { return dir / "p.png"; }, error));
        EXPECT_EQ(error, cases[i].Error);
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"test.db"});
}

TEST(LabelSheets, EveryStockSheetPrintsItsLabelsOnOnePageAtTheirPlaces) {
    TempDir dir;
    const std::string db = MakeDatabase(dir, Rows(66));
    ASSERT_GE(LabelSheets().size(), 8u);
    for (const TLabelSheet& sheet : LabelSheets()) {
        SCOPED_TRACE(sheet.Name);
        // Every sheet in the table must pass its own measurement check.
        EXPECT_EQ(LabelSheetProblem(sheet), "");
        ProbeReport r(db, {});
        // The returned band has no printable yet. The probe added next becomes its first and only
        // one.
        TQRBand* band = LayOutLabelSheet(*r.report, sheet, &r.owner);
        (new Probe(&r.owner, r.log, "label"))->SetBand(band);
        band->Printables()[0]->SetSize(0, 0, sheet.LabelWidth, sheet.LabelHeight);
        const int perPage = sheet.Across * sheet.Down;
        // One record more than a sheet holds, so the last record must start a second sheet.
        r.query->SetSQL("SELECT v FROM t WHERE id <= " + std::to_string(perPage + 1) + " ORDER BY id");
        std::string error;
        ASSERT_TRUE(r.report->Preview([&](int Page) { return dir / ("p" + std::to_string(Page) + ".png"); }, error))
            << error;
        // One more record than a sheet holds starts a second sheet at the first label.
        EXPECT_EQ(r.report->PageCount(), 2);
        // One prepare, perPage + 1 prints and one unprepare.
        ASSERT_EQ(r.log.size(), static_cast<size_t>(perPage + 3));
        struct Place {
            int Page, Record;
            double X, Y;
        };
        // For a4-3x7: the last label on sheet 1 is at 7.25 + 2 x (63.5 + 2.5) = 139.25 and 15.15 +
        // 6 x (38.1 + 0) = 243.75. Record perPage + 1 is back at the top-left label.
        const Place places[] = {
            {1, perPage, sheet.LeftMargin + (sheet.Across - 1) * (sheet.LabelWidth + sheet.ColumnGap),
             sheet.TopMargin + (sheet.Down - 1) * (sheet.LabelHeight + sheet.RowGap)},
            {2, perPage + 1, sheet.LeftMargin, sheet.TopMargin},
        };
        for (int i = 0; i < 2; ++i) {
            Place at{};
            // The log's index 0 holds the prepare, so the print of record k sits at index k. Here
            // that is the last label of sheet 1 and then the first of sheet 2.
            ASSERT_EQ(std::sscanf(r.log[perPage + i].c_str(), "label p%d r%d at %lf,%lf", &at.Page, &at.Record, &at.X,
                                  &at.Y),
                      4)
                << r.log[perPage + i];
            EXPECT_EQ(at.Page, places[i].Page);
            EXPECT_EQ(at.Record, places[i].Record);
            EXPECT_NEAR(at.X, places[i].X, 0.001);
            EXPECT_NEAR(at.Y, places[i].Y, 0.001);
        }
    }
}

TEST(LabelSheets, ASheetByNameOrFromItsMeasurements) {
    struct Case {
        const char* Text;
        const char* Title;  // "" when refused
        double Left, Top, ColumnGap, RowGap;
        const char* Problem;  // of LabelSheetProblem
    };
    const Case cases[] = {
        /* 0 */ {"a4-3x7", "A4, 3 x 7 labels of 63.5 x 38.1 mm", 7.25, 15.15, 2.5, 0, ""},
        /* 1 */ {"letter-3x10", "Letter, 3 x 10 labels of 66.7 x 25.4 mm (2 5/8 x 1 in)", 4.7625, 12.7, 3.175, 0, ""},
        // Without margins the labels stand in the middle of the paper.
        /* 2 */ {"a4:3x8:70x37", "A4, 3 x 8 labels of 70 x 37 mm", 0, 0.5, 0, 0, ""},
        /* 3 */ {"letter:2x5:100x50:5,12:5.9,1", "Letter, 2 x 5 labels of 100 x 50 mm", 5, 12, 5.9, 1, ""},
        /* 4 */ {"a4:3x8:70x38:0,0", "A4, 3 x 8 labels of 70 x 38 mm", 0, 0, 0, 0,
                 "A4, 3 x 8 labels of 70 x 38 mm: the labels need 210 x 304 mm from the paper's corner; the paper "
                 "is 210 x 297 mm"},
        /* 5 */ {"a5:1x1:10x10", "", 0, 0, 0, 0, ""},
        /* 6 */ {"a4:0x1:10x10", "", 0, 0, 0, 0, ""},
        /* 7 */ {"a4:2x1:10", "", 0, 0, 0, 0, ""},
        /* 8 */ {"a4-9x9", "", 0, 0, 0, 0, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + c.Text);
        TLabelSheet sheet;
        const std::string error = ParseLabelSheet(c.Text, sheet);
        if (!*c.Title) {
            EXPECT_EQ(error, "'" + std::string(c.Text) +
                                 "' is neither a label sheet of the table nor PAPER:ACROSSxDOWN:WIDTHxHEIGHT"
                                 "[:LEFT,TOP[:COLUMNGAP,ROWGAP]] (e.g. a4:3x8:70x37)");
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(sheet.Title, c.Title);
        EXPECT_DOUBLE_EQ(sheet.LeftMargin, c.Left);
        EXPECT_DOUBLE_EQ(sheet.TopMargin, c.Top);
        EXPECT_DOUBLE_EQ(sheet.ColumnGap, c.ColumnGap);
        EXPECT_DOUBLE_EQ(sheet.RowGap, c.RowGap);
        EXPECT_EQ(LabelSheetProblem(sheet), c.Problem);
    }
}

TEST(ReportRun, DatabaseErrorEndsTheRunWithoutOutput) {
    TempDir dir;
    // The database file does not exist. The open fails before any printable is prepared, so the
    // log stays empty and no PDF is left.
    ProbeReport r(dir / "missing.db", {{TQRBandType::rbDetail, 10}});
    std::string error;
    EXPECT_FALSE(r.report->Print(dir / "a.pdf", 300, error));
    EXPECT_NE(error.find("unable to open database file"), std::string::npos) << error;
    EXPECT_TRUE(r.log.empty()) << "nothing prepared";
    EXPECT_TRUE(dir.Entries().empty());

    // A data set read forward fails on the way, at record 3 of 4.
    const std::string db = MakeDatabase(dir, Rows(4));
    ProbeReport forward(db, {{TQRBandType::rbDetail, 10}});
    // -9223372036854775807 - 1 is the smallest 64-bit integer, whose absolute value does not fit,
    // so SQLite reports an integer overflow when it reads record 3.
    forward.query->SetSQL("SELECT CASE WHEN id = 3 THEN abs(-9223372036854775807 - 1) ELSE v END FROM t");
    forward.query->SetUniDirectional(true);
    EXPECT_FALSE(forward.report->Print(dir / "a.pdf", 300, error));
    EXPECT_NE(error.find("integer overflow"), std::string::npos) << error;
    // Records 1 and 2 print, at 10 and 10 + 10 = 20. After the failure unprepare still runs, and
    // the partial PDF is not left behind.
    EXPECT_EQ(forward.log, (std::vector<std::string>{"detail prepare", "detail p1 r1 at 10,10",
                                                     "detail p1 r2 at 10,20", "detail unprepare"}));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"test.db"});
}

// A bound text whose record holds a character that the pages cannot show is
// refused with its name, record and character, and nothing is written;
// the designer's view shows '?' in its place.
TEST(ReportRun, BoundTextWithoutAWindows1252FormIsRefused) {
    TempDir dir;
    const std::string db = MakeDatabase(dir, "CREATE TABLE t(id INTEGER, v TEXT); INSERT INTO t VALUES "
                                             "(1, 'Hex bolt M8'), (2, 'Bolt \xCE\xA9-series M8');");
    ProbeReport r(db, {{TQRBandType::rbDetail, 10}});
    auto* source = new TDataSource(&r.owner);
    source->SetDataSet(r.query);
    auto* text = new TQRDBText(&r.owner);
    text->SetName("ProductName");
    text->SetDataSource(source);
    // The text is bound to the first column, whose second record holds the non-Windows-1252
    // character.
    text->DataField = "v";
    text->SetBand(r.report->Bands().front());
    std::string error;
    EXPECT_FALSE(r.report->Print(dir / "a.pdf", 300, error));
    // The character is counted from 1: "Bolt " takes 5, so the sixth is the one reported.
    EXPECT_EQ(error, "record 2: ProductName: field 'v': character 6 '\xCE\xA9' (U+03A9) has no Windows-1252 form");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"test.db"});
}

// A host gives the report its own data by the form's names: the data
// sources and the report read the associated data set, a second association
// of the same name replaces the first (a shard of a query on another
// database), and a name the form does not hold is an error.
TEST(ReportRun, DataSetsAssociatedByName) {
    TempDir dir;
    const std::string db = MakeDatabase(dir, Rows(4));
    ProbeReport r(db, {{TQRBandType::rbDetail, 10}});
    r.query->SetName("Products");
    auto* source = new TDataSource(&r.owner);
    source->SetDataSet(r.query);
    auto* text = new TQRDBText(&r.owner);
    text->SetDataSource(source);
    text->DataField = "v";
    text->SetBand(r.report->Bands().front());

    TSQLiteQuery other(nullptr);
    other.SetDatabaseName(db);
    other.SetSQL("SELECT v FROM t WHERE id > 2 ORDER BY id");
    // Associating by the query's name moves both the report and the data source to the other data
    // set, and the original query loses its data source.
    r.report->AssociateDataSet("Products", other);
    EXPECT_EQ(source->DataSet(), &other);
    EXPECT_EQ(r.report->DataSet(), &other);
    EXPECT_EQ(r.query->DataSourceCount(), 0);

    // A shard of the other query. The log expects one detail print, numbered record 1, and the PDF
    // text expected below is R3.
    TShardDataSet part(other, TShard{1, 2});
    r.report->AssociateDataSet("Products", part);
    EXPECT_EQ(source->DataSet(), &part);
    EXPECT_EQ(r.report->DataSet(), &part);
    std::string error;
    ASSERT_TRUE(r.report->Print(dir / "a.pdf", 300, error)) << error;
    EXPECT_EQ(r.log, (std::vector<std::string>{"detail prepare", "detail p1 r1 at 10,10", "detail unprepare"}))
        << "record 3, the first of shard 1/2 of the other query";
    // The PDF's text must hold R3, so the data came from the shard.
    EXPECT_NE(kdx::test::RunProcess({"pdftotext", dir / "a.pdf", "-"}).Out.find("R3"), std::string::npos);

    // No component of the form is named Orders.
    EXPECT_THROW(r.report->AssociateDataSet("Orders", other), EDatabaseError);
}

// ---- The report barcode

namespace {

struct BarcodeReport {
    // Declared first, so the owned components below can be created on it.
    TComponent owner{nullptr};
    TQuickRep* report = new TQuickRep(&owner);
    TQRBand* band = new TQRBand(&owner);
    TQRKordix* barcode = new TQRKordix(&owner);
    BarcodeReport() {
        band->SetReport(report);
        band->SetBandType(TQRBandType::rbTitle);
        band->SetHeight(30);
        barcode->SetBand(band);
        barcode->Code().SetCode(TBarCodeType::Code_39);
        barcode->Code().SetCaption("AB");
    }
};

}  // namespace

TEST(QRKordix, SizesAfterConstructionAndFirstPaint) {
    TComponent owner(nullptr);
    auto* q = new TQRKordix(&owner);
    // The default size before any paint.
    EXPECT_EQ(q->Width(), 120);
    EXPECT_EQ(q->Height(), 50);
    EXPECT_TRUE(q->Code().AutoSize());
    // The printable and its inner control share one settings object, so a change through either is
    // seen by both.
    EXPECT_EQ(&q->Code(), &q->Barcode()->Code()) << "one settings object";
    EXPECT_EQ(q->BackColor(), clWhite);
    EXPECT_EQ(q->BarColor(), clBlack);
    EXPECT_NE(q->DataSource(), nullptr) << "a private data source";
    EXPECT_EQ(q->DataSource()->Owner(), q);

    TWindowHost host(&owner);
    q->SetParent(&host);
    q->SetHeight(70);
    host.PaintControl(q);
    // After the first paint the printable takes the inner control's width, 100 pixels for Code 39
    // "AB". The inner control takes the printable's height.
    EXPECT_EQ(q->Width(), 100) << "the inner control's width";
    EXPECT_EQ(q->Barcode()->Height(), 70) << "the printable's height";
}

TEST(QRKordix, SettingsChangeRepaintsThePrintable) {
    TComponent owner(nullptr);
    TWindowHost host(&owner);
    auto* q = new TQRKordix(&owner);
    q->SetParent(&host);
    host.ProcessMessages();
    const int before = q->PaintCount();
    // The density change reaches the printable as a message, so the paint count rises only after
    // ProcessMessages.
    q->Code().SetDensity(TDensity::Low);
    host.ProcessMessages();
    EXPECT_GT(q->PaintCount(), before);

    // Assigned settings are copied; EAN-13 gets the per-digit text.
    TCode ean;
    ean.SetCode(TBarCodeType::EAN_13);
    ean.SetAlignment(TAlignment::txLeft);
    ean.SetCaption("400638133393");
    q->SetCode(ean);
    EXPECT_EQ(q->Code().Symbology(), TBarCodeType::EAN_13);
    EXPECT_EQ(q->Code().Caption(), "400638133393");
    // Assigning EAN-13 settings replaces the left alignment given with txDensity.
    EXPECT_EQ(q->Code().TextAlignment(), TAlignment::txDensity);
    EXPECT_NE(&q->Code(), &ean);
}

TEST(QRKordix, DataSourceByNameAndItsRemoval) {
    TComponent owner(nullptr);
    auto* source = new TDataSource(&owner);
    source->SetName("ProductsSourceWithAVeryLongName");  // 31 characters
    auto* q = new TQRKordix(&owner);
    q->SetName("Ean");
    q->SetDataSourceName("ProductsSourceWithAVeryLongNameAndMore");
    // The stored name is cut to 30 characters, while the error below quotes both the full and the
    // cut name.
    EXPECT_EQ(q->DataSourceName(), "ProductsSourceWithAVeryLongNam") << "cut to 30 characters";
    try {
        // Loaded resolves the name. Neither the full name nor its 30-character cut equals the
        // 31-character name of the source, so it throws.
        q->Loaded();
        ADD_FAILURE() << "the cut name names nothing";
    } catch (const EFilerError& e) {
        EXPECT_STREQ(e.what(),
                     "Ean: its DataSource 'ProductsSourceWithAVeryLongNameAndMore' names no data source, nor do its "
                     "first 30 characters 'ProductsSourceWithAVeryLongNam'");
    }
    // After the failed lookup the printable keeps the private data source it was created with.
    EXPECT_NE(q->DataSource(), source);

    source->SetName("Products");
    q->SetDataSourceName("Products");
    q->Loaded();
    EXPECT_EQ(q->DataSource(), source);
    EXPECT_EQ(q->Barcode()->GetDataSource(), source);

    // Freeing the bound source clears the printable's reference rather than leaving it pointing at
    // freed memory.
    delete source;
    EXPECT_EQ(q->DataSource(), nullptr);
}

TEST(QRKordix, MemoFieldGivesNoDataAndFieldIsHandedAgainAfterTheRun) {
    TempDir dir;
    const std::string db = MakeDatabase(dir, Rows(1));
    BarcodeReport r;
    auto* query = new TSQLiteQuery(&r.owner);
    query->SetDatabaseName(db);
    query->SetSQL("SELECT v, m FROM t");
    query->Open();
    r.barcode->DataSource()->SetDataSet(query);
    r.barcode->SetDataField("m");
    r.barcode->Code().SetCaption("AB");
    // A memo field supplies no data, so Prepare empties the caption given before.
    r.barcode->Prepare();
    EXPECT_EQ(r.barcode->Code().Caption(), "");

    r.barcode->SetDataField("v");
    r.barcode->Prepare();
    EXPECT_EQ(r.barcode->Code().Caption(), "R1") << "a text field leaves what the data link wrote";
    r.barcode->Unprepare();
    // After Unprepare the inner control is bound to the field again.
    EXPECT_EQ(r.barcode->Barcode()->GetDataField(), "v");
}

TEST(QRKordix, PreviewDrawsAtScreenScaleAndPrintAtThePrinters) {
    // A printable never painted prints with its own height: the run gives it
    // to the inner control before the first record.
    TempDir dir;
    struct Case {
        bool Preview;
        int Dpi;
        int ModuleWidth, Width, Height;
    };
    // Code 39 "AB" with its check character: 5 characters, 100 modules.
    const Case cases[] = {
        /* 0 */ {true, 96, 1, 100, 90},
        /* 1 */ {false, 600, 6, 600, 562},  // DBC: factor 600 / 96 = 6.25; 562.5 rounds to even
        /* 2 */ {false, 300, 3, 300, 281},  // 3.125
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Dpi);
        BarcodeReport r;
        r.barcode->SetHeight(90);
        std::string error;
        // The globals keep the last drawing's sizes, so they are reset before each run.
        CodeWidth = CodeHeight = ModulWidth = 0;
        const bool ok = c.Preview ? r.report->Preview([&](int) { return dir / "p.png"; }, error)
                                  : r.report->Print(dir / "a.pdf", c.Dpi, error);
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(ModulWidth, c.ModuleWidth);
        EXPECT_EQ(CodeWidth, c.Width);
        EXPECT_EQ(CodeHeight, c.Height);
    }
}

TEST(QRKordix, DataNoReaderReadsBackIsRefusedByTheRunItself) {
    // A report run from a program, with no tool around it: the report
    // barcode refuses what the drawing would take but not read back.
    TempDir dir;
    const struct {
        TBarCodeType Symbology;
        std::string Data;
        const char* Says;
    } cases[] = {
        {TBarCodeType::Code_128, "PRICE 5\x80", "as the symbol character FNC3"},
        {TBarCodeType::Code_39, "", "the data is empty"},
        {TBarCodeType::POSTNET, "12A45", "only digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        BarcodeReport r;
        r.barcode->Code().SetCode(c.Symbology);
        r.barcode->Code().SetCaption(c.Data);
        // Collects the message boxes shown while it lives, so the run's single refusal can be read
        // back.
        test::Messages boxes;
        CodeWidth = CodeHeight = 0;
        std::string error;
        // The run itself succeeds. The refusal appears as one message box, and CodeWidth stays 0
        // because no symbol is drawn.
        ASSERT_TRUE(r.report->Preview([&](int) { return dir / "p.png"; }, error)) << error;
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find(c.Says), std::string::npos) << boxes.texts[0];
        EXPECT_EQ(CodeWidth, 0) << "nothing drawn";
    }
}

TEST(QRKordix, WithoutInnerControlNothingPrintsAndTheDesignerSeesAPlaceholder) {
    TComponent owner(nullptr);
    TKordix outside(nullptr);
    auto* q = new TQRKordix(&owner);
    // The printable uses a control it does not own, and deleting the printable leaves that control
    // alive.
    q->SetBarcode(&outside);
    EXPECT_EQ(q->Barcode(), &outside);
    delete q;  // the outside control is not freed by the printable
    EXPECT_EQ(outside.Code().Symbology(), TBarCodeType::Codabar);

    auto* p = new TQRKordix(&owner);
    // Deleting the inner control directly must clear the printable's pointer.
    delete p->Barcode();
    EXPECT_EQ(p->Barcode(), nullptr) << "its removal empties the slot";
    TWindowHost host(&owner);
    p->SetParent(&host);
    host.PaintControl(p);
    // With no inner control and not designing, the paint draws no outline.
    EXPECT_NE(p->Surface().Pixel(0, 0), clBlack) << "nothing at run time";
    p->SetDesigning(true);
    host.PaintControl(p);
    // Designing draws a dashed outline in black. Pixel 4 of the top row falls in a gap, which
    // shows the printable's Color.
    EXPECT_EQ(p->Surface().Pixel(0, 0), clBlack) << "dashed outline";
    EXPECT_EQ(p->Surface().Pixel(4, 0), clWhite) << "the printable's Color, white by default";
    EXPECT_EQ(p->Surface().Pixel(10, 10), clWhite);
    p->SetColor(clYellow);
    host.PaintControl(p);
    EXPECT_EQ(p->Surface().Pixel(4, 0), clYellow);
    EXPECT_EQ(p->Surface().Pixel(10, 10), clYellow);
    // The colour is kept even with no inner control to pass it to.
    p->SetBarColor(clRed);  // no inner control to tell
    EXPECT_EQ(p->BarColor(), clRed);
}

TEST(QRKordix, ColoursGoToTheInnerControl) {
    TComponent owner(nullptr);
    TWindowHost host(&owner);
    auto* q = new TQRKordix(&owner);
    q->SetParent(&host);
    q->SetBarColor(clNavy);
    q->SetBackColor(clYellow);
    EXPECT_EQ(q->BarColor(), clNavy);
    EXPECT_EQ(q->Barcode()->BarColor(), clNavy);
    EXPECT_EQ(q->BackColor(), clYellow);
    EXPECT_EQ(q->Barcode()->BackColor(), clYellow);
    host.PaintControl(q);
    // The back colour reaches the inner control, which paints it. The printable's own Color stays
    // white.
    EXPECT_EQ(q->Surface().Pixel(3, 10), clYellow) << "the inner control draws with the back colour";
    EXPECT_EQ(q->Color(), clWhite) << "the printable's own Color is another";
}

// ---- Printables that overlap

// A at (0, 0): Code 39 "AB" with its check character, 100 modules: at 300 dpi
// 3 dots each, 25.4 mm with its quiet zones (10 modules, 2.54 mm, on each
// side); across, its printable's height, which the run gives the inner
// control: A's 50 pixels, 13.21 mm, and B's 5 mm.
TEST(ReportRun, OverlappingPrintablesAreRefusedBeforeOutputUnlessTheBandAllowsThem) {
    TempDir dir;
    struct Case {
        double Left, Top;  // of B
        bool Text;         // B is a text, not a barcode
        const char* Overlap;  // "": none
    };
    const Case cases[] = {
        /* 0 */ {26, 0, false, ""},
        /* 1 */ {24, 0, false,
                 "A overlaps B (A: left 0 mm, top 0 mm, 25.4 mm x 13.21 mm with its quiet zones; B: left 24 mm, "
                 "top 0 mm, 25.4 mm x 4.995 mm with its quiet zones)"},  // in A's quiet zone
        /* 2 */ {10, 10, true,
                 "A overlaps B (A: left 0 mm, top 0 mm, 25.4 mm x 13.21 mm with its quiet zones; B: left 10 mm, "
                 "top 10 mm, 20 mm x 5 mm)"},
        /* 3 */ {10, 13.5, true, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (const bool allow : {false, true}) {
            SCOPED_TRACE("row " + std::to_string(i) + (allow ? ", allowed" : ""));
            BarcodeReport r;
            r.band->SetName("Title");
            r.barcode->SetName("A");
            TQRPrintable* b = nullptr;
            if (cases[i].Text) {
                b = new TQRLabel(&r.owner);
            } else {
                auto* barcode = new TQRKordix(&r.owner);
                barcode->Code().SetCode(TBarCodeType::Code_39);
                barcode->Code().SetCaption("AB");
                b = barcode;
            }
            b->SetName("B");
            b->SetBand(r.band);
            b->SetSize(cases[i].Left, cases[i].Top, 20, 5);
            r.band->AllowOverlap = allow;
            std::string error;
            const bool printed = r.report->Print(dir / "a.pdf", 300, error);
            // A file exists exactly when Print succeeds. It is removed each pass so the next case
            // starts without one.
            EXPECT_EQ(std::filesystem::exists(dir / "a.pdf"), printed);
            std::filesystem::remove(dir / "a.pdf");
            if (allow || !*cases[i].Overlap) {
                EXPECT_TRUE(printed) << error;
                continue;
            }
            EXPECT_FALSE(printed);
            EXPECT_EQ(error, "Title: " + std::string(cases[i].Overlap) +
                                 "; move them apart, or set AllowOverlap of the band when they are meant to overlap");
        }
    }
}

// Bound data lengthens a symbol: record 10's "R10" reaches B.
TEST(ReportRun, ABarcodeThatItsRecordLengthensIntoAnotherPrintableIsRefused) {
    TempDir dir;
    const std::string db = MakeDatabase(dir, Rows(12));
    BarcodeReport r;
    r.band->SetName("Detail");
    r.band->SetBandType(TQRBandType::rbDetail);
    r.barcode->SetName("A");
    auto* query = new TSQLiteQuery(&r.owner);
    query->SetDatabaseName(db);
    query->SetSQL("SELECT v FROM t ORDER BY id");
    r.report->SetDataSet(query);
    r.barcode->DataSource()->SetDataSet(query);
    r.barcode->SetDataField("v");
    auto* b = new TQRLabel(&r.owner);
    b->SetName("B");
    b->SetBand(r.band);
    // 27 mm is just past A's 25.4 mm for two-character data. The 100 modules include 20 for the
    // quiet zones and 16 for each of the five characters, so "R10" adds 16 and reaches 116 x 0.254
    // = 29.46 mm.
    b->SetSize(27, 0, 20, 5);
    std::string error;
    EXPECT_FALSE(r.report->Print(dir / "a.pdf", 300, error));
    // The first 34 characters name the record whose data caused the overlap, then the band and the
    // two printables.
    EXPECT_EQ(error.substr(0, 34), "record 10: Detail: A overlaps B (A") << error;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"test.db"});
}

// ---- Stored report forms

namespace {

// The sample form is found two levels above the test data directory, under samples.
const std::string kSampleForm =
    (std::filesystem::path(KDX_TEST_DATA).parent_path().parent_path() / "samples" / "labels.kfm").string();

// Called at the start of each form test in one process, so registering the same classes again must
// be accepted.
void RegisterForReports() {
    RegisterReportClasses();
    RegisterQRKdxClasses();
    RegisterClasses({&TSQLiteQuery::ClassInfo, &TDataSource::ClassInfo});
}

}  // namespace

TEST(ReportForms, SampleFormRoundTripsByteForByte) {
    RegisterForReports();
    const std::string text = kdx::test::ReadWholeFile(kSampleForm);
    const auto root = ReadComponentText(text, "labels.kfm");
    auto* report = dynamic_cast<TQuickRep*>(root.get());
    ASSERT_NE(report, nullptr);
    // Writing the form read back must give the file's exact bytes.
    EXPECT_EQ(WriteComponentText(*report), text);

    // The structure came back: bands in the report, printables on their bands.
    ASSERT_EQ(report->Bands().size(), 3u);
    const TQRBand* detail = report->Bands()[2];
    EXPECT_EQ(detail->BandType(), TQRBandType::rbDetail);
    ASSERT_EQ(detail->Printables().size(), 4u);
    auto* ean = dynamic_cast<TQRKordix*>(detail->Printables()[2]);
    ASSERT_NE(ean, nullptr);
    EXPECT_EQ(ean->Code().Symbology(), TBarCodeType::EAN_13);
    EXPECT_EQ(ean->DataSource(), root->FindComponent("ProductsSource"));
    EXPECT_EQ(ean->Barcode()->GetDataField(), "ean");
    EXPECT_DOUBLE_EQ(ean->Size().Top(), 8.0);
    // 8 / 25.4 x 96 = 30.24, shown as 30 pixels.
    EXPECT_EQ(ean->Top(), 30) << "8 mm at 96 pixels per inch";
}

// The entry "DataSource" of a report barcode: the published reference by its
// whole name, or as Module.Source, written back as read; an older form's
// entry whose first 30 characters name the data source; anything else an
// error naming the barcode and the name.
TEST(ReportForms, DataSourceEntryBindsByTheWholeNameOrItsFirst30Characters) {
    RegisterForReports();
    struct Case {
        const char* Entry;
        const char* Bound;    // the data source, as written back
        const char* Written;  // the entry written back
    };
    const Case cases[] = {
        {"ProductsSourceOfTheWarehouseLabels", "ProductsSourceOfTheWarehouseLabels",
         "ProductsSourceOfTheWarehouseLabels"},  // 34 characters
        {"ProductsSourceWithAVeryLongNameIndeed", "ProductsSourceWithAVeryLongNam",
         "ProductsSourceWithAVeryLongNam"},  // an older form's entry
        {"Stock.ProductsSourceOfTheWarehouseLabels", "ProductsSourceOfTheWarehouseLabels",
         "Stock.ProductsSourceOfTheWarehouseLabels"},  // another module's
    };
    TComponent app(nullptr);
    TComponent stock(&app);
    stock.SetName("Stock");
    (new TDataSource(&stock))->SetName("ProductsSourceOfTheWarehouseLabels");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Entry);
        const std::string form = std::string(R"(object R: TQuickRep
  object ProductsSourceWithAVeryLongNam: TDataSource
  end
  object ProductsSourceOfTheWarehouseLabels: TDataSource
  end
  object B: TQRBand
    object Barcode: TQRKordix
      DataSource = )") + c.Entry + R"(
    end
  end
end
)";
        // ReadComponentText with an owner returns a reference. The unique_ptr frees the root at
        // reset or at the end of the pass.
        std::unique_ptr<TComponent> root(&ReadComponentText(form, "r.kfm", app));
        auto* barcode = dynamic_cast<TQRKordix*>(root->FindComponent("Barcode"));
        ASSERT_NE(barcode, nullptr);
        // The stored name is always the first 30 characters of the entry, whichever source it
        // bound to.
        EXPECT_EQ(barcode->DataSourceName(), std::string(c.Entry).substr(0, 30)) << "the defined property's";
        ASSERT_NE(barcode->DataSource(), nullptr);
        EXPECT_EQ(barcode->DataSource()->Name(), c.Bound);
        EXPECT_EQ(barcode->Barcode()->GetDataSource(), barcode->DataSource());
        // A Module.Source entry binds to the source owned by that module, and the others to the
        // form's own.
        EXPECT_EQ(barcode->DataSource()->Owner(), std::string(c.Entry).starts_with("Stock.") ? &stock : root.get());
        const std::string written = WriteComponentText(*root);
        EXPECT_NE(written.find("      DataSource = " + std::string(c.Written) + "\n"), std::string::npos) << written;
        root.reset();
        root.reset(&ReadComponentText(written, "again.kfm", app));
        // The text written back must read again and write back unchanged.
        EXPECT_EQ(WriteComponentText(*root), written);
    }
}

TEST(ReportForms, ColorAndAllowOverlapAreWrittenWhenSet) {
    RegisterForReports();
    const std::string form = R"(object R: TQuickRep
  LeftMargin = 10.0
  TopMargin = 10.0
  RightMargin = 10.0
  BottomMargin = 10.0
  object B: TQRBand
    Height = 30.0
    AllowOverlap = True
    object Text: TQRLabel
      Size.Left = 0.0
      Size.Top = 0.0
      Size.Width = 20.0
      Size.Height = 5.0
      Color = clYellow
      Caption = 'x'
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clBlack
      Font.Height = -13
      Font.Name = 'Arial'
      Font.Style = []
    end
  end
end
)";
    const auto root = ReadComponentText(form, "r.kfm");
    EXPECT_TRUE(dynamic_cast<TQRBand&>(*root->FindComponent("B")).AllowOverlap);
    EXPECT_EQ(dynamic_cast<TQRLabel&>(*root->FindComponent("Text")).Color(), clYellow);
    // Color and AllowOverlap survive reading and are written back in the same place and format.
    EXPECT_EQ(WriteComponentText(*root), form);
}

TEST(ReportForms, ALabelSheetsColumnsAreWrittenAndReadBack) {
    RegisterForReports();
    TComponent owner(nullptr);
    auto* report = new TQuickRep(&owner);
    report->SetName("Labels");
    TLabelSheet sheet;
    ASSERT_EQ(ParseLabelSheet("a4-3x7", sheet), "");
    LayOutLabelSheet(*report, sheet, report)->SetName("Label");
    // The measures as the sheet gives them, without noise; the column
    // entries only where they differ from one column without space.
    const std::string form = R"(object Labels: TQuickRep
  LeftMargin = 7.25
  TopMargin = 15.15
  RightMargin = 7.25
  BottomMargin = 15.15
  Columns = 3
  ColumnSpace = 2.5
  object Label: TQRBand
    Height = 38.1
  end
end
)";
    // The right and bottom margins equal the left and top ones: 210 - 2 x 7.25 = 195.5 = 3 x 63.5
    // + 2 x 2.5, and 297 - 2 x 15.15 = 266.7 = 7 x 38.1.
    EXPECT_EQ(WriteComponentText(*report), form);
    const auto root = ReadComponentText(form, "labels.kfm");
    auto& read = dynamic_cast<TQuickRep&>(*root);
    EXPECT_EQ(read.Columns, 3);
    EXPECT_EQ(read.ColumnSpace, 2.5);
    EXPECT_EQ(WriteComponentText(*root), form);
    report->Columns = 1;
    report->ColumnSpace = 0;
    // One column with no space is the default, and then no Column entry is written.
    EXPECT_EQ(WriteComponentText(*report).find("Column"), std::string::npos);
}

TEST(ReportForms, DataSourceEntryThatNamesNoDataSourceIsAnError) {
    RegisterForReports();
    const std::string kHead =
        "object R: TQuickRep\n  object B: TQRBand\n    object Ean: TQRKordix\n      DataSource = ";
    const std::pair<const char*, const char*> cases[] = {
        {"ProductsSource", "r.kfm:3: Ean: its DataSource 'ProductsSource' names no data source"},
        {"Stock.ProductsSource", "r.kfm:3: Ean: its DataSource 'Stock.ProductsSource' names no data source"},
        {"B", "r.kfm:3: Ean: its DataSource 'B' is a TQRBand, not a data source"},
    };
    for (const auto& [entry, message] : cases) {
        SCOPED_TRACE(entry);
        try {
            ReadComponentText(kHead + entry + "\n    end\n  end\nend\n", "r.kfm");
            ADD_FAILURE() << "read";
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // nil: no data source at all.
    const auto root = ReadComponentText(kHead + "nil\n    end\n  end\nend\n", "r.kfm");
    EXPECT_EQ(dynamic_cast<TQRKordix&>(*root->FindComponent("Ean")).DataSource(), nullptr);
}
