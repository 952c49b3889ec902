// Raster surface: exact pixels of the canvas operations, text cells for
// horizontal and rotated text, the font engine's faces and widths, PNG output.

#include <gtest/gtest.h>
#include <png.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/graphics/FontEngine.h"
#include "platform/graphics/Graphics.h"
#include "platform/surfaces/RasterCanvas.h"
#include "runtime/Kdx.h"

namespace kdx {
namespace {

// Every canvas here starts in this colour, and ExpectPixels and InkBox treat it as untouched, so
// changing it changes what counts as painted in every test.
constexpr TColor kBack = clWhite;

// Every pixel must be Inside(x, y) ? Fill : kBack.
void ExpectPixels(const RasterCanvas& C, TColor Fill, const std::function<bool(int, int)>& Inside) {
    // Every mismatch is counted, but only the first five are reported. A wholly wrong canvas then
    // gives five messages and one failed count instead of one message per pixel.
    int bad = 0;
    for (int y = 0; y < C.Height(); ++y)
        for (int x = 0; x < C.Width(); ++x) {
            const TColor want = Inside(x, y) ? Fill : kBack;
            // The && stops ++bad unless the pixel is wrong, so bad counts only mismatches and the
            // message is printed for mismatches 1 to 5.
            if (C.Pixel(x, y) != want && ++bad <= 5)
                ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << std::hex << C.Pixel(x, y) << ", want "
                              << want;
        }
    EXPECT_EQ(bad, 0);
}

// ---- FillRect

struct FillCase {
    const char* Name;
    // Handed to FillRect unchanged, so it may be inverted or reach past the 40 x 20 canvas.
    TRect R;
    int X0, X1, Y0, Y1;  // expected filled columns X0..X1, rows Y0..Y1 (X0 > X1: nothing)
};

// Right and Bottom are always the excluded edge, even when inverted. Plain Rect(2, 3, 5, 7) fills
// columns 2..4 and rows 3..6. Inverted Rect(2, 10, 5, 7) fills rows 8..10, from just past Bottom
// up to Top. Rect(6, 2, 3, 4) likewise fills columns 4..6. After that the result is clipped to the
// canvas, so "inverted outside" Rect(2, -1, 5, -4) keeps only rows -3..-1, which are all off the
// image.
TEST(RasterFill, ExactPixelsTable) {
    const FillCase cases[] = {
        {"plain", Rect(2, 3, 5, 7), 2, 4, 3, 6},
        {"single pixel", Rect(4, 4, 5, 5), 4, 4, 4, 4},
        {"bottom above top", Rect(2, 10, 5, 7), 2, 4, 8, 10},
        {"right left of left", Rect(6, 2, 3, 4), 4, 6, 2, 3},
        {"both inverted", Rect(6, 9, 3, 4), 4, 6, 5, 9},
        {"empty width", Rect(3, 3, 3, 8), 1, 0, 1, 0},
        {"empty height", Rect(3, 3, 8, 3), 1, 0, 1, 0},
        {"clipped top left", Rect(-5, -5, 3, 2), 0, 2, 0, 1},
        {"clipped bottom right", Rect(36, 17, 60, 60), 36, 39, 17, 19},
        {"whole image and more", Rect(-1, -1, 41, 21), 0, 39, 0, 19},
        {"right of image", Rect(40, 0, 45, 5), 1, 0, 1, 0},
        {"below image", Rect(0, 20, 5, 25), 1, 0, 1, 0},
        {"left above image", Rect(-10, -10, 0, 0), 1, 0, 1, 0},
        {"inverted outside", Rect(2, -1, 5, -4), 1, 0, 1, 0},
        {"wide band", Rect(1, 5, 39, 9), 1, 38, 5, 8},
    };
    // RGB(1, 2, 3) has a different value in each channel, so a swapped or misplaced byte shows up
    // as a wrong pixel.
    for (const TColor colour : {clBlack, clGray, clNavy, RGB(1, 2, 3)})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + " colour " + std::to_string(colour));
            // A fresh canvas per case and colour, so nothing left by an earlier fill can hide a
            // missing pixel.
            RasterCanvas canvas(40, 20, kBack);
            canvas.Brush.SetColor(colour);
            canvas.FillRect(c.R);
            // The bounds are inclusive, to match the X0..X1 and Y0..Y1 columns of the table. The
            // empty rows use X0 = 1 > X1 = 0, which makes the predicate false everywhere.
            ExpectPixels(canvas, colour,
                         [&](int x, int y) { return x >= c.X0 && x <= c.X1 && y >= c.Y0 && y <= c.Y1; });
        }
}

