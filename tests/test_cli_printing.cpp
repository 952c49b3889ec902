// Printing on label media and through CUPS: media names and sizes for PDF
// files, and kdx print / kdx report / kdx printers against a scheduler the
// tests start (a raw queue and CUPS's own Zebra ZPL sample driver behind a
// backend that captures the jobs).

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CupsServer.h"
#include "Process.h"
#include "platform/controls/Printers.h"
#include "runtime/Kdx.h"

namespace {

using kdx::test::CupsServer;
using kdx::test::ReadWholeFile;
using kdx::test::RunProcess;
using kdx::test::TempDir;

const std::string kKdx = std::string(KDX_BIN_DIR) + "/kdx";

// "Page size" as pdfinfo reports it.
std::string PageSize(const std::string& Pdf) {
    const auto info = RunProcess({"pdfinfo", Pdf});
    const size_t at = info.Out.find("Page size:");
    if (at == std::string::npos) return "";
    const size_t value = info.Out.find_first_not_of(' ', at + 10);
    return info.Out.substr(value, info.Out.find('\n', value) - value);
}

// A label form: one Code 128 barcode on the title band of an A4 page.
constexpr const char* kLabelForm = R"(object Label: TQuickRep
  LeftMargin = 2.0
  TopMargin = 2.0
  RightMargin = 2.0
  BottomMargin = 2.0
  object Title: TQRBand
    BandType = rbTitle
    Height = 30.0
    object Code: TQRKordix
      Size.Left = 5.0
      Size.Top = 5.0
      Size.Height = 15.0
      Code.Symbology = Code_128
      Code.Caption = 'KDX-REPORT'
    end
  end
end
)";

// ---- Media names and sizes

