// The form reader: a tokenizer for the text form format, the class
// registry, and TReader, which creates the components of a form as it reads
// them, resolves their references at the end and then calls Loaded.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <strings.h>
#include <unordered_map>

#include "platform/text/Cp1252.h"
#include "platform/classes/Filer.h"

namespace kdx {

namespace {

// The lengths must match before the bytes are compared without regard to case, so a prefix never
// matches: "end" and "ending" differ.
bool SameText(std::string_view A, std::string_view B) {
    return A.size() == B.size() && strncasecmp(A.data(), B.data(), A.size()) == 0;
}

// Only ASCII A to Z are folded; bytes of 0x80 and above pass through unchanged. The registry and
// the name index use this as their key, so their lookups ignore ASCII letter case only.
std::string Lower(std::string_view Text) {
    std::string s(Text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Names start with an ASCII letter or '_'; a digit may continue a name but not start one.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Returns -1 for a byte that is no hex digit, so callers use the one call both as the test (>= 0)
// and as the digit's value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A float in six significant digits at most (1e+15, 812.5), for messages.
std::string ShortFloat(double Value) {
    // 32 bytes hold %g of any double; the longest is of the form -1.79769e+308.
    char text[32];
    std::snprintf(text, sizeof text, "%g", Value);
    return text;
}

// At least four hex digits: 9 gives "U+0009" and 0x1F600 gives "U+1F600".
std::string CodePointText(char32_t Cp) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", unsigned(Cp));
    return hex;
}

// ---------------------------------------------------------------- Tokens

// The longest text (string value) a stored form may hold.
constexpr size_t kMaxFormText = size_t(1) << 20;

enum class TokKind : uint8_t { End, Ident, Integer, Float, String, Binary, Symbol };

// Text is a view into the lexer's source and stays valid as long as that text does. Str owns the
// decoded string and is filled only for string tokens.
struct Token {
    TokKind Kind = TokKind::End;
    int Line = 1;
    std::string_view Text;  // identifier (dots included), number or binary data as written, or the symbol
    int64_t Int = 0;
    double Float = 0;
    std::string Str;  // a string's value in Windows-1252
};

// Every symbol token is one character long, so Text[0] is the whole symbol.
bool IsSymbol(const Token& T, char C) { return T.Kind == TokKind::Symbol && T.Text[0] == C; }
bool IsKeyword(const Token& T, std::string_view Word) { return T.Kind == TokKind::Ident && SameText(T.Text, Word); }

// How a token is named in messages.
std::string Describe(const Token& T) {
    // Sets, lists and collections are named by their opening bracket, and a string is named by its
    // kind, not its value, because the value may be long.
    switch (T.Kind) {
        case TokKind::End: return "end of file";
        case TokKind::Ident: return "'" + std::string(T.Text) + "'";
        case TokKind::Integer:
        case TokKind::Float: return std::string(T.Text);
        case TokKind::String: return "a string";
        case TokKind::Binary: return "binary data";
        case TokKind::Symbol:
            if (T.Text[0] == '[') return "a set";
            if (T.Text[0] == '(') return "a list";
            if (T.Text[0] == '<') return "a collection";
            return "'" + std::string(T.Text) + "'";
    }
    return "?";
}

// Splits the text into tokens with one token of look-ahead. Strings are
// whole values: adjacent quoted parts and #n characters, and parts joined
// by '+', become one token; so is binary data, { hex digits } over any
// number of lines.
//
// While Lenient is set (a value that is only passed over), a character
// without a Windows-1252 form is no error, and a float may end in the type
// letter other writers put there (1.5s, 2.0c, 3.0d).
class Lexer {
public:
    // Line numbers start at 1. A leading UTF-8 byte order mark is passed over, so it is never
    // scanned as an unexpected character.
    Lexer(std::string_view Text, const std::string& FileName) : S(Text), FFileName(FileName) {
        if (S.substr(0, 3) == "\xEF\xBB\xBF") P = 3;  // a byte order mark
    }

    // Scans at most once per token: repeated Peek calls return the same cached token without
    // moving on.
    const Token& Peek() {
        if (!FHasPeek) {
            Scan(FPeek);
            FHasPeek = true;
        }
        return FPeek;
    }
    // Moves the cached token out; Scan clears Str before it refills FPeek, so nothing of the
    // moved-from token leaks into the next one.
    Token Next() {
        Peek();
        FHasPeek = false;
        return std::move(FPeek);
    }

    [[noreturn]] void Fail(int Line, const std::string& Message) const { throw EReadError(FFileName, Line, Message); }

    // Set only while SkipValue passes over a value that is not kept.
    bool Lenient = false;

private:
    // Only '\n' advances the line, so "\r\n" counts once. The count stops at INT_MAX instead of
    // overflowing.
    void SkipSpace() {
        while (P < S.size()) {
            const char c = S[P];
            if (c == '\n') {
                if (L < std::numeric_limits<int>::max()) ++L;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                break;
            }
            ++P;
        }
    }

    // Str is cleared first because the token object is reused after Next has moved out of it.
    void Scan(Token& T) {
        SkipSpace();
        T.Line = L;
        T.Str.clear();
        if (P >= S.size()) {
            T.Kind = TokKind::End;
            T.Text = {};
            return;
        }
        const char c = S[P];
        if (IsIdentStart(c)) return ScanIdent(T);
        // A '-' always leads to ScanNumber; a '-' followed by neither a digit nor '$' fails there.
        if (IsDigit(c) || c == '$' || c == '-') return ScanNumber(T);
        if (c == '\'' || c == '#') return ScanString(T);
        if (c == '{') return ScanBinary(T);
        // strchr would find the string's own terminating NUL, so a NUL byte is excluded before the
        // lookup.
        if (c != '\0' && std::strchr("=:[](),<>", c)) {
            T.Kind = TokKind::Symbol;
            T.Text = S.substr(P++, 1);
            return;
        }
        Unexpected();
    }

    // Printable ASCII is quoted as it is and other ASCII is given by code point. A non-ASCII byte
    // is decoded as UTF-8 so the message shows both the character and its code point, or
    // "malformed UTF-8" when it does not decode.
    [[noreturn]] void Unexpected() const {
        const auto c = static_cast<unsigned char>(S[P]);
        if (c > 0x20 && c < 0x7F) Fail(L, std::string("unexpected character '") + char(c) + "'");
        if (c < 0x80) Fail(L, "unexpected character " + CodePointText(c));
        const TUtf8Char ch = DecodeUtf8(S, P);
        if (ch.Length == 0) Fail(L, "malformed UTF-8");
        Fail(L, "unexpected character '" + std::string(S.substr(P, ch.Length)) + "' (" + CodePointText(ch.CodePoint) +
                    ")");
    }

    // Name, or a dotted path of names (Code.Symbology, Module.Source).
    void ScanIdent(Token& T) {
        // A dot must be followed by a name start: "Code.Symbology" is one token, while "Code." and
        // "Code.1x" fail at the dot.
        const size_t start = P;
        while (true) {
            while (P < S.size() && IsIdentChar(S[P])) ++P;
            if (P < S.size() && S[P] == '.') {
                if (P + 1 >= S.size() || !IsIdentStart(S[P + 1]))
                    Fail(L, "expected a name after '" + std::string(S.substr(start, P + 1 - start)) + "'");
                ++P;
                continue;
            }
            break;
        }
        T.Kind = TokKind::Ident;
        T.Text = S.substr(start, P - start);
    }

    void ScanNumber(Token& T) {
        // A '$' after the optional '-' makes a hex integer; otherwise the number is decimal,
        // either an integer or a float.
        const size_t start = P;
        const bool negative = S[P] == '-';
        if (negative) ++P;
        if (P < S.size() && S[P] == '$') {
            ++P;
            const size_t digits = P;
            uint64_t v = 0;
            bool over = false;
            for (; P < S.size() && HexValue(S[P]) >= 0; ++P) {
                // The test comes before the multiply: once v exceeds max >> 4, v * 16 would wrap,
                // so the number is marked out of range even though the arithmetic goes on.
                if (v > (std::numeric_limits<uint64_t>::max() >> 4)) over = true;
                v = v * 16 + static_cast<uint64_t>(HexValue(S[P]));
            }
            if (P == digits) Fail(L, "expected hexadecimal digits after '$'");
            EndOfNumber(start);
            // A negative number may reach 2^63, so -$8000000000000000 gives INT64_MIN, while a
            // positive one stops at 2^63 - 1. For example, $FF gives 255 and -$10 gives -16.
            const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
            T.Text = S.substr(start, P - start);
            if ((over || v > limit) && !Lenient) Fail(L, "number " + std::string(T.Text) + " out of range");
            T.Kind = TokKind::Integer;
            // The negation is done in unsigned arithmetic and then cast, so v = 2^63 becomes
            // INT64_MIN without signed overflow.
            T.Int = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
            return;
        }
        if (P >= S.size() || !IsDigit(S[P])) Fail(L, "unexpected character '-'");
        while (P < S.size() && IsDigit(S[P])) ++P;
        bool isFloat = false;
        // A fraction needs a digit after the dot, so "1." is no float: EndOfNumber then meets the
        // '.' and fails with "bad number '1.'".
        if (P + 1 < S.size() && S[P] == '.' && IsDigit(S[P + 1])) {
            isFloat = true;
            ++P;
            while (P < S.size() && IsDigit(S[P])) ++P;
        }
        // An exponent makes a float even without a fraction ("1e5"). A sign may follow the 'e',
        // but at least one digit must come after it: "2e" fails.
        if (P < S.size() && (S[P] == 'e' || S[P] == 'E')) {
            size_t q = P + 1;
            if (q < S.size() && (S[q] == '+' || S[q] == '-')) ++q;
            if (q >= S.size() || !IsDigit(S[q])) Fail(L, "expected the exponent's digits in a number");
            isFloat = true;
            P = q;
            while (P < S.size() && IsDigit(S[P])) ++P;
        }
        // The bounds are taken before EndOfNumber, which in lenient mode may step over a type
        // letter. For "1.5s", last points at 's', so from_chars parses 1.5 while P moves past the
        // 's'.
        const char* first = S.data() + start;
        const char* last = S.data() + P;
        EndOfNumber(start);
        T.Text = S.substr(start, P - start);
        if (isFloat) {
            T.Kind = TokKind::Float;
            // Out of range, or parsing to infinity as in 1e999, is an error unless lenient. In
            // lenient mode the value is passed over anyway.
            const auto r = std::from_chars(first, last, T.Float);
            if ((r.ec != std::errc() || r.ptr != last || !std::isfinite(T.Float)) && !Lenient)
                Fail(L, "number " + std::string(T.Text) + " out of range");
        } else {
            T.Kind = TokKind::Integer;
            // from_chars reads the leading '-' itself; 9223372036854775808 does not fit an int64_t
            // and fails.
            const auto r = std::from_chars(first, last, T.Int);
            if ((r.ec != std::errc() || r.ptr != last) && !Lenient)
                Fail(L, "number " + std::string(T.Text) + " out of range");
        }
    }

    // A number runs into no name: 12px is an error, not 12 and px.
    void EndOfNumber(size_t Start) {
        // The type letter is skipped only when no name character follows, so "1.5s" passes while
        // "1.5sx" keeps its letter and then fails as a bad number.
        if (Lenient && P < S.size() && std::strchr("sScCdD", S[P]) && (P + 1 >= S.size() || !IsIdentChar(S[P + 1])))
            ++P;
        // "12px" fails as "bad number '12p'" instead of becoming the number 12 and the name px.
        if (P < S.size() && (IsIdentChar(S[P]) || S[P] == '.'))
            Fail(L, "bad number '" + std::string(S.substr(Start, P + 1 - Start)) + "'");
    }

    // Every part of a string value goes into one token. Text spans from the first quote or '#' to
    // the end of the last part, '+' signs and line breaks included. The finished value is refused
    // at its first line when it is longer than kMaxFormText bytes.
    void ScanString(Token& T) {
        T.Kind = TokKind::String;
        const size_t start = P;
        const int line = L;
        while (true) {
            // Adjacent parts: 'quoted' and #n.
            while (P < S.size() && (S[P] == '\'' || S[P] == '#')) {
                // 'a'#13#10'b' is read here as one run of parts: "a", CR, LF, "b".
                if (S[P] == '\'')
                    ScanQuoted(T.Str);
                else
                    ScanCharCode(T.Str);
            }
            // A '+' joins the next string, on this line or the next.
            const size_t save = P;
            // The '+' is looked for past spaces and line breaks. When there is none, P and L are
            // restored, so the next token is scanned again from here with its right line.
            const int saveLine = L;
            SkipSpace();
            if (P < S.size() && S[P] == '+') {
                ++P;
                SkipSpace();
                // Only a quoted part or '#' may follow '+': "'a' + 5" fails.
                if (P < S.size() && (S[P] == '\'' || S[P] == '#')) continue;
                Fail(L, "expected a string after '+'");
            }
            P = save;
            L = saveLine;
            break;
        }
        // A caption or SQL text beyond this is no label's; refused before
        // anything lays out or draws it.
        if (T.Str.size() > kMaxFormText)
            Fail(line, "a text of " + std::to_string(T.Str.size()) + " bytes, longer than the " +
                           std::to_string(kMaxFormText) + " a stored form's text may be");
        // T.Text covers the whole value as written, including the joins.
        T.Text = S.substr(start, P - start);
    }

    // A quoted part ends on its own line. A doubled quote stands for one quote, so 'it''s' gives
    // it's. A tab is kept, and other control characters must be written as #n. A non-ASCII
    // character is decoded from UTF-8 and stored as its one Windows-1252 byte.
    void ScanQuoted(std::string& Out) {
        const int line = L;
        ++P;
        // Counts one per character read, a doubled quote as one, so the message can point to the
        // character within the quoted part.
        size_t position = 0;  // characters of this quoted piece, for messages
        while (true) {
            // The line where the quote opened is reported, since the string cannot run past its
            // own line.
            if (P >= S.size() || S[P] == '\n' || S[P] == '\r') Fail(line, "unterminated string");
            ++position;
            const auto c = static_cast<unsigned char>(S[P]);
            if (c == '\'') {
                if (P + 1 < S.size() && S[P + 1] == '\'') {
                    Out += '\'';
                    P += 2;
                    continue;
                }
                ++P;
                return;
            }
            if (c < 0x20 && c != '\t') Fail(L, "control character " + CodePointText(c) + " in a string (write it as #" +
                                                   std::to_string(c) + ")");
            if (c < 0x80) {
                Out += static_cast<char>(c);
                ++P;
                continue;
            }
            const TUtf8Char ch = DecodeUtf8(S, P);
            if (ch.Length == 0) Fail(L, "malformed UTF-8 in a string");
            const int byte = UnicodeToCp1252(ch.CodePoint);
            // When lenient, a character without a Windows-1252 form is dropped from a value that
            // is thrown away anyway.
            if (byte < 0 && Lenient) {
                P += ch.Length;
                continue;
            }
            if (byte < 0)
                Fail(L, NoCp1252FormMessage("string", position, S.substr(P, ch.Length), ch.CodePoint));
            Out += static_cast<char>(byte);
            P += ch.Length;
        }
    }

    // #nnn (decimal) or #$hh (hexadecimal): a character by its code point.
    void ScanCharCode(std::string& Out) {
        // #13 and #$0D both give code point 13. Digits stop adding once v is past 0x10FFFF, so a
        // long run of digits cannot wrap the uint32_t: v stays below 0x10FFFF * 16 + 16 and is
        // then refused as out of range.
        const size_t start = P++;
        const bool hex = P < S.size() && S[P] == '$';
        if (hex) ++P;
        const size_t digits = P;
        uint32_t v = 0;
        for (; P < S.size() && (hex ? HexValue(S[P]) >= 0 : IsDigit(S[P])); ++P)
            if (v <= 0x10FFFF) v = v * (hex ? 16 : 10) + static_cast<uint32_t>(hex ? HexValue(S[P]) : S[P] - '0');
        const std::string code(S.substr(start, P - start));
        // A '#' or '#$' with no digits is an error even when lenient.
        if (P == digits) Fail(L, "expected a character code after '" + code + "'");
        // When lenient, nothing is appended and neither the range nor the Windows-1252 form is
        // checked.
        if (Lenient) return;
        if (v > 0x10FFFF) Fail(L, "character code " + code + " out of range");
        const int byte = UnicodeToCp1252(v);
        if (byte < 0) Fail(L, code + " (" + CodePointText(v) + ") has no Windows-1252 form");
        Out += static_cast<char>(byte);
    }

    // { hex digits }: binary data over any number of lines. The token is the
    // text as written; no property of ours takes binary data.
    void ScanBinary(Token& T) {
        // Only hex digits and white space may come before the '}'. The token is the text as
        // written, braces included, and the number of digits is not checked here.
        const size_t start = P++;
        const int line = L;
        while (true) {
            SkipSpace();
            // An unclosed brace is reported at the line where it opened.
            if (P >= S.size()) Fail(line, "unterminated binary data");
            if (S[P] == '}') break;
            if (HexValue(S[P]) < 0) {
                const auto c = static_cast<unsigned char>(S[P]);
                if (c > 0x20 && c < 0x7F) Fail(L, std::string("unexpected character '") + char(c) + "' in binary data");
                Unexpected();
            }
            ++P;
        }
        ++P;
        T.Kind = TokKind::Binary;
        T.Text = S.substr(start, P - start);
    }

    // S views TState::Text and FFileName refers to TState::FileName, so the lexer must not outlive
    // the state that holds both.
    std::string_view S;
    const std::string& FFileName;
    size_t P = 0;
    int L = 1;
    Token FPeek;
    bool FHasPeek = false;
};

// ---------------------------------------------------------------- Registry

struct Registry {
    // One mutex guards the map for every registration and lookup.
    std::mutex Lock;
    std::unordered_map<std::string, const TClassInfo*> Classes;  // by lower-case name
};

// A function-local static is built at its first use, so a RegisterClass call made during another
// file's static initialization still finds the registry ready.
Registry& TheRegistry() {
    static Registry r;
    return r;
}

}  // namespace

EReadError::EReadError(std::string FileName, int Line, const std::string& Message)
    : EFilerError(Line > 0 ? FileName + ":" + std::to_string(Line) + ": " + Message : FileName + ": " + Message),
      FFileName(std::move(FileName)),
      FLine(Line),
      FMessage(Message) {}

void RegisterClass(const TClassInfo& AClass) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.Lock);
    // emplace never replaces: the same class again is a no-op, while another class whose name
    // differs only in case (TKordix and TKORDIX) throws.
    const auto [it, added] = r.Classes.emplace(Lower(AClass.ClassName), &AClass);
    if (!added && it->second != &AClass)
        throw std::invalid_argument("a class named " + std::string(AClass.ClassName) + " is registered already");
}