TEST(RasterFill, EveryWidthGreyAndColour) {
    // Widths 1..70 cross every row-copy strategy (narrow bars to long rows).
    for (const TColor colour : {clBlack, clSilver, clRed, RGB(10, 200, 30)})
        for (int w = 1; w <= 70; ++w) {
            SCOPED_TRACE("width " + std::to_string(w) + " colour " + std::to_string(colour));
            // 80 columns leave room for the widest bar: 3 + 70 = 73.
            RasterCanvas canvas(80, 6, kBack);
            canvas.Brush.SetColor(colour);
            // Fills columns 3 .. 2 + w and rows 1..4. For w = 1 that is the single column 3.
            canvas.FillRect(Rect(3, 1, 3 + w, 5));
            ExpectPixels(canvas, colour, [&](int x, int y) { return x >= 3 && x < 3 + w && y >= 1 && y < 5; });
        }
}

TEST(RasterFill, ConsecutiveVerticalElementsTile) {
    // Two vertical bars as the primitives draw them: the first from CurY =
    // 30 two modules up, the next from the advanced CurY = 28 three modules up.
    RasterCanvas canvas(10, 40, kBack);
    canvas.Brush.SetColor(clRed);
    // Inverted, so by the FillRect rule this fills rows 29 and 30: from just past Bottom 28 up to
    // Top 30.
    canvas.FillRect(Rect(2, 30, 6, 28));
    canvas.Brush.SetColor(clBlue);
    // Rows 26..28. Row 28 belongs only to this bar, so the two bars meet with no gap and no
    // overlap.
    canvas.FillRect(Rect(2, 28, 6, 25));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 10; ++x) {
            TColor want = kBack;
            if (x >= 2 && x < 6 && (y == 29 || y == 30)) want = clRed;
            if (x >= 2 && x < 6 && y >= 26 && y <= 28) want = clBlue;
            ASSERT_EQ(canvas.Pixel(x, y), want) << x << "," << y;
        }
}

// A clear brush must leave the canvas untouched whatever the brush colour. The predicate is false
// everywhere, so every pixel must stay kBack and the clBlack passed in is never expected.
TEST(RasterFill, ClearBrushPaintsNothing) {
    RasterCanvas canvas(8, 8, kBack);
    canvas.Brush.SetColor(clBlack);
    canvas.Brush.SetStyle(TBrushStyle::bsClear);
    canvas.FillRect(Rect(0, 0, 8, 8));
    ExpectPixels(canvas, clBlack, [](int, int) { return false; });
}

// Pixel answers -1 for any coordinate outside the canvas, which the loop checks one step past each
// of the four edges. Data() exposes the bytes three per pixel, red first, and Resize both changes
// the size and repaints every pixel in its new colour.
TEST(RasterCanvasBasics, SizePixelOutsideAndClear) {
    RasterCanvas canvas(7, 3, clNavy);
    EXPECT_EQ(canvas.Width(), 7);
    EXPECT_EQ(canvas.Height(), 3);
    EXPECT_EQ(canvas.Pixel(0, 0), clNavy);
    EXPECT_EQ(canvas.Pixel(6, 2), clNavy);
    // One step outside each edge: left, top, right (x = Width) and bottom (y = Height).
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {7, 0}, {0, 3}}) EXPECT_EQ(canvas.Pixel(x, y), -1);
    const uint8_t* d = canvas.Data();
    EXPECT_EQ(d[0], 0x00);  // R, G, B byte order
    EXPECT_EQ(d[2], 0x80);
    // After Resize to 2 x 2, column 2 is outside again, so the old width of 7 no longer counts.
    canvas.Resize(2, 2, clYellow);
    EXPECT_EQ(canvas.Pixel(1, 1), clYellow);
    EXPECT_EQ(canvas.Pixel(2, 1), -1);
}

// ---- Rectangle

TEST(RasterRectangle, OutlineWithPenInteriorWithBrush) {
    struct Case {
        int PenWidth;
        int Border;  // pixels of outline
    };
    // Pen width 0 still draws a one-pixel outline, the same as width 1. Width 2 draws two pixels.
    // Each outline lies inside the rectangle's own bounds.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}}) {
        SCOPED_TRACE("pen width " + std::to_string(c.PenWidth));
        RasterCanvas canvas(14, 12, kBack);
        canvas.Pen.SetColor(clRed);
        canvas.Pen.SetWidth(c.PenWidth);
        canvas.Brush.SetColor(clBlue);
        canvas.Rectangle(2, 1, 11, 9);  // columns 2..10, rows 1..8
        const int b = c.Border;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 14; ++x) {
                TColor want = kBack;
                if (x >= 2 && x <= 10 && y >= 1 && y <= 8) {
                    // A pixel is outline when it is within b of any side. For b = 2 that is
                    // columns 2, 3, 9, 10 and rows 1, 2, 7, 8, which leaves the blue interior at
                    // columns 4..8 and rows 3..6.
                    const bool edge = x < 2 + b || x > 10 - b || y < 1 + b || y > 8 - b;
                    want = edge ? clRed : clBlue;
                }
                ASSERT_EQ(canvas.Pixel(x, y), want) << x << "," << y;
            }
    }
}

