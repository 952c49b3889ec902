#include "platform/surfaces/PngWriter.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/surfaces/AtomicFile.h"
#include "platform/surfaces/Pixels.h"

namespace kdx {

namespace {

struct PngError {
    char Message[256] = {};
};

void OnPngError(png_structp Png, png_const_charp Message) {
    auto* err = static_cast<PngError*>(png_get_error_ptr(Png));
    std::snprintf(err->Message, sizeof err->Message, "%s", Message ? Message : "libpng error");
    png_longjmp(Png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The image as it goes into the file: rows already packed to the bit depth.
struct PngImage {
    int Width = 0;
    int Height = 0;
    int BitDepth = 8;
    int ColorType = PNG_COLOR_TYPE_RGB;
    const png_color* Palette = nullptr;
    int PaletteSize = 0;
    const uint8_t* Rows = nullptr;
    size_t RowBytes = 0;
    // Per row, nonzero when the row equals the one above (nullptr: unknown).
    const uint8_t* Repeats = nullptr;
    int DotsPerInch = 0;  // 0: no pHYs chunk
    // The image data already filtered and compressed (libdeflate), written
    // as it is; nullptr: libpng filters and compresses the rows.
    const uint8_t* Compressed = nullptr;
    size_t CompressedSize = 0;
};

// Whether the rows get the Sub filter: 8-bit samples; packed and palette
// rows are left unfiltered (filters do not help them). Either way, a row
// equal to the one above gets the Up filter when the image is compressed
// whole (below).
bool SubFiltered(const PngImage& Img) { return Img.BitDepth == 8 && Img.ColorType != PNG_COLOR_TYPE_PALETTE; }

void WritePngBody(png_structp Png, png_infop Info, const PngImage& Img) {
    png_set_IHDR(Png, Info, static_cast<png_uint_32>(Img.Width), static_cast<png_uint_32>(Img.Height), Img.BitDepth,
                 Img.ColorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (Img.ColorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(Png, Info, Img.Palette, Img.PaletteSize);
    if (Img.DotsPerInch > 0) {
        const auto perMetre = static_cast<png_uint_32>(std::lround(Img.DotsPerInch / 0.0254));
        png_set_pHYs(Png, Info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    if (Img.Compressed) {
        // The data compressed beforehand: IDAT chunks of at most 1 GiB, then the end.
        png_write_info(Png, Info);
        constexpr size_t kMaxChunk = size_t{1} << 30;
        for (size_t at = 0; at < Img.CompressedSize; at += kMaxChunk)
            png_write_chunk(Png, reinterpret_cast<png_const_bytep>("IDAT"), Img.Compressed + at,
                            std::min(kMaxChunk, Img.CompressedSize - at));
        png_write_chunk(Png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
        return;
    }
    // Images too large to compress whole: light deflate, the filters of
    // SubFiltered for every row. (Measured when every image went this way:
    // letting libpng pick Up for rows equal to the one above made a batch of
    // EAN-13 labels about a tenth slower.)
    png_set_compression_level(Png, 1);
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, SubFiltered(Img) ? PNG_FILTER_SUB : PNG_FILTER_NONE);
    png_write_info(Png, Info);
    for (int y = 0; y < Img.Height; ++y) png_write_row(Png, Img.Rows + static_cast<size_t>(y) * Img.RowBytes);
    png_write_end(Png, nullptr);
}

// Images up to this many bytes of filtered rows are compressed in one piece
// by libdeflate, which takes a whole buffer; larger ones stream through
// libpng and zlib rather than hold a second copy. (Measured on batches of
// 10,000 EAN-13 labels against zlib's level 1, at 1 and 2 dots a module:
// user time a third and a fifth less, files 14 % and 5 % smaller at level
// 3; levels 1 to 4 took the same time, 1 and 2 made larger files.)
constexpr size_t kWholeBufferLimit = size_t{64} << 20;
constexpr int kDeflateLevel = 3;

struct CompressorFree {
    void operator()(libdeflate_compressor* C) const { libdeflate_free_compressor(C); }
};

// The rows of Img with their filter bytes, compressed as zlib data into Out;
// false when the image is too large for that (or memory runs out). A row
// that repeats the one above (most rows of a barcode) is filtered Up, all
// zeros, which deflate takes in long matches. (Measured on batches of 10,000
// EAN-13 labels with text against Sub for every row: time a sixth less,
// files a third smaller.)
bool CompressWhole(const PngImage& Img, std::vector<uint8_t>& Filtered, std::vector<uint8_t>& Out) {
    const size_t line = Img.RowBytes + 1;
    if (Img.Height <= 0 || line * static_cast<size_t>(Img.Height) > kWholeBufferLimit) return false;
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
        libdeflate_alloc_compressor(kDeflateLevel));
    if (!compressor) return false;
    Filtered.resize(line * static_cast<size_t>(Img.Height));
    const bool sub = SubFiltered(Img);
    const size_t step = Img.ColorType == PNG_COLOR_TYPE_RGB ? 3 : 1;  // bytes a pixel, for Sub
    for (int y = 0; y < Img.Height; ++y) {
        const uint8_t* row = Img.Rows + static_cast<size_t>(y) * Img.RowBytes;
        uint8_t* dst = Filtered.data() + static_cast<size_t>(y) * line;
        if (Img.Repeats && Img.Repeats[y]) {
            *dst++ = PNG_FILTER_VALUE_UP;
            std::memset(dst, 0, Img.RowBytes);
            continue;
        }
        *dst++ = sub ? PNG_FILTER_VALUE_SUB : PNG_FILTER_VALUE_NONE;
        if (!sub) {
            std::memcpy(dst, row, Img.RowBytes);
            continue;
        }
        std::memcpy(dst, row, std::min(step, Img.RowBytes));
        for (size_t i = step; i < Img.RowBytes; ++i) dst[i] = static_cast<uint8_t>(row[i] - row[i - step]);
    }
    Out.resize(libdeflate_zlib_compress_bound(compressor.get(), Filtered.size()));
    const size_t size = libdeflate_zlib_compress(compressor.get(), Filtered.data(), Filtered.size(), Out.data(),
                                                 Out.size());
    if (size == 0) return false;
    Out.resize(size);
    return true;
}

void WriteToFile(png_structp Png, png_bytep Data, size_t Length) {
    // The file keeps its own reason; the message here only ends libpng's work.
    if (!static_cast<AtomicFile*>(png_get_io_ptr(Png))->Write(Data, Length)) png_error(Png, "write error");
}

void FlushNothing(png_structp) {}  // the file is complete only at Commit anyway

// All libpng work happens here, between setjmp and the error handler's
// longjmp; only C objects live in this frame, so the jump skips no
// destructor.
bool WritePngFile(AtomicFile& File, const PngImage& Img, PngError* Err) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, Err, OnPngError, OnPngWarning);
    if (!png) {
        std::snprintf(Err->Message, sizeof Err->Message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(Err->Message, sizeof Err->Message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &File, WriteToFile, FlushNothing);
    WritePngBody(png, info, Img);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Colour table of an image with few colours: open addressing on the 24-bit
// value, insertion order kept as the palette order.
class ColourTable {
public:
    static constexpr int kMax = 256;

    // Index of C, adding it when new; -1 when the table is full.
    int IndexOf(uint32_t C) {
        if (C == FLastColour) return FLastIndex;
        uint32_t h = (C * 2654435761u) >> (32 - kBits);
        for (;; h = (h + 1) & (kSlots - 1)) {
            if (FKeys[h] == C + 1) break;
            if (FKeys[h] == 0) {
                if (FCount == kMax) return -1;
                FKeys[h] = C + 1;
                FIndex[h] = static_cast<uint8_t>(FCount);
                FColours[FCount++] = C;
                break;
            }
        }
        FLastColour = C;
        FLastIndex = FIndex[h];
        return FLastIndex;
    }
    int Count() const { return FCount; }
    uint32_t Colour(int I) const { return FColours[I]; }

private:
    static constexpr int kBits = 10;
    static constexpr uint32_t kSlots = 1u << kBits;
    uint32_t FKeys[kSlots] = {};  // colour + 1, 0 = empty
    uint8_t FIndex[kSlots] = {};
    uint32_t FColours[kMax] = {};
    int FCount = 0;
    uint32_t FLastColour = 0xFFFFFFFFu;
    int FLastIndex = 0;
};

}  // namespace

bool WritePng(const std::string& Path, int Width, int Height, const uint8_t* Rgb, std::string* Error,
              int DotsPerInch) {
    auto fail = [&](std::string Message) {
        if (Error) *Error = std::move(Message);
        return false;
    };
    if (Width <= 0 || Height <= 0) return fail("cannot write " + Path + ": the image is empty");

    // Pick the smallest faithful format: grey when every pixel is grey,
    // a palette when there are at most 256 colours, else RGB. Barcode rows
    // repeat, so a row equal to the one above is skipped (and later copied),
    // and within a row only colour changes reach the table.
    const size_t rowBytes = static_cast<size_t>(Width) * kBytesPerPixel;
    const uint8_t* px = Rgb;
    std::vector<uint8_t> repeats(static_cast<size_t>(Height));
    for (int y = 1; y < Height; ++y)
        repeats[static_cast<size_t>(y)] = std::memcmp(px + y * rowBytes, px + (y - 1) * rowBytes, rowBytes) == 0;
    auto sameAsAbove = [&](int y) { return repeats[static_cast<size_t>(y)] != 0; };
    auto table = std::make_unique<ColourTable>();
    bool few = true;
    for (int y = 0; y < Height && few; ++y) {
        if (sameAsAbove(y)) continue;
        const uint8_t* p = px + y * rowBytes;
        const uint8_t* end = p + rowBytes;
        for (uint32_t prev = 0xFFFFFFFFu; p < end; p += kBytesPerPixel) {
            const uint32_t c = PackRgb(p);
            if (c == prev) continue;
            prev = c;
            if (table->IndexOf(c) < 0) {
                few = false;
                break;
            }
        }
    }
    bool grey = few, blackWhite = few;
    for (int i = 0; few && i < table->Count(); ++i) {
        const uint32_t c = table->Colour(i);
        grey = grey && (c >> 16) == (c & 0xFF) && ((c >> 8) & 0xFF) == (c & 0xFF);
        blackWhite = blackWhite && (c == 0 || c == 0xFFFFFFu);
    }

    PngImage img;
    img.Width = Width;
    img.Height = Height;
    img.Repeats = repeats.data();
    img.DotsPerInch = DotsPerInch;
    std::vector<uint8_t> packed;
    std::vector<png_color> palette;
    if (few) {
        int bits = 8;
        if (grey) {
            img.ColorType = PNG_COLOR_TYPE_GRAY;
            bits = blackWhite ? 1 : 8;
        } else {
            img.ColorType = PNG_COLOR_TYPE_PALETTE;
            const int n = table->Count();
            bits = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
            palette.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                const uint32_t c = table->Colour(i);
                palette[static_cast<size_t>(i)] = png_color{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
            }
            img.Palette = palette.data();
            img.PaletteSize = n;
        }
        img.BitDepth = bits;
        img.RowBytes = (static_cast<size_t>(Width) * bits + 7) / 8;
        packed.resize(img.RowBytes * Height);
        for (int y = 0; y < Height; ++y) {
            uint8_t* dst = packed.data() + y * img.RowBytes;
            if (sameAsAbove(y)) {
                std::memcpy(dst, dst - img.RowBytes, img.RowBytes);
                continue;
            }
            const uint8_t* src = px + y * rowBytes;
            if (grey && bits == 8) {  // grey text: one byte a pixel, the common case
                for (int x = 0; x < Width; ++x) dst[x] = src[x * kBytesPerPixel];
                continue;
            }
            // Samples go in from the high bits of each byte; a byte is
            // stored once `filled` reaches 8 bits.
            unsigned acc = 0;
            int filled = 0;
            for (int x = 0; x < Width; ++x, src += kBytesPerPixel) {
                unsigned v;
                if (grey)
                    v = bits == 1 ? (src[0] ? 1u : 0u) : src[0];
                else
                    v = static_cast<unsigned>(table->IndexOf(PackRgb(src)));
                acc = (acc << bits) | v;
                filled += bits;
                if (filled == 8) {
                    *dst++ = static_cast<uint8_t>(acc);
                    acc = 0;
                    filled = 0;
                }
            }
            if (filled) *dst = static_cast<uint8_t>(acc << (8 - filled));
        }
        img.Rows = packed.data();
    } else {
        img.ColorType = PNG_COLOR_TYPE_RGB;
        img.BitDepth = 8;
        img.Rows = px;
        img.RowBytes = rowBytes;
    }

    std::vector<uint8_t> filtered, compressed;
    if (CompressWhole(img, filtered, compressed)) {
        img.Compressed = compressed.data();
        img.CompressedSize = compressed.size();
    }

    // The file appears under Path only when complete; a failure leaves Path as it was.
    AtomicFile file;
    if (!file.Open(Path)) return fail(file.Error());
    PngError err;
    if (!WritePngFile(file, img, &err))
        return fail(!file.Error().empty() ? file.Error() : "cannot write " + Path + ": " + err.Message);
    if (!file.Commit()) return fail(file.Error());
    return true;
}

}  // namespace kdx
