// End to end through `kdx report`: the sample label report (samples/labels.kfm:
// an EAN-13 and a Code 39 barcode per product, a page header with the page
// number) and a sheet of three labels across, printed into PDF documents and
// previewed as PNG pages; every barcode on every page must be read back by
// zbar, and each label cut out of its page by ZXing-cpp, as its record's data.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Process.h"
#include "platform/classes/Filer.h"
#include "platform/db/Db.h"
#include "platform/report/Report.h"
#include "runtime/QRKdx.h"
using kdx::test::RunProcess;
using kdx::test::TempDir;

namespace {

const std::string kSampleSql =
    (std::filesystem::path(KDX_TEST_DATA).parent_path().parent_path() / "samples" / "labels.sql").string();

// The sample database, and what zbar should read from each record's label.
std::string SampleDatabase(const TempDir& Dir, std::vector<std::string>& Expected) {
    const std::string path = Dir / "labels.db";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, kdx::test::ReadWholeFile(kSampleSql).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT ean, part FROM products ORDER BY id", -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        Expected.push_back(std::string("EAN-13:") + reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        Expected.push_back(std::string("CODE-39:") + reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return path;
}

// Every symbol zbar finds in Png, one "TYPE:data" line each.
std::vector<std::string> ZbarSymbols(const std::string& Png) {
    const auto r = RunProcess({ZBARIMG, "-q", Png});
    std::vector<std::string> symbols;
    std::istringstream lines(r.Out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) symbols.push_back(line);
    return symbols;
}

const std::string kKdx = std::string(KDX_BIN_DIR) + "/kdx";
const std::string kSampleForm =
    (std::filesystem::path(KDX_TEST_DATA).parent_path().parent_path() / "samples" / "labels.kfm").string();

// Three labels across each detail band, each with other data of the record
// (zbar reports a symbol read twice on one page once).
const char* kThreeAcross = R"(object Sheet: TQuickRep
  DataSet = Products
  object Products: TSQLiteQuery
    SQL = (
      'SELECT id, ean, part FROM products ORDER BY id')
  end
  object Source: TDataSource
    DataSet = Products
  end
  object Detail: TQRBand
    Height = 30.0
    object Left: TQRKordix
      Size.Left = 0.0
      Size.Height = 20.0
      Code.Symbology = EAN_13
      Code.Density = Medium
      DataSource = Source
      DataField = 'ean'
    end
    object Middle: TQRKordix
      Size.Left = 65.0
      Size.Height = 20.0
      Code.Symbology = Code_39
      Code.ControlChars = False
      DataSource = Source
      DataField = 'part'
    end
    object Right: TQRKordix
      Size.Left = 150.0
      Size.Height = 20.0
      Code.Symbology = Code_128
      Code.Density = Medium
      DataSource = Source
      DataField = 'id'
    end
  end
end
)";

}  // namespace

// Every symbol zbar reads on the pages of Pdf rasterised at Dpi.
std::vector<std::string> ReadPdf(const TempDir& Out, const std::string& Pdf, int Dpi, int Pages) {
    std::vector<std::string> read;
    for (int page = 1; page <= Pages; ++page) {
        const std::string n = std::to_string(page);
        const auto raster = RunProcess({"pdftoppm", "-r", std::to_string(Dpi), "-f", n, "-l", n, "-singlefile", "-png",
                                        Pdf, Out / "page"});
        EXPECT_EQ(raster.Status, 0) << raster.Err;
        const auto symbols = ZbarSymbols(Out / "page.png");
        read.insert(read.end(), symbols.begin(), symbols.end());
    }
    std::sort(read.begin(), read.end());
    return read;
}