TEST(PrintMedia, NamesAndSizesGiveThePage) {
    struct Case {
        const char* Name;
        double Width, Height;  // points; 0: not a size
    };
    const Case cases[] = {
        // 0
        {"A4", 595.276, 841.89},
        {"letter", 612, 792},
        {"na_index-4x6_4x6in", 288, 432},
        {"oe_4x2-label_4x2in", 288, 144},
        {"om_62x29mm", 175.748, 82.205},
        // 5
        {"iso_a6_105x148mm", 297.638, 419.528},
        {"100x50mm", 283.465, 141.732},
        {"4x2in", 288, 144},
        {"2.25x1.25in", 162, 90},
        {"custom_4x2in_4x2in", 288, 144},
        // 10: no size
        {"B9", 0, 0},
        {"4x2", 0, 0},
        {"0x50mm", 0, 0},
        {"_4x2in", 0, 0},
        {"4x2cm", 0, 0},
        // 15
        {"3000x10mm", 0, 0},
        {"x50mm", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto media = kdx::MediaByName(c.Name);
        ASSERT_EQ(media.has_value(), c.Width > 0);
        if (!media) continue;
        EXPECT_NEAR(media->Width, c.Width, 0.001);
        EXPECT_NEAR(media->Height, c.Height, 0.001);
        EXPECT_EQ(media->Name, c.Name);
    }
}

TEST(PrintMedia, PdfPagesTakeThePaper) {
    struct Case {
        std::vector<std::string> Args;
        std::string PageSize;
    };
    const Case cases[] = {
        // 0: 812 x 406 dots at 203 dpi
        {{"print", "-s", "Code_128", "-d", "KDX-25", "--quality", "203", "--paper", "oe_4x2-label_4x2in"},
         "288 x 144 pts"},
        {{"print", "-s", "Code_128", "-d", "KDX-25", "--quality", "300", "--paper", "100x50mm"},
         "283.44 x 141.84 pts"},
        {{"print", "-s", "Code_128", "-d", "KDX-25", "--paper", "na_index-4x6_4x6in"}, "288 x 432 pts"},
        // 3: the report's page in place of the form's A4
        {{"report", "FORM", "--quality", "203", "--paper", "4x2in"}, "288 x 144 pts"},
        {{"report", "FORM", "--quality", "300"}, "595.2 x 841.92 pts (A4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0] + " " + c.Args.back());
        TempDir out;
        std::ofstream(out / "label.kfm") << kLabelForm;
        std::vector<std::string> args = {kKdx};
        for (const std::string& a : c.Args) args.push_back(a == "FORM" ? out / "label.kfm" : a);
        args.insert(args.end(), {"-o", out / "a.pdf"});
        const auto r = RunProcess(args);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(PageSize(out / "a.pdf"), c.PageSize);
    }
}

TEST(PrintMedia, BadMediaAndPrinterOptionsAreRefused) {
    struct Case {
        std::vector<std::string> Args;
        std::string Err;
    };
    const Case cases[] = {
        // 0
        {{"print", "-s", "Code_39", "-d", "X", "-o", "a.pdf", "--paper", "4x2"},
         "kdx: bad value '4x2' for --paper (expected A3, A4, A5, A6, Letter, Legal, a PWG name such as "
         "oe_4x2-label_4x2in, or a size such as 100x50mm or 4x2in, each side at most 2000 mm)\n"},
        {{"print", "-s", "Code_39", "-d", "X", "-o", "a.pdf", "--printer", "zebra"},
         "kdx: --printer and --output exclude each other (print on a printer or into a file)\n"},
        {{"print", "-s", "Code_39", "-d", "X", "-o", "a.pdf", "--copies", "2"},
         "kdx: --copies needs --printer [NAME] (see kdx print --help)\n"},
        {{"print", "-s", "Code_39", "-d", "X", "--printer", "--media", "4x2in", "--paper", "A4"},
         "kdx: --paper and --media exclude each other (--media names the printer's media)\n"},
        {{"print", "-s", "Code_39", "-d", "X", "--printer", "--copies", "0"},
         "kdx: bad value '0' for --copies (expected a whole number from 1 to 999)\n"},
        // 5
        {{"report", "f.kfm", "--wait", "-o", "a.pdf"}, "kdx: --wait needs --printer [NAME] (see kdx report --help)\n"},
        {{"report", "f.kfm", "--paper", "A4"},
         "kdx: missing --output FILE.pdf, --printer or --preview PATTERN (see kdx report --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.back());
        std::vector<std::string> args = {kKdx};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const auto r = RunProcess(args);
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Err, c.Err);
    }
}

// ---- Through a CUPS scheduler

#ifndef KDX_HAVE_CUPS
TEST(PrintMedia, WithoutLibcupsPrintersAreRefused) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{kKdx, "printers"}, {kKdx, "print", "-s", "Code_39", "-d", "X", "--printer"}}) {
        const auto r = RunProcess(args);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, "kdx: this kdx was built without libcups: it prints to PDF files only\n");
    }
}
#endif

// The ZPL graphic rastertolabel writes (~DGR:CUPS.GRF,total,bytes per row,
// then the rows) as rows of 0 (white) and 1 (black) dots. Rows are
// hexadecimal digits; G-Y repeat the next digit 1-19 times and g-z 20-400
// times (the counts add up); "," fills the rest of the row with 0, "!" with
// 1; ":" repeats the row above.
std::vector<std::string> ZplGraphic(const std::string& Zpl) {
    const size_t start = Zpl.find("~DG");
    if (start == std::string::npos) return {};
    // The name, the total bytes and the bytes per row, each ended by a comma.
    size_t at = Zpl.find(',', start) + 1;
    const int total = std::stoi(Zpl.substr(at));
    at = Zpl.find(',', at) + 1;
    const int perRow = std::stoi(Zpl.substr(at));
    at = Zpl.find(',', at) + 1;
    const size_t nibbles = static_cast<size_t>(perRow) * 2;
    std::vector<std::string> hexRows;
    std::string row;
    int count = 0;
    const auto endRow = [&](char Fill) {
        row.resize(nibbles, Fill);
        hexRows.push_back(row);
        row.clear();
    };
    for (; at < Zpl.size() && hexRows.size() < size_t(total / perRow); ++at) {
        const char c = Zpl[at];
        if (c >= 'G' && c <= 'Y') {
            count += c - 'G' + 1;
        } else if (c >= 'g' && c <= 'z') {
            count += (c - 'g' + 1) * 20;
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            row.append(static_cast<size_t>(count ? count : 1), c);
            count = 0;
            if (row.size() >= nibbles) endRow('0');
        } else if (c == ',') {
            endRow('0');
        } else if (c == '!') {
            endRow('F');
        } else if (c == ':') {
            hexRows.push_back(hexRows.empty() ? std::string(nibbles, '0') : hexRows.back());
        } else if (c == '^') {
            break;
        }
    }
    std::vector<std::string> dots;
    for (const std::string& h : hexRows) {
        std::string bits;
        for (char c : h) {
            const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
            for (int b = 3; b >= 0; --b) bits += (v >> b) & 1 ? '1' : '0';
        }
        dots.push_back(bits);
    }
    return dots;
}

