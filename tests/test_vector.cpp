// The vector surface: PDF and SVG documents through Cairo, checked with
// independent tools (poppler's pdfinfo, pdftoppm and pdftotext, xmllint).

#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/surfaces/VectorCanvas.h"

namespace fs = std::filesystem;
using namespace kdx;

namespace {

// A fresh directory per test, removed afterwards.
class VectorTest : public ::testing::Test {
protected:
    // The directory name combines the process id and the test name, so concurrent runs and
    // different tests never share one; remove_all first clears what an interrupted run left
    // behind.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dir = fs::temp_directory_path() / ("kdx_vector_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    // Removes the directory and everything the test wrote into it.
    void TearDown() override { fs::remove_all(Dir); }

    // Only builds the path; nothing is created.
    std::string File(const std::string& Name) const { return (Dir / Name).string(); }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        // Filenames only, in iteration order; the tests compare with an empty list or a single
        // name, where order does not matter.
        for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path Dir;
};

// Single quotes keep a path with spaces as one shell argument.
std::string Quote(const std::string& S) { return "'" + S + "'"; }

// Runs a shell command; returns its standard output, and its exit status in Status.
std::string Shell(const std::string& Command, int* Status = nullptr) {
    std::string out;
    // The appended redirection discards the tool's error output, so only standard output is
    // captured.
    FILE* p = popen((Command + " 2>/dev/null").c_str(), "r");
    // If the pipe cannot be opened, Status keeps the caller's value, such as Rasterise's -1.
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    // pclose gives the wait status, which is 0 exactly when the command exited with 0.
    const int rc = pclose(p);
    if (Status) *Status = rc;
    return out;
}

std::string ReadAll(const std::string& Path) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(Path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Three bytes per pixel, rows top to bottom; zero size after a failed read.
struct Image {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
    TColor At(int X, int Y) const {
        // Pixel (2, 1) of a 40-wide image starts at byte (1 * 40 + 2) * 3 = 126.
        const uint8_t* p = &Rgb[(size_t(Y) * Width + X) * 3];
        return RGB(p[0], p[1], p[2]);
    }
};

Image ReadPng(const std::string& Path) {
    Image img;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, Path.c_str())) return img;
    // Set after begin-read, so libpng converts any PNG to 8-bit RGB without alpha.
    png.format = PNG_FORMAT_RGB;
    img.Width = int(png.width);
    img.Height = int(png.height);
    img.Rgb.resize(PNG_IMAGE_SIZE(png));
    // A failed read gives a zero-size image, which the callers' size checks catch.
    if (!png_image_finish_read(&png, nullptr, img.Rgb.data(), 0, nullptr)) img = Image{};
    return img;
}

// Renders a page of a PDF at 72 dpi: one pixel per canvas unit.
Image Rasterise(const std::string& Pdf, int Page = 1) {
    // With -singlefile, pdftoppm writes prefix.png without a page suffix; -f and -l limit it to
    // the one page.
    const std::string prefix = Pdf + ".page";
    const std::string page = std::to_string(Page);
    int status = -1;
    Shell("pdftoppm -r 72 -png -f " + page + " -l " + page + " -singlefile " + Quote(Pdf) + " " + Quote(prefix),
          &status);
    // EXPECT rather than ASSERT, because this helper returns a value; a failure still yields an
    // empty image.
    EXPECT_EQ(status, 0) << "pdftoppm failed on " << Pdf;
    return ReadPng(prefix + ".png");
}

std::string PdfInfoField(const std::string& Pdf, const std::string& Field) {
    // Returns the text after "Field:" with the leading spaces removed, e.g. "3" from "Pages:
    // 3"; empty when the field is absent.
    std::istringstream in(Shell("pdfinfo " + Quote(Pdf)));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(Field + ":", 0) == 0) {
            const size_t v = line.find_first_not_of(' ', Field.size() + 1);
            return v == std::string::npos ? "" : line.substr(v);
        }
    return "";
}