void RegisterClasses(std::initializer_list<const TClassInfo*> Classes) {
    for (const TClassInfo* c : Classes) RegisterClass(*c);
}

void UnRegisterClass(const TClassInfo& AClass) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.Lock);
    const auto it = r.Classes.find(Lower(AClass.ClassName));
    // Only the registered class itself is removed, so unregistering a different class of the same
    // name leaves the registered one in place.
    if (it != r.Classes.end() && it->second == &AClass) r.Classes.erase(it);
}

const TClassInfo* GetClass(std::string_view ClassName) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.Lock);
    const auto it = r.Classes.find(Lower(ClassName));
    return it == r.Classes.end() ? nullptr : it->second;
}

const TClassInfo& FindClass(std::string_view ClassName) {
    const TClassInfo* c = GetClass(ClassName);
    if (!c) throw EFilerError("class '" + std::string(ClassName) + "' not found");
    return *c;
}

// ---------------------------------------------------------------- TReader

struct TReader::TState {
    // Text and FileName are declared before Lex and so are built first. Lex then views the state's
    // own copies, which live as long as the reader, not the caller's buffers.
    TState(std::string_view AText, std::string AFileName)
        : Text(AText), FileName(std::move(AFileName)), Lex(Text, FileName) {}

    std::string Text;
    std::string FileName;
    Lexer Lex;

