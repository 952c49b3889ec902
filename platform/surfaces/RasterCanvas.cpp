#include "platform/surfaces/RasterCanvas.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/surfaces/Pixels.h"
#include "platform/surfaces/PngWriter.h"

namespace kdx {

namespace {

// Largest block copied at once when rows are repeated (measured: beyond
// about 16 KB the source falls out of the first-level cache and copying
// slows below a plain memset).
constexpr size_t kCopyChunk = 16 * 1024;

// ---- Row fills

// Writes the first N bytes of Pattern (N from K to 2K) into each of Rows rows
// with two fixed-size moves that overlap in the middle; the pattern repeats
// every pixel, so the tail move lands on the right colour bytes. Narrow bars
// are the common case, and this keeps them at a couple of stores per row.
template <size_t K>
void FillRowsSmall(uint8_t* Dst, size_t Stride, int Rows, const uint8_t* Pattern, size_t N) {
    const size_t tail = N - K;
    // The two chunks are held in locals so the loop is stores only.
    uint8_t head[K], end[K];
    std::memcpy(head, Pattern, K);
    std::memcpy(end, Pattern + tail, K);
    for (int y = 0; y < Rows; ++y, Dst += Stride) {
        std::memcpy(Dst, head, K);
        std::memcpy(Dst + tail, end, K);
    }
}

// Fills Rows rows of N bytes each (N a multiple of 3), Stride bytes apart,
// with the colour R, G, B.
void FillBlock(uint8_t* Dst, size_t Stride, size_t N, int Rows, uint8_t R, uint8_t G, uint8_t B) {
    constexpr size_t kSmall = 64;
    if (N <= kSmall) {
        uint8_t pat[kSmall];
        for (size_t i = 0; i < N; i += 3) {
            pat[i] = R;
            pat[i + 1] = G;
            pat[i + 2] = B;
        }
        if (N <= 3)
            FillRowsSmall<2>(Dst, Stride, Rows, pat, N);
        else if (N <= 8)
            FillRowsSmall<4>(Dst, Stride, Rows, pat, N);
        else if (N <= 16)
            FillRowsSmall<8>(Dst, Stride, Rows, pat, N);
        else if (N <= 32)
            FillRowsSmall<16>(Dst, Stride, Rows, pat, N);
        else
            FillRowsSmall<32>(Dst, Stride, Rows, pat, N);
        return;
    }
    if (R == G && G == B) {
        if (Stride == N) {
            std::memset(Dst, R, N * static_cast<size_t>(Rows));  // whole rows: one block
        } else {
            for (int y = 0; y < Rows; ++y, Dst += Stride) std::memset(Dst, R, N);
        }
        return;
    }
    // Build the first row by doubling, then copy it to the others.
    Dst[0] = R;
    Dst[1] = G;
    Dst[2] = B;
    for (size_t done = 3; done < N;) {
        const size_t n = std::min(done, N - done);
        std::memcpy(Dst + done, Dst, n);
        done += n;
    }
    const uint8_t* first = Dst;
    for (int y = 1; y < Rows; ++y) std::memcpy(Dst + static_cast<size_t>(y) * Stride, first, N);
}

// Paints runs of single rows from a pattern per colour, built once for the
// few colours of a flush (a barcode alternates two).
class RowPainter {
public:
    void Paint(uint8_t* Dst, size_t N, uint8_t R, uint8_t G, uint8_t B) {
        if (N > kPattern && R == G && G == B) {
            std::memset(Dst, R, N);
            return;
        }
        const uint8_t* pat = PatternFor(uint32_t(R) << 16 | uint32_t(G) << 8 | B);
        // Two fixed-size moves that meet or overlap: the pattern repeats
        // every pixel and N is whole pixels, so the second lands in phase.
        if (N <= 16) {
            if (N >= 8) {
                std::memcpy(Dst, pat, 8);
                std::memcpy(Dst + N - 8, pat + N - 8, 8);
            } else if (N >= 4) {
                std::memcpy(Dst, pat, 4);
                std::memcpy(Dst + N - 4, pat + N - 4, 4);
            } else {
                std::memcpy(Dst, pat, 2);
                std::memcpy(Dst + N - 2, pat + N - 2, 2);
            }
        } else if (N <= 32) {
            std::memcpy(Dst, pat, 16);
            std::memcpy(Dst + N - 16, pat + N - 16, 16);
        } else if (N <= 64) {
            std::memcpy(Dst, pat, 32);
            std::memcpy(Dst + N - 32, pat + N - 32, 32);
        } else {
            // Whole patterns, then one more ending at the last byte: N and
            // kPattern are multiples of 3, so it starts on a pixel.
            size_t done = 0;
            for (; done + kPattern <= N; done += kPattern) std::memcpy(Dst + done, pat, kPattern);
            if (done < N) std::memcpy(Dst + N - kPattern, pat, kPattern);
        }
    }

private:
    static constexpr size_t kPattern = 66;  // 22 pixels, at least 64 bytes

