#pragma once
// Layout rules of the render driver that are useful on their own, from the
// symbology table (Symbologies.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/Kdx.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// The symbol's extent along the reading direction with AutoSize, in pixels,
// for n data characters (after the fixed-length cuts) and module width MW:
// the symbol with its quiet zones (ten modules on each side; POSTNET, a
// postal symbol, keeps the narrower margins of its drawing).
// WideWidth, when not 0, is the width of the wide elements of a two-width
// symbology (WideElementWidth).
int64_t AutoSizeExtent(TBarCodeType Symbology, int64_t n, bool ControlChars, TDirection Dir, int64_t MW,
                       int64_t WideWidth = 0);

// The width of the wide elements of a two-width symbology drawn at Ratio
// (TBarWidths) with module width MW: Ratio times MW to the nearest whole
// pixel, halves upwards; 0 where that is the symbology's own width, where
// Ratio is 0 and for a symbology of one width.
int WideElementWidth(TBarCodeType Symbology, int MW, double Ratio);

// The largest bar reduction (TBarWidths::Reduce) for modules of MW pixels: a
// third of the narrow bar, whole pixels. Narrower bars against wider spaces
// no longer read in the file drawn.
constexpr int MaxBarReduce(int MW) { return MW / 3; }
// Why a reduction above that is refused, with Unit "pixel" or "dot".
std::string BarReduceProblem(int Reduce, int MW, std::string_view Unit);

// The number of data characters the symbol encodes for a caption of
// CaptionLength characters: the fixed length of the EAN and UPC symbologies
// (a caption with its check digit is cut to it), else the caption's length.
size_t EncodedLength(TBarCodeType Symbology, size_t CaptionLength);

// The font height that TextAutosize gives the control for the extent Across
// the reading direction (CodeHeight horizontal, CodeWidth vertical).
constexpr int AutosizedFontHeight(int Across) { return -(Across / 8); }

// The height of the text band (TextH) for module width MW: five modules, plus
// the character height of the font when the text is shown; POSTNET, which has
// no text, keeps 4 pixels at any scale.
int TextBandHeight(TBarCodeType Symbology, int MW, bool TextOn, int FontHeight);

// The bar length handed to the encoders (BarHeight) is the extent across the
// reading direction less the text band and this margin.
int BarHeightMargin(TBarCodeType Symbology);

}  // namespace kdx

KDX_PUBLIC_END