    TComponent* Root = nullptr;
    // The owner of the root, where the first name of a reference is looked for when it is neither
    // among the root's components nor the root itself.
    TComponent* RootOwner = nullptr;
    // Components this read created, in order (destroyed again on an error),
    // and every component read with the line of its object, for Loaded.
    std::vector<TComponent*> Created;
    std::vector<std::pair<TComponent*, int>> Read;
    // The root's components by lower-case name, for names and references.
    std::unordered_map<std::string, TComponent*> Names;

    // A reference, resolved when the whole form is read.
    struct Fixup {
        TPersistent* Instance;
        const TPropInfo* Prop;
        std::string Name;
        int Line;
        std::string Path;
        std::string_view ClassName;
        // Read by a defined property of the same name as well: a name that
        // names no component of the property's class is left to it.
        bool Defined = false;
    };
    std::vector<Fixup> Fixups;

    // The entry being handed to defined properties, and what of its value
    // is left to read.
    std::string_view PropName;
    std::string_view EntryPath;
    std::string_view EntryClass;
    // The first DefineProperty whose name matches takes the entry; later ones of the same name are
    // ignored.
    bool Handled = false;
    // ValuesLeft is 1 while the entry's one value is unread; InList is true between ReadListBegin
    // and ReadListEnd.
    int ValuesLeft = 0;
    bool InList = false;
};

