// kdx render and print sized in millimetres at a resolution, the module dump,
// and images written to standard output.

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "Process.h"

using kdx::test::ReadWholeFile;
using kdx::test::RunProcess;
using kdx::test::TempDir;

namespace {

const std::string kKdx = std::string(KDX_BIN_DIR) + "/kdx";

kdx::test::ProcessResult Kdx(std::vector<std::string> Args) {
    Args.insert(Args.begin(), kKdx);
    return RunProcess(Args);
}

struct Image {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Grey;
    bool Dark(int X, int Y) const { return Grey[size_t(Y) * Width + X] < 128; }
    // The dark runs of row Y as a module string from the first dark pixel to
    // the last, Module pixels per character.
    std::string Row(int Y, int Module) const {
        int first = -1, last = -1;
        for (int x = 0; x < Width; ++x)
            if (Dark(x, Y)) {
                if (first < 0) first = x;
                last = x;
            }
        std::string modules;
        for (int x = first; first >= 0 && x <= last; x += Module) modules += Dark(x, Y) ? '1' : '0';
        return modules;
    }
    // Columns with any dark pixel as a module string, from the first to the
    // last, Module pixels per character.
    std::string Columns(int Module) const {
        std::string dark;
        for (int x = 0; x < Width; ++x) {
            bool any = false;
            for (int y = 0; y < Height && !any; ++y) any = Dark(x, y);
            dark += any ? '1' : '0';
        }
        const size_t first = dark.find('1'), last = dark.rfind('1');
        std::string modules;
        for (size_t x = first; first != std::string::npos && x <= last; x += size_t(Module)) modules += dark[x];
        return modules;
    }
    // The longest run of dark pixels down column X.
    int Column(int X) const {
        int best = 0, run = 0;
        for (int y = 0; y < Height; ++y) {
            run = Dark(X, y) ? run + 1 : 0;
            best = std::max(best, run);
        }
        return best;
    }
};

Image DecodePng(const std::string& Bytes) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    Image out;
    if (!png_image_begin_read_from_memory(&img, Bytes.data(), Bytes.size())) return out;
    img.format = PNG_FORMAT_GRAY;
    out.Grey.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.Grey.data(), 0, nullptr)) {
        png_image_free(&img);
        return {};
    }
    out.Width = int(img.width);
    out.Height = int(img.height);
    return out;
}

// The pixels per metre of a PNG's pHYs chunk, or 0 without one.
long PixelsPerMetre(const std::string& Png) {
    const size_t at = Png.find("pHYs");
    if (at == std::string::npos || at + 13 > Png.size()) return 0;
    long v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(Png[at + 4 + i]);
    return Png[at + 12] == 1 ? v : 0;
}

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = Text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(Text.substr(start, nl - start));
    return lines;
}

}  // namespace

TEST(CliSizes, ModuleWidthIsTheNearestWholeDot) {
    struct Case {
        const char* XDim;
        const char* Dpi;
        int Dots;
        bool Warned;
    };
    const Case cases[] = {
        {"0.33", "300", 4, false},  // 3.9 dots: 0.339 mm
        {"0.5", "203", 4, false},   // 4.0 dots
        {"0.25", "96", 1, false},   // 0.94 dots: 0.265 mm, 6 % off
        {"0.2", "96", 1, true},     // 0.76 dots: 0.265 mm, 32 % off
        {"0.19", "600", 4, true},   // 4.49 dots: 0.169 mm, 11 % off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.XDim) + " mm at " + c.Dpi);
        TempDir out;
        const auto r = Kdx({"render", "-s", "EAN_13", "-d", "400638133393", "--xdim", c.XDim, "--dpi", c.Dpi, "-o",
                            out / "a.png"});
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err.find("warning: the X-dimension is") != std::string::npos, c.Warned) << r.Err;
        const std::string png = ReadWholeFile(out / "a.png");
        EXPECT_EQ(PixelsPerMetre(png), std::lround(std::stoi(c.Dpi) / 0.0254));
        const Image image = DecodePng(png);
        ASSERT_GT(image.Width, 0);
        // EAN-13 begins with the guard 101: its first bar is one module.
        const std::string row = image.Row(image.Height / 3, 1);
        ASSERT_GE(row.size(), size_t(c.Dots) * 3);
        EXPECT_EQ(row.substr(0, size_t(c.Dots) * 3),
                  std::string(c.Dots, '1') + std::string(c.Dots, '0') + std::string(c.Dots, '1'));
        EXPECT_EQ(row.size(), size_t(95 * c.Dots));
    }
    // Rounding to 0 dots, or sizes without a resolution, are refused.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--xdim", "0.1", "--dpi", "96"}, {"--xdim", "0.33"}, {"--bar-height", "10"},
          {"--xdim", "0.33", "--dpi", "300", "--factor", "2"}, {"--xdim", "-1", "--dpi", "300"}}) {
        std::vector<std::string> all = {"render", "-s", "EAN_13", "-d", "400638133393", "-o", "/tmp/never.png"};
        all.insert(all.end(), args.begin(), args.end());
        const auto r = Kdx(all);
        EXPECT_NE(r.Status, 0) << args[0];
        EXPECT_NE(r.Err.find("kdx: "), std::string::npos);
    }
}

