// The raster surface's text: glyphs from the per-thread font engine blended
// into the pixels with the text colour.

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/graphics/FontEngine.h"
#include "platform/surfaces/Pixels.h"
#include "platform/surfaces/RasterCanvas.h"

namespace kdx {

namespace {

// Copies Rows rows of N bytes from Src (rows N bytes apart) to Dst (rows
// Stride bytes apart). Text glyphs are a few dozen bytes wide: up to 64
// bytes each row takes two fixed-size moves that meet or overlap instead of
// a library call.
template <size_t K>
void CopyRowsSmall(uint8_t* Dst, size_t Stride, const uint8_t* Src, size_t N, int Rows) {
    for (int y = 0; y < Rows; ++y, Dst += Stride, Src += N) {
        std::memcpy(Dst, Src, K);
        std::memcpy(Dst + N - K, Src + N - K, K);
    }
}

void CopyRows(uint8_t* Dst, size_t Stride, const uint8_t* Src, size_t N, int Rows) {
    if (N >= 32 && N <= 64)
        CopyRowsSmall<32>(Dst, Stride, Src, N, Rows);
    else if (N >= 16 && N < 32)
        CopyRowsSmall<16>(Dst, Stride, Src, N, Rows);
    else if (N >= 8 && N < 16)
        CopyRowsSmall<8>(Dst, Stride, Src, N, Rows);
    else
        for (int y = 0; y < Rows; ++y, Dst += Stride, Src += N) std::memcpy(Dst, Src, N);
}

// ---- Blending

// Coverage A of the text colour C over the pixel value P, rounded to nearest.
inline uint8_t Blend(unsigned P, unsigned C, unsigned A) {
    return static_cast<uint8_t>((P * (255 - A) + C * A + 127) / 255);
}

// The text colour over one background colour at every coverage, packed RGB.
struct BlendTable {
    TColor Text = -1, Back = -1;
    uint32_t Rgb[256];
};

// The table for a pair of colours; a drawing uses one or two pairs, so the
// last few are kept per thread.
const BlendTable& BlendTableFor(TColor Text, TColor Back) {
    constexpr int kTables = 4;
    thread_local BlendTable tables[kTables];
    thread_local int next = 0;
    for (const BlendTable& t : tables)
        if (t.Text == Text && t.Back == Back) return t;
    BlendTable& t = tables[next];
    next = (next + 1) % kTables;
    t.Text = Text;
    t.Back = Back;
    for (unsigned a = 0; a < 256; ++a)
        t.Rgb[a] = PackRgb(Blend(GetRValue(Back), GetRValue(Text), a), Blend(GetGValue(Back), GetGValue(Text), a),
                           Blend(GetBValue(Back), GetBValue(Text), a));
    return t;
}

// The glyph blended over Back in Text, RGB rows (kept with the glyph).
const uint8_t* TintedGlyph(const GlyphBitmap& G, TColor Text, TColor Back) {
    if (G.TintText != Text || G.TintBack != Back || G.Tinted.empty()) {
        const BlendTable& table = BlendTableFor(Text, Back);
        G.Tinted.resize(G.Coverage.size() * kBytesPerPixel);
        uint8_t* p = G.Tinted.data();
        for (uint8_t a : G.Coverage) {
            const uint32_t c = table.Rgb[a];
            *p++ = static_cast<uint8_t>(c >> 16);
            *p++ = static_cast<uint8_t>(c >> 8);
            *p++ = static_cast<uint8_t>(c);
        }
        G.TintText = Text;
        G.TintBack = Back;
    }
    return G.Tinted.data();
}

}  // namespace

void RasterCanvas::DoTextOut(int X, int Y, const std::string& Text, const LOGFONT& Font, TColor TextColor, bool Opaque,
                             TColor BackColor) {
    Flush();  // glyphs blend with the pixels beneath them
    FontEngine& fonts = FontEngine::ForThisThread();
    const TTextMetrics m = fonts.Metrics(Font);
    const bool rotated = ((Font.lfEscapement % 3600) + 3600) % 3600 == 900;
    // Positions are worked out in 64 bits and clipped, so that no reference
    // point, however far outside, can overflow.
    auto clampInt = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN / 2, INT_MAX / 2)); };
    const long long x = X, y = Y;
    const long long w = Opaque ? fonts.TextWidth(Font, Text) : 0;
    if (Opaque) {
        // Horizontal: the cell spans w columns from X and the cell height
        // down from Y. Rotated: it spans the cell height to the right of X
        // and w rows upwards from Y, row Y included.
        const TRect cell = rotated ? Rect(clampInt(x), clampInt(y - w + 1), clampInt(x + m.Height()), clampInt(y + 1))
                                   : Rect(clampInt(x), clampInt(y), clampInt(x + w), clampInt(y + m.Height()));
        DoFillRect(cell, BackColor);
        Flush();
    }
    // Pen on the baseline: below the cell top, or right of the cell's left
    // edge when the text runs upwards.
    long long penX = rotated ? x + m.Ascent : x;
    long long penY = rotated ? y : y + m.Ascent;
    const uint8_t cr = GetRValue(TextColor), cg = GetGValue(TextColor), cb = GetBValue(TextColor);
    // Text mostly lies on its background colour: those pixels take the
    // blend from a table, the others are blended one by one.
    const uint32_t back = PackRgb(GetRValue(BackColor), GetGValue(BackColor), GetBValue(BackColor));
    const BlendTable& table = BlendTableFor(TextColor, BackColor);
    const size_t stride = static_cast<size_t>(FWidth) * kBytesPerPixel;
    // Horizontal text on a filled cell: a glyph that lies inside the cell,
    // clear of the glyphs before it, covers only background pixels and is
    // copied in already blended.
    const bool onCell = Opaque && !rotated && !FMonochrome;
    // The part of the cell inside the image, which the fill above painted.
    const long long cellLeft = std::max(x, 0LL), cellTop = std::max(y, 0LL);
    const long long cellRight = std::min<long long>(x + w, FWidth);
    const long long cellBottom = std::min<long long>(y + m.Height(), FHeight);
    long long drawnRight = LLONG_MIN;  // right edge of the glyphs written so far
    for (unsigned char ch : Text) {
        const GlyphBitmap& g = fonts.Glyph(Font, ch);
        const long long gx = penX + g.Left;
        const long long gy = penY + g.Top;
        penX += g.AdvanceX;
        penY += g.AdvanceY;
        if (g.Width == 0 || g.Rows == 0) continue;
        if (gx >= FWidth || gy >= FHeight || gx + g.Width <= 0 || gy + g.Rows <= 0) continue;
        if (onCell && gx >= cellLeft && gx >= drawnRight && gy >= cellTop && gx + g.Width <= cellRight &&
            gy + g.Rows <= cellBottom) {
            const uint8_t* src = TintedGlyph(g, TextColor, BackColor);
            const size_t rowBytes = static_cast<size_t>(g.Width) * kBytesPerPixel;
            uint8_t* dst = FPixels.data() + static_cast<size_t>(gy) * stride + static_cast<size_t>(gx) * kBytesPerPixel;
            CopyRows(dst, stride, src, rowBytes, g.Rows);
            drawnRight = gx + g.Width;
            continue;
        }
        drawnRight = std::max(drawnRight, gx + g.Width);
        const int x0 = static_cast<int>(std::max(0LL, -gx)),
                  x1 = static_cast<int>(std::min<long long>(g.Width, FWidth - gx));
        const int y0 = static_cast<int>(std::max(0LL, -gy)),
                  y1 = static_cast<int>(std::min<long long>(g.Rows, FHeight - gy));
        for (int j = y0; j < y1; ++j) {
            const uint8_t* cov = g.Coverage.data() + static_cast<size_t>(j) * g.Width;
            uint8_t* p =
                FPixels.data() + static_cast<size_t>(gy + j) * stride + static_cast<size_t>(gx + x0) * kBytesPerPixel;
            for (int i = x0; i < x1; ++i, p += kBytesPerPixel) {
                const unsigned a = FMonochrome ? (cov[i] >= 128 ? 255u : 0u) : cov[i];
                if (PackRgb(p) == back) {
                    const uint32_t c = table.Rgb[a];
                    p[0] = static_cast<uint8_t>(c >> 16);
                    p[1] = static_cast<uint8_t>(c >> 8);
                    p[2] = static_cast<uint8_t>(c);
                } else if (a != 0) {
                    p[0] = Blend(p[0], cr, a);
                    p[1] = Blend(p[1], cg, a);
                    p[2] = Blend(p[2], cb, a);
                }
            }
        }
    }
}

}  // namespace kdx
