#include "packages/PaletteBitmaps.h"

namespace kdx::palette {

// A table grid in the upper left, under a white, black-framed box of bars
// in the lower right; silver elsewhere.
Image DrawKordix() {
    Image im(kPaletteSize, kPaletteSize, Silver);
    im.Fill(2, 2, 14, 12, White);
    for (int x = 2; x <= 14; x += 4) im.Fill(x, 2, x, 12, Black);
    for (int y = 2; y <= 12; y += 5) im.Fill(2, y, 14, y, Black);
    im.Fill(2, 4, 14, 4, Black);  // the heading row
    im.Fill(7, 9, 21, 21, White);
    im.Frame(7, 9, 21, 21, Black);
    const int bars[] = {9, 10, 12, 14, 15, 17, 19};  // columns of the bars
    for (int x : bars) im.Fill(x, 11, x, 19, Black);
    return im;
}

// A white report page with a navy and blue title line, black text lines and
// a row of bars along the bottom; with Digit, a black 2 in the upper right.
Image DrawReportKordix(bool Digit) {
    Image im(kPaletteSize, kPaletteSize, Silver);
    const int right = Digit ? 17 : 20;
    im.Fill(3, 1, right, 22, White);
    im.Frame(3, 1, right, 22, Grey);
    im.Fill(5, 3, 10, 4, Navy);
    im.Fill(11, 3, right - 2, 4, Blue);
    for (int y = 7; y <= 13; y += 2) im.Fill(5, y, y % 4 == 1 ? right - 5 : right - 2, y, Black);
    for (int x = 5; x <= right - 2; x += 2) im.Fill(x, 16, x, 20, Black);
    if (Digit) {  // 3 x 5 pixels
        im.Fill(19, 1, 21, 1, Black);
        im.Set(21, 2, Black);
        im.Fill(19, 3, 21, 3, Black);
        im.Set(19, 4, Black);
        im.Fill(19, 5, 21, 5, Black);
    }
    return im;
}

}  // namespace kdx::palette
