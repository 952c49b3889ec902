// The output's own bar widths: every bar narrowed by whole dots (print
// gain), and the wide-to-narrow ratio of the two-width symbologies in whole
// dots. Measured in the drawn image, decoded by both readers, refused where
// the file would not read.

#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Process.h"
#include "runtime/Barcode.h"

using namespace kdx;
using kdx::test::RunProcess;
using kdx::test::TempDir;

namespace {

const std::string kKdx = std::string(KDX_BIN_DIR) + "/kdx";

// The runs of dark and light pixels along the reading direction through the
// middle of the bars (upwards for a vertical symbol), from the first dark
// pixel to the last; Before and After are the light pixels outside them.
struct Scan {
    std::vector<int> Runs;  // bar, space, bar, ... bar
    int Before = 0, After = 0;
};

Scan ScanOf(const BarcodeImage& Image, TDirection Dir) {
    const bool vertical = Dir == TDirection::Vertical;
    const int length = vertical ? Image.Height : Image.Width;
    std::vector<bool> line(size_t(length), false);
    for (int i = 0; i < length; ++i) {
        const int x = vertical ? Image.Width / 3 : i;
        const int y = vertical ? Image.Height - 1 - i : Image.Height / 3;
        line[size_t(i)] = Image.Rgb[(size_t(y) * Image.Width + x) * 3] < 128;
    }
    Scan s;
    int first = 0, last = length - 1;
    while (first < length && !line[size_t(first)]) ++first;
    while (last >= 0 && !line[size_t(last)]) --last;
    s.Before = first;
    s.After = length - 1 - last;
    for (int i = first; i <= last;) {
        int j = i;
        while (j <= last && line[size_t(j)] == line[size_t(i)]) ++j;
        s.Runs.push_back(j - i);
        i = j;
    }
    return s;
}

struct TwoWidth {
    TBarCodeType Symbology;
    const char* Data;
    int OwnWide;           // modules of a wide element
    const char* Zbar;      // what zbar reads, "" where no reader takes the symbology
    const char* Zxing;
    bool ExactExtent;      // the quiet zone after the symbol is exact (Codabar's is at least)
    bool WideSpaces = true;  // Industrial and IATA 2 of 5 have narrow spaces only
};

const TwoWidth kTwoWidth[] = {
    {TBarCodeType::Code_39, "KDX25", 3, "CODE-39:KDX25U", "Code39 KDX25U", true},
    {TBarCodeType::ITF, "1234567", 2, "I2/5:12345670", "ITF 12345670", true},
    {TBarCodeType::Industrial, "123456", 2, "", "", true, false},
    {TBarCodeType::IATA, "123456", 2, "", "", true, false},
    {TBarCodeType::Codabar, "A1:2/3B", 2, "Codabar:A1:2/30B", "Codabar 1:2/30", false},
};

// A PNG file as an RGB image.
BarcodeImage ReadPng(const std::string& Path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    BarcodeImage out;
    if (!png_image_begin_read_from_file(&img, Path.c_str())) return out;
    img.format = PNG_FORMAT_RGB;
    out.Rgb.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.Rgb.data(), 0, nullptr)) {
        png_image_free(&img);
        return {};
    }
    out.Width = int(img.width);
    out.Height = int(img.height);
    return out;
}

std::string Trimmed(std::string S) {
    while (!S.empty() && S.back() == '\n') S.pop_back();
    return S;
}

}  // namespace

TEST(BarWidths, RatioAndReductionAreWholeDotsAndRead) {
    constexpr int kModule = 3;  // Density Low at 96 dpi
    TempDir files;
    for (const TwoWidth& t : kTwoWidth) {
        for (const TDirection dir : {TDirection::Horizontal, TDirection::Vertical}) {
            BarcodeOptions plain{.Density = TDensity::Low, .BarHeight = 12, .Direction = dir};
            const Barcode own(t.Symbology, t.Data, plain);
            const Scan ownScan = ScanOf(own.Image(), dir);
            for (const double ratio : {0.0, 2.0, 2.5, 3.0}) {
                for (const int reduce : {0, 1}) {
                    SCOPED_TRACE(std::string(BarCodeTypeNames[size_t(t.Symbology)]) + " ratio " +
                                 std::to_string(ratio) + " reduce " + std::to_string(reduce) +
                                 (dir == TDirection::Vertical ? " vertical" : ""));
                    BarcodeOptions o = plain;
                    o.WideRatio = ratio;
                    o.BarReduce = reduce;
                    const Barcode b(t.Symbology, t.Data, o);
                    const Scan s = ScanOf(b.Image(), dir);
                    const int wide = ratio == 0 ? t.OwnWide * kModule : int(std::lround(ratio * kModule));
                    std::set<int> bars, spaces;
                    for (size_t i = 0; i < s.Runs.size(); ++i) (i % 2 == 0 ? bars : spaces).insert(s.Runs[i]);
                    EXPECT_EQ(bars, (std::set<int>{kModule - reduce, wide - reduce}));
                    const std::set<int> narrowSpace = {kModule + reduce}, both = {kModule + reduce, wide + reduce};
                    EXPECT_EQ(spaces, t.WideSpaces ? both : narrowSpace);
                    // The symbol's own modules, and its extent made for the wide elements drawn.
                    EXPECT_EQ(b.Modules(), own.Modules());
                    EXPECT_EQ(s.Before, ownScan.Before);
                    if (t.ExactExtent)
                        EXPECT_EQ(s.After, ownScan.After + reduce);
                    else
                        EXPECT_GE(s.After, ownScan.After + reduce);
                    if (*t.Zbar == 0) continue;
                    const std::string png = files / "symbol.png";
                    b.Write(png);
                    EXPECT_EQ(Trimmed(RunProcess({ZBARIMG, "-q", png}).Out), t.Zbar);
                    EXPECT_EQ(Trimmed(RunProcess({ZXING_READ, png}).Out), t.Zxing);
                }
            }
        }
    }
}

