// A program of a library user: compiled against the installed public
// headers alone, it draws a Code 39 symbol and checks that bars were drawn.
#include <cstdio>

#include <kdx/platform/surfaces/RasterCanvas.h>
#include <kdx/runtime/Kdx.h>

int main(int argc, char** argv) {
    kdx::TKordix barcode(nullptr);
    barcode.Code().SetCode(kdx::TBarCodeType::Code_39);
    barcode.Code().SetCaption("KDX-1");
    // Two pixels a module, with white around it, so that readers take it.
    kdx::RasterCanvas canvas(600, 140);
    barcode.DrawBarCode(canvas, 40, 20, 2.0);
    int black = 0;
    for (int x = 0; x < canvas.Width(); ++x) black += canvas.Pixel(x, 40) == kdx::clBlack;
    if (black == 0) {
        std::fprintf(stderr, "no bars drawn\n");
        return 1;
    }
    if (argc > 1 && !canvas.SavePng(argv[1])) return 1;
    std::printf("%d black columns\n", black);
    return 0;
}
