#pragma once
// The raster surface's pixel layout, shared by its drawing, its text and its
// PNG writer: rows of R, G, B bytes.

#include <cstdint>
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

constexpr int kBytesPerPixel = 3;

inline uint32_t PackRgb(uint8_t R, uint8_t G, uint8_t B) { return uint32_t(R) << 16 | uint32_t(G) << 8 | B; }
inline uint32_t PackRgb(const uint8_t* P) { return PackRgb(P[0], P[1], P[2]); }

}  // namespace kdx

KDX_PUBLIC_END
