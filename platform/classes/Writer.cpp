// The form writer: a component tree as the text form format (see Filer.h).

#include <charconv>
#include <cmath>
#include <typeinfo>

#include "platform/text/Cp1252.h"
#include "platform/classes/Filer.h"

namespace kdx {

namespace {

constexpr int kIndentWidth = 2;
// Longest piece of a string on one line, in characters.
constexpr size_t kStringPiece = 64;
// How deep objects held by objects are written (Font inside a control).
constexpr int kMaxObjectDepth = 16;

bool IsIdent(std::string_view Text) {
    if (Text.empty()) return false;
    bool start = true;
    for (const char c : Text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (c == '.' && !start) {
            start = true;
            continue;
        }
        if (!(letter || (digit && !start))) return false;
        start = false;
    }
    return !start;
}

// A component's name: an identifier without dots, and not nil (which a
// reference reads as none).
bool IsName(std::string_view Text) {
    const bool nil = Text.size() == 3 && (Text[0] | 0x20) == 'n' && (Text[1] | 0x20) == 'i' && (Text[2] | 0x20) == 'l';
    return IsIdent(Text) && Text.find('.') == std::string_view::npos && !nil;
}

// One piece of a string: UTF-8 in quotes, control characters and the five
// undefined bytes by their code point ('a'#13#10'b').
void AppendPiece(std::string& Out, std::string_view Piece) {
    if (Piece.empty()) {
        Out += "''";
        return;
    }
    bool quoted = false;
    for (const unsigned char b : Piece) {
        const char32_t u = Cp1252ToUnicode(b);
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) {
            if (quoted) Out += '\'';
            quoted = false;
            Out += '#';
            Out += std::to_string(static_cast<unsigned>(u));
            continue;
        }
        if (!quoted) Out += '\'';
        quoted = true;
        if (b == '\'')
            Out += "''";
        else
            AppendUtf8(Out, u);
    }
    if (quoted) Out += '\'';
}

std::string Indent(int Level) { return std::string(static_cast<size_t>(Level) * kIndentWidth, ' '); }

}  // namespace

TWriter::TWriter() = default;
TWriter::~TWriter() = default;

void TWriter::WriteRootComponent(TComponent& Root) {
    FRoot = &Root;
    FIndent = 0;
    WriteObject(Root, 1);
}

void TWriter::WriteObject(TComponent& C, int Depth) {
    const TClassInfo& cls = C.ClassType();
    const std::string who = C.Name().empty() ? "a " + std::string(cls.ClassName) : "'" + C.Name() + "'";
    if (Depth > kMaxFormDepth)
        throw EWriteError("objects nested more than " + std::to_string(kMaxFormDepth) + " deep at " + who);
    if (!cls.Type || typeid(C) != *cls.Type)
        throw EWriteError("cannot write " + who + ": its class declares no class information of its own (it is not a " +
                          std::string(cls.ClassName) + ")");
    if (!C.Name().empty() && !IsName(C.Name()))
        throw EWriteError("cannot write the component named '" + C.Name() + "': not a name a form can hold");

    FText += Indent(FIndent) + "object ";
    if (!C.Name().empty()) FText += C.Name() + ": ";
    FText += std::string(cls.ClassName) + "\n";
    ++FIndent;
    C.FComponentState |= csWriting;
    WriteProperties(C, "", 0);
    C.GetChildren([&](TComponent* Child) { WriteObject(*Child, Depth + 1); }, FRoot);
    C.FComponentState &= ~static_cast<uint32_t>(csWriting);
    --FIndent;
    FText += Indent(FIndent) + "end\n";
}

void TWriter::WriteProperties(TPersistent& Instance, const std::string& Prefix, int Depth) {
    if (Depth > kMaxObjectDepth)
        throw EWriteError("objects held inside one another more than " + std::to_string(kMaxObjectDepth) +
                          " deep at '" + Prefix + "'");
    for (const TPropInfo* p : GetPropList(Instance.ClassType()))
        if (p->Stored) WriteProperty(Instance, *p, Prefix, Depth);
    FPrefix = Prefix;
    Instance.DefineProperties(*this);
    FPrefix.clear();
}

