// The form writer: a component tree as the text form format (see Filer.h).

#include <algorithm>
#include <charconv>
#include <cmath>
#include <tuple>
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
    // start is true at the beginning and after each dot, so a part may not be empty or begin with
    // a digit: "Panel1.Edit1" passes, while "1A", ".A" and "A." fail.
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
    // Or-ing 0x20 lowers an ASCII letter, so nil, NIL and Nil are all refused.
    const bool nil = Text.size() == 3 && (Text[0] | 0x20) == 'n' && (Text[1] | 0x20) == 'i' && (Text[2] | 0x20) == 'l';
    return IsIdent(Text) && Text.find('.') == std::string_view::npos && !nil;
}

// One piece of a string: UTF-8 in quotes, control characters and the five
// undefined bytes by their code point ('a'#13#10'b').
void AppendPiece(std::string& Out, std::string_view Piece) {
    // An empty piece still needs a value on the line: a pair of quotes.
    if (Piece.empty()) {
        Out += "''";
        return;
    }
    bool quoted = false;
    for (const unsigned char b : Piece) {
        const char32_t u = Cp1252ToUnicode(b);
        // A byte whose code point is a control character or DEL closes any open quote and goes out
        // as #number, so "a", CR, LF, "b" becomes 'a'#13#10'b'.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) {
            if (quoted) Out += '\'';
            quoted = false;
            Out += '#';
            Out += std::to_string(static_cast<unsigned>(u));
            continue;
        }
        if (!quoted) Out += '\'';
        quoted = true;
        // A quote inside the quotes is doubled; any other byte goes out as the UTF-8 of its code
        // point.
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
    // A subclass without class information of its own reports its parent's; written under that
    // class name, it would be read back as the parent class.
    if (!cls.Type || typeid(C) != *cls.Type)
        throw EWriteError("cannot write " + who + ": its class declares no class information of its own (it is not a " +
                          std::string(cls.ClassName) + ")");
    if (!C.Name().empty() && !IsName(C.Name()))
        throw EWriteError("cannot write the component named '" + C.Name() + "': not a name a form can hold");

    FText += Indent(FIndent) + "object ";
    if (!C.Name().empty()) FText += C.Name() + ": ";
    FText += std::string(cls.ClassName) + "\n";
    ++FIndent;
    // csWriting stays set while the component's own entries and its children are written, and is
    // cleared before its "end".
    C.FComponentState |= csWriting;
    FComponent = &C;
    // A component recorded without entries has its values all the same.
    if (FRecording) FRecording->Add(*FRoot, C);
    // FEntries and begin cover this component's own entries only; ArrangeEntries runs before the
    // children are written, so their text is never reordered.
    FEntries.clear();
    const size_t begin = FText.size();
    WriteProperties(C, "", 0);
    ArrangeEntries(begin);
    C.GetChildren([&](TComponent* Child) { WriteObject(*Child, Depth + 1); }, FRoot);
    C.FComponentState &= ~static_cast<uint32_t>(csWriting);
    --FIndent;
    FText += Indent(FIndent) + "end\n";
}

void TWriter::WriteProperties(TPersistent& Instance, const std::string& Prefix, int Depth) {
    if (Depth > kMaxObjectDepth)
        throw EWriteError("objects held inside one another more than " + std::to_string(kMaxObjectDepth) +
                          " deep at '" + Prefix + "'");
    // Entries with Stored false are skipped; the order is the class's flattened one, ancestors'
    // properties first.
    for (const TPropInfo* p : GetPropList(Instance.ClassType()))
        if (p->Stored) WriteProperty(Instance, *p, Prefix, Depth);
    // DefineProperty puts FPrefix before the names it writes, so a held object's defined
    // properties come out under its path, such as "Font.".
    FPrefix = Prefix;
    Instance.DefineProperties(*this);
    FPrefix.clear();
}

