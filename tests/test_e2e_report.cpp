// End to end through the report engine: a label report over the sample
// products (an EAN-13 and a Code 39 barcode per record, a page header with
// the page number), printed into a PDF and previewed as PNG pages; every
// barcode on every page must be read back by zbar as its record's data.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Process.h"
#include "runtime/QRKdx.h"

using namespace kdx;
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

// Products report: page header with the page number, a detail band per
// record with the name, its EAN-13 and its part number in Code 39.
struct LabelReport {
    TComponent owner{nullptr};
    TSQLiteQuery* query = new TSQLiteQuery(&owner);
    TDataSource* source = new TDataSource(&owner);
    TQuickRep* report = new TQuickRep(&owner);

    TQRKordix* AddBarcode(TQRBand* Band, TBarCodeType Symbology, const std::string& Field, double Left) {
        auto* b = new TQRKordix(&owner);
        b->SetBand(Band);
        b->SetSize({Left, 6, 60, 20});
        b->Code().SetCode(Symbology);
        b->Code().SetCtrlChar(false);  // Code 39 without its optional check character
        b->Code().SetDensity(TDensity::Medium);
        b->SetDataSource(source);
        b->SetDataField(Field);
        return b;
    }

    explicit LabelReport(const std::string& Db) {
        query->SetDatabaseName(Db);
        query->SetSQL("SELECT name, ean, part FROM products ORDER BY id");
        source->SetDataSet(query);
        report->SetDataSet(query);

        auto* header = new TQRBand(&owner);
        header->SetBandType(TQRBandType::rbPageHeader);
        header->SetHeight(12);
        header->SetReport(report);
        auto* page = new TQRSysData(&owner);
        page->Caption = "Page ";
        page->SetBand(header);
        page->SetSize({150, 0, 40, 6});
        page->Alignment = TQRTextAlignment::taRightJustify;

        auto* detail = new TQRBand(&owner);
        detail->SetBandType(TQRBandType::rbDetail);
        detail->SetHeight(45);
        detail->SetReport(report);
        auto* name = new TQRDBText(&owner);
        name->SetBand(detail);
        name->SetSize({0, 0, 80, 6});
        name->SetDataSource(source);
        name->DataField = "name";
        AddBarcode(detail, TBarCodeType::EAN_13, "ean", 0);
        AddBarcode(detail, TBarCodeType::Code_39, "part", 90);
    }
};

}  // namespace

TEST(ReadersDecodeReport, EveryLabelOnEveryPrintedPage) {
    TempDir data, out;
    std::vector<std::string> expected;
    LabelReport r(SampleDatabase(data, expected));
    std::string error;
    ASSERT_TRUE(r.report->Print(out / "report.pdf", 300, error)) << error;
    ASSERT_EQ(r.report->PageCount(), 2) << "six 45 mm labels below the header fit on an A4 page";

    std::vector<std::string> read;
    for (int page = 1; page <= r.report->PageCount(); ++page) {
        const std::string n = std::to_string(page);
        const auto raster = RunProcess(
            {"pdftoppm", "-r", "300", "-f", n, "-l", n, "-singlefile", "-png", out / "report.pdf", out / "page"});
        ASSERT_EQ(raster.Status, 0) << raster.Err;
        const auto symbols = ZbarSymbols(out / "page.png");
        read.insert(read.end(), symbols.begin(), symbols.end());
        const auto text = RunProcess({"pdftotext", "-f", n, "-l", n, out / "report.pdf", "-"});
        EXPECT_NE(text.Out.find("Page " + n), std::string::npos) << text.Out;
    }
    std::sort(read.begin(), read.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read, expected);
    const auto text = RunProcess({"pdftotext", out / "report.pdf", "-"});
    EXPECT_NE(text.Out.find("Hex bolt M8 x 40"), std::string::npos);
}

TEST(ReadersDecodeReport, EveryLabelOnEveryPreviewPage) {
    TempDir data, out;
    std::vector<std::string> expected;
    LabelReport r(SampleDatabase(data, expected));
    std::string error;
    ASSERT_TRUE(r.report->Preview([&](int Page) { return out / ("page-" + std::to_string(Page) + ".png"); }, error))
        << error;
    EXPECT_EQ(out.Entries(), (std::vector<std::string>{"page-1.png", "page-2.png"}));
    std::vector<std::string> read;
    for (const auto& page : out.Entries()) {
        const auto symbols = ZbarSymbols(out / page);
        read.insert(read.end(), symbols.begin(), symbols.end());
    }
    std::sort(read.begin(), read.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read, expected);
}