TEST(CliSizes, BarsHaveTheAskedLength) {
    // 15 mm at 300 dpi: 177 dots, to within half a module either way.
    for (const char* symbology : {"EAN_13", "Code_39", "Code_128", "ITF", "Codabar"}) {
        SCOPED_TRACE(symbology);
        TempDir out;
        const std::string data = std::string(symbology) == "EAN_13" ? "400638133393" : "1234567890";
        const auto r = Kdx({"render", "-s", symbology, "-d", data, "--xdim", "0.25", "--dpi", "300",
                            "--bar-height", "15", "-o", out / "a.png"});
        ASSERT_EQ(r.Status, 0) << r.Err;
        const Image image = DecodePng(ReadWholeFile(out / "a.png"));
        ASSERT_GT(image.Width, 0);
        // The first bar; for EAN-13 the first after the guard (3 modules of 3
        // dots), whose bars reach into the text band.
        const int across = image.Height / 3;
        int x = 0;
        while (x < image.Width && !image.Dark(x, across)) ++x;
        if (std::string(symbology) == "EAN_13")
            for (x += 9; x < image.Width && !image.Dark(x, across);) ++x;
        EXPECT_NEAR(image.Column(x), 177, 2);
    }
}

TEST(CliSizes, BarsTooLongAreRefusedInPlainNumbers) {
    const auto r = Kdx({"render", "-s", "Code_39", "-d", "AB", "--bar-height", "1000", "--dpi", "300", "-o",
                        "/tmp/never-written.png"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, "kdx: bad value 1000 for --bar-height: bars of 11811 dots at 300 dpi cannot be drawn\n");
}

TEST(CliSizes, VectorOutputIsSizedInMillimetres) {
    TempDir out;
    // 0.5 mm at 300 dpi: 6 dots a module, 95 modules and the quiet zones.
    ASSERT_EQ(Kdx({"render", "-s", "EAN_13", "-d", "400638133393", "--xdim", "0.5", "--dpi", "300", "-o",
                   out / "a.svg"})
                  .Status,
              0);
    const std::string svg = ReadWholeFile(out / "a.svg");
    EXPECT_NE(svg.find("mm\" height=\""), std::string::npos) << svg.substr(0, 300);
    ASSERT_EQ(Kdx({"render", "-s", "EAN_13", "-d", "400638133393", "--xdim", "0.5", "--dpi", "300", "-o",
                   out / "a.pdf"})
                  .Status,
              0);
    const auto info = RunProcess({"pdfinfo", out / "a.pdf"});
    const auto png = Kdx({"render", "-s", "EAN_13", "-d", "400638133393", "--xdim", "0.5", "--dpi", "300", "-o", "-"});
    ASSERT_EQ(png.Status, 0) << png.Err;
    const Image image = DecodePng(png.Out);
    ASSERT_GT(image.Width, 0);
    // The PDF page is the image's size at 300 dpi, in points.
    char expected[64];
    std::snprintf(expected, sizeof expected, "Page size:       %g x %g pts", image.Width * 72.0 / 300,
                  image.Height * 72.0 / 300);
    EXPECT_NE(info.Out.find(expected), std::string::npos) << info.Out << " expected " << expected;
}

TEST(CliSizes, PrintedModulesAreTheAskedWidth) {
    TempDir out;
    // 0.5 mm at 600 dpi: 12 printer dots, not the 6 of the whole factor.
    const auto r = Kdx({"print", "-s", "Code_39", "-d", "CODE39", "--at", "120,120", "--quality", "600", "--xdim",
                        "0.5", "--bar-height", "10", "-o", out / "a.pdf"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto raster = RunProcess({"pdftoppm", "-r", "600", "-gray", "-aa", "no", "-aaVector", "no", "-singlefile",
                                    "-x", "0", "-y", "0", "-W", "3000", "-H", "600", out / "a.pdf", out / "page"});
    ASSERT_EQ(raster.Status, 0) << raster.Err;
    const std::string pgm = ReadWholeFile(out / "page.pgm");
    // Binary PGM: "P5\n3000 600\n255\n" then the pixels.
    const size_t start = pgm.find("255\n") + 4;
    Image page{3000, 600, std::vector<uint8_t>(pgm.begin() + long(start), pgm.end())};
    ASSERT_EQ(page.Grey.size(), size_t(3000 * 600));
    const std::string row = page.Row(125, 12);
    // "*" begins with a narrow bar, a wide space, a narrow bar.
    EXPECT_EQ(row.substr(0, 3), "100");
    int first = 0;
    while (!page.Dark(first, 125)) ++first;
    int bar = 0;
    while (page.Dark(first + bar, 125)) ++bar;
    EXPECT_EQ(bar, 12);
    EXPECT_NEAR(page.Column(first), std::lround(10 * 600 / 25.4), 6);
}

TEST(CliDump, RowsAreTheModulesOfTheImage) {
    struct Case {
        const char* Symbology;
        const char* Data;
    };
    const Case cases[] = {
        {"Code_39", "CODE39"},      {"Code_93", "TEST93"},      {"Code_128", "Kdx-128"},   {"ITF", "1234567890"},
        {"Industrial", "123456"},   {"IATA", "123456"},         {"Codabar", "A1234B"},     {"EAN_13", "400638133393"},
        {"EAN_8", "9638507"},       {"EAN_13_2AddOn", "40063813339312"},
        {"EAN_13_5AddOn", "40063813339312345"},                {"UPC_A", "03600029145"},
    };
    for (const auto& c : cases) {
        for (const char* density : {"High", "Low"}) {
            SCOPED_TRACE(std::string(c.Symbology) + " " + density);
            TempDir out;
            const auto r = Kdx({"render", "-s", c.Symbology, "-d", c.Data, "--density", density, "--no-text", "--dump",
                                "-o", out / "a.png"});
            ASSERT_EQ(r.Status, 0) << r.Err;
            const auto rows = Lines(r.Out);
            ASSERT_EQ(rows.size(), 1u) << r.Out;
            const Image image = DecodePng(ReadWholeFile(out / "a.png"));
            ASSERT_GT(image.Width, 0);
            EXPECT_EQ(rows[0], image.Columns(std::string(density) == "High" ? 1 : 3));
            EXPECT_EQ(rows[0].front(), '1');
            EXPECT_EQ(rows[0].back(), '1');
        }
    }
}

TEST(CliDump, PostnetHasFullAndHalfBars) {
    // 12345 with its check digit 5: a full frame bar, then two full and
    // three half bars per digit, each bar followed by two modules of space.
    const char* kDigits[10] = {"11000", "00011", "00101", "00110", "01001", "01010", "01100", "10001", "10010", "10100"};
    std::string full = "100", all = "100";
    for (char d : std::string("123455")) {
        for (char bar : std::string(kDigits[d - '0'])) {
            full += bar == '1' ? "100" : "000";
            all += "100";
        }
    }
    full += "1";
    all += "1";
    const auto r = Kdx({"render", "-s", "POSTNET", "-d", "12345", "--dump"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Lines(r.Out), (std::vector<std::string>{full, all}));
    // Refusals print no modules.
    const auto bad = Kdx({"render", "-s", "POSTNET", "-d", "12A45", "--dump"});
    EXPECT_EQ(bad.Status, 1);
    EXPECT_EQ(bad.Out, "");
    EXPECT_NE(bad.Err.find("POSTNET cannot encode"), std::string::npos);
}

TEST(CliStdout, ImagesGoToStandardOutput) {
    TempDir out;
    struct Case {
        const char* Format;
        const char* File;
        const char* Magic;
    };
    const Case cases[] = {{"png", "a.png", "\x89PNG"}, {"svg", "a.svg", "<?xml"}, {"pdf", "a.pdf", "%PDF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Format);
        const auto piped = Kdx({"render", "-s", "Code_128", "-d", "Kdx", "--format", c.Format, "-o", "-"});
        ASSERT_EQ(piped.Status, 0) << piped.Err;
        EXPECT_EQ(piped.Out.rfind(c.Magic, 0), 0u);
        ASSERT_EQ(Kdx({"render", "-s", "Code_128", "-d", "Kdx", "-o", out / c.File}).Status, 0);
        if (std::string(c.Format) != "pdf") {  // a PDF carries its creation time
            EXPECT_EQ(piped.Out, ReadWholeFile(out / c.File));
        }
    }
    // A batch, a format that contradicts the file name, and --dump with it
    // are refused.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--db", "x.db", "--sql", "SELECT 1", "--field", "a", "-o", "-"},
          {"-d", "Kdx", "--format", "svg", "-o", "a.png"},
          {"-d", "Kdx", "--dump", "-o", "-"}}) {
        std::vector<std::string> all = {"render", "-s", "Code_128"};
        all.insert(all.end(), args.begin(), args.end());
        const auto r = Kdx(all);
        EXPECT_EQ(r.Status, 2) << r.Err;
        EXPECT_EQ(r.Out, "");
    }
}

// --mono: the text loses its grey edges, so that black on white makes a
// 1-bit file; the bars are those of the default, antialiased drawing, which
// keeps its grey levels. A batch draws its records the same way.
TEST(CliSizes, MonoWritesABilevelImage) {
    TempDir out;
    const std::vector<std::string> base = {"render", "-s", "EAN_13", "--density", "Medium", "--height", "100"};
    auto render = [&](std::vector<std::string> Extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), Extra.begin(), Extra.end());
        const auto r = Kdx(args);
        EXPECT_EQ(r.Status, 0) << r.Err;
    };
    render({"-d", "400638133393", "-o", out / "aa.png"});
    render({"-d", "400638133393", "--mono", "-o", out / "mono.png"});
    {
        std::ofstream lines(out / "list.txt");
        lines << "400638133393\n";
    }
    render({"--lines", out / "list.txt", "--mono", "-o", out / "batch-{recno}.png"});

    const std::string aaFile = ReadWholeFile(out / "aa.png"), monoFile = ReadWholeFile(out / "mono.png");
    ASSERT_GT(monoFile.size(), 26u);
    EXPECT_EQ(monoFile[24], 1);  // bit depth
    EXPECT_EQ(monoFile[25], 0);  // grey
    EXPECT_EQ(aaFile[24], 8);
    EXPECT_EQ(ReadWholeFile(out / "batch-1.png"), monoFile);

    const Image aa = DecodePng(aaFile), mono = DecodePng(monoFile);
    ASSERT_GT(mono.Width, 0);
    ASSERT_EQ(mono.Width, aa.Width);
    ASSERT_EQ(mono.Height, aa.Height);
    EXPECT_EQ(mono.Row(mono.Height / 3, 2), aa.Row(aa.Height / 3, 2));
    int grey = 0;
    for (size_t i = 0; i < aa.Grey.size(); ++i) {
        grey += aa.Grey[i] != 0 && aa.Grey[i] != 255;
        EXPECT_TRUE(mono.Grey[i] == 0 || mono.Grey[i] == 255) << i;
        // The text stays: where the antialiased text is dark, so is the bilevel one.
        if (aa.Grey[i] < 64) {
            EXPECT_EQ(mono.Grey[i], 0) << i;
        }
    }
    EXPECT_GT(grey, 0);
}
