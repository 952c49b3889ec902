#pragma once
// The palette bitmaps of the components: 24 x 24 images of indices into the
// standard 16-colour palette (StandardPalette16). The package libraries embed
// them as bitmap resources (kdx_mkpackage); the Qt Designer plugin shows
// them as its widget icons.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kdx::palette {

// Indices into the standard 16-colour palette.
enum Colour : uint8_t {
    Black = 0, Navy = 4, Silver = 7, Grey = 8, Blue = 12, White = 15,
};

// A 4-bit image of palette indices (rows top-down), drawn with a few primitives.
struct Image {
    int W, H;
    std::vector<uint8_t> Px;
    Image(int Width, int Height, uint8_t Fill) : W(Width), H(Height), Px(static_cast<size_t>(Width) * Height, Fill) {}
    void Set(int X, int Y, uint8_t C) {
        if (X >= 0 && X < W && Y >= 0 && Y < H) Px[static_cast<size_t>(Y) * W + X] = C;
    }
    // Fills [X0, X1] x [Y0, Y1], both ends included.
    void Fill(int X0, int Y0, int X1, int Y1, uint8_t C) {
        for (int y = Y0; y <= Y1; ++y)
            for (int x = X0; x <= X1; ++x) Set(x, y, C);
    }
    void Frame(int X0, int Y0, int X1, int Y1, uint8_t C) {
        Fill(X0, Y0, X1, Y0, C);
        Fill(X0, Y1, X1, Y1, C);
        Fill(X0, Y0, X0, Y1, C);
        Fill(X1, Y0, X1, Y1, C);
    }
};

constexpr int kPaletteSize = 24;

// TKORDIX: a table grid over a framed box of bars.
Image DrawKordix();
// TQRKORDIX: a report page with a title line, text lines and a row of bars;
// with Digit (the host-3 design package's variant), a 2 in the upper right.
Image DrawReportKordix(bool Digit);

}  // namespace kdx::palette