// ---- Fonts and text

LOGFONT ArialLogFont(int Height, int Escapement = 0) {
    // Builds the LOGFONT through a TFont handle and GetObject, so the fields are those the canvas
    // would use. Only the escapement (in tenths of a degree, so 900 is a quarter turn) and the
    // TrueType-only precision are set on top.
    TFont f;
    f.SetName("Arial");
    f.SetHeight(Height);
    LOGFONT lf;
    GetObject(f.Handle(), sizeof lf, &lf);
    lf.lfEscapement = Escapement;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    return lf;
}

TEST(RasterFont, DefaultFontIsEightPoints) {
    TFont f;
    // Negative height is the em in pixels. The canvas tests below rely on this default when they
    // set only the name: the canvas then measures the same as ArialLogFont(-11).
    EXPECT_EQ(f.Height(), -11);
    EXPECT_EQ(f.Size(), 8);
}

TEST(RasterFont, FaceResolution) {
    // FacePath names the font file the engine picked. Bold and italic must pick different files
    // whose names carry that style.
    FontEngine& fe = FontEngine::ForThisThread();
    LOGFONT lf = ArialLogFont(-11);
    EXPECT_NE(fe.FacePath(lf).find("Liberation"), std::string::npos) << fe.FacePath(lf);
    lf.lfWeight = FW_BOLD;
    EXPECT_NE(fe.FacePath(lf).find("Bold"), std::string::npos) << fe.FacePath(lf);
    lf.lfWeight = FW_NORMAL;
    lf.lfItalic = 1;
    EXPECT_NE(fe.FacePath(lf).find("Italic"), std::string::npos) << fe.FacePath(lf);
    // Unknown and default names fall back to an existing face.
    for (const char* name : {"No Such Face Anywhere", "MS Sans Serif", ""}) {
        LOGFONT u;
        u.lfHeight = -11;
        u.SetFaceName(name);
        const std::string path = fe.FacePath(u);
        EXPECT_TRUE(std::filesystem::exists(path)) << name << " -> " << path;
        EXPECT_GT(fe.TextWidth(u, "123"), 0) << name;
    }
}

// Sum of rounded hinted advances, straight from FreeType.
int FreeTypeWidth(const std::string& Path, int Ppem, const std::string& Text) {
    // w stays -1 when the library, the face or the size cannot be set up, so the caller's equality
    // check fails rather than comparing against 0.
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    int w = -1;
    if (FT_Init_FreeType(&lib) == 0 && FT_New_Face(lib, Path.c_str(), 0, &face) == 0 &&
        FT_Set_Pixel_Sizes(face, 0, Ppem) == 0) {
        w = 0;
        for (unsigned char ch : Text)
            if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT) == 0) w += static_cast<int>((face->glyph->advance.x + 32) >> 6);
    }
    // The face is released before the library that created it.
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
    return w;
}

TEST(RasterFont, WidthsAndMetrics) {
    FontEngine& fe = FontEngine::ForThisThread();
    const LOGFONT lf = ArialLogFont(-11);
    const int w = fe.TextWidth(lf, "CODE39");
    EXPECT_GT(w, 30);
    EXPECT_LT(w, 60);
    // The engine's width must be exactly the sum of hinted, rounded advances at 11 pixels per em,
    // with no kerning of its own.
    EXPECT_EQ(w, FreeTypeWidth(fe.FacePath(lf), 11, "CODE39"));
    EXPECT_EQ(fe.PixelSize(lf), 11.0);
    int sum = 0;
    // Measuring one character at a time gives the same total as measuring the string, so widths
    // add with no pair adjustment.
    for (char c : std::string("CODE39")) sum += fe.TextWidth(lf, std::string(1, c));
    EXPECT_EQ(sum, w);
    EXPECT_EQ(fe.TextWidth(lf, ""), 0);

    // Cell: ascent + descent cover at least the em; rotation changes nothing.
    const TTextMetrics m = fe.Metrics(lf);
    EXPECT_GE(m.Ascent, 9);
    EXPECT_GE(m.Descent, 2);
    EXPECT_GE(m.Height(), 12);
    // Rotation by 900 changes neither the cell height nor the width along the run, so callers can
    // measure rotated text as if it were horizontal.
    EXPECT_EQ(fe.Metrics(ArialLogFont(-11, 900)).Height(), m.Height());
    EXPECT_EQ(fe.TextWidth(ArialLogFont(-11, 900), "CODE39"), w);

    // Positive height is the cell height: about that tall, never the em.
    const TTextMetrics cell = fe.Metrics(ArialLogFont(20));
    // A positive height asks for the cell, ascent plus descent, so the em that results is smaller
    // than 20.
    EXPECT_NEAR(cell.Height(), 20, 1);
    EXPECT_LT(fe.PixelSize(ArialLogFont(20)), 20.0);

    // The canvas reports the same as the engine.
    RasterCanvas canvas(10, 10);
    canvas.Font.SetName("Arial");
    // The canvas font's default height is -11, the same as ArialLogFont(-11), so its widths and
    // heights must match the engine's.
    EXPECT_EQ(canvas.TextWidth("CODE39"), w);
    EXPECT_EQ(canvas.TextHeight("CODE39"), m.Height());
    // Bold is wider where the faces differ ("r", "t"), the same for
    // capitals and digits.
    const int thin = canvas.TextWidth("rtrt");
    canvas.Font.SetStyle(fsBold);
    // Bold changes "r" and "t" but not capitals or digits. CODE39 keeps the regular width w.
    EXPECT_GT(canvas.TextWidth("rtrt"), thin);
    EXPECT_EQ(canvas.TextWidth("CODE39"), w);
}

