#pragma once
// A canvas that writes a PDF or SVG document through Cairo. One canvas unit is
// one point (PDF) or one user unit (SVG), so a module is exactly ModulWidth
// units wide; rectangles keep the coordinates the encoders give them.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Graphics.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

class VectorCanvas : public TCanvas {
public:
    enum class Format { PDF, SVG };

    // Opens a document of Width x Height units at Path. Check Ok() / Error().
    // The document is written through AtomicFile and appears under Path only
    // by a successful Finish; destroying the canvas without Finish discards
    // it, so a half-written document never appears under Path.
    // PointsPerUnit scales the page: a printer page at D dots per inch uses
    // 72 / D, so that its Width x Height device pixels fill the paper. A
    // scaled SVG document is sized in millimetres (unscaled: in px).
    // The same drawing gives the same bytes: a PDF records no creation date
    // but SOURCE_DATE_EPOCH's when it is set, and an SVG's group names do
    // not depend on what the process drew before.
    VectorCanvas(Format Kind, const std::string& Path, int Width, int Height, double PointsPerUnit = 1.0);
    // Writes the document's bytes to Sink as they are made (a print job)
    // instead of a file; Name stands for the file in messages. Sink returns
    // false when the bytes could not be taken.
    using ByteSink = std::function<bool(const void* Data, size_t Size)>;
    VectorCanvas(Format Kind, ByteSink Sink, const std::string& Name, int Width, int Height,
                 double PointsPerUnit = 1.0);
    ~VectorCanvas() override;

    bool Ok() const;
    const std::string& Error() const;
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }

    // Draws every filled rectangle Units smaller on each side, so that a
    // raster filter that fills each dot a shape touches (Ghostscript's
    // any-part-of-pixel rule, which CUPS uses below 300 dpi) fills exactly
    // the dots the rectangle covers, whatever the rounding of the numbers
    // in the document; a filter that fills by the dots' centres is not
    // affected.
    void SetFillInset(double Units);
    // Moves the origin of the drawing to X, Y units of the page (the corner
    // of a printer's printable area).
    void SetOrigin(int X, int Y);
    // Starts a new page (PDF) of the same size.
    void NewPage();
    // Finishes and closes the document; returns false (with Error) on failure.
    bool Finish();

protected:
    void DoFillRect(const TRect& R, TColor Color) override;
    void DoTextOut(int X, int Y, const std::string& Text, const LOGFONT& Font, TColor TextColor, bool Opaque,
                   TColor BackColor) override;

private:
    void Start(int Width, int Height, double PointsPerUnit);

    struct Impl;
    std::unique_ptr<Impl> d;
    int FWidth = 0;
    int FHeight = 0;
};

}  // namespace kdx

KDX_PUBLIC_END