void TWriter::WriteProperty(TPersistent& Instance, const TPropInfo& P, const std::string& Prefix, int Depth) {
    const std::string path = Prefix + std::string(P.Name);
    const auto badValue = [&](const std::string& What) {
        return EWriteError("cannot write property '" + path + "' of " + std::string(Instance.ClassName()) + ": " +
                           What);
    };
    switch (P.Kind()) {
        case TTypeKind::tkInteger: {
            const int64_t v = P.GetOrd(Instance);
            if (P.HasDefault && v == P.Default) return;
            PropertyStart(path);
            std::string_view name;
            for (const TIdentMapEntry& e : P.PropType->Idents)
                if (e.Value == v) {
                    name = e.Name;
                    break;
                }
            if (name.empty())
                WriteInteger(v);
            else
                WriteIdent(name);
            break;
        }
        case TTypeKind::tkEnumeration: {
            const int64_t v = P.GetOrd(Instance);
            if (P.HasDefault && v == P.Default) return;
            const auto& names = P.PropType->Names;
            if (v < 0 || static_cast<uint64_t>(v) >= names.size())
                throw badValue(std::to_string(v) + " is not a " + std::string(P.PropType->Name) + " value");
            PropertyStart(path);
            WriteIdent(names[static_cast<size_t>(v)]);
            break;
        }
        case TTypeKind::tkSet: {
            const int64_t v = P.GetOrd(Instance);
            if (P.HasDefault && v == P.Default) return;
            const auto& names = P.PropType->Names;
            const auto bits = static_cast<uint64_t>(v);
            if (names.size() < 64 && (bits >> names.size()) != 0)
                throw badValue("the set holds elements that " + std::string(P.PropType->Name) + " has no name for");
            PropertyStart(path);
            BeginValue();
            FText += '[';
            bool first = true;
            for (size_t i = 0; i < names.size(); ++i)
                if (bits & (uint64_t(1) << i)) {
                    FText += first ? "" : ", ";
                    FText += names[i];
                    first = false;
                }
            FText += ']';
            break;
        }
        case TTypeKind::tkFloat: {
            const double v = P.GetFloat(Instance);
            if (!std::isfinite(v)) throw badValue("it is not a finite number");
            PropertyStart(path);
            WriteFloat(v);
            break;
        }
        case TTypeKind::tkString:
            PropertyStart(path);
            WriteString(P.GetStr(Instance));
            break;
        case TTypeKind::tkStrings:
            PropertyStart(path);
            WriteListBegin();
            for (const std::string& s : P.GetStrings(Instance)) WriteString(s);
            WriteListEnd();
            break;
        case TTypeKind::tkClass:
            if (TPersistent* inner = P.GetObject(Instance)) {
                const std::string prefix = FPrefix;
                WriteProperties(*inner, path + ".", Depth + 1);
                FPrefix = prefix;
            }
            return;
        case TTypeKind::tkComponent: {
            const TComponent* c = P.GetComponent(Instance);
            if (!c) return;
            // The name a reader resolves: relative to the root, or through a
            // component owned by the root's owner; none when a name is missing.
            std::string ref;
            if (c == FRoot) {
                ref = c->Name();
            } else {
                for (const TComponent* x = c; x; x = x->Owner()) {
                    if (x->Name().empty()) {
                        ref.clear();
                        break;
                    }
                    ref = ref.empty() ? x->Name() : x->Name() + "." + ref;
                    const TComponent* owner = x->Owner();
                    if (owner == FRoot || (owner && owner == FRoot->Owner())) break;
                    if (!owner) ref.clear();
                }
            }
            if (ref.empty()) return;
            PropertyStart(path);
            WriteIdent(ref);
            break;
        }
        case TTypeKind::tkMethod: {
            // Only a handler that the root publishes can be named in a form.
            const std::string_view name = MethodName(P, Instance, FRoot);
            if (name.empty()) return;
            PropertyStart(path);
            WriteIdent(name);
            break;
        }
    }
    FText += '\n';
}

void TWriter::PropertyStart(const std::string& Path) {
    FText += Indent(FIndent) + Path + " =";
    FValuesLeft = 1;
}

void TWriter::DefineProperty(std::string_view Name, const TReaderProc&, const TWriterProc& WriteData, bool HasData) {
    if (!HasData || !WriteData) return;
    const std::string path = FPrefix + std::string(Name);
    const std::string prefix = FPrefix;
    PropertyStart(path);
    WriteData(*this);
    FPrefix = prefix;
    if (FInList) throw EWriteError("defined property '" + path + "' did not end its list");
    if (FValuesLeft > 0) throw EWriteError("defined property '" + path + "' wrote no value");
    FText += '\n';
}

// Where a value goes: after "Name =" or, in a list, on a line of its own.
void TWriter::BeginValue() {
    if (FInList) {
        FText += "\n" + Indent(FIndent + 1);
        return;
    }
    if (FValuesLeft == 0) throw EWriteError("a property takes one value (write a list for more)");
    FValuesLeft = 0;
    FText += ' ';
}

void TWriter::WriteIdent(std::string_view Ident) {
    if (!IsIdent(Ident)) throw EWriteError("'" + std::string(Ident) + "' is not an identifier");
    BeginValue();
    FText += Ident;
}

void TWriter::WriteString(std::string_view Value) {
    // Pieces of at most kStringPiece characters, joined by '+' at the end of
    // each line; a string of several pieces starts on a line of its own.
    if (Value.size() <= kStringPiece) {
        BeginValue();
        AppendPiece(FText, Value);
        return;
    }
    if (FInList) {
        FText += "\n" + Indent(FIndent + 1);
    } else {
        if (FValuesLeft == 0) throw EWriteError("a property takes one value (write a list for more)");
        FValuesLeft = 0;
        FText += "\n" + Indent(FIndent + 1);
    }
    for (size_t i = 0; i < Value.size(); i += kStringPiece) {
        if (i > 0) FText += " +\n" + Indent(FIndent + 1);
        AppendPiece(FText, Value.substr(i, kStringPiece));
    }
}

void TWriter::WriteInteger(int64_t Value) {
    BeginValue();
    FText += std::to_string(Value);
}

void TWriter::WriteFloat(double Value) {
    if (!std::isfinite(Value)) throw EWriteError("cannot write a float that is not a finite number");
    BeginValue();
    // The shortest text that reads back as the same number, always with a
    // point or an exponent so that it reads back as a float.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, Value);
    std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    FText += text;
    if (text.find_first_of(".e") == std::string_view::npos) FText += ".0";
}

void TWriter::WriteBoolean(bool Value) { WriteIdent(Value ? "True" : "False"); }

void TWriter::WriteListBegin() {
    if (FInList) throw EWriteError("lists do not nest");
    BeginValue();
    FText += '(';
    FInList = true;
}

void TWriter::WriteListEnd() {
    if (!FInList) throw EWriteError("no list to end");
    FText += ')';
    FInList = false;
}

std::string WriteComponentText(TComponent& Root) {
    TWriter writer;
    writer.WriteRootComponent(Root);
    return writer.Text();
}

}  // namespace kdx
