#pragma once
// PNG files of RGB pixels through libpng, in the fewest bits the picture
// needs: 1-bit grey for black and white, grey for grey levels, a palette of
// 1, 2, 4 or 8 bits for up to 256 colours, else 24-bit RGB. Compression
// favours speed over size.

#include <cstdint>
#include <string>
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// Writes Width x Height pixels (rows of R, G, B bytes) through AtomicFile:
// Path shows the old file or the whole new one, never a part. Returns false
// with a reason in Error (when given) if the file cannot be written.
// DotsPerInch, when above 0, is recorded as the resolution (pHYs chunk).
bool WritePng(const std::string& Path, int Width, int Height, const uint8_t* Rgb, std::string* Error,
              int DotsPerInch = 0);

}  // namespace kdx

KDX_PUBLIC_END