namespace {

struct Header {
    std::string Name;
    std::string ClassName;
    int Line = 0;
};

// The phrase for what a property of this kind needs, for messages.
std::string Needs(const TPropInfo& P) {
    // An integer type with an ident map also takes names, such as a colour name for BackColor.
    switch (P.Kind()) {
        case TTypeKind::tkInteger:
            if (P.PropType->Idents.empty()) return "an integer";
            return "an integer or a " + std::string(P.PropType->Name) + " name";
        case TTypeKind::tkEnumeration: return "a " + std::string(P.PropType->Name) + " value";
        case TTypeKind::tkSet: return "a set";
        case TTypeKind::tkFloat: return "a number";
        case TTypeKind::tkString: return "a string";
        case TTypeKind::tkStrings: return "a list of strings";
        case TTypeKind::tkClass: return "its own properties";
        case TTypeKind::tkComponent: return "a component name";
        case TTypeKind::tkMethod: return "a method name";
    }
    return "?";
}

// The index of Name in Names (letter case ignored), or -1.
int IndexOfName(std::span<const std::string_view> Names, std::string_view Name) {
    // A linear scan whose result is the ordinal: it is the enumeration value, or the set bit's
    // position.
    for (size_t i = 0; i < Names.size(); ++i)
        if (SameText(Names[i], Name)) return static_cast<int>(i);
    return -1;
}

}  // namespace

TReader::TReader(std::string_view Text, std::string FileName)
    : F(std::make_unique<TState>(Text, std::move(FileName))) {}

TReader::~TReader() = default;

// Set is applied before Clear, so a flag named in both ends up cleared.
void TReader::ChangeState(TComponent& C, TComponentState Set, TComponentState Clear) {
    C.FComponentState = (C.FComponentState | Set) & ~Clear;
}

const std::string& TReader::FileName() const { return F->FileName; }

// The error is reported at the line of the next unread token, which is where a defined property
// stopped.
void TReader::Error(const std::string& Message) { F->Lex.Fail(F->Lex.Peek().Line, Message); }

// The steps of reading, as members of a helper with access to the state.
class FormReading {
public:
    // Holds only two references and is cheap to build, so each value function makes one for its
    // call.
    FormReading(TReader& AReader, TReader::TState& AState) : R(AReader), S(AState) {}

    [[noreturn]] void Fail(int Line, const std::string& Message) { S.Lex.Fail(Line, Message); }

    // Runs Step; an exception other than EReadError (from a constructor, a
    // setter, Loaded) becomes an EReadError at Line.
    template <class Fn>
    void Guard(int Line, Fn&& Step) {
        // An EReadError passes unchanged and keeps its own line. Any other std::exception becomes
        // an EReadError at Line carrying its what(); an exception of any other type passes through
        // as it is.
        try {
            Step();
        } catch (const EReadError&) {
            throw;
        } catch (const std::exception& e) {
            Fail(Line, e.what());
        }
    }

    void ExpectObject() {
        // Each form must begin with the keyword object, in any letter case.
        const Token t = S.Lex.Next();
        if (!IsKeyword(t, "object")) Fail(t.Line, "expected 'object', found " + Describe(t));
    }

    // After 'object': "Name: TClass" or "TClass".
    Header ReadHeader() {
        // "object Barcode1: TKordix" gives the name Barcode1 and the class TKordix, while "object
        // TKordix" gives an empty name. The lexer reads dotted words as one identifier, so a dot
        // is refused here.
        Header h;
        Token first = S.Lex.Next();
        h.Line = first.Line;
        if (first.Kind != TokKind::Ident) Fail(first.Line, "expected a name after 'object', found " + Describe(first));
        if (IsSymbol(S.Lex.Peek(), ':')) {
            S.Lex.Next();
            const Token cls = S.Lex.Next();
            if (cls.Kind != TokKind::Ident) Fail(cls.Line, "expected a class name after ':', found " + Describe(cls));
            h.Name = first.Text;
            h.ClassName = cls.Text;
        } else {
            h.ClassName = first.Text;
        }
        if (h.Name.find('.') != std::string::npos) Fail(h.Line, "bad component name '" + h.Name + "'");
        if (SameText(h.Name, "nil")) Fail(h.Line, "'" + h.Name + "' cannot name a component (it means none)");
        if (h.ClassName.find('.') != std::string::npos) Fail(h.Line, "bad class name '" + h.ClassName + "'");
        return h;
    }

    const TClassInfo& ClassFor(const Header& H) {
        // A class with no Create function can be found by name but is refused in a form.
        const TClassInfo* c = GetClass(H.ClassName);
        if (!c) Fail(H.Line, "unknown class '" + H.ClassName + "'");
        if (!c->Create) Fail(H.Line, "class '" + H.ClassName + "' cannot be created from a form");
        return *c;
    }

    void CheckNewName(const Header& H) {
        // An unnamed component never collides; a name is compared in lower case.
        if (!H.Name.empty() && S.Names.count(Lower(H.Name)))
            Fail(H.Line, "a component named '" + H.Name + "' already exists");
    }

    // Marks a component as being read and keeps it for Loaded.
    void Start(TComponent* C, const Header& H) {
        // csReading is cleared at the component's 'end' in ReadBody. csLoading is not cleared
        // anywhere in this file on success; on failure only an existing root's flags are reset.
        TReader::ChangeState(*C, csLoading | csReading, 0);
        S.Read.emplace_back(C, H.Line);
    }

    // The name is checked against AOwner's components before anything is created. Holder owns the
    // new root from its creation on, so the catch in ReadRootComponent destroys it.
    TComponent* ReadNewRoot(const Header& H, TComponent* AOwner, std::unique_ptr<TComponent>& Holder) {
        const TClassInfo& cls = ClassFor(H);
        if (AOwner && !H.Name.empty() && AOwner->FindComponent(H.Name))
            Fail(H.Line, "a component named '" + H.Name + "' already exists");
        // An exception from the class's constructor becomes an EReadError at the heading's line.
        Guard(H.Line, [&] { Holder.reset(cls.Create(AOwner)); });
        Start(Holder.get(), H);
        Holder->SetName(H.Name);
        return Holder.get();
    }

    // Walking the class parents lets a form whose heading names TForm be read into a root whose
    // class derives from TForm, but not the other way round. An empty heading name keeps the
    // root's name; a different name is checked against the root owner's other components before
    // the root is renamed.
    void ReadIntoRoot(const Header& H, TComponent& Root) {
        bool matches = false;
        for (const TClassInfo* c = &Root.ClassType(); c && !matches; c = c->ClassParent)
            matches = SameText(c->ClassName, H.ClassName);
        if (!matches)
            Fail(H.Line, "the form holds a " + H.ClassName + ", which a " + std::string(Root.ClassName()) +
                             " cannot be read as");
        if (!H.Name.empty() && !SameText(H.Name, Root.Name())) {
            TComponent* other = Root.Owner() ? Root.Owner()->FindComponent(H.Name) : nullptr;
            if (other && other != &Root) Fail(H.Line, "a component named '" + H.Name + "' already exists");
            Root.SetName(H.Name);
        }
        Start(&Root, H);
    }