// The rows as a PBM image for zbar.
void WritePbm(const std::vector<std::string>& Dots, const std::string& Path) {
    std::ofstream out(Path, std::ios::binary);
    out << "P1\n" << Dots.front().size() << " " << Dots.size() << "\n";
    for (const std::string& row : Dots) {
        for (char c : row) out << c << ' ';
        out << "\n";
    }
}

// The widths of the runs of equal dots between the first and the last black
// dot of a row.
std::vector<int> Runs(const std::string& Row) {
    std::vector<int> runs;
    const size_t first = Row.find('1'), last = Row.rfind('1');
    if (first == std::string::npos) return runs;
    for (size_t i = first; i <= last;) {
        size_t j = i;
        while (j <= last && Row[j] == Row[i]) ++j;
        runs.push_back(static_cast<int>(j - i));
        i = j;
    }
    return runs;
}

class CupsPrinting : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KDX_HAVE_CUPS
        GTEST_SKIP() << "kdx was built without libcups (Debian package libcups2-dev)";
#endif
        if (const std::string missing = CupsServer::Missing(); !missing.empty()) GTEST_SKIP() << missing;
        Server.emplace();
    }
    // kdx as a job's last lines report it: the job's id from "sent job N on Q (...)".
    static int JobId(const std::string& Out) {
        const size_t at = Out.find("sent job ");
        return at == std::string::npos ? 0 : std::stoi(Out.substr(at + 9));
    }
    std::optional<CupsServer> Server;
};