// The longest vertical run of dark pixels in a binary PGM image (P5, 8 bits).
int LongestDarkColumnRun(const std::string& Pgm) {
    std::istringstream in(kdx::test::ReadWholeFile(Pgm));
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    if (magic != "P5" || maxValue != 255 || width <= 0 || height <= 0) return 0;
    std::string pixels(static_cast<size_t>(width) * static_cast<size_t>(height), '\0');
    in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    int longest = 0;
    for (int x = 0; x < width; ++x)
        for (int y = 0, run = 0; y < height; ++y) {
            run = static_cast<unsigned char>(pixels[static_cast<size_t>(y) * width + x]) < 128 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    return longest;
}

// ZXing reads one symbol at a time: each label of the sample report is cut
// out of its page. Label Index (from 0) of the sample form: six 40 mm detail
// bands on page 1 below the 10 mm page header and the 14 mm title, the rest
// on page 2 below the header; the EAN-13 in the band's left half (from the
// 10 mm margin), the Code 39 from 90 mm on.
struct LabelCell {
    int Page;
    double Left, Top, Width, Height;  // millimetres on the page
};
LabelCell SampleLabel(int Index, bool Code39) {
    const int page = Index < 6 ? 1 : 2;
    const double band = page == 1 ? 34 + 40.0 * Index : 20 + 40.0 * (Index - 6);
    return {page, Code39 ? 100.0 : 10.0, band + 6, Code39 ? 100.0 : 90.0, 30};
}

std::string Crop(const LabelCell& C, int Dpi) {
    auto px = [&](double Mm) { return std::to_string(static_cast<int>(Mm * Dpi / 25.4)); };
    return px(C.Left) + "," + px(C.Top) + "," + px(C.Width) + "," + px(C.Height);
}

// "EAN-13:2001234000017" as ZXing names it: "EAN-13 2001234000017".
std::string AsZxing(const std::string& Zbar) {
    const size_t colon = Zbar.find(':');
    const std::string type = Zbar.substr(0, colon);
    return (type == "CODE-39" ? "Code39" : type) + " " + Zbar.substr(colon + 1);
}

TEST(ReadersDecodeReport, SampleReportPrintedAndPreviewed) {
    TempDir data, out;
    std::vector<std::string> expected;
    const std::string db = SampleDatabase(data, expected);
    const std::vector<std::string> unsorted = expected;  // EAN-13 and Code 39 of each record in turn
    std::sort(expected.begin(), expected.end());
    const auto r = RunProcess({kKdx, "report", kSampleForm, "--db", db, "-o", out / "report.pdf", "--preview",
                               out / "preview/page-{page}.png"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");

    // Six 40 mm labels a page below the title and page header: two pages.
    EXPECT_EQ(ReadPdf(out, out / "report.pdf", 600, 2), expected);
    for (int page = 1; page <= 2; ++page) {
        const std::string n = std::to_string(page);
        ASSERT_EQ(RunProcess({"pdftoppm", "-r", "300", "-f", n, "-l", n, "-singlefile", "-png", out / "report.pdf",
                              out / ("zx-" + n)})
                      .Status,
                  0);
    }
    for (size_t i = 0; i < unsorted.size(); ++i) {
        SCOPED_TRACE(unsorted[i]);
        const LabelCell cell = SampleLabel(static_cast<int>(i / 2), i % 2 == 1);
        const auto zxing = RunProcess(
            {ZXING_READ, "--crop", Crop(cell, 300), out / ("zx-" + std::to_string(cell.Page) + ".png")});
        EXPECT_EQ(zxing.Out, AsZxing(unsorted[i]) + "\n") << "ZXing";
        const auto preview = RunProcess({ZXING_READ, "--crop", Crop(cell, 96),
                                         out / ("preview/page-" + std::to_string(cell.Page) + ".png")});
        EXPECT_EQ(preview.Out, AsZxing(unsorted[i]) + "\n") << "ZXing, preview";
    }
    const auto text = RunProcess({"pdftotext", out / "report.pdf", "-"});
    for (const char* words : {"Shelf labels", "Page 1", "Page 2", "Hex bolt M8 x 40", "Hinge 60 mm, brass"})
        EXPECT_NE(text.Out.find(words), std::string::npos) << words;

    std::vector<std::string> read;
    for (const char* page : {"page-1.png", "page-2.png"}) {
        const auto symbols = ZbarSymbols(out / ("preview/" + std::string(page)));
        read.insert(read.end(), symbols.begin(), symbols.end());
    }
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, expected);
}

TEST(ReadersDecodeReport, SeveralLabelsPerBand) {
    TempDir data, out;
    std::vector<std::string> expected;
    const std::string db = SampleDatabase(data, expected);
    const std::vector<std::string> pairs = expected;  // EAN-13 and Code 39 of each record in turn
    for (int id = 1; id <= 10; ++id) expected.push_back("CODE-128:" + std::to_string(id));
    std::sort(expected.begin(), expected.end());
    {
        std::ofstream form(out / "sheet.kfm");
        form << kThreeAcross;
    }
    const auto r = RunProcess({kKdx, "report", out / "sheet.kfm", "--db", db, "--quality", "300", "-o",
                               out / "sheet.pdf"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadPdf(out, out / "sheet.pdf", 300, 2), expected) << "nine 30 mm bands a page: two pages";

    // ZXing reads each of the three labels of every band on its own.
    for (int page = 1; page <= 2; ++page) {
        const std::string n = std::to_string(page);
        ASSERT_EQ(RunProcess({"pdftoppm", "-r", "300", "-f", n, "-l", n, "-singlefile", "-png", out / "sheet.pdf",
                              out / ("zx-" + n)})
                      .Status,
                  0);
    }
    for (int record = 0; record < 10; ++record) {
        const int page = record < 9 ? 1 : 2;
        const double top = 10 + 30.0 * (record % 9);
        const struct {
            double Left, Width;
            std::string Read;
        } labels[] = {{10, 65, AsZxing(pairs[2 * record])},
                      {75, 85, AsZxing(pairs[2 * record + 1])},
                      {160, 40, "Code128 " + std::to_string(record + 1)}};
        for (const auto& l : labels) {
            SCOPED_TRACE(l.Read);
            const auto zxing = RunProcess({ZXING_READ, "--crop", Crop({page, l.Left, top, l.Width, 24}, 300),
                                           out / ("zx-" + std::to_string(page) + ".png")});
            EXPECT_EQ(zxing.Out, l.Read + "\n");
        }
    }
}

// A program that runs the sample report through the library, with no paint
// before the run, prints the pages `kdx report` prints: the same symbols
// with bars as long as their printables, pixel for pixel.
TEST(ReadersDecodeReport, LibraryRunPrintsWhatKdxReportPrints) {
    TempDir data, out;
    std::vector<std::string> expected;
    const std::string db = SampleDatabase(data, expected);
    std::sort(expected.begin(), expected.end());
    const auto r = RunProcess({kKdx, "report", kSampleForm, "--db", db, "-o", out / "kdx.pdf"});
    ASSERT_EQ(r.Status, 0) << r.Err;

    kdx::RegisterReportClasses();
    kdx::RegisterQRKdxClasses();
    kdx::RegisterClasses({&kdx::TSQLiteQuery::ClassInfo, &kdx::TDataSource::ClassInfo});
    const auto form = kdx::ReadComponentFile(kSampleForm);
    auto* query = dynamic_cast<kdx::TSQLiteQuery*>(form->FindComponent("Products"));
    ASSERT_NE(query, nullptr);
    query->SetDatabaseName(db);
    auto* report = dynamic_cast<kdx::TQuickRep*>(form.get());
    ASSERT_NE(report, nullptr);
    std::string error;
    ASSERT_TRUE(report->Print(out / "library.pdf", 600, error)) << error;

    EXPECT_EQ(ReadPdf(out, out / "library.pdf", 600, 2), expected);
    // The bars span their 25 mm printables but for the text under them (a
    // control left at its own 50 pixels would give 13 mm at 600 dpi).
    ASSERT_EQ(RunProcess({"pdftoppm", "-r", "150", "-f", "1", "-l", "1", "-singlefile", "-gray", out / "library.pdf",
                          out / "gray"})
                  .Status,
              0);
    EXPECT_GE(LongestDarkColumnRun(out / "gray.pgm") / 150.0 * 25.4, 20.0);
    for (const char* page : {"1", "2"}) {
        for (const char* pdf : {"kdx", "library"})
            ASSERT_EQ(RunProcess({"pdftoppm", "-r", "150", "-f", page, "-l", page, "-singlefile", "-png",
                                  out / (std::string(pdf) + ".pdf"), out / (std::string(pdf) + "-" + page)})
                          .Status,
                      0);
        EXPECT_EQ(kdx::test::ReadWholeFile(out / ("library-" + std::string(page) + ".png")),
                  kdx::test::ReadWholeFile(out / ("kdx-" + std::string(page) + ".png")))
            << "page " << page;
    }
}

// A data source whose name is longer than 30 characters binds the report
// barcodes as it binds the texts: each label reads as its own record.
TEST(ReadersDecodeReport, ADataSourceOfALongNameBindsEveryLabel) {
    TempDir data, out;
    std::vector<std::string> expected;
    const std::string db = SampleDatabase(data, expected);
    std::sort(expected.begin(), expected.end());
    std::string form = kdx::test::ReadWholeFile(kSampleForm);
    for (size_t at = 0; (at = form.find("ProductsSource", at)) != std::string::npos; at += 34)
        form.replace(at, 14, "ProductsSourceOfTheWarehouseLabels");
    std::ofstream(out / "long.kfm") << form;
    const auto r = RunProcess({kKdx, "report", out / "long.kfm", "--db", db, "--preview", out / "p-{page}.png"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    std::vector<std::string> read = ZbarSymbols(out / "p-1.png");
    const auto second = ZbarSymbols(out / "p-2.png");
    read.insert(read.end(), second.begin(), second.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, expected);
}