    // Components the root already owns are known by name, so the form can refer to them and cannot
    // reuse their names.
    void IndexRootComponents() {
        for (int i = 0; i < S.Root->ComponentCount(); ++i) {
            TComponent* c = S.Root->Components(i);
            if (!c->Name().empty()) S.Names.emplace(Lower(c->Name()), c);
        }
    }

    // Properties, then nested objects, then 'end'.
    void ReadBody(TComponent& C, int Depth) {
        // Properties must come before nested objects. Once an object has been read, a further
        // property line fails with "expected 'object' or 'end'".
        while (true) {
            const Token& t = S.Lex.Peek();
            if (IsKeyword(t, "end") || IsKeyword(t, "object")) break;
            if (t.Kind != TokKind::Ident)
                Fail(t.Line, "expected a property name, 'object' or 'end', found " + Describe(t));
            ReadProperty(C);
        }
        while (IsKeyword(S.Lex.Peek(), "object")) {
            const int line = S.Lex.Next().Line;
            // The root is at depth 1, so a body at depth 64 that meets 'object' fails: that object
            // would be the 65th level.
            if (Depth >= kMaxFormDepth)
                Fail(line, "objects nested more than " + std::to_string(kMaxFormDepth) + " deep");
            const Header h = ReadHeader();
            TComponent* child = CreateChild(h, C);
            ReadBody(*child, Depth + 1);
        }
        const Token t = S.Lex.Next();
        if (!IsKeyword(t, "end")) Fail(t.Line, "expected 'object' or 'end', found " + Describe(t));
        TReader::ChangeState(C, 0, csReading);
    }

    // The owner is always the root, not Parent; nesting is expressed only through
    // SetParentComponent. The component is put in Created right after its creation, so an error in
    // SetName or later still destroys it.
    TComponent* CreateChild(const Header& H, TComponent& Parent) {
        const TClassInfo& cls = ClassFor(H);
        CheckNewName(H);
        TComponent* c = nullptr;
        Guard(H.Line, [&] { c = cls.Create(S.Root); });
        S.Created.push_back(c);
        Start(c, H);
        if (!H.Name.empty()) {
            c->SetName(H.Name);
            S.Names.emplace(Lower(H.Name), c);
        }
        Guard(H.Line, [&] { c->SetParentComponent(&Parent); });
        const TComponent* parent = c->GetParentComponent();
        // A class that does not take Parent as its parent is refused. The one exception is
        // directly under the root, where a component that reports no parent component is accepted.
        if (parent != &Parent && !(&Parent == S.Root && parent == nullptr))
            Fail(H.Line, "a " + H.ClassName + " cannot be placed inside a " + std::string(Parent.ClassName()));
        return c;
    }

    // Resolves the path to an object, offers the entry to the object's defined properties, and
    // otherwise sets the published property the last name of the path names.
    void ReadProperty(TComponent& C) {
        const Token name = S.Lex.Next();
        const std::string_view path = name.Text;
        const int line = name.Line;
        const Token eq = S.Lex.Next();
        if (!IsSymbol(eq, '=')) Fail(eq.Line, "expected '=' after '" + std::string(path) + "', found " + Describe(eq));

        // Through the objects that the path names to the last name.
        TPersistent* target = &C;
        size_t start = 0;
        // For "Code.Symbology" the loop steps into the object held by Code and leaves last =
        // "Symbology". A path without a dot, such as "Width", leaves the target as C itself.
        for (size_t dot; (dot = path.find('.', start)) != std::string_view::npos; start = dot + 1) {
            const TPropInfo* p = GetPropInfo(target->ClassType(), path.substr(start, dot - start));
            if (!p || p->Kind() != TTypeKind::tkClass) UnknownProperty(line, path, C);
            TPersistent* inner = nullptr;
            Guard(line, [&] { inner = p->GetObject(*target); });
            // A class property that holds no object counts as unknown, since its entries have
            // nowhere to go.
            if (!inner) UnknownProperty(line, path, C);
            target = inner;
        }
        const std::string_view last = path.substr(start);
        // The listener hears of the entry before its value is read, so an entry whose value then
        // fails has still been reported.
        if (R.OnEntry) Guard(line, [&] { R.OnEntry(C, path); });

        // A property the class defines itself takes the entry first.
        S.PropName = last;
        // These fields are what TReader::DefineProperty and the value functions check while
        // DefineProperties runs.
        S.EntryPath = path;
        S.EntryClass = C.ClassName();
        S.Handled = false;
        S.ValuesLeft = 1;
        S.InList = false;
        // The value, for a reference published under a defined property's name.
        const TPropInfo* reference = GetPropInfo(target->ClassType(), last);
        // The token is copied before DefineProperties reads it. Its Text views the source, so it
        // is still valid after the defined property has consumed the token.
        if (reference && reference->Kind() != TTypeKind::tkComponent) reference = nullptr;
        const Token value = reference ? S.Lex.Peek() : Token{};
        Guard(line, [&] { target->DefineProperties(R); });
        S.PropName = {};
        if (S.Handled) {
            const std::string what = "defined property '" + std::string(path) + "' of " + std::string(C.ClassName());
            // A defined property must consume exactly its one value, lists included, or the next
            // entry would be read from the middle of a value.
            if (S.InList) Fail(line, what + " did not read its list to the end");
            if (S.ValuesLeft > 0) Fail(line, what + " did not read its value");
            // A reference published under the same name takes the value as
            // well, as any reference does; what it cannot resolve is the
            // defined property's.
            if (reference && value.Kind == TokKind::Ident) {
                // nil clears the reference at once. Any other name becomes a fixup marked Defined,
                // which ResolveFixups quietly passes over when the name does not resolve to a
                // component of the right class.
                if (SameText(value.Text, "nil"))
                    Guard(line, [&] { reference->SetComponent(*target, nullptr); });
                else
                    S.Fixups.push_back({target, reference, std::string(value.Text), value.Line, std::string(path),
                                        C.ClassName(), true});
            }
            return;
        }
        // No defined property took the entry, so the value functions refuse to read it from here
        // on.
        S.ValuesLeft = 0;

        const TPropInfo* p = GetPropInfo(target->ClassType(), last);
        // When the property is known, a Name entry on the component itself is refused, because the
        // heading gives the name. A property called Name on a nested object (target != &C) is set
        // normally.
        if (!p) UnknownProperty(line, path, C);
        // The heading names the component, checked and known to references.
        if (target == &C && SameText(last, "Name"))
            Fail(line, "the name of a " + std::string(C.ClassName()) + " is given in its object's heading");
        ReadValue(*target, *p, C, path);
    }