void UseRotatedFont(TCanvas& C) {
    LOGFONT lf;
    // ASSERT in a void helper returns from it early, before the font is changed.
    ASSERT_EQ(GetObject(C.Font.Handle(), sizeof lf, &lf), int(sizeof lf));
    // Escapement is in tenths of a degree, so the text runs at 90 degrees.
    lf.lfEscapement = 900;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    C.Font.SetHandle(CreateFontIndirect(lf));
}

// Dark needs all three channels below 128, so half-covered glyph edges may count either way.
bool IsDark(TColor C) { return GetRValue(C) < 128 && GetGValue(C) < 128 && GetBValue(C) < 128; }

}  // namespace

// Rect edges are exclusive: Rect(10, 0, 12, 20) fills columns 10 and 11 and rows 0 to 19. With Top
// below Bottom, the filled rows are 16 to 25, and a zero-width rectangle fills nothing.
TEST_F(VectorTest, PdfRectanglesLandOnExactPixels) {
    const std::string pdf = File("rects.pdf");
    {
        VectorCanvas c(VectorCanvas::Format::PDF, pdf, 40, 30);
        ASSERT_TRUE(c.Ok()) << c.Error();
        EXPECT_EQ(c.Width(), 40);
        EXPECT_EQ(c.Height(), 30);
        c.Brush.SetColor(clBlack);
        c.FillRect(Rect(10, 0, 12, 20));   // columns 10..11, rows 0..19
        c.FillRect(Rect(13, 0, 14, 20));   // a one-unit bar after a one-unit gap
        c.FillRect(Rect(20, 25, 23, 15));  // vertical element: rows 16..25
        c.FillRect(Rect(5, 5, 5, 10));     // empty: nothing
        c.Brush.SetColor(clBlue);
        c.Pen.SetColor(clRed);
        // The pen draws the outermost ring; the brush fills the inside, columns 31 to 36 and rows
        // 3 to 8.
        c.Rectangle(30, 2, 38, 10);  // red outline over columns 30..37, rows 2..9, blue inside
        ASSERT_TRUE(c.Finish()) << c.Error();
    }
    EXPECT_EQ(PdfInfoField(pdf, "Pages"), "1");
    // Only the start is compared; pdfinfo may add a paper name after it.
    EXPECT_EQ(PdfInfoField(pdf, "Page size").rfind("40 x 30 pts", 0), 0u) << PdfInfoField(pdf, "Page size");

    const Image img = Rasterise(pdf);
    ASSERT_EQ(img.Width, 40);
    ASSERT_EQ(img.Height, 30);
    // The blue inside is tested before the red ring, because the ring's range also covers the
    // inside.
    auto expected = [](int x, int y) -> TColor {
        if ((x == 10 || x == 11 || x == 13) && y < 20) return clBlack;
        if (x >= 20 && x <= 22 && y >= 16 && y <= 25) return clBlack;
        if (x >= 31 && x <= 36 && y >= 3 && y <= 8) return clBlue;
        if (x >= 30 && x <= 37 && y >= 2 && y <= 9) return clRed;
        return clWhite;
    };
    // Every wrong pixel is counted, but only the first ten are reported.
    int wrong = 0;
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x)
            if (img.At(x, y) != expected(x, y) && ++wrong <= 10)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << img.At(x, y) << ", expected "
                              << expected(x, y);
    EXPECT_EQ(wrong, 0);
}