TEST(RasterFont, GlyphsAreCachedAndRotated) {
    FontEngine& fe = FontEngine::ForThisThread();
    const LOGFONT h = ArialLogFont(-11), v = ArialLogFont(-11, 900);
    // Glyph returns a reference into a cache. Asking again must give the same object, and the
    // reference must stay valid across the later lookups.
    const GlyphBitmap& g = fe.Glyph(h, 'E');
    EXPECT_EQ(&fe.Glyph(h, 'E'), &g);
    ASSERT_GT(g.Width * g.Rows, 0);
    EXPECT_EQ(g.AdvanceX, fe.TextWidth(h, "E"));
    EXPECT_EQ(g.AdvanceY, 0);
    const GlyphBitmap& r = fe.Glyph(v, 'E');
    EXPECT_EQ(&fe.Glyph(v, 'E'), &r);
    // The rotated bitmap is the horizontal one turned, so its width and rows swap.
    EXPECT_EQ(r.Width, g.Rows);
    EXPECT_EQ(r.Rows, g.Width);
    EXPECT_EQ(r.AdvanceX, 0);
    // Y grows downward, so a negative AdvanceY moves the pen up by the horizontal advance.
    EXPECT_EQ(r.AdvanceY, -g.AdvanceX);
    const GlyphBitmap& space = fe.Glyph(h, ' ');
    // A space has no bitmap but still advances the pen.
    EXPECT_EQ(space.Width * space.Rows, 0);
    EXPECT_GT(space.AdvanceX, 0);
}

struct Box {
    // The sentinels make the first ink pixel set all four edges. Any hit makes X1 at least 0, so
    // X1 alone tells whether anything was found.
    int X0 = 1 << 30, Y0 = 1 << 30, X1 = -1, Y1 = -1;
    bool Empty() const { return X1 < 0; }
};

// Bounding box of the pixels that are neither Back nor Cell.
Box InkBox(const RasterCanvas& C, TColor Cell) {
    Box b;
    for (int y = 0; y < C.Height(); ++y)
        for (int x = 0; x < C.Width(); ++x)
            if (C.Pixel(x, y) != kBack && C.Pixel(x, y) != Cell) {
                b.X0 = std::min(b.X0, x);
                b.Y0 = std::min(b.Y0, y);
                b.X1 = std::max(b.X1, x);
                b.Y1 = std::max(b.Y1, y);
            }
    return b;
}

struct TextCase {
    const char* Name;
    int Escapement;
    bool Opaque;
};