    // The entry's value is passed over first: a form another program wrote
    // fails on the property we do not have, not on something inside its value.
    [[noreturn]] void UnknownProperty(int Line, std::string_view Path, const TComponent& C) {
        // The whole value is passed over first, so the error names the missing property at the
        // entry's line rather than something inside a value that is never used.
        SkipValue();
        Fail(Line, "unknown property '" + std::string(Path) + "' of " + std::string(C.ClassName()));
    }

    // Passes over one value to its end: a string, number, identifier or
    // binary data, or a set, list or collection with all it holds (items,
    // their entries and nested values, over any number of lines). A
    // character without a Windows-1252 form does not matter here, as the
    // value is not kept. Nothing is taken when no value follows.
    void SkipValue() {
        // "( 'a' 'b' )" pushes ')', takes both strings and stops at the matching ')'. Outside
        // brackets exactly one token is taken. Inside brackets '=', names and 'end' are ordinary
        // tokens, so the entries of a collection are passed over too.
        S.Lex.Lenient = true;
        std::string open;  // the closing bracket of each open bracket, innermost last
        do {
            const Token& t = S.Lex.Peek();
            // c is the symbol itself, '\0' for end of file, or ' ' for any other token.
            const char c = t.Kind == TokKind::Symbol ? t.Text[0] : t.Kind == TokKind::End ? '\0' : ' ';
            const bool closes = c == '\0' || c == ')' || c == ']' || c == '>';
            // A closing bracket, end of file or separator at the top level means that no value
            // follows, so nothing is taken.
            if (open.empty() && (closes || c == '=' || c == ':' || c == ',')) break;  // no value
            // End of file inside brackets counts as a closing token that matches nothing, so it
            // fails with, for example, "expected ')', found end of file".
            if (closes && c != open.back())
                Fail(t.Line, "expected '" + open.substr(open.size() - 1) + "', found " + Describe(t));
            if (closes) open.pop_back();
            if (c == '(') open += ')';
            if (c == '[') open += ']';
            if (c == '<') open += '>';
            S.Lex.Next();
        } while (!open.empty());
        S.Lex.Lenient = false;
    }

    [[noreturn]] void WrongType(const Token& Found, const TPropInfo& P, const std::string& What,
                                std::string_view Path) {
        // For an object property the message suggests setting its own properties, with the first
        // published property's name as the example, or Name when the class publishes none.
        if (P.Kind() == TTypeKind::tkClass) {
            const auto& inner = GetPropList(*P.ClassType);
            const std::string_view example = inner.empty() ? "Name" : inner.front()->Name;
            Fail(Found.Line, What + " is an object; set its properties (" + std::string(Path) + "." +
                                 std::string(example) + " = ...)");
        }
        Fail(Found.Line, What + " needs " + Needs(P) + ", not " + Describe(Found));
    }

    [[noreturn]] void UnknownValue(const Token& Found, const std::string& What) {
        Fail(Found.Line, "unknown value " + Describe(Found) + " for " + What);
    }

    void ReadValue(TPersistent& Target, const TPropInfo& P, TComponent& C, std::string_view Path) {
        const std::string what = "property '" + std::string(Path) + "' of " + std::string(C.ClassName());
        // The value's first token is taken before the kind is known. Sets and lists read the rest
        // of their tokens inside their own case.
        Token t = S.Lex.Next();
        switch (P.Kind()) {
            case TTypeKind::tkInteger: {
                int64_t v = 0;
                // A plain integer or, when the type has an ident map, a name from that map
                // (BackColor = clWhite). Either way the value must then lie within MinValue to
                // MaxValue.
                if (t.Kind == TokKind::Integer) {
                    v = t.Int;
                } else if (t.Kind == TokKind::Ident && !P.PropType->Idents.empty()) {
                    bool found = false;
                    for (const TIdentMapEntry& e : P.PropType->Idents)
                        if (SameText(e.Name, t.Text)) {
                            v = e.Value;
                            found = true;
                            break;
                        }
                    if (!found) UnknownValue(t, what);
                } else {
                    WrongType(t, P, what, Path);
                }
                if (v < P.PropType->MinValue || v > P.PropType->MaxValue)
                    Fail(t.Line, "value " + std::string(t.Text) + " out of range for " + what + " (" +
                                     std::to_string(P.PropType->MinValue) + " to " +
                                     std::to_string(P.PropType->MaxValue) + ")");
                Guard(t.Line, [&] { P.SetOrd(Target, v); });
                break;
            }
            case TTypeKind::tkEnumeration: {
                if (t.Kind != TokKind::Ident) WrongType(t, P, what, Path);
                // The name's index in Names is the ordinal that is set.
                const int i = IndexOfName(P.PropType->Names, t.Text);
                if (i < 0) UnknownValue(t, what);
                Guard(t.Line, [&] { P.SetOrd(Target, i); });
                break;
            }
            case TTypeKind::tkSet: {
                if (!IsSymbol(t, '[')) WrongType(t, P, what, Path);
                // Each element sets bit i, its ordinal. If fsBold is name 0 and fsItalic name 1,
                // then [fsBold, fsItalic] gives 3. [] gives 0, a repeated element sets the same
                // bit, and a trailing comma fails because a name is expected.
                uint64_t bits = 0;
                if (IsSymbol(S.Lex.Peek(), ']')) {
                    S.Lex.Next();
                } else {
                    while (true) {
                        const Token e = S.Lex.Next();
                        if (e.Kind != TokKind::Ident) Fail(e.Line, "expected a set element, found " + Describe(e));
                        const int i = IndexOfName(P.PropType->Names, e.Text);
                        if (i < 0) UnknownValue(e, what);
                        bits |= uint64_t(1) << i;
                        const Token sep = S.Lex.Next();
                        if (IsSymbol(sep, ']')) break;
                        if (!IsSymbol(sep, ',')) Fail(sep.Line, "expected ',' or ']' in a set, found " + Describe(sep));
                    }
                }
                Guard(t.Line, [&] { P.SetOrd(Target, static_cast<int64_t>(bits)); });
                break;
            }
            case TTypeKind::tkFloat: {
                if (t.Kind != TokKind::Integer && t.Kind != TokKind::Float) WrongType(t, P, what, Path);
                const double v = t.Kind == TokKind::Integer ? static_cast<double>(t.Int) : t.Float;
                // Written as a negation so that a NaN fails too. An integer such as 2 is accepted
                // and read as 2.0.
                if (!(v >= P.PropType->MinFloat && v <= P.PropType->MaxFloat))
                    Fail(t.Line, "value " + ShortFloat(v) + " out of range for " + what + " (" +
                                     ShortFloat(P.PropType->MinFloat) + " to " + ShortFloat(P.PropType->MaxFloat) +
                                     ")");
                Guard(t.Line, [&] { P.SetFloat(Target, v); });
                break;
            }
            case TTypeKind::tkString:
                if (t.Kind != TokKind::String) WrongType(t, P, what, Path);
                Guard(t.Line, [&] { P.SetStr(Target, t.Str); });
                break;
            case TTypeKind::tkStrings: {
                // Items are strings up to the ')'; ( ) gives an empty list. End of file inside the
                // list is a token of another kind, which WrongType reports.
                if (!IsSymbol(t, '(')) WrongType(t, P, what, Path);
                std::vector<std::string> items;
                while (!IsSymbol(S.Lex.Peek(), ')')) {
                    Token item = S.Lex.Next();
                    if (item.Kind != TokKind::String) WrongType(item, P, what, Path);
                    items.push_back(std::move(item.Str));
                }
                S.Lex.Next();
                Guard(t.Line, [&] { P.SetStrings(Target, items); });
                break;
            }
            // An object property takes no value of its own. WrongType does not return, so control
            // never falls through to the next case.
            case TTypeKind::tkClass: WrongType(t, P, what, Path);
            // A name is only recorded here and resolved once the whole form is read, so it may
            // refer to an object further down. nil is set at once.
            case TTypeKind::tkComponent:
                if (t.Kind != TokKind::Ident) WrongType(t, P, what, Path);
                if (SameText(t.Text, "nil")) {
                    Guard(t.Line, [&] { P.SetComponent(Target, nullptr); });
                } else {
                    S.Fixups.push_back({&Target, &P, std::string(t.Text), t.Line, std::string(Path), C.ClassName()});
                }
                break;
            case TTypeKind::tkMethod: {
                // A handler is a published method of the root, found by name,
                // whose parameter list fits the event.
                if (t.Kind != TokKind::Ident) WrongType(t, P, what, Path);
                if (SameText(t.Text, "nil")) {
                    P.SetMethod(Target, nullptr, nullptr);
                    break;
                }
                // The root's published methods come first; OnFindMethod is asked only when the
                // root's class has no method of that name.
                const TMethodInfo* m = FindMethod(S.Root->ClassType(), t.Text);
                if (!m && R.OnFindMethod) Guard(t.Line, [&] { m = R.OnFindMethod(t.Text); });
                if (!m)
                    Fail(t.Line, "unknown method '" + std::string(t.Text) + "' of " +
                                     std::string(S.Root->ClassName()) + " for " + what);
                // SetMethod reports false when the method's parameters do not fit the event's
                // type, and that is reported as an error.
                if (!P.SetMethod(Target, S.Root, m))
                    Fail(t.Line, "method '" + std::string(t.Text) + "' of " + std::string(S.Root->ClassName()) +
                                     " does not fit " + what + " (a " + std::string(P.PropType->Name) + ")");
                break;
            }
        }
    }