TEST_F(VectorTest, PdfTextIsRealTextInItsCell) {
    const std::string pdf = File("text.pdf");
    const std::string text = "KDX 12345 \x80";  // 0x80 is the euro sign in Windows-1252
    int w = 0, h = 0, wr = 0, hr = 0;
    const int X = 10, Y = 8, XR = 20, YR = 150;
    {
        VectorCanvas c(VectorCanvas::Format::PDF, pdf, 200, 160);
        ASSERT_TRUE(c.Ok()) << c.Error();
        c.Font.SetName("Arial");
        c.Font.SetHeight(-20);
        // The cell corners below must come out in this colour.
        c.Brush.SetColor(clYellow);  // opaque text: the cell is filled with the brush colour
        w = c.TextWidth(text);
        h = c.TextHeight(text);
        c.TextOut(X, Y, text);
        UseRotatedFont(c);
        wr = c.TextWidth(text);
        hr = c.TextHeight(text);
        c.TextOut(XR, YR, text);  // runs upwards from row YR, cell right of column XR
        ASSERT_TRUE(c.Finish()) << c.Error();
    }
    ASSERT_GT(w, 50);
    ASSERT_GT(h, 15);
    // Measures are taken along the text, so the turned font gives the same width and height.
    ASSERT_EQ(wr, w);
    ASSERT_EQ(hr, h);

    // pdftotext finds the text only if it was written as text rather than as shapes.
    const std::string words = Shell("pdftotext " + Quote(pdf) + " -");
    EXPECT_NE(words.find("KDX 12345 \xE2\x82\xAC"), std::string::npos) << words;

    const Image img = Rasterise(pdf);
    ASSERT_EQ(img.Width, 200);
    ASSERT_EQ(img.Height, 160);
    // Horizontal cell: columns X .. X + w - 1, rows Y .. Y + h - 1.
    auto inFlat = [&](int x, int y) { return x >= X && x < X + w && y >= Y && y < Y + h; };
    // Turned cell: columns XR .. XR + h - 1, rows YR - w + 1 .. YR.
    auto inTurned = [&](int x, int y) { return x >= XR && x < XR + h && y > YR - w && y <= YR; };
    // Every pixel outside the two cells must stay white; inside each, more than 50 dark pixels
    // show that glyphs were drawn there.
    int outside = 0, darkFlat = 0, darkTurned = 0;
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) {
            const TColor p = img.At(x, y);
            if (inFlat(x, y)) darkFlat += IsDark(p);
            else if (inTurned(x, y)) darkTurned += IsDark(p);
            else if (p != clWhite && ++outside <= 10)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") outside the text cells is " << std::hex << p;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(darkFlat, 50);
    EXPECT_GT(darkTurned, 50);
    // The cells are filled to their corners.
    for (auto [x, y] : {std::pair{X, Y}, {X + w - 1, Y}, {X, Y + h - 1}, {X + w - 1, Y + h - 1}})
        EXPECT_EQ(img.At(x, y), clYellow) << "flat cell corner (" << x << ", " << y << ")";
    // The turned cell's corners: (XR, YR) is its bottom-left, and it reaches w - 1 rows up and h -
    // 1 columns right.
    for (auto [x, y] : {std::pair{XR, YR}, {XR + h - 1, YR}, {XR, YR - w + 1}, {XR + h - 1, YR - w + 1}})
        EXPECT_EQ(img.At(x, y), clYellow) << "turned cell corner (" << x << ", " << y << ")";
}

TEST_F(VectorTest, NewPageAddsPdfPages) {
    const std::string pdf = File("pages.pdf");
    VectorCanvas c(VectorCanvas::Format::PDF, pdf, 100, 50);
    ASSERT_TRUE(c.Ok()) << c.Error();
    c.Brush.SetColor(clBlack);
    for (int page = 0; page < 3; ++page) {
        // NewPage before the second and third rounds only, giving three pages.
        if (page) c.NewPage();
        c.FillRect(Rect(10, 0, 15, 50));  // the same place on each page: each page gets its own
    }
    ASSERT_TRUE(c.Finish()) << c.Error();
    EXPECT_EQ(PdfInfoField(pdf, "Pages"), "3");
    EXPECT_EQ(PdfInfoField(pdf, "Page size").rfind("100 x 50 pts", 0), 0u);
    // Page 3 alone must show the bar, which spans columns 10 to 14.
    const Image last = Rasterise(pdf, 3);
    ASSERT_EQ(last.Width, 100);
    EXPECT_EQ(last.At(12, 25), clBlack);
    EXPECT_EQ(last.At(20, 25), clWhite);
}

