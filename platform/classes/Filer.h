#pragma once
// Stored forms: the platform's text form format (files *.kfm), read and
// written through the published properties (TypInfo.h) and the properties a
// class defines itself (DefineProperties).
//
//   object LabelForm: TComponent
//     object Query1: TSQLiteQuery
//       DatabaseName = 'labels.db'
//       SQL = (
//         'SELECT ean FROM products')
//     end
//     object Source1: TDataSource
//       DataSet = Query1
//     end
//     object Barcode1: TKordix
//       Width = 110
//       Code.Symbology = EAN_13
//       Code.Caption = '400638133393'
//       BackColor = clWhite
//       Font.Style = [fsBold]
//       DataField = 'ean'
//       DataSource = Source1
//     end
//   end
//
// Syntax. An object is `object Name: TClass` (or `object TClass` when it
// has no name), its properties as `Path = value`, then the objects inside
// it, then `end`; keywords ignore letter case, line breaks and spaces
// separate tokens only. A path names a published property, through objects
// the instance holds (Code.Symbology). Values: integers (-12, $FF),
// floats (1.5, -2.0e-3), strings ('it''s', #nnn for the character of code
// point nnn (#$hh in hex), adjacent parts joined: 'a'#13#10'b', and parts
// joined by `+`, as the writer breaks long strings over lines), identifiers
// (enumeration values, True, False, colour names, component references,
// Owner.Name for a component owned by another, nil, and for an event the
// name of a published method of the root's class whose parameters fit the
// event's type: OnClick = OKButtonClick, OnMouseDown = BarcodeMouseDown),
// sets ([fsBold, fsItalic], []) and lists of values (( 'a' 'b' )). Binary
// data ({ hex digits } over any number of lines) and collections
// (< item Path = value ... end ... >) are values no property here takes.
// An entry for a property the class does not have is refused at its line,
// after its whole value (nested and over many lines) is read: a form
// another program wrote fails on what we lack, not inside a value we never
// use. The writer names an event only when it holds a published method of
// the root.
// Files are UTF-8; components hold Windows-1252, and a character without a
// Windows-1252 form is an error.
//
// Reading. Every component of a form is created with the root as owner
// (the root itself with the owner given to the reader) and marked
// csLoading; a nested object also becomes its enclosing object's child
// (SetParentComponent). A component's name comes from its heading only (a
// Name entry is an error, and nil names no component). A property entry goes to a property the class
// defines (DefineProperties) when it defines one of that name, otherwise to
// the published property. A published reference of the same name as a
// defined property takes the entry's value as well (an older form's way of
// storing it stays readable): the name is resolved with the other
// references, and one that names no component of the reference's class is
// left to the defined property, without an error from the reader (nil sets
// the reference to none at once). References are resolved once the whole form is
// read (forward references are fine): by name among the root's components
// (or the root itself), and A.B as B owned by A, where A is one of the
// root's components or a component owned by the root's owner. Then Loaded
// is called on every component read, in the order of the form. Any error
// (syntax, unknown class or property, a value of the wrong type or out of
// range, a reference to a missing component, an exception from a
// constructor, setter or Loaded) throws one EReadError, "file:line: what",
// and destroys every component the read created. Objects nest at most
// kMaxFormDepth deep; time and memory grow linearly with the text.
//
// Writing. The root, then each object inside, as `object Name: TClass`:
// published properties in table order (an ordinal equal to its default, a
// property that is not stored, and a reference to nothing or to a component
// without a name are left out; an object property is written as its own
// properties), then defined properties that have data, then the children
// (GetChildren). Strings are broken into pieces of at most 64 characters.
// Reading a form that was written and writing it again gives the same
// text. A form designer writes with a baseline (TFormBaseline): then an
// entry is written when the form read had it (an ordinal equal to its
// default too) or when its value changed since the form was opened, and
// nothing else, in the order of the form read (an entry the form had not
// after the one it follows in the table), so that a form saved without an
// edit is the file read. (Properties are set in table order through their setters, so a
// value that a setter forces comes back forced: a TCode whose ControlChars
// was cleared under Code 39 before it became Industrial reads back with
// ControlChars True.)
//
// Classes are found by name in a registry: a program registers the
// component classes its forms hold (RegisterClass) before reading.

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// How deep objects may nest in a form (the root is level 1).
constexpr int kMaxFormDepth = 64;

class EFilerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A form that cannot be read: what() is "file:line: message".
class EReadError : public EFilerError {
public:
    EReadError(std::string FileName, int Line, const std::string& Message);
    const std::string& FileName() const { return FFileName; }
    int Line() const { return FLine; }
    const std::string& Message() const { return FMessage; }

private:
    std::string FFileName;
    int FLine;
    std::string FMessage;
};