    // A component by name or by a dotted path (see Filer.h).
    TComponent* Resolve(std::string_view Name) {
        // For "Source1", the root's components are searched first, then the root's own name, then
        // the root owner's components. For "Module.Source", Module is found that way and Source is
        // looked up among the components Module owns, one step for each further dot.
        const size_t dot = Name.find('.');
        const std::string_view first = Name.substr(0, dot);
        TComponent* c = nullptr;
        if (const auto it = S.Names.find(Lower(first)); it != S.Names.end())
            c = it->second;
        else if (SameText(first, S.Root->Name()))
            c = S.Root;
        else if (S.RootOwner)
            c = S.RootOwner->FindComponent(first);
        if (dot == std::string_view::npos) return c;
        for (size_t start = dot + 1; c && start <= Name.size();) {
            const size_t next = std::min(Name.find('.', start), Name.size());
            c = c->FindComponent(Name.substr(start, next - start));
            start = next + 1;
        }
        return c;
    }

    // References are resolved in the order of the form, after the whole body is read, so a name
    // may refer to an object that comes later. A component must be of the property's class or a
    // class derived from it.
    void ResolveFixups() {
        for (const auto& f : S.Fixups) {
            const std::string what = "property '" + f.Path + "' of " + std::string(f.ClassName);
            TComponent* c = Resolve(f.Name);
            // A fixup that a defined property shares is dropped silently when its name is unknown
            // or names a component of another class; the defined property has already read the
            // value.
            if (f.Defined && (!c || !c->ClassType().InheritsFrom(*f.Prop->ClassType))) continue;
            if (!c) Fail(f.Line, "unknown component '" + f.Name + "' for " + what);
            if (!c->ClassType().InheritsFrom(*f.Prop->ClassType))
                Fail(f.Line, what + " needs a " + std::string(f.Prop->ClassType->ClassName) + ", not '" + f.Name +
                                 "' (a " + std::string(c->ClassName()) + ")");
            Guard(f.Line, [&] { f.Prop->SetComponent(*f.Instance, c); });
        }
        S.Fixups.clear();
    }

    // ---- Values for defined properties

    Token TakeValue() {
        // Outside a list the entry gives one value, and ValuesLeft drops to 0. Inside a list items
        // are given until ')'. A defined list is read as ReadListBegin, then items until
        // EndOfList, then ReadListEnd.
        if (!S.InList && S.ValuesLeft == 0) Fail(S.Lex.Peek().Line, EntryText() + " has no further value");
        if (S.InList && IsSymbol(S.Lex.Peek(), ')')) Fail(S.Lex.Peek().Line, EntryText() + " has no further item");
        Token t = S.Lex.Next();
        if (!S.InList) S.ValuesLeft = 0;
        return t;
    }

    std::string EntryText() const {
        return "property '" + std::string(S.EntryPath) + "' of " + std::string(S.EntryClass);
    }

    [[noreturn]] void WrongValue(const Token& T, const std::string& Needed) {
        Fail(T.Line, EntryText() + " needs " + Needed + ", not " + Describe(T));
    }

private:
    TReader& R;
    TReader::TState& S;
};

// The steps run in order: heading, root, name index, body, a check for text after the last 'end',
// references, then Loaded for each component in the order of the form, the root first.
TComponent* TReader::ReadRootComponent(TComponent* Root, TComponent* AOwner) {
    TState& s = *F;
    FormReading reading(*this, s);
    std::unique_ptr<TComponent> newRoot;
    try {
        reading.ExpectObject();
        const Header h = reading.ReadHeader();
        if (Root) {
            s.Root = Root;
            s.RootOwner = Root->Owner();
            reading.ReadIntoRoot(h, *Root);
        } else {
            s.Root = reading.ReadNewRoot(h, AOwner, newRoot);
            s.RootOwner = AOwner;
        }
        // Root() is set before the body is read, so DefineProperties calls can already see the
        // root.
        FRoot = s.Root;
        reading.IndexRootComponents();
        reading.ReadBody(*s.Root, 1);
        const Token& t = s.Lex.Peek();
        if (t.Kind != TokKind::End) reading.Fail(t.Line, "text after the form's last 'end': " + Describe(t));
        reading.ResolveFixups();
        for (const auto& [component, line] : s.Read) {
            TComponent* c = component;
            reading.Guard(line, [&] { c->Loaded(); });
        }
    } catch (...) {
        // Nothing the read created stays alive.
        if (newRoot) {
            // The created components are owned by the new root, so only the root is destroyed
            // here.
            newRoot.reset();
        } else {
            // An existing root stays with the caller: the components created are deleted in
            // reverse order, and only the root's loading flags are cleared, so property values it
            // was given remain.
            for (auto it = s.Created.rbegin(); it != s.Created.rend(); ++it) delete *it;
            if (Root) ChangeState(*Root, 0, csLoading | csReading);
        }
        s.Created.clear();
        s.Read.clear();
        FRoot = nullptr;
        throw;
    }
    s.Created.clear();
    s.Read.clear();
    // On success, a new root passes to AOwner when one was given, otherwise to the caller; an
    // existing root is returned as it is.
    return newRoot ? newRoot.release() : Root;
}