TEST_F(VectorTest, FillsThatChangeNothingAreLeftOut) {
    // On a white background with a black bar: what else each row draws, and
    // which of its steps leave a fill in the document. 'f' fills R, 't'
    // writes "H" with its top-left corner at R's, 'o' the same over an
    // opaque white cell.
    struct Step {
        char Kind;
        TRect R;
        TColor Color;
    };
    struct Case {
        std::vector<Step> Steps;
        std::vector<size_t> Drawn;  // indices into background, bar and Steps
        const char* Note;
    };
    // Indices 0 and 1 of every row's steps; the case's own steps start at 2.
    const Step background{'f', Rect(0, 0, 50, 30), clWhite}, bar{'f', Rect(10, 2, 12, 28), clBlack};
    // A text step is no filled box, so in row 5 index 3 names the white fill over the text. Row 3
    // reaches past the background's right edge at 50, where nothing has painted yet.
    const Case cases[] = {
        /* 0 */ {{{'f', Rect(12, 2, 14, 28), clWhite}}, {0, 1}, "a space beside the bar: already white"},
        /* 1 */ {{{'f', Rect(11, 2, 14, 28), clWhite}}, {0, 1, 2}, "over part of the bar"},
        /* 2 */ {{{'f', Rect(12, 2, 14, 28), clRed}}, {0, 1, 2}, "another colour"},
        /* 3 */ {{{'f', Rect(45, 0, 55, 10), clWhite}}, {0, 1, 2}, "reaching past the background"},
        /* 4 */ {{{'f', Rect(10, 4, 12, 20), clBlack}}, {0, 1}, "inside the bar"},
        /* 5 */ {{{'t', Rect(30, 5, 0, 0), clBlack}, {'f', Rect(28, 3, 40, 20), clWhite}}, {0, 1, 3}, "over text"},
        /* 6 */ {{{'t', Rect(30, 5, 0, 0), clBlack}, {'f', Rect(20, 20, 26, 28), clWhite}}, {0, 1}, "beside text"},
        /* 7 */ {{{'o', Rect(20, 5, 0, 0), clBlack}}, {0, 1}, "an opaque cell on white"},
        /* 8 */ {{{'o', Rect(8, 5, 0, 0), clBlack}}, {0, 1, 2}, "an opaque cell over the bar"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + cases[i].Note);
        std::vector<Step> steps = {background, bar};
        steps.insert(steps.end(), cases[i].Steps.begin(), cases[i].Steps.end());
        const std::string svg = File("fills" + std::to_string(i) + ".svg");
        {
            VectorCanvas c(VectorCanvas::Format::SVG, svg, 60, 30);
            ASSERT_TRUE(c.Ok()) << c.Error();
            c.Font.SetName("Arial");
            c.Font.SetHeight(-10);
            // By reference, because a text step's R is replaced with its measured cell, which the
            // expected list then uses. Text steps use a white brush, the colour of an opaque cell.
            for (Step& s : steps) {
                c.Brush.SetColor(s.Kind == 'f' ? s.Color : clWhite);
                if (s.Kind == 'f') {
                    c.FillRect(s.R);
                    continue;
                }
                // The mode decides whether TextOut fills the cell with the brush colour.
                SetBkMode(c.Handle(), s.Kind == 'o' ? OPAQUE : TRANSPARENT);
                c.TextOut(s.R.Left, s.R.Top, "H");
                s.R = Rect(s.R.Left, s.R.Top, s.R.Left + c.TextWidth("H"), s.R.Top + c.TextHeight("H"));
            }
            ASSERT_TRUE(c.Finish()) << c.Error();
        }
        // The filled boxes of the document, in order (the glyphs are used
        // from its definitions, not filled).
        const std::string doc = ReadAll(svg);
        // Captures the rgb() colour and the path data of each filled path.
        const std::regex fill(R"re(fill-rule:nonzero;fill:rgb\(([^)]*)\)[^"]*" d="([^"]*)")re");
        const std::regex number(R"(-?\d+(\.\d+)?)");
        std::vector<std::string> drawn, expected;
        for (std::sregex_iterator it(doc.begin(), doc.end(), fill), end; it != end; ++it) {
            const std::string d = (*it)[2];
            std::vector<double> v;
            for (std::sregex_iterator n(d.begin(), d.end(), number); n != end; ++n) v.push_back(std::stod(n->str()));
            ASSERT_GE(v.size(), 4u);
            // Bounding box over the x,y pairs; an odd last number is ignored.
            double box[4] = {v[0], v[1], v[0], v[1]};
            for (size_t k = 0; k + 1 < v.size(); k += 2) {
                box[0] = std::min(box[0], v[k]), box[1] = std::min(box[1], v[k + 1]);
                box[2] = std::max(box[2], v[k]), box[3] = std::max(box[3], v[k + 1]);
            }
            std::ostringstream text;
            // Gives entries such as "100%,100%,100% 0,0,50,30" for the white background.
            text << (*it)[1] << " " << box[0] << "," << box[1] << "," << box[2] << "," << box[3];
            drawn.push_back(text.str());
        }
        for (size_t index : cases[i].Drawn) {
            const Step& s = steps[index];
            const TColor color = s.Kind == 'f' ? s.Color : clWhite;
            // Integer division: 255 gives 100% and 0 gives 0%; values in between are truncated.
            auto percent = [](int V) { return std::to_string(V * 100 / 255) + "%"; };
            std::ostringstream text;
            text << percent(GetRValue(color)) << "," << percent(GetGValue(color)) << "," << percent(GetBValue(color))
                 << " " << s.R.Left << "," << s.R.Top << "," << s.R.Right << "," << s.R.Bottom;
            expected.push_back(text.str());
        }
        // Comparing whole lists checks which fills appear and also their order.
        EXPECT_EQ(drawn, expected);
    }
}

TEST_F(VectorTest, SvgHasExactRectanglesInPixels) {
    const std::string svg = File("rects.svg");
    {
        VectorCanvas c(VectorCanvas::Format::SVG, svg, 50, 20);
        ASSERT_TRUE(c.Ok()) << c.Error();
        c.Brush.SetColor(clBlack);
        c.FillRect(Rect(10, 0, 12, 20));
        c.Brush.SetColor(clRed);
        // Rows 8 to 17, so the box expected below runs from y 8 to 18.
        c.FillRect(Rect(30, 17, 33, 7));  // vertical element: rows 8..17
        ASSERT_TRUE(c.Finish()) << c.Error();
    }
    int status = -1;
    // --noout only parses; status 0 means the file is well-formed.
    Shell("xmllint --noout " + Quote(svg), &status);
    EXPECT_EQ(status, 0) << "not well-formed XML";

    const std::string doc = ReadAll(svg);
    // Accepts the width and height with or without "px".
    const std::regex rootSize(R"re(<svg[^>]*\swidth="50(px)?"[^>]*\sheight="20(px)?")re");
    EXPECT_TRUE(std::regex_search(doc, rootSize)) << doc.substr(0, 400);

    // Bounding boxes of the filled shapes, from <rect> attributes or path data.
    std::vector<std::array<double, 4>> boxes;
    const std::regex number(R"(-?\d+(\.\d+)?)");
    const std::regex pathData(R"re(<path[^>]*\sd="([^"]*)")re");
    for (std::sregex_iterator it(doc.begin(), doc.end(), pathData), end; it != end; ++it) {
        const std::string d = (*it)[1];
        std::vector<double> v;
        for (std::sregex_iterator n(d.begin(), d.end(), number); n != end; ++n) v.push_back(std::stod(n->str()));
        // Paths with fewer than two points or an odd count of numbers are skipped.
        if (v.size() < 4 || v.size() % 2) continue;
        std::array<double, 4> b{v[0], v[1], v[0], v[1]};
        for (size_t i = 0; i < v.size(); i += 2) {
            b[0] = std::min(b[0], v[i]), b[1] = std::min(b[1], v[i + 1]);
            b[2] = std::max(b[2], v[i]), b[3] = std::max(b[3], v[i + 1]);
        }
        boxes.push_back(b);
    }
    // Expects the attributes in x, y, width, height order.
    const std::regex rect(R"re(<rect[^>]*\sx="([^"]*)"[^>]*\sy="([^"]*)"[^>]*\swidth="([^"]*)"[^>]*\sheight="([^"]*)")re");
    for (std::sregex_iterator it(doc.begin(), doc.end(), rect), end; it != end; ++it) {
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        boxes.push_back({x, y, x + std::stod((*it)[3]), y + std::stod((*it)[4])});
    }
    // Exact comparison, so the document must give whole numbers.
    auto has = [&](std::array<double, 4> want) { return std::find(boxes.begin(), boxes.end(), want) != boxes.end(); };
    EXPECT_TRUE(has({10, 0, 12, 20})) << doc;
    EXPECT_TRUE(has({30, 8, 33, 18})) << doc;
    EXPECT_NE(doc.find("rgb(100%,0%,0%)"), std::string::npos) << "red fill";
}

TEST_F(VectorTest, UnwritablePathFailsWithoutFile) {
    for (auto kind : {VectorCanvas::Format::PDF, VectorCanvas::Format::SVG}) {
        // None of the parent directories exists.
        const std::string missingDir = File("no/such/dir/out.doc");
        {
            VectorCanvas c(kind, missingDir, 100, 50);
            EXPECT_FALSE(c.Ok());
            EXPECT_NE(c.Error().find(missingDir), std::string::npos) << c.Error();
            c.Brush.SetColor(clBlack);
            // Drawing on a failed canvas must neither fail nor create a file.
            c.FillRect(Rect(0, 0, 10, 10));  // harmless on a failed canvas
            c.TextOut(0, 0, "x");
            c.NewPage();
            EXPECT_FALSE(c.Finish());
            EXPECT_FALSE(c.Error().empty());
        }
        EXPECT_FALSE(fs::exists(missingDir));

        // A directory as the target: the canvas fails and the directory stays.
        fs::create_directory(File("adir"));
        VectorCanvas dir(kind, File("adir"), 100, 50);
        EXPECT_FALSE(dir.Ok());
        EXPECT_FALSE(dir.Finish());
        EXPECT_TRUE(fs::is_directory(File("adir")));

        // Zero width fails before any file is made.
        VectorCanvas empty(kind, File("empty.doc"), 0, 50);
        EXPECT_FALSE(empty.Ok());
        EXPECT_FALSE(empty.Finish());
        EXPECT_FALSE(fs::exists(File("empty.doc")));
        // Removed so Entries is empty at the end and the next format starts alike.
        fs::remove(File("adir"));
    }
    EXPECT_TRUE(Entries().empty());
}

TEST_F(VectorTest, DocumentAppearsOnlyOnFinish) {
    const std::string pdf = File("late.pdf");
    {
        VectorCanvas c(VectorCanvas::Format::PDF, pdf, 100, 50);
        ASSERT_TRUE(c.Ok()) << c.Error();
        c.Brush.SetColor(clBlack);
        c.FillRect(Rect(0, 0, 10, 10));
        // Nothing is on disk until Finish.
        EXPECT_FALSE(fs::exists(pdf));
    }  // destroyed without Finish: abandoned
    // A canvas destroyed without Finish leaves no file of any name.
    EXPECT_TRUE(Entries().empty());

    VectorCanvas c(VectorCanvas::Format::PDF, pdf, 100, 50);
    c.FillRect(Rect(0, 0, 10, 10));
    EXPECT_FALSE(fs::exists(pdf));
    ASSERT_TRUE(c.Finish()) << c.Error();
    // A second Finish returns true and writes nothing more.
    EXPECT_TRUE(c.Finish());  // a second Finish changes nothing
    // Exactly one entry: the document, under its own name.
    EXPECT_EQ(Entries(), std::vector<std::string>{"late.pdf"});
    EXPECT_EQ(PdfInfoField(pdf, "Pages"), "1");
}