// A component tree that cannot be written (a class without its own class
// information, a float that is not a number, nesting too deep).
class EWriteError : public EFilerError {
public:
    using EFilerError::EFilerError;
};

// ---- Class registry

// Makes a class known to the reader by its name (letter case ignored).
// Registering a class again does nothing; another class of the same name
// throws std::invalid_argument.
void RegisterClass(const TClassInfo& AClass);
void RegisterClasses(std::initializer_list<const TClassInfo*> Classes);
void UnRegisterClass(const TClassInfo& AClass);
// The registered class of that name, or nullptr.
const TClassInfo* GetClass(std::string_view ClassName);
// The same; throws EFilerError "class 'X' not found" when there is none.
const TClassInfo& FindClass(std::string_view ClassName);

// ---- Filers

class TReader;
class TWriter;
class TFormBaseline;
// Finds a handler that the root's class does not publish, by its name
// (nullptr: none, and the entry is an error).
using TFindMethodProc = std::function<const TMethodInfo*(std::string_view Name)>;
using TReaderProc = std::function<void(TReader& Reader)>;
using TWriterProc = std::function<void(TWriter& Writer)>;

// What a class's DefineProperties talks to, while reading or writing.
class TFiler {
public:
    TFiler() = default;
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;
    virtual ~TFiler() = default;

    // A property of the instance's own making. Reading: when the form's entry
    // has this name, ReadData reads its one value. Writing: when HasData,
    // `Name = ` is written and WriteData writes one value.
    virtual void DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                                bool HasData) = 0;

    // The root of the form being read or written.
    TComponent* Root() const { return FRoot; }

protected:
    TComponent* FRoot = nullptr;
};

// The kind of the next value a defined property's reader meets.
enum class TValueType : uint8_t {
    vaNull,  // no further value (a list's end, or the entry's value was read)
    vaList,
    vaInteger,
    vaFloat,
    vaString,
    vaIdent,
    vaFalse,
    vaTrue,
    vaNil,
    vaSet,
    vaBinary,      // { hex digits }; no value function reads it
    vaCollection,  // < items >; no value function reads it
};

// Reads one form. The value functions serve defined properties: each reads
// the entry's value (or the next item of a list) and throws EReadError at
// its line when it is of another kind.
class TReader : public TFiler {
public:
    TReader(std::string_view Text, std::string FileName);
    ~TReader() override;

    // Reads the form (once per reader): into Root when it is given (the
    // form's class must be Root's class or an ancestor's; the form's name
    // becomes Root's), else into a new root created with AOwner as owner.
    // Returns the root (owned by AOwner, or by the caller when AOwner is
    // nullptr). Throws EReadError; what the read created is destroyed then
    // (an existing Root keeps the property values it was given before the
    // error).
    TComponent* ReadRootComponent(TComponent* Root, TComponent* AOwner = nullptr);

    void DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                        bool HasData) override;

    TValueType NextValue();
    std::string ReadIdent();   // an identifier (True, False and nil too)
    std::string ReadString();  // Windows-1252
    int ReadInteger();
    int64_t ReadInt64();
    double ReadFloat();  // an integer is read as a float too
    bool ReadBoolean();
    void ReadListBegin();
    bool EndOfList();
    void ReadListEnd();

    const std::string& FileName() const;
    // Told of each property entry read: the component it sets and its path
    // (Code.Symbology). A form designer keeps them (TFormBaseline).
    std::function<void(TComponent& Component, std::string_view Path)> OnEntry;
    // Asked for a handler the root's class does not publish: a form designer
    // that has not the form's class keeps a form's handlers by name
    // (TMethodNames). Unset, such a handler is an error.
    TFindMethodProc OnFindMethod;
    // Throws EReadError at the line of the next value.
    [[noreturn]] void Error(const std::string& Message);

private:
    friend class FormReading;
    struct TState;
    static void ChangeState(TComponent& C, TComponentState Set, TComponentState Clear);
    std::unique_ptr<TState> F;
};

// Writes a component tree as a form. The value functions serve defined
// properties: a property's WriteData writes exactly one value (a list
// counts as one).
class TWriter : public TFiler {
public:
    TWriter();
    ~TWriter() override;

    // Appends Root and everything in it to Text(). Throws EWriteError.
    void WriteRootComponent(TComponent& Root);
    const std::string& Text() const { return FText; }

    void DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                        bool HasData) override;

    void WriteIdent(std::string_view Ident);
    void WriteString(std::string_view Value);  // Windows-1252
    void WriteInteger(int64_t Value);
    void WriteFloat(double Value);
    void WriteBoolean(bool Value);
    void WriteListBegin();
    void WriteListEnd();

    // With a baseline, only the entries it keeps are written (see Writing).
    const TFormBaseline* Baseline = nullptr;

