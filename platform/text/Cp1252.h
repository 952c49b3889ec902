#pragma once
// Windows-1252, the 8-bit character set that components hold, and its
// conversions to and from UTF-8, the encoding of files and command lines.

#include <cstddef>
#include <string>
#include <string_view>
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// Maps a Windows-1252 byte to its Unicode code point (undefined bytes map to
// themselves).
char32_t Cp1252ToUnicode(unsigned char c);
// The Windows-1252 byte of a code point, or -1 when it has none.
int UnicodeToCp1252(char32_t c);
// Windows-1252 text as UTF-8.
std::string Cp1252ToUtf8(std::string_view Text);
// UTF-8 text as Windows-1252; a character without a Windows-1252 form, and
// a malformed byte, become '?'.
std::string Utf8ToCp1252Lossy(std::string_view Text);
// UTF-8 text as Windows-1252, strictly. Returns "" with Out set, or the
// message that names what has no Windows-1252 form, after What (the name of
// the text's source), in UTF-8:
//   field 'Name': character 3 'Ω' (U+03A9) has no Windows-1252 form
//   field 'Name': malformed UTF-8 at byte 5
// Out is left empty when the text is refused.
std::string Utf8ToCp1252Checked(std::string_view Text, std::string& Out, std::string_view What);
// The message above for one character, for readers that find it themselves.
std::string NoCp1252FormMessage(std::string_view What, size_t Position, std::string_view Character,
                                char32_t CodePoint);
// Appends one code point as UTF-8.
void AppendUtf8(std::string& Out, char32_t c);

// One UTF-8 sequence: its code point and its length in bytes. Length 0 marks
// a malformed sequence (a stray continuation byte, a cut-off sequence, an
// overlong form, a surrogate, or a value past U+10FFFF).
struct TUtf8Char {
    char32_t CodePoint = 0;
    int Length = 0;
};
// The sequence that starts at Text[Pos] (Pos < Text.size()).
TUtf8Char DecodeUtf8(std::string_view Text, size_t Pos);
// Whether Text is well-formed UTF-8 throughout.
bool IsValidUtf8(std::string_view Text);

}  // namespace kdx

KDX_PUBLIC_END
