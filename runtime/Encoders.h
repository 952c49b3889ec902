#pragma once
// What the driver asks of the encoder families before anything is drawn.

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/Kdx.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

constexpr size_t kAllEncodable = std::string_view::npos;

// The first character of some data that an encoder cannot encode.
struct Unencodable {
    size_t Position = kAllEncodable;  // kAllEncodable: every character can be encoded
    // Empty when the symbology has no such character at all; otherwise why
    // this one cannot stand where it stands.
    std::string_view Reason;
};

// The first character of Data that the symbology's encoder cannot encode.
Unencodable FirstUnencodable(TBarCodeType Symbology, std::string_view Data);

// Names the character at Data[Position] of a caption (Windows-1252) for a
// message, as `the character "é" (code 233) at position 4`: shown as UTF-8
// with its code, and its 1-based position. A character that would not show
// (a control character, the space, DEL, an undefined byte, the no-break
// space) is named by its code alone: `the character (code 32) at position 1`.
std::string CharacterAt(std::string_view Data, size_t Position);

// Per family (each in its encoder's file): the position of the first
// character outside the symbology's character set, or kAllEncodable.
size_t Code39FirstUnencodable(std::string_view Data);
size_t Code93FirstUnencodable(std::string_view Data);
size_t Code128FirstUnencodable(std::string_view Data);
size_t FirstNonDigit(std::string_view Data);  // two-of-five and EAN/UPC
// Codabar also refuses a start or stop letter inside the data.
Unencodable CodabarFirstUnencodable(std::string_view Data);

}  // namespace kdx

KDX_PUBLIC_END
