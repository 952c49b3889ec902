/*
 * Converts between Windows-1252 bytes and Unicode through one 32-entry table for bytes 0x80 to
 * 0x9F; every other byte below 0x100 is its own code point. The lossy, checked and validating
 * readers all decode through DecodeUtf8, so they agree on what counts as malformed. AppendUtf8
 * writes code points back out. The checked reader counts characters for its message, except for
 * malformed input, where it gives the 1-based byte offset.
 */
#include "platform/text/Cp1252.h"

#include <cstdio>

namespace kdx {

namespace {
// The code points of bytes 0x80 to 0x9F; the five undefined bytes map to
// themselves.
constexpr char16_t k80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
}  // namespace

char32_t Cp1252ToUnicode(unsigned char c) {
    if (c >= 0x80 && c < 0xA0) return k80[c - 0x80];
    return c;
}

// The identity range skips 0x80 to 0x9F, so a C1 code point such as U+0080 is found only if the
// table holds it; otherwise the linear search falls through to -1.
int UnicodeToCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (k80[i] == c) return 0x80 + i;
    return -1;
}

// Picks the length from the value alone. For example, U+00E9 is below 0x800 and gives two bytes:
// 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& Out, char32_t c) {
    if (c < 0x80) {
        Out += static_cast<char>(c);
    } else if (c < 0x800) {
        Out += static_cast<char>(0xC0 | (c >> 6));
        Out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        Out += static_cast<char>(0xE0 | (c >> 12));
        Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (c >> 18));
        Out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Each input byte gives one to three UTF-8 bytes, so the reservation only covers the all-ASCII
// case.
std::string Cp1252ToUtf8(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (const unsigned char ch : Text) AppendUtf8(out, Cp1252ToUnicode(ch));
    return out;
}

TUtf8Char DecodeUtf8(std::string_view Text, size_t Pos) {
    const auto lead = static_cast<unsigned char>(Text[Pos]);
    // Reads the length from the lead byte's high bits (0xxxxxxx, 110xxxxx, 1110xxxx, 11110xxx).
    // Any other lead byte, including a continuation byte 10xxxxxx, gives length 0.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || Pos + length > Text.size()) return {};
    char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(Text[Pos + k]);
        if ((b & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMinForLength[5] = {0, 0, 0x80, 0x800, 0x10000};
    // The minimum per length rejects overlong forms. For example, 0xC0 0x80 decodes to 0, which is
    // below 0x80, so the result has Length 0.
    if (cp < kMinForLength[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, length};
}

// A malformed sequence uses up one byte and writes one '?'. So two leftover bytes of a cut-off
// three-byte sequence give two '?'.
std::string Utf8ToCp1252Lossy(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size();) {
        const TUtf8Char c = DecodeUtf8(Text, i);
        const int byte = c.Length > 0 ? UnicodeToCp1252(c.CodePoint) : -1;
        out += byte < 0 ? '?' : static_cast<char>(byte);
        i += c.Length > 0 ? static_cast<size_t>(c.Length) : 1;
    }
    return out;
}

std::string NoCp1252FormMessage(std::string_view What, size_t Position, std::string_view Character,
                                char32_t CodePoint) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(CodePoint));
    return std::string(What) + ": character " + std::to_string(Position) + " '" + std::string(Character) + "' (" +
           hex + ") has no Windows-1252 form";
}

// Out is cleared at the start and again on each refusal, so it holds either the whole conversion
// or nothing; an empty return means success.
std::string Utf8ToCp1252Checked(std::string_view Text, std::string& Out, std::string_view What) {
    Out.clear();
    Out.reserve(Text.size());
    size_t position = 0;  // 1-based count of characters, for the message
    for (size_t i = 0; i < Text.size();) {
        ++position;
        const TUtf8Char ch = DecodeUtf8(Text, i);
        if (ch.Length == 0) {
            Out.clear();
            return std::string(What) + ": malformed UTF-8 at byte " + std::to_string(i + 1);
        }
        const int byte = UnicodeToCp1252(ch.CodePoint);
        if (byte < 0) {
            Out.clear();
            return NoCp1252FormMessage(What, position, Text.substr(i, static_cast<size_t>(ch.Length)), ch.CodePoint);
        }
        Out += static_cast<char>(byte);
        i += static_cast<size_t>(ch.Length);
    }
    return {};
}

// ASCII bytes skip the decoder; any other byte must start a complete, well-formed sequence.
bool IsValidUtf8(std::string_view Text) {
    for (size_t i = 0; i < Text.size();) {
        if (static_cast<unsigned char>(Text[i]) < 0x80) {
            ++i;
            continue;
        }
        const TUtf8Char ch = DecodeUtf8(Text, i);
        if (ch.Length == 0) return false;
        i += static_cast<size_t>(ch.Length);
    }
    return true;
}

}  // namespace kdx
