#pragma once
// Unit KdxData: the drawing state that the driver sets up and the encoders
// advance, and the constant pattern tables of the symbologies. The state is
// per thread: one drawing runs start to end on one thread, and threads that
// draw separate controls do not disturb each other.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/graphics/Graphics.h"
#include "runtime/Kdx.h"
#include "runtime/Round.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// ---- Drawing state (all distances in pixels of the target canvas).
// constinit: no dynamic initialisation, so an access is a plain thread-local
// load rather than a call through the initialisation wrapper. The
// initial-exec model makes that load an offset from the thread pointer
// instead of a call to __tls_get_addr per read (over a quarter of a drawing
// without text); the few bytes fit the static TLS reserve that the loader
// keeps even for a library opened later (a designer plugin).
#define KDX_FAST_TLS __attribute__((tls_model("initial-exec")))
extern thread_local constinit KDX_FAST_TLS std::array<uint8_t, 16> Pole;  // digits for the EAN/UPC check routine
extern thread_local constinit KDX_FAST_TLS int K;                         // conversion error of each digit there
extern thread_local constinit KDX_FAST_TLS int L;                         // pattern number of Out_char / Out_char8
extern thread_local constinit KDX_FAST_TLS uint16_t CS;                   // running check sum
extern thread_local constinit KDX_FAST_TLS int ModulHeight;               // bar length across the reading direction
extern thread_local constinit KDX_FAST_TLS int ModulWidth;                // width of one module
extern thread_local constinit KDX_FAST_TLS int CurX;                      // horizontal: left edge of the next element
extern thread_local constinit KDX_FAST_TLS int CurY;                      // vertical: lowest row of the next element
extern thread_local constinit KDX_FAST_TLS int TextH;                     // band reserved for the text
extern thread_local constinit KDX_FAST_TLS int FirstPos;                  // text positions of the encoders
extern thread_local constinit KDX_FAST_TLS int SecondPos;
extern thread_local constinit KDX_FAST_TLS std::array<uint8_t, 6> Matr;   // parity row of the EAN-13 leading digit
extern thread_local constinit KDX_FAST_TLS TRect Rec;                     // last rectangle filled by an element
extern thread_local constinit KDX_FAST_TLS int ECode;                     // error position of the last numeric check
extern thread_local constinit KDX_FAST_TLS float StepXReal;               // advance per module
extern thread_local constinit KDX_FAST_TLS float CurXReal;                // reading-direction coordinate as a real
// The output's own bar widths (TBarWidths at this drawing's scale): the
// dots of a wide element of the two-width symbologies (0: their own number
// of modules), and the dots every bar gives up at its far edge.
extern thread_local constinit KDX_FAST_TLS int WideWidth;
extern thread_local constinit KDX_FAST_TLS int BarReduce;

// Moves the reading-direction position by Modules steps of StepXReal:
// rightwards when horizontal, upwards when vertical. Inline: every element
// of a symbol ends with it.
inline void Advance(TDirection Dir, int Modules) {
    if (Dir == TDirection::Horizontal) {
        CurXReal = CurXReal + static_cast<float>(Modules) * StepXReal;
        CurX = RoundInt(CurXReal);
    } else {
        CurXReal = CurXReal - static_cast<float>(Modules) * StepXReal;
        CurY = RoundInt(CurXReal);
    }
}

// Moves the reading-direction position by Dots pixels, as Advance does.
inline void AdvanceDots(TDirection Dir, int Dots) {
    if (Dir == TDirection::Horizontal) {
        CurXReal = CurXReal + static_cast<float>(Dots);
        CurX = RoundInt(CurXReal);
    } else {
        CurXReal = CurXReal - static_cast<float>(Dots);
        CurY = RoundInt(CurXReal);
    }
}

// A bar's rectangle less BarReduce pixels at its far edge along the
// reading direction (the right edge, or the top of a vertical symbol).
inline TRect ReducedBar(TRect Bar, TDirection Dir) {
    if (Dir == TDirection::Horizontal)
        Bar.Right -= BarReduce;
    else
        Bar.Bottom += BarReduce;
    return Bar;
}

// The width of an element of a two-width symbology whose wide elements are
// WideModules modules: one module, or a wide element (WideWidth when set).
inline int ElementDots(bool Wide, int WideModules) {
    if (!Wide) return ModulWidth;
    return WideWidth != 0 ? WideWidth : WideModules * ModulWidth;
}

// Draws a bar (Bar) or a space of a two-width symbology and moves past it:
// the narrow one and the wide one of the symbology's own width through Lin
// and Spc, a wide one of the output's ratio WideWidth pixels wide.
void DrawTwoWidthElement(TKordix& K, TCanvas& ACanvas, TDirection Dir, bool Bar, bool Wide, int WideModules);

// ---- Element alphabet: "A".."D" bars of 1..4 modules, "1".."4" spaces.
constexpr int BarModules(char C) { return static_cast<unsigned char>(C) - 64; }
constexpr int SpaceModules(char C) { return static_cast<unsigned char>(C) - 48; }

// The part of a short bar (POSTNET's half bar, LinS) left out next to where
// the bars start: 60 percent of the bar length, rounded.
inline int ShortBarSkip(int BarLength) { return RoundInt(0.6 * BarLength); }

// ---- Code 39: the published character set, and its patterns in the same
// order (1 = wide element; bar, space, bar, ... bar).
inline constexpr std::string_view Bar39Char = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%";
constexpr int kCode39StartStopRow = 39;
extern const std::array<std::array<uint8_t, 9>, 44> BarMap39;
static_assert(Bar39Char.size() == 44, "one Code 39 pattern row per character");

// ---- Code 93: the text of each value (43..46 are the shift characters) and
// the published patterns by value (bar, space, ... widths in modules).
extern const std::string_view Bar93Char;
extern const std::array<std::array<uint8_t, 6>, 48> BarMap93;

// ---- Code 128: the published symbol characters by value 0..102 (bar,
// space, ... widths in modules).
extern const std::array<std::array<uint8_t, 6>, 103> BarMap128;

// ---- Codabar: per row the character, then its seven elements (1 = wide).
extern const std::array<std::array<uint8_t, 8>, 20> CodaBarMap;

// ---- Two-of-five digit patterns (1 = wide), rows for digits 0..9.
extern const std::array<std::array<uint8_t, 5>, 10> ITFMatr;

// ---- EAN/UPC number sets (ISO/IEC 15420) as element strings of 4 elements
// and 7 modules per digit. patern: sets R, G, L; patern8: sets L, R.
extern const std::string_view patern;
extern const std::string_view patern8;
// EAN-13 parity of the six left-half digits by leading digit (0 = L, 1 = G).
extern const std::array<std::array<uint8_t, 6>, 10> Sada;
// Five-digit add-on: per check value, the set offset of each digit (10 = G,
// 20 = L) added to the digit character for Out_char.
extern const std::array<std::array<uint8_t, 5>, 10> Add5Matr;

}  // namespace kdx

KDX_PUBLIC_END