// While reading, WriteData and HasData play no part. ReadData runs only for the entry now offered,
// only when its name matches, and only for the first matching definition.
void TReader::DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc&, bool) {
    TState& s = *F;
    if (s.Handled || s.PropName.empty() || !ReadData || !SameText(Name, s.PropName)) return;
    s.Handled = true;
    ReadData(*this);
}

TValueType TReader::NextValue() {
    TState& s = *F;
    // vaNull means the value has been taken. Inside a list a ')' is a symbol of none of the kinds
    // below and also gives vaNull, which marks the list's end.
    if (!s.InList && s.ValuesLeft == 0) return TValueType::vaNull;
    const Token& t = s.Lex.Peek();
    switch (t.Kind) {
        case TokKind::End: return TValueType::vaNull;
        case TokKind::Integer: return TValueType::vaInteger;
        case TokKind::Float: return TValueType::vaFloat;
        case TokKind::String: return TValueType::vaString;
        case TokKind::Binary: return TValueType::vaBinary;
        case TokKind::Ident:
            if (SameText(t.Text, "True")) return TValueType::vaTrue;
            if (SameText(t.Text, "False")) return TValueType::vaFalse;
            if (SameText(t.Text, "nil")) return TValueType::vaNil;
            return TValueType::vaIdent;
        case TokKind::Symbol:
            if (IsSymbol(t, '(')) return TValueType::vaList;
            if (IsSymbol(t, '[')) return TValueType::vaSet;
            if (IsSymbol(t, '<')) return TValueType::vaCollection;
            return TValueType::vaNull;
    }
    return TValueType::vaNull;
}

std::string TReader::ReadIdent() {
    FormReading r(*this, *F);
    const Token t = r.TakeValue();
    if (t.Kind != TokKind::Ident) r.WrongValue(t, "an identifier");
    return std::string(t.Text);
}

std::string TReader::ReadString() {
    FormReading r(*this, *F);
    Token t = r.TakeValue();
    if (t.Kind != TokKind::String) r.WrongValue(t, "a string");
    return std::move(t.Str);
}

int64_t TReader::ReadInt64() {
    FormReading r(*this, *F);
    const Token t = r.TakeValue();
    if (t.Kind != TokKind::Integer) r.WrongValue(t, "an integer");
    return t.Int;
}

int TReader::ReadInteger() {
    // The line is taken before ReadInt64 consumes the token, so a range error such as 3000000000
    // points at the value's line.
    const int line = F->Lex.Peek().Line;
    const int64_t v = ReadInt64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        F->Lex.Fail(line, "value " + std::to_string(v) + " out of range for property '" + std::string(F->EntryPath) +
                              "' of " + std::string(F->EntryClass));
    return static_cast<int>(v);
}

double TReader::ReadFloat() {
    FormReading r(*this, *F);
    const Token t = r.TakeValue();
    // An integer is accepted and converted, so "Scale = 2" reads as 2.0.
    if (t.Kind == TokKind::Integer) return static_cast<double>(t.Int);
    if (t.Kind != TokKind::Float) r.WrongValue(t, "a number");
    return t.Float;
}

bool TReader::ReadBoolean() {
    FormReading r(*this, *F);
    const Token t = r.TakeValue();
    // True and False are identifiers matched without regard to letter case.
    if (IsKeyword(t, "True")) return true;
    if (!IsKeyword(t, "False")) r.WrongValue(t, "True or False");
    return false;
}

void TReader::ReadListBegin() {
    FormReading r(*this, *F);
    // Checked before any token is taken, so a nested '(' stays unread when the error is thrown.
    if (F->InList) Error("lists do not nest");
    const Token t = r.TakeValue();
    if (!IsSymbol(t, '(')) r.WrongValue(t, "a list");
    F->InList = true;
}

// Only peeks at the next token and does not check that a list is open.
bool TReader::EndOfList() { return IsSymbol(F->Lex.Peek(), ')'); }

void TReader::ReadListEnd() {
    if (!F->InList) Error("no list to end");
    // The ')' is taken directly and not through TakeValue, which refuses a ')' inside a list.
    const Token t = F->Lex.Next();
    if (!IsSymbol(t, ')')) F->Lex.Fail(t.Line, "expected ')' at the end of a list, found " + Describe(t));
    F->InList = false;
}

// ---------------------------------------------------------------- Entry points

std::unique_ptr<TComponent> ReadComponentText(std::string_view Text, std::string_view FileName) {
    // The reader copies Text into its state and lives only for this call, so Text needs to stay
    // valid only during the call.
    TReader reader(Text, std::string(FileName));
    return std::unique_ptr<TComponent>(reader.ReadRootComponent(nullptr, nullptr));
}

TComponent& ReadComponentText(std::string_view Text, std::string_view FileName, TComponent& AOwner) {
    TReader reader(Text, std::string(FileName));
    return *reader.ReadRootComponent(nullptr, &AOwner);
}

void ReadRootComponentText(TComponent& Root, std::string_view Text, std::string_view FileName) {
    TReader reader(Text, std::string(FileName));
    reader.ReadRootComponent(&Root);
}

namespace {
std::string ReadFile(const std::string& Path) {
    // Binary mode keeps the bytes as they are; a '\r' before '\n' is passed over as space by the
    // lexer.
    std::ifstream in(Path, std::ios::binary);
    if (!in) throw EReadError(Path, 0, std::string("cannot open the file: ") + std::strerror(errno));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw EReadError(Path, 0, "cannot read the file");
    return text;
}
}  // namespace

std::unique_ptr<TComponent> ReadComponentFile(const std::string& Path) {
    return ReadComponentText(ReadFile(Path), Path);
}

TComponent& ReadComponentFile(const std::string& Path, TComponent& AOwner) {
    return ReadComponentText(ReadFile(Path), Path, AOwner);
}

std::unique_ptr<TComponent> ReadComponentFile(const std::string& Path, const TFindMethodProc& FindMethod,
                                              TFormBaseline* Baseline) {
    TReader reader(ReadFile(Path), Path);
    reader.OnFindMethod = FindMethod;
    // The baseline is attached before the read starts, so it hears every entry.
    if (Baseline) Baseline->Listen(reader);
    return std::unique_ptr<TComponent>(reader.ReadRootComponent(nullptr, nullptr));
}

// ---------------------------------------------------------------- TMethodNames

const TMethodInfo* TMethodNames::Find(std::string_view Name) {
    // Names are compared without regard to case, so after "onclick" a search for "OnClick" returns
    // the same method. A new name is kept in its own heap string, whose address stays the same as
    // FNames grows.
    for (const auto& m : FMethods)
        if (SameText(m->Name, Name)) return m.get();
    FNames.push_back(std::make_unique<std::string>(Name));
    FMethods.push_back(std::make_unique<TMethodInfo>(TMethodInfo{*FNames.back()}));
    return FMethods.back().get();
}

}  // namespace kdx