TEST(RasterText, CellAndInkTable) {
    const std::string text = "CODE39";
    const TextCase cases[] = {
        {"horizontal opaque", 0, true},
        {"horizontal transparent", 0, false},
        {"rotated opaque", 900, true},
        {"rotated transparent", 900, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RasterCanvas canvas(120, 120, kBack);
        canvas.Font.SetName("Arial");
        canvas.Font.SetHeight(-11);
        canvas.Font.SetColor(clBlack);
        canvas.Brush.SetColor(clYellow);
        if (c.Escapement) {
            LOGFONT lf;
            // Same route as ArialLogFont, but on the canvas's own font. CreateFontIndirect
            // replaces the handle, so TextOut and the measures use the rotated face.
            GetObject(canvas.Font.Handle(), sizeof lf, &lf);
            lf.lfEscapement = c.Escapement;
            lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
            canvas.Font.SetHandle(CreateFontIndirect(lf));
        }
        // TA_TOP puts the reference point at the top of the cell, so (X, Y) is the cell's first
        // row rather than the baseline.
        SetTextAlign(canvas.Handle(), TA_LEFT | TA_TOP);
        // Transparent mode skips the yellow cell fill, so inside the cell the background stays
        // kBack.
        if (!c.Opaque) SetBkMode(canvas.Handle(), TRANSPARENT);
        // Measured with the rotated font when Escapement is set. Width and height then stay those
        // of horizontal text (as the engine test checks), which the rotated cell below relies on.
        const int w = canvas.TextWidth(text), h = canvas.TextHeight(text);
        const int X = 30, Y = 80;
        canvas.TextOut(X, Y, text);

        // The cell: horizontal columns X.. and rows Y.. down; rotated the
        // cell height to the right of X and the width upwards from row Y.
        const int cx0 = X, cx1 = c.Escapement ? X + h - 1 : X + w - 1;
        // With w = 40 and h = 13, the horizontal cell spans columns 30..69 and rows 80..92. The
        // rotated cell spans columns 30..42 and rows 41..80.
        const int cy0 = c.Escapement ? Y - w + 1 : Y, cy1 = c.Escapement ? Y : Y + h - 1;
        auto inCell = [&](int x, int y) { return x >= cx0 && x <= cx1 && y >= cy0 && y <= cy1; };
        int cellBack = 0, ink = 0, dark = 0;
        for (int y = 0; y < canvas.Height(); ++y)
            for (int x = 0; x < canvas.Width(); ++x) {
                const TColor p = canvas.Pixel(x, y);
                if (!inCell(x, y)) {
                    ASSERT_EQ(p, kBack) << "outside the cell at " << x << "," << y;
                    continue;
                }
                // cellBack counts the cell's plain background (yellow when opaque, white when
                // not). Everything else, anti-aliased shades included, counts as ink. dark counts
                // only full black.
                if (p == (c.Opaque ? clYellow : kBack))
                    ++cellBack;
                else
                    ++ink;
                if (p == clBlack) ++dark;
                // Opaque: no untouched background inside the cell.
                if (c.Opaque) {
                    ASSERT_NE(p, kBack) << x << "," << y;
                }
            }
        EXPECT_GT(ink, 40);
        EXPECT_GT(dark, 10);
        // The glyphs cover less than half their cell, so the background must outnumber the ink.
        EXPECT_GT(cellBack, ink);

        // The ink spans most of the text's run: horizontal over the columns,
        // rotated over the rows above Y; it stays off the reference row/column
        // side it must not cross (rotated: right of X, above row Y + 1).
        const Box b = InkBox(canvas, clYellow);
        ASSERT_FALSE(b.Empty());
        if (c.Escapement) {
            EXPECT_GE(b.X0, X);
            EXPECT_LE(b.Y1, Y);
            // Allows up to 5 pixels of side bearing between the cell's extent w and the ink's
            // extent, which is measured as last minus first.
            EXPECT_GT(b.Y1 - b.Y0, w - 6);
            EXPECT_LE(b.X1 - b.X0, h);
        } else {
            EXPECT_GE(b.Y0, Y);
            EXPECT_GT(b.X1 - b.X0, w - 6);
            EXPECT_LE(b.Y1 - b.Y0, h);
        }
    }
}

// Opaque text on its own cell copies glyphs already blended, row by row;
// the same text drawn transparently over a fill of the cell colour blends
// pixel by pixel. Both must give the same image at every glyph width (a few
// bytes to a few hundred per row).
TEST(RasterText, CopiedGlyphsEqualBlendedGlyphs) {
    // From 5 to 90 pixels per em the glyph rows run from a few bytes to a few hundred, as the
    // comment above says.
    for (int height : {-5, -8, -11, -16, -24, -40, -90}) {
        SCOPED_TRACE(testing::Message() << "font height " << height);
        const std::string text = "W1il|MO@%";
        auto draw = [&](bool Opaque) {
            // Each call builds its own canvas, so the two images share no state.
            auto c = std::make_unique<RasterCanvas>(700, 120, kBack);
            c->Font.SetName("Arial");
            c->Font.SetHeight(height);
            c->Font.SetColor(RGB(20, 40, 160));
            c->Brush.SetColor(RGB(250, 240, 200));
            const int w = c->TextWidth(text), h = c->TextHeight(text);
            if (!Opaque) {
                // By the FillRect rule this covers columns 3 .. 2 + w and rows 4 .. 3 + h, exactly
                // the cell TextOut fills in opaque mode. Both paths then blend over the same
                // colour.
                c->FillRect(Rect(3, 4, 3 + w, 4 + h));
                SetBkMode(c->Handle(), TRANSPARENT);
            }
            c->TextOut(3, 4, text);
            return c;
        };
        const auto copied = draw(true), blended = draw(false);
        int differ = 0;
        for (int y = 0; y < copied->Height(); ++y)
            for (int x = 0; x < copied->Width(); ++x)
                if (copied->Pixel(x, y) != blended->Pixel(x, y) && ++differ <= 3)
                    ADD_FAILURE() << "pixel (" << x << "," << y << ")";
        EXPECT_EQ(differ, 0);
    }
}

TEST(RasterText, RotatedIsHorizontalTurnedCounterClockwise) {
    // The rotated drawing is the horizontal one turned by 90 degrees about
    // the reference pixel: cell pixel (X + c, Y + r) lands on (X + r, Y - c).
    const std::string text = "EAN 4006381";
    // Both canvases are 160 tall, so the rotated run, which climbs from Y = 140, stays inside the
    // image.
    RasterCanvas hor(160, 160, kBack), ver(160, 160, kBack);
    for (RasterCanvas* c : {&hor, &ver}) {
        c->Font.SetName("Arial");
        c->Font.SetHeight(-13);
        c->Brush.SetColor(clAqua);
    }
    LOGFONT lf;
    // Only the escapement changes. The precision is left as the font gives it, unlike
    // ArialLogFont.
    GetObject(ver.Font.Handle(), sizeof lf, &lf);
    lf.lfEscapement = 900;
    ver.Font.SetHandle(CreateFontIndirect(lf));
    const int X = 20, Y = 140;
    hor.TextOut(X, 10, text);
    ver.TextOut(X, Y, text);
    const int w = hor.TextWidth(text), h = hor.TextHeight(text);
    for (int c = 0; c < w; ++c)
        for (int r = 0; r < h; ++r) ASSERT_EQ(ver.Pixel(X + r, Y - c), hor.Pixel(X + c, 10 + r)) << c << "," << r;
}

TEST(RasterText, TextClippedAtImageEdgesAndSameInAnyThread) {
    auto draw = [] {
        RasterCanvas canvas(30, 8, kBack);
        canvas.Font.SetName("Arial");
        canvas.Font.SetHeight(-16);
        canvas.Brush.SetColor(clSilver);
        // The start at (-5, -4) cuts the first glyph on the left and the top, and the string runs
        // past the 30-pixel right edge.
        canvas.TextOut(-5, -4, "W0123456789");
        // The copy takes width x height x 3 bytes, the packed three-bytes-per-pixel layout that
        // Data() exposes.
        return std::vector<uint8_t>(canvas.Data(), canvas.Data() + 30 * 8 * 3);
    };
    const auto here = draw();
    std::vector<uint8_t> there;
    // The second drawing runs on a new thread, so it uses that thread's font engine. Its bytes
    // must equal those drawn here.
    std::thread t([&] { there = draw(); });
    // join() comes before the comparison, so `there` is fully written before it is read.
    t.join();
    EXPECT_EQ(here, there);
}

// ---- PNG

struct PngRead {
    // BitDepth and ColorType come from the raw header. ColorType stays -1 when fewer than 26 bytes
    // could be read.
    int Width = 0, Height = 0, BitDepth = 0, ColorType = -1;
    std::vector<uint8_t> Rgb;
};

PngRead ReadPng(const std::string& Path) {
    PngRead out;
    std::ifstream in(Path, std::ios::binary);
    std::vector<unsigned char> head(26);
    in.read(reinterpret_cast<char*>(head.data()), 26);
    // A PNG starts with an 8-byte signature followed by the IHDR chunk's length (4), type (4),
    // width (4) and height (4). That makes 24 bytes, so byte 24 is the bit depth and byte 25 the
    // colour type.
    if (in.gcount() == 26) {
        out.BitDepth = head[24];
        out.ColorType = head[25];
    }
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, Path.c_str())) return out;
    // The simplified libpng reader converts whatever depth and colour type the file holds to 8-bit
    // RGB, so the pixel comparison does not depend on the format the writer chose.
    img.format = PNG_FORMAT_RGB;
    out.Rgb.resize(PNG_IMAGE_SIZE(img));
    // On failure the image is freed and Rgb emptied. Width and Height are then left at 0, so the
    // caller's size checks fail.
    if (!png_image_finish_read(&img, nullptr, out.Rgb.data(), 0, nullptr)) {
        png_image_free(&img);
        out.Rgb.clear();
        return out;
    }
    out.Width = static_cast<int>(img.width);
    out.Height = static_cast<int>(img.height);
    return out;
}