    // Two colours are kept; a third replaces the one used less recently.
    const uint8_t* PatternFor(uint32_t Key) {
        if (Key == FKey[FLast]) return FStore[FLast];
        const int other = 1 - FLast;
        if (Key != FKey[other]) {
            FKey[other] = Key;
            uint8_t* pat = FStore[other];
            for (size_t i = 0; i < kPattern; i += 3) {
                pat[i] = static_cast<uint8_t>(Key >> 16);
                pat[i + 1] = static_cast<uint8_t>(Key >> 8);
                pat[i + 2] = static_cast<uint8_t>(Key);
            }
        }
        FLast = other;
        return FStore[other];
    }

    uint8_t FStore[2][kPattern];
    uint32_t FKey[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};  // no colour packs to this
    int FLast = 0;
};

}  // namespace

// ---- RasterCanvas

RasterCanvas::RasterCanvas(int Width, int Height, TColor Background) { Resize(Width, Height, Background); }

void RasterCanvas::Resize(int Width, int Height, TColor Background) {
    FFillCount = FRunCount = 0;
    FEdgeCount = 0;
    FLastTop = FLastBottom = INT_MIN;
    FWidth = std::max(0, Width);
    FHeight = std::max(0, Height);
    FPixels.assign(static_cast<size_t>(FWidth) * FHeight * kBytesPerPixel, 0);
    Clear(Background);
}

void RasterCanvas::Clear(TColor Background) { DoFillRect(Rect(0, 0, FWidth, FHeight), Background); }

void RasterCanvas::Draw(int X, int Y, const RasterCanvas& Source) {
    Flush();
    Source.Flush();
    const int x0 = std::max(0, X), x1 = std::min(FWidth, X + Source.FWidth);
    const int y0 = std::max(0, Y), y1 = std::min(FHeight, Y + Source.FHeight);
    if (x0 >= x1 || y0 >= y1) return;
    const size_t bytes = static_cast<size_t>(x1 - x0) * 3;
    for (int y = y0; y < y1; ++y)
        std::memcpy(&FPixels[(static_cast<size_t>(y) * FWidth + x0) * 3],
                    &Source.FPixels[(static_cast<size_t>(y - Y) * Source.FWidth + (x0 - X)) * 3], bytes);
}

TColor RasterCanvas::Pixel(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return -1;
    Flush();
    const uint8_t* p = FPixels.data() + (static_cast<size_t>(Y) * FWidth + X) * kBytesPerPixel;
    return RGB(p[0], p[1], p[2]);
}

const uint8_t* RasterCanvas::Data() const {
    Flush();
    return FPixels.data();
}

void RasterCanvas::DoFillRect(const TRect& R, TColor Color) {
    const int l = std::max(R.Left, 0);
    const int t = std::max(R.Top, 0);
    const int r = std::min(R.Right, FWidth);
    const int b = std::min(R.Bottom, FHeight);
    if (l >= r || t >= b) return;
    // Consecutive elements of a barcode mostly share their rows: they
    // continue the run of the fill before, and need nothing else.
    if (t == FLastTop && b == FLastBottom && FFillCount < kMaxPendingFills) [[likely]] {
        FFills[FFillCount++] = Fill{l, t, r, b, GetRValue(Color), GetGValue(Color), GetBValue(Color)};
        return;
    }
    AddToNewRun(l, t, r, b, Color);
}

void RasterCanvas::AddToNewRun(int L, int T, int R, int B, TColor Color) {
    if (!FFills) {
        FFills = std::make_unique<Fill[]>(kMaxPendingFills);
        FRuns = std::make_unique<Run[]>(kMaxPendingFills);
    }
    if (FFillCount == kMaxPendingFills) Flush();
    if (T != FLastTop || B != FLastBottom) {
        if (!AddEdge(T) || !AddEdge(B)) {
            Flush();
            AddEdge(T);
            AddEdge(B);
        }
        FLastTop = T;
        FLastBottom = B;
        FRuns[FRunCount++] = Run{FFillCount, T, B};
    }
    FFills[FFillCount++] = Fill{L, T, R, B, GetRValue(Color), GetGValue(Color), GetBValue(Color)};
}

bool RasterCanvas::AddEdge(int Y) const {
    for (int i = 0; i < FEdgeCount; ++i)
        if (FEdges[i] == Y) return true;
    if (FEdgeCount == kMaxBandEdges) return false;
    FEdges[FEdgeCount++] = Y;
    return true;
}

namespace {

// Whether a band's fills cover it from edge to edge: the run of columns
// grown from the first fill by the fills that touch it. A fill apart from it
// is left out, which can only answer "not covered" (the safe answer) where a
// later fill would have joined the two; barcodes never need that.
class RowCoverage {
public:
    explicit RowCoverage(int Width) : FWidth(Width) {}
    void Add(int L, int R) {
        if (FEmpty) {
            FLeft = L;
            FRight = R;
            FEmpty = false;
        } else if (L <= FRight && R >= FLeft) {
            FLeft = std::min(FLeft, L);
            FRight = std::max(FRight, R);
        }
    }
    bool Full() const { return !FEmpty && FLeft <= 0 && FRight >= FWidth; }

private:
    int FWidth;
    int FLeft = 0, FRight = 0;
    bool FEmpty = true;
};

}  // namespace

void RasterCanvas::Flush() const {
    const uint32_t n = FFillCount;
    if (n == 0) return;
    const size_t stride = static_cast<size_t>(FWidth) * kBytesPerPixel;
    auto at = [&](int X, int Y) {
        return FPixels.data() + static_cast<size_t>(Y) * stride + static_cast<size_t>(X) * kBytesPerPixel;
    };
    auto bytes = [](const Fill& f) { return static_cast<size_t>(f.Right - f.Left) * kBytesPerPixel; };
    auto runEnd = [&](uint32_t r) { return r + 1 < FRunCount ? FRuns[r + 1].Begin : n; };
    if (n == 1) {
        const Fill& f = FFills[0];
        FillBlock(at(f.Left, f.Top), stride, bytes(f), f.Bottom - f.Top, f.R, f.G, f.B);
    } else {
        // Every fill starts and ends on an edge, so between two neighbouring
        // edges each run covers all rows of the band or none.
        std::sort(FEdges, FEdges + FEdgeCount);
        RowPainter painter;
        for (int e = 0; e + 1 < FEdgeCount; ++e) {
            const int y0 = FEdges[e], y1 = FEdges[e + 1];
            RowCoverage covered(FWidth);
            bool any = false;
            for (uint32_t r = 0; r < FRunCount; ++r) {
                if (FRuns[r].Top > y0 || FRuns[r].Bottom < y1) continue;
                any = true;
                for (uint32_t i = FRuns[r].Begin, end = runEnd(r); i < end; ++i) {
                    const Fill& f = FFills[i];
                    painter.Paint(at(f.Left, y0), bytes(f), f.R, f.G, f.B);
                    covered.Add(f.Left, f.Right);
                }
            }
            if (!any || y1 - y0 == 1) continue;
            if (covered.Full()) {
                // The first row no longer depends on what was there before,
                // and neither would the others: they equal it. The band is
                // one block, filled by doubling copies of its start (large
                // copies store faster than row after row), up to a chunk
                // whose source still sits in the first-level cache.
                uint8_t* band = at(0, y0);
                const size_t total = static_cast<size_t>(y1 - y0) * stride;
                const size_t maxChunk = std::max(stride, kCopyChunk / stride * stride);
                for (size_t done = stride; done < total;) {
                    const size_t chunk = std::min({done, maxChunk, total - done});
                    std::memcpy(band + done, band, chunk);
                    done += chunk;
                }
            } else {
                for (uint32_t r = 0; r < FRunCount; ++r) {
                    if (FRuns[r].Top > y0 || FRuns[r].Bottom < y1) continue;
                    for (uint32_t i = FRuns[r].Begin, end = runEnd(r); i < end; ++i) {
                        const Fill& f = FFills[i];
                        FillBlock(at(f.Left, y0 + 1), stride, bytes(f), y1 - y0 - 1, f.R, f.G, f.B);
                    }
                }
            }
        }
    }
    FFillCount = FRunCount = 0;
    FEdgeCount = 0;
    FLastTop = FLastBottom = INT_MIN;
}

bool RasterCanvas::SavePng(const std::string& Path, std::string* Error) const {
    Flush();
    return WritePng(Path, FWidth, FHeight, FPixels.data(), Error, FResolution);
}

}  // namespace kdx