void TWriter::WriteProperty(TPersistent& Instance, const TPropInfo& P, const std::string& Prefix, int Depth) {
    // start marks where this entry's text begins, so that EndEntry can record, drop or place it.
    const std::string path = Prefix + std::string(P.Name);
    const size_t start = FText.size();
    const auto badValue = [&](const std::string& What) {
        return EWriteError("cannot write property '" + path + "' of " + std::string(Instance.ClassName()) + ": " +
                           What);
    };
    switch (P.Kind()) {
        case TTypeKind::tkInteger: {
            const int64_t v = P.GetOrd(Instance);
            // A default value is skipped unless the form being rewritten had the entry: with
            // Default 25, Height = 25 is written only when the baseline gives that path.
            if (P.HasDefault && v == P.Default && !Given(path)) return;
            PropertyStart(path);
            std::string_view name;
            // The first named value equal to v is written as its name; anything else is written as
            // a number.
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
            if (P.HasDefault && v == P.Default && !Given(path)) return;
            const auto& names = P.PropType->Names;
            // An ordinal outside the names, say 2 for Boolean, has no name to write, so it is
            // refused.
            if (v < 0 || static_cast<uint64_t>(v) >= names.size())
                throw badValue(std::to_string(v) + " is not a " + std::string(P.PropType->Name) + " value");
            PropertyStart(path);
            WriteIdent(names[static_cast<size_t>(v)]);
            break;
        }
        case TTypeKind::tkSet: {
            const int64_t v = P.GetOrd(Instance);
            if (P.HasDefault && v == P.Default && !Given(path)) return;
            const auto& names = P.PropType->Names;
            const auto bits = static_cast<uint64_t>(v);
            // Bits above the last name are refused: with three names, 0b1001 >> 3 is 1. With 64
            // names the shift would be undefined, so the check is skipped.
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
            // Default is an int64_t, so only a whole default can match: a default of 1 matches
            // 1.0.
            if (P.HasDefault && v == static_cast<double>(P.Default) && !Given(path)) return;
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
            // A held object writes no line of its own; each of its properties becomes an entry
            // under "Name.". FPrefix is saved because the nested WriteProperties clears it.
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
                // Walks up the owners building a dotted path: Edit1, owned by Frame1, which the
                // root owns, gives "Frame1.Edit1". An unnamed component on the way, or a null
                // owner reached first, leaves ref empty.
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
    // The line end is part of the entry's text, so ArrangeEntries moves entries as whole lines.
    FText += '\n';
    EndEntry(start, path);
}

void TWriter::EndEntry(size_t Start, const std::string& Path) {
    if (!FComponent) return;
    const std::string_view text = std::string_view(FText).substr(Start);
    if (FRecording) {
        // While recording, the entry's text is kept under its path as the value to compare against
        // later.
        if (TFormBaseline::TEntries* e = FRecording->Add(*FRoot, *FComponent)) e->Values.emplace(Path, text);
    }
    // An entry the baseline does not keep is cut off the text again; a kept entry is remembered
    // with its span for ArrangeEntries.
    if (Baseline && !Baseline->Keeps(*FRoot, *FComponent, Path, text))
        FText.resize(Start);
    else
        FEntries.push_back({Path, Start, FText.size()});
}

bool TWriter::Given(const std::string& Path) const {
    // Tells whether the form being rewritten had this entry; if it did, a default value is still
    // written.
    return Baseline && FComponent && Baseline->Place(*FRoot, *FComponent, Path) >= 0;
}

void TWriter::ArrangeEntries(size_t Begin) {
    // The text from Begin is replaced by the entries' spans alone, so arranging needs a baseline
    // and entries that reach the end of the text.
    if (!Baseline || FEntries.empty() || FEntries.back().End != FText.size()) return;
    // Each entry goes to the form's place of the last entry the form had up
    // to it in the table: the form's own entries keep their order, and one
    // it had not follows the entry it follows in the table.
    struct Placed {
        int Place;
        bool Added;
        size_t Index;
        bool operator<(const Placed& Other) const {
            return std::tie(Place, Added, Index) < std::tie(Other.Place, Other.Added, Other.Index);
        }
    };
    std::vector<Placed> order;
    // Example: the form had Width (place 0), then Left (1), and the table writes Left, Top, Width.
    // Left gets {1, false}, Top, which the form lacked, gets {1, true}, and Width gets {0, false}.
    // Sorted, the text becomes Width, Left, Top.
    int last = -1;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const int place = Baseline->Place(*FRoot, *FComponent, FEntries[i].Path);
        if (place >= 0) last = place;
        order.push_back({last, place < 0, i});
    }
    // Index as the last key keeps table order among equal places.
    std::sort(order.begin(), order.end());
    std::string arranged;
    arranged.reserve(FText.size() - Begin);
    for (const Placed& p : order) {
        const TEntry& e = FEntries[p.Index];
        arranged.append(FText, e.Start, e.End - e.Start);
    }
    FText.replace(Begin, std::string::npos, arranged);
}

void TWriter::PropertyStart(const std::string& Path) {
    FText += Indent(FIndent) + Path + " =";
    FValuesLeft = 1;
}

void TWriter::DefineProperty(std::string_view Name, const TReaderProc&, const TWriterProc& WriteData, bool HasData) {
    if (!HasData || !WriteData) return;
    const std::string path = FPrefix + std::string(Name);
    const std::string prefix = FPrefix;
    const size_t start = FText.size();
    PropertyStart(path);
    WriteData(*this);
    FPrefix = prefix;
    // A defined property must leave no list open and must have written exactly one value or one
    // list.
    if (FInList) throw EWriteError("defined property '" + path + "' did not end its list");
    if (FValuesLeft > 0) throw EWriteError("defined property '" + path + "' wrote no value");
    FText += '\n';
    EndEntry(start, path);
}

// Where a value goes: after "Name =" or, in a list, on a line of its own.
void TWriter::BeginValue() {
    // Inside a list each value takes a line of its own, one level deeper than the property.
    if (FInList) {
        FText += "\n" + Indent(FIndent + 1);
        return;
    }
    // A second value outside a list is an error; the first one takes FValuesLeft from 1 to 0.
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
    // A long string takes the property's one value as BeginValue would, but starts on a new line.
    if (FInList) {
        FText += "\n" + Indent(FIndent + 1);
    } else {
        if (FValuesLeft == 0) throw EWriteError("a property takes one value (write a list for more)");
        FValuesLeft = 0;
        FText += "\n" + Indent(FIndent + 1);
    }
    // A 150-byte string gives pieces of 64, 64 and 22 bytes, each but the last ended by " +". A
    // byte is one Windows-1252 character, so a cut never splits a character.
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
    // to_chars without a format gives the shortest text that reads back exactly; 64 bytes hold any
    // double.
    const auto r = std::to_chars(buf, buf + sizeof buf, Value);
    std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    FText += text;
    // 3.0 comes out as "3", so ".0" is added; "1e+20" already has an exponent.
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

// With a baseline, entries follow the form's order, and unchanged entries that the form lacked are
// dropped.
std::string WriteComponentText(TComponent& Root, const TFormBaseline& Baseline) {
    TWriter writer;
    writer.Baseline = &Baseline;
    writer.WriteRootComponent(Root);
    return writer.Text();
}

// ---- TFormBaseline

namespace {
// Entry paths as the reader takes them: letter case ignored.
std::string Lower(std::string_view Text) {
    std::string lower(Text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// A component's key: "" for the root, else its name; none without a name.
bool Key(const TComponent& Root, const TComponent& Component, std::string& Key) {
    // Components are keyed by name alone, so an unnamed one other than the root has no record.
    if (&Component == &Root) {
        Key.clear();
        return true;
    }
    Key = Component.Name();
    return !Key.empty();
}
}  // namespace

TFormBaseline::TEntries* TFormBaseline::Add(const TComponent& Root, const TComponent& Component) {
    std::string key;
    if (!Key(Root, Component, key)) return nullptr;
    return &FComponents[key];
}

const TFormBaseline::TEntries* TFormBaseline::Find(const TComponent& Root, const TComponent& Component) const {
    std::string key;
    if (!Key(Root, Component, key)) return nullptr;
    const auto it = FComponents.find(key);
    return it == FComponents.end() ? nullptr : &it->second;
}

void TFormBaseline::Listen(TReader& Reader) {
    // Each entry the reader reports is numbered in the order it was first seen, without letter
    // case; emplace keeps the first number for a repeated path.
    Reader.OnEntry = [this, &Reader](TComponent& Component, std::string_view Path) {
        if (Reader.Root())
            if (TEntries* e = Add(*Reader.Root(), Component))
                e->Given.emplace(Lower(Path), static_cast<int>(e->Given.size()));
    };
}

// Clears old values, then writes the whole tree while this baseline records; Baseline stays null,
// so nothing is dropped, and the text is thrown away.
void TFormBaseline::TakeValues(TComponent& Root) {
    for (auto& [key, entries] : FComponents) {
        entries.Values.clear();
        entries.ValuesTaken = false;
    }
    TWriter writer;
    writer.FRecording = this;
    writer.WriteRootComponent(Root);
    // Every component met, even one with no entries, is marked, so Keeps may now drop its
    // unchanged entries.
    for (auto& [key, entries] : FComponents) entries.ValuesTaken = true;
}

int TFormBaseline::Place(const TComponent& Root, const TComponent& Component, std::string_view Path) const {
    const TEntries* e = Find(Root, Component);
    if (!e) return -1;
    const auto it = e->Given.find(Lower(Path));
    return it == e->Given.end() ? -1 : it->second;
}

bool TFormBaseline::Keeps(const TComponent& Root, const TComponent& Component, std::string_view Path,
                          std::string_view Text) const {
    const TEntries* e = Find(Root, Component);
    // An entry is kept whenever there is nothing to compare: the component is unknown, its values
    // were not taken, or the form itself had the entry.
    if (!e || !e->ValuesTaken || e->Given.count(Lower(Path)) > 0) return true;
    const auto value = e->Values.find(Path);
    // An entry the form lacked is dropped only when its text equals the recorded one, that is,
    // when its value has not changed since TakeValues.
    return value == e->Values.end() || value->second != Text;
}

}  // namespace kdx