// Saves the canvas as a PNG at Path and checks that the file holds its
// pixels exactly; the file as read.
PngRead SaveAndCompare(const RasterCanvas& Canvas, const std::string& Path) {
    std::string error;
    EXPECT_TRUE(Canvas.SavePng(Path, &error)) << error;
    PngRead r = ReadPng(Path);
    EXPECT_EQ(r.Width, Canvas.Width());
    EXPECT_EQ(r.Height, Canvas.Height());
    EXPECT_EQ(r.Rgb.size(), size_t(Canvas.Width()) * Canvas.Height() * 3);
    // The size test guards std::equal, which reads as many canvas bytes as Rgb holds. A larger Rgb
    // would otherwise read past the canvas data.
    EXPECT_TRUE(r.Rgb.size() == size_t(Canvas.Width()) * Canvas.Height() * 3 &&
                std::equal(r.Rgb.begin(), r.Rgb.end(), Canvas.Data()));
    return r;
}

struct PngCase {
    const char* Name;
    std::function<void(RasterCanvas&)> Paint;
    int BitDepth, ColorType;
};

// Each row pins the format the writer picks from the colours present, background included. Black
// and white only gives 1-bit grey. Navy plus white gives a 1-bit palette. Red, blue and white give
// a 2-bit palette. The 37 grey columns give 8-bit grey. Four colours plus white give a 4-bit
// palette. More colours give 8-bit RGB.
TEST(RasterPng, RoundTripTable) {
    const PngCase cases[] = {
        {"black and white",
         [](RasterCanvas& c) {
             c.Brush.SetColor(clBlack);
             c.FillRect(Rect(3, 0, 5, 9));
             c.FillRect(Rect(8, 2, 9, 9));
         },
         1, PNG_COLOR_TYPE_GRAY},
        {"two colours",
         [](RasterCanvas& c) {
             c.Brush.SetColor(clNavy);
             c.FillRect(Rect(1, 0, 3, 9));
             c.FillRect(Rect(35, 0, 37, 9));
         },
         1, PNG_COLOR_TYPE_PALETTE},
        {"three colours",
         [](RasterCanvas& c) {
             c.Brush.SetColor(clRed);
             c.FillRect(Rect(0, 0, 9, 9));
             c.Brush.SetColor(clBlue);
             // Inverted, so this fills columns 30..35 and rows 3..4.
             c.FillRect(Rect(30, 4, 36, 2));
         },
         2, PNG_COLOR_TYPE_PALETTE},
        {"grey levels",
         [](RasterCanvas& c) {
             for (int x = 0; x < 37; ++x) {
                 c.Brush.SetColor(RGB(x * 7, x * 7, x * 7));
                 c.FillRect(Rect(x, 0, x + 1, 9));
             }
         },
         8, PNG_COLOR_TYPE_GRAY},
        {"five colours",
         [](RasterCanvas& c) {
             const TColor k[] = {clRed, clLime, clBlue, clYellow};
             for (int i = 0; i < 4; ++i) {
                 c.Brush.SetColor(k[i]);
                 // Bar i covers columns 5i .. 5i + 3, from row i to the bottom. Adding white, five
                 // colours are present.
                 c.FillRect(Rect(i * 5, i, i * 5 + 4, 9));
             }
         },
         4, PNG_COLOR_TYPE_PALETTE},
        {"many colours",
         [](RasterCanvas& c) {
             for (int y = 0; y < 9; ++y)
                 for (int x = 0; x < 37; ++x) {
                     c.Brush.SetColor(RGB(x * 6, y * 25, (x * y) & 255));
                     c.FillRect(Rect(x, y, x + 1, y + 1));
                 }
         },
         8, PNG_COLOR_TYPE_RGB},
        {"many colours, the last rows repeated",
         [](RasterCanvas& c) {
             for (int y = 0; y < 9; ++y)
                 for (int x = 0; x < 37; ++x) {
                     // Rows 7 and 8 hold the same pixels.
                     const int row = std::min(y, 7);
                     c.Brush.SetColor(RGB(x * 6, row * 25, 255 - x));
                     c.FillRect(Rect(x, y, x + 1, y + 1));
                 }
         },
         8, PNG_COLOR_TYPE_RGB},
    };
    // One file path serves every case. Each save overwrites it, and it is removed once at the end.
    const std::string path = testing::TempDir() + "kdx_raster_roundtrip.png";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RasterCanvas canvas(37, 9, kBack);  // odd width: packed rows end mid-byte
        c.Paint(canvas);
        const PngRead r = SaveAndCompare(canvas, path);
        EXPECT_EQ(r.BitDepth, c.BitDepth);
        EXPECT_EQ(r.ColorType, c.ColorType);
    }
    std::remove(path.c_str());
}