TEST(BarWidths, WidthsThatCannotBeDrawnOrReadAreRefused) {
    const struct {
        const char* What;
        TBarCodeType Symbology;
        BarcodeOptions Options;
        std::string Message;
        std::vector<std::string> Args;  // the same through kdx render
        int Status;
    } cases[] = {
        {"ratio below 2", TBarCodeType::ITF, {.WideRatio = 1.5},
         "the wide-to-narrow ratio must be between 2 and 3, not 1.5", {"-s", "ITF", "--ratio", "1.5"}, 2},
        {"ratio of a one-width symbology", TBarCodeType::Code_128, {.WideRatio = 3},
         "Code 128 has no wide elements to set a ratio for", {"-s", "Code_128", "--ratio", "3"}, 2},
        {"reduction of 1-dot bars", TBarCodeType::ITF, {.BarReduce = 1},
         "A bar reduction needs narrow bars of at least 3 dots, not 1: it may take at most a third of them, or "
         "readers fail",
         {"-s", "ITF", "--bar-reduce", "1"}, 1},
        {"reduction above a third", TBarCodeType::Code_39, {.Density = TDensity::Low, .BarReduce = 2},
         "A bar reduction of 2 dots is more than a third of the 3-dot narrow bars, which readers fail to read: at "
         "most 1 dot",
         {"-s", "Code_39", "--density", "Low", "--bar-reduce", "2"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        try {
            Barcode b(c.Symbology, "123456", c.Options);
            ADD_FAILURE() << "made a symbol " << b.Width() << " x " << b.Height();
        } catch (const BarcodeError& e) {
            EXPECT_EQ(e.Code(), BarcodeErrc::InvalidOption);
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
        TempDir dir;
        std::vector<std::string> args = {kKdx, "render", "-d", "123456", "-o", dir / "a.png"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const auto r = RunProcess(args);
        EXPECT_EQ(r.Status, c.Status) << r.Err;
        EXPECT_NE(r.Err, "");
        EXPECT_FALSE(std::filesystem::exists(dir / "a.png"));
    }
}

// kdx draws the widths into every output: a batch's files and a report's
// printed document, but not the report's screen preview.
TEST(BarWidths, BatchesAndReportDocumentsDrawThem) {
    TempDir dir;
    std::ofstream(dir / "codes.txt") << "KDX1\nKDX2\n";
    const auto batch = RunProcess({kKdx, "render", "-s", "Code_39", "--lines", dir / "codes.txt", "--density", "Low",
                                   "--ratio", "2.5", "--bar-reduce", "1", "-o", dir / "{recno}.png"});
    ASSERT_EQ(batch.Status, 0) << batch.Err;
    for (const char* n : {"1", "2"}) {
        const std::string png = dir / (std::string(n) + ".png");
        EXPECT_EQ(Trimmed(RunProcess({ZBARIMG, "-q", "--raw", png}).Out), std::string("KDX") + n + Code39CheckChar(std::string("KDX") + n));
        const Scan s = ScanOf(ReadPng(png), TDirection::Horizontal);
        EXPECT_EQ(std::set<int>(s.Runs.begin(), s.Runs.end()), (std::set<int>{2, 7, 4, 9})) << png;
    }

    std::ofstream(dir / "label.kfm") << R"(object Label: TQuickRep
  object Title: TQRBand
    BandType = rbTitle
    Height = 30.0
    object Code: TQRKordix
      Size.Left = 5.0
      Size.Top = 5.0
      Size.Height = 15.0
      Code.Symbology = Code_39
      Code.Density = Low
      Code.Caption = 'KDX'
    end
  end
end
)";
    const auto report = RunProcess({kKdx, "report", dir / "label.kfm", "--quality", "96", "--ratio", "3",
                                    "--bar-reduce", "1", "-o", dir / "label.pdf", "--preview", dir / "p{page}.png"});
    ASSERT_EQ(report.Status, 0) << report.Err;
    ASSERT_EQ(RunProcess({"pdftoppm", "-r", "96", "-png", "-singlefile", dir / "label.pdf", dir / "page"}).Status, 0);
    // The runs of the page's row that crosses the most of them: through the bars.
    const auto runsOf = [](const std::string& Png) {
        const BarcodeImage page = ReadPng(Png);
        const size_t stride = size_t(page.Width) * 3;
        std::vector<int> bars;
        for (int y = 0; y < page.Height; ++y) {
            BarcodeImage row{page.Width, 1, 0, {}};
            row.Rgb.assign(page.Rgb.begin() + long(y * stride), page.Rgb.begin() + long((y + 1) * stride));
            const Scan s = ScanOf(row, TDirection::Horizontal);
            if (s.Runs.size() > bars.size()) bars = s.Runs;
        }
        return std::set<int>(bars.begin(), bars.end());
    };
    EXPECT_EQ(runsOf(dir / "page.png"), (std::set<int>{2, 8, 4, 10})) << "the document";
    EXPECT_EQ(runsOf(dir / "p1.png"), (std::set<int>{3, 9})) << "the preview";
}