private:
    friend class TFormBaseline;
    void WriteObject(TComponent& Component, int Depth);
    void WriteProperties(TPersistent& Instance, const std::string& Prefix, int Depth);
    void WriteProperty(TPersistent& Instance, const TPropInfo& Prop, const std::string& Prefix, int Depth);
    void BeginValue();
    void PropertyStart(const std::string& Path);
    // The entry written from Start on is complete: recorded, or taken back
    // when the baseline does not keep it.
    void EndEntry(size_t Start, const std::string& Path);
    // Whether the form read had the entry Path of the component being written.
    bool Given(const std::string& Path) const;
    // Puts the component's entries, written from Begin on, in the order of
    // the form read.
    void ArrangeEntries(size_t Begin);

    std::string FText;
    TComponent* FComponent = nullptr;  // the component whose entries are written
    struct TEntry {
        std::string Path;
        size_t Start, End;
    };
    std::vector<TEntry> FEntries;  // of FComponent, as written
    TFormBaseline* FRecording = nullptr;
    int FIndent = 0;
    std::string FPrefix;  // path of the object whose defined properties are written
    int FValuesLeft = 0;  // values the current entry still takes (0 or 1)
    bool FInList = false;
};

// What a form designer saves of a form: the entries of the form as read and
// the values its components held once the form was shown (after their
// first paints, which may size them). Components are known by name, the
// root as the root; one without a name, or made after the values were
// taken, is written whole.
class TFormBaseline {
public:
    // Keeps the entries Reader reads (its OnEntry).
    void Listen(TReader& Reader);
    // The values Root and its components hold now are those of the opening.
    void TakeValues(TComponent& Root);
    // Where the form read had the entry Path of Component among its entries
    // (0 for the first), or -1 when it had none.
    int Place(const TComponent& Root, const TComponent& Component, std::string_view Path) const;
    // Whether the entry Path of Component, written as Text, is written: the
    // form had it, or its value changed since the opening.
    bool Keeps(const TComponent& Root, const TComponent& Component, std::string_view Path,
               std::string_view Text) const;

private:
    friend class TWriter;
    struct TEntries {
        std::map<std::string, int, std::less<>> Given;  // lower-case path: its place in the form
        std::map<std::string, std::string, std::less<>> Values;  // the text written, by path
        bool ValuesTaken = false;
    };
    // The entries of Component, made at the first use (nullptr: it has no key).
    TEntries* Add(const TComponent& Root, const TComponent& Component);
    const TEntries* Find(const TComponent& Root, const TComponent& Component) const;
    std::map<std::string, TEntries, std::less<>> FComponents;  // by Key (Writer.cpp)
};

// Handlers known by their names only, for a form designer that shows a
// form without its class (kdx design reads every form into a plain TForm):
// each name becomes a published method without code, which fits every
// event, does nothing when called and is written back by its name. The
// methods live as long as this object; the components that hold them must
// go first.
class TMethodNames {
public:
    // The method of that name (letter case ignored), made at its first use.
    const TMethodInfo* Find(std::string_view Name);
    // As a reader's OnFindMethod.
    TFindMethodProc Finder() {
        return [this](std::string_view Name) { return Find(Name); };
    }

private:
    std::vector<std::unique_ptr<std::string>> FNames;
    std::vector<std::unique_ptr<TMethodInfo>> FMethods;
};

// ---- Entry points

// A new root read from Text, owned by the caller. FileName names the text in
// messages.
std::unique_ptr<TComponent> ReadComponentText(std::string_view Text, std::string_view FileName);
// A new root read from Text, owned by AOwner.
TComponent& ReadComponentText(std::string_view Text, std::string_view FileName, TComponent& AOwner);
// Reads Text into an existing root, as a form designer or a form class does.
void ReadRootComponentText(TComponent& Root, std::string_view Text, std::string_view FileName);
// The same from a file; Path names it in messages (a file that cannot be
// read is an EReadError at line 0).
std::unique_ptr<TComponent> ReadComponentFile(const std::string& Path);
TComponent& ReadComponentFile(const std::string& Path, TComponent& AOwner);
// The same, asking FindMethod for handlers the root's class does not publish
// and telling Baseline (when given) the form's entries.
std::unique_ptr<TComponent> ReadComponentFile(const std::string& Path, const TFindMethodProc& FindMethod,
                                              TFormBaseline* Baseline = nullptr);

// Root and everything in it as a form's text.
std::string WriteComponentText(TComponent& Root);
// The same, writing the entries Baseline keeps.
std::string WriteComponentText(TComponent& Root, const TFormBaseline& Baseline);

}  // namespace kdx

KDX_PUBLIC_END