// Images of more than 64 MiB of rows are compressed as they stream out
// rather than in one piece: the same pixels come back either way.
TEST(RasterPng, LargeImagesStreamAndRoundTrip) {
    // 14401 x 4700 = 67,684,700 bytes, just over 64 MiB (67,108,864), so this image takes the
    // streaming path.
    RasterCanvas canvas(4800, 4700, kBack);  // (3 x 4800 + 1) x 4700 bytes of filtered RGB rows
    for (int x = 0; x < 300; ++x) {
        // x & 255 and x >> 8 together tell the 300 bars apart. With white that makes 301 colours,
        // more than a PNG palette's 256, so RGB is expected.
        canvas.Brush.SetColor(RGB(x & 255, x >> 8, 7));
        // Each bar is 9 columns wide at a 16-column pitch. It starts at row (13x) mod 4700 and
        // runs to the bottom.
        canvas.FillRect(Rect(x * 16, (x * 13) % 4700, x * 16 + 9, 4700));
    }
    const std::string path = testing::TempDir() + "kdx_raster_large.png";
    EXPECT_EQ(SaveAndCompare(canvas, path).ColorType, PNG_COLOR_TYPE_RGB);
    std::remove(path.c_str());
}

TEST(RasterPng, TextImageRoundTrip) {
    RasterCanvas canvas(90, 20, kBack);
    canvas.Font.SetName("Arial");
    canvas.Font.SetColor(clMaroon);
    // Anti-aliased text brings shades between maroon and white, so no format is pinned. Only the
    // exact round trip is checked.
    canvas.TextOut(2, 2, "4006381333931");
    const std::string path = testing::TempDir() + "kdx_raster_text.png";
    SaveAndCompare(canvas, path);
    std::remove(path.c_str());
}