TEST_F(CupsPrinting, RawQueueGetsThePdfByteForByte) {
    Server->AddQueue("raw", "raw");
    TempDir out;
    const std::vector<std::string> label = {"-s", "Code_128", "-d", "KDX-25", "--quality", "203", "--at", "40,40"};
    auto with = [&](std::vector<std::string> Extra) {
        std::vector<std::string> args = {kKdx, "print"};
        args.insert(args.end(), label.begin(), label.end());
        args.insert(args.end(), Extra.begin(), Extra.end());
        return RunProcess(args);
    };
    ASSERT_EQ(with({"--paper", "4x2in", "-o", out / "label.pdf"}).Status, 0);
    const auto r = with({"--printer", "raw", "--media", "4x2in", "--wait"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const int id = JobId(r.Out);
    EXPECT_EQ(r.Out, "sent job " + std::to_string(id) + " on raw (1 page)\njob " + std::to_string(id) +
                         " on raw: completed\n");
    EXPECT_EQ(r.Err, "");
    const std::string job = Server->Job(id);
    EXPECT_FALSE(job.empty());
    EXPECT_TRUE(job == ReadWholeFile(out / "label.pdf")) << "the job is the document, byte for byte";

    // A report goes as one job too, its page the form's unless --paper says otherwise.
    std::ofstream(out / "label.kfm") << kLabelForm;
    const auto report = RunProcess({kKdx, "report", out / "label.kfm", "--printer", "raw", "--paper", "4x2in",
                                    "--copies", "2", "--wait"});
    ASSERT_EQ(report.Status, 0) << report.Err;
    std::ofstream(out / "report.pdf", std::ios::binary) << Server->Job(JobId(report.Out));
    EXPECT_EQ(PageSize(out / "report.pdf"), "288 x 144 pts");
}

TEST_F(CupsPrinting, ZebraLabelDecodesWithWholeDotModules) {
    if (const std::string missing = CupsServer::MissingLabelFilters(); !missing.empty()) GTEST_SKIP() << missing;
    // The sample driver's queue: 203 dpi, 4 x 2 inch labels by default.
    Server->AddQueue("zebra", "drv:///sample.drv/zebra.ppd", {"PageSize=w288h144", "Resolution=203dpi"});
    const auto list = RunProcess({kKdx, "printers"});
    EXPECT_EQ(list.Status, 0) << list.Err;
    EXPECT_EQ(list.Out, "  zebra  203 dpi  custom_4x2in_4x2in  idle\n");

    // The destination's resolution and media decide the layout: no --quality, no --media.
    const auto r = RunProcess({kKdx, "print", "-s", "Code_128", "-d", "KDX-25", "--at", "60,60", "--printer",
                               "zebra", "--wait"});
    ASSERT_EQ(r.Status, 0) << r.Err << Server->Log();
    const std::vector<std::string> dots = ZplGraphic(Server->Job(JobId(r.Out)));
    ASSERT_EQ(dots.size(), 406u) << "2 inches at 203 dpi";
    ASSERT_EQ(dots.front().size(), 816u) << "4 inches at 203 dpi, in whole bytes";

    TempDir out;
    WritePbm(dots, out / "label.pbm");
    const auto zbar = RunProcess({ZBARIMG, "-q", "--raw", out / "label.pbm"});
    EXPECT_EQ(zbar.Out, "KDX-25\n") << zbar.Err;

    // 203 div 96 = 2 dots a module: every bar and space is 1 to 4 modules of 2 dots.
    const std::vector<int> runs = Runs(dots[90]);
    ASSERT_FALSE(runs.empty());
    for (int w : runs) EXPECT_TRUE(w % 2 == 0 && w >= 2 && w <= 8) << "a run of " << w << " dots";
    int modules = 0;
    for (int w : runs) modules += w / 2;
    EXPECT_EQ(modules, 11 * 8 + 13) << "start, KDX-25 in code B, check, stop";

    // A report's label page, on the destination's media in place of the form's A4.
    std::ofstream(out / "label.kfm") << kLabelForm;
    const auto report = RunProcess({kKdx, "report", out / "label.kfm", "--printer", "zebra", "--media",
                                    "oe_4x2-label_4x2in", "--wait"});
    ASSERT_EQ(report.Status, 0) << report.Err;
    const std::vector<std::string> page = ZplGraphic(Server->Job(JobId(report.Out)));
    ASSERT_EQ(page.size(), 406u);
    WritePbm(page, out / "report.pbm");
    EXPECT_EQ(RunProcess({ZBARIMG, "-q", "--raw", out / "report.pbm"}).Out, "KDX-REPORT\n");
}

TEST_F(CupsPrinting, BarReduceAndRatioAreWholePrinterDots) {
    if (const std::string missing = CupsServer::MissingLabelFilters(); !missing.empty()) GTEST_SKIP() << missing;
    Server->AddQueue("zebra", "drv:///sample.drv/zebra.ppd", {"PageSize=w288h144", "Resolution=203dpi"});
    // At 203 dpi Medium's modules are 4 dots: wide elements 2.5 x 4 = 10 dots, and every bar 1 dot narrower.
    const auto r = RunProcess({kKdx, "print", "-s", "Code_39", "-d", "KDX25", "--density", "Medium", "--ratio", "2.5",
                               "--bar-reduce", "1", "--at", "60,60", "--printer", "zebra", "--wait"});
    ASSERT_EQ(r.Status, 0) << r.Err << Server->Log();
    const std::vector<std::string> dots = ZplGraphic(Server->Job(JobId(r.Out)));
    ASSERT_EQ(dots.size(), 406u);
    TempDir out;
    WritePbm(dots, out / "label.pbm");
    EXPECT_EQ(RunProcess({ZBARIMG, "-q", "--raw", out / "label.pbm"}).Out,
              std::string("KDX25") + kdx::Code39CheckChar("KDX25") + "\n");
    const std::vector<int> runs = Runs(dots[90]);
    std::set<int> bars, spaces;
    for (size_t i = 0; i < runs.size(); ++i) (i % 2 == 0 ? bars : spaces).insert(runs[i]);
    EXPECT_EQ(bars, (std::set<int>{3, 9}));
    EXPECT_EQ(spaces, (std::set<int>{5, 11}));
}

// A 300 dpi label printer of 4 x 2 inch labels that cannot print the outer
// 9 points left and right and 6 points top and bottom; its jobs stay PDF.
constexpr const char* kMarginsPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "MARGINS.PPD"
*Manufacturer: "Test"
*Product: "(Margins)"
*ModelName: "Test Margins"
*ShortNickName: "Test Margins"
*NickName: "Test Margins"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *Resolution/Resolution: PickOne
*DefaultResolution: 300dpi
*Resolution 300dpi/300 dpi: ""
*CloseUI: *Resolution
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: w288h144
*PageSize w288h144/4 x 2 in: "<</PageSize[288 144]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: w288h144
*PageRegion w288h144/4 x 2 in: "<</PageSize[288 144]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: w288h144
*ImageableArea w288h144: "9 6 279 138"
*DefaultPaperDimension: w288h144
*PaperDimension w288h144: "288 144"
)PPD";

TEST_F(CupsPrinting, TheDestinationsMarginsPlaceLabelsAndWarnReports) {
    if (const std::string missing = CupsServer::MissingLabelFilters(); !missing.empty()) GTEST_SKIP() << missing;
    TempDir out;
    std::ofstream(out / "margins.ppd") << kMarginsPpd;
    Server->AddQueue("margins", out / "margins.ppd");

    // --at 0,0 is the first dot the printer prints: the symbol moves by the
    // 9-point edge, 37.5 dots at 300 dpi made whole, from where a file has it.
    const std::vector<std::string> label = {kKdx, "print", "-s", "Code_128", "-d", "KDX-25"};
    auto firstBar = [&](const std::string& Pdf) {
        EXPECT_EQ(RunProcess({"pdftoppm", "-r", "300", "-gray", "-singlefile", Pdf, out / "page"}).Status, 0);
        const std::string pgm = ReadWholeFile(out / "page.pgm");
        // P5 width height 255, then the rows; the row 60 dots down crosses the bars.
        std::istringstream header(pgm);
        std::string magic;
        int width = 0, height = 0, max = 0;
        header >> magic >> width >> height >> max;
        const size_t row = pgm.size() - size_t(width) * size_t(height) + size_t(width) * 60;
        for (int x = 0; x < width; ++x)
            if (static_cast<unsigned char>(pgm[row + size_t(x)]) < 128) return x;
        return -1;
    };
    std::vector<std::string> args = label;
    args.insert(args.end(), {"--printer", "margins", "--wait"});
    const auto printed = RunProcess(args);
    ASSERT_EQ(printed.Status, 0) << printed.Err << Server->Log();
    std::ofstream(out / "job.pdf", std::ios::binary) << Server->Job(JobId(printed.Out));
    EXPECT_EQ(PageSize(out / "job.pdf"), "288 x 144 pts");
    args = label;
    args.insert(args.end(), {"--quality", "300", "--paper", "4x2in", "-o", out / "file.pdf"});
    ASSERT_EQ(RunProcess(args).Status, 0);
    EXPECT_EQ(firstBar(out / "file.pdf"), 30) << "the quiet zone of 10 modules of 3 dots";
    EXPECT_EQ(firstBar(out / "job.pdf"), 30 + 38);

    // A report keeps its page: one that is not the media, or whose margins
    // lie within the printer's edges, is printed with a warning.
    std::ofstream(out / "label.kfm") << kLabelForm;
    const auto report = RunProcess({kKdx, "report", out / "label.kfm", "--printer", "margins"});
    ASSERT_EQ(report.Status, 0) << report.Err;
    EXPECT_EQ(report.Err,
              "kdx: warning: Label: its page (210 x 297 mm) is not the media of 'margins' (101.6 x 50.8 mm), which "
              "the print server may scale or cut; --media or --paper prints it on the media\n"
              "kdx: warning: Label: its margins lie within the edges that 'margins' cannot print on (left 2 mm of "
              "3.18 mm, top 2 mm of 2.12 mm, right 2 mm of 3.18 mm, bottom 2 mm of 2.12 mm): what is printed there "
              "is cut off\n");
    std::string wide = kLabelForm;
    for (size_t at; (at = wide.find("Margin = 2.0")) != std::string::npos;) wide.replace(at, 12, "Margin = 5.0");
    std::ofstream(out / "wide.kfm") << wide;
    const auto clean = RunProcess({kKdx, "report", out / "wide.kfm", "--printer", "margins", "--media", "4x2in"});
    ASSERT_EQ(clean.Status, 0) << clean.Err;
    EXPECT_EQ(clean.Err, "");
}

TEST_F(CupsPrinting, RefusalsNameTheQueueAndTheServer) {
    Server->AddQueue("stopped", "raw");
    Server->Admin({"cupsdisable", "-r", "Out of labels", "stopped"});
    Server->AddQueue("rejecting", "raw");
    Server->Admin({"cupsreject", "-r", "Maintenance", "rejecting"});
    // The capture backend fails on a missing directory, and the queue aborts the job.
    Server->AddQueue("failing", "raw", {"printer-error-policy=abort-job"}, "capture:" + Server->Dir() + "/missing");
    const std::string server = "the CUPS server at " + Server->Socket() + " (CUPS_SERVER=" + Server->Socket() + ")";
    struct Case {
        std::vector<std::string> Args;
        std::string Err;
    };
    const Case cases[] = {
        // 0
        {{"--printer", "nosuch"}, "kdx: no printer 'nosuch' on " + server + "\n"},
        {{"--printer"}, "kdx: no default printer is set on " + server + "\n"},
        {{"--printer", "stopped"}, "kdx: the printer 'stopped' is stopped (paused: Out of labels)\n"},
        {{"--printer", "rejecting"}, "kdx: the printer 'rejecting' is not accepting jobs (Maintenance)\n"},
        {{"--printer", "failing", "--wait"}, "kdx: job ID on failing aborted (printer: media-empty-error: Out of labels)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.front() + " " + c.Args.back());
        std::vector<std::string> args = {kKdx, "print", "-s", "Code_39", "-d", "KDX"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const auto r = RunProcess(args);
        EXPECT_EQ(r.Status, 1);
        std::string expected = c.Err;
        if (const size_t at = expected.find("ID"); at != std::string::npos)
            expected.replace(at, 2, std::to_string(JobId(r.Out)));
        EXPECT_EQ(r.Err, expected);
    }

    // A server that cannot be reached is named with CUPS_SERVER.
    const std::string gone = Server->Dir() + "/gone.sock";
    setenv("CUPS_SERVER", gone.c_str(), 1);
    const auto list = RunProcess({kKdx, "printers"});
    const auto print = RunProcess({kKdx, "print", "-s", "Code_39", "-d", "KDX", "--printer", "raw"});
    setenv("CUPS_SERVER", Server->Socket().c_str(), 1);
    for (const auto& r : {list, print}) {
        EXPECT_EQ(r.Status, 1);
        EXPECT_TRUE(r.Err.starts_with("kdx: cannot reach the CUPS server at " + gone + " (CUPS_SERVER=" + gone +
                                      "): "))
            << r.Err;
    }
}

}  // namespace