// Every symbology as the control draws it, with its text, in its colours and
// without text: the file holds the canvas's pixels exactly, in whatever
// depth the writer chose.
TEST(RasterPng, EverySymbologyRoundTrips) {
    struct Case {
        TBarCodeType Symbology;
        const char* Data;
    };
    const Case cases[] = {
        {TBarCodeType::Code_39, "CODE39"},  // 0
        {TBarCodeType::Code_93, "CODE93"},
        {TBarCodeType::Code_128, "Code 128"},
        {TBarCodeType::ITF, "1234567890"},
        {TBarCodeType::Industrial, "123456"},
        {TBarCodeType::IATA, "123456"},  // 5
        {TBarCodeType::Codabar, "A123456B"},
        {TBarCodeType::EAN_13, "400638133393"},
        {TBarCodeType::EAN_8, "9638507"},
        {TBarCodeType::EAN_13_2AddOn, "40063813339312"},
        {TBarCodeType::EAN_13_5AddOn, "40063813339312345"},  // 10
        {TBarCodeType::UPC_A, "03600029145"},
        {TBarCodeType::POSTNET, "12345"},
    };
    // Tied to the symbology count, so adding a symbology without a row here fails to compile.
    static_assert(std::size(cases) == kBarCodeTypeCount, "one row per symbology");
    const std::string path = testing::TempDir() + "kdx_raster_symbology.png";
    for (const Case& c : cases) {
        // Variant 0 uses the default colours with text, variant 1 navy on a light background, and
        // variant 2 no text.
        for (int variant = 0; variant < 3; ++variant) {
            SCOPED_TRACE(std::string(BarCodeTypeNames[static_cast<size_t>(c.Symbology)]) + " variant " +
                         std::to_string(variant));
            TKordix k;
            k.Code().SetCode(c.Symbology);
            k.Code().SetCaption(c.Data);
            if (variant == 1) {
                k.SetBarColor(clNavy);
                k.SetBackColor(RGB(0xFF, 0xF8, 0xDC));
            }
            if (variant == 2) k.Code().SetTextOn(false);
            RasterCanvas canvas(400, 120, kBack);
            // Draws at the canvas origin at scale 1.0. SaveAndCompare then checks the file against
            // whatever was drawn.
            k.DrawBarCode(canvas, 0, 0, 1.0);
            SaveAndCompare(canvas, path);
        }
    }
    std::remove(path.c_str());
}

TEST(RasterPng, UnwritableTargetsReportAnError) {
    RasterCanvas canvas(10, 10);
    // A missing directory, and a path that is the temporary directory itself rather than a file.
    std::vector<std::string> paths = {"/nonexistent-kdx-dir/x.png", testing::TempDir()};
    // Where /dev/full exists, opening it succeeds but writes fail, so failure after open is
    // covered too.
    if (std::filesystem::exists("/dev/full")) paths.push_back("/dev/full");
    for (const auto& p : paths) {
        std::string error;
        EXPECT_FALSE(canvas.SavePng(p, &error)) << p;
        // Each message must name the path that failed.
        EXPECT_NE(error.find(p), std::string::npos) << error;
        EXPECT_FALSE(canvas.SavePng(p)) << p;  // no error string wanted: still no crash
    }
    // A 0 x 0 canvas is refused with a message rather than written as an empty image.
    RasterCanvas empty(0, 0);
    std::string error;
    EXPECT_FALSE(empty.SavePng(testing::TempDir() + "kdx_empty.png", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kdx
