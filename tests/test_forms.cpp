// Stored forms: the text syntax, the published-property tables, references
// and their fix-ups, Loaded, defined properties, the writer's output and
// round trip, and the errors of bad forms (nothing they create survives).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/classes/Filer.h"
#include "platform/db/Db.h"
#include "platform/report/Report.h"
#include "runtime/Kdx.h"

namespace kdx {
namespace {

// ---- A component with a property of every kind

enum class TMode : uint8_t { mdOff, mdSlow, mdFast };
// The names of TMode's values in ordinal order, mdOff being 0. The reader matches them ignoring
// letter case, so MDSLOW reads as mdSlow.
constexpr std::string_view kModeNames[] = {"mdOff", "mdSlow", "mdFast"};
const TTypeInfo kModeInfo{TTypeKind::tkEnumeration, "TMode", kModeNames};
// Option names by bit: opA is bit 0, opB bit 1, opC bit 2. So [opA, opC] is 0b101, which fits the
// uint8_t Options field.
constexpr std::string_view kOptionNames[] = {"opA", "opB", "opC"};
const TTypeInfo kOptionsInfo{TTypeKind::tkSet, "TOptions", kOptionNames};
// An integer type bounded to 0..100. Percent uses it, so reading -1 is refused with "(0 to 100)"
// in the message.
const TTypeInfo kPercentInfo{TTypeKind::tkInteger, "TPercent", {}, {}, 0, 100};

// An object held by the sample, holding an object itself (Inner.Font.Name).
class TInner : public TPersistent {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }
    // Level is published with default 0 and left out when 0. Font is reached one level further
    // down, as Inner.Font.Name.
    int Level = 0;
    TFont Font;
};

// A component with a property of each kind, two defined properties, and
// children (it is a container). It counts its live instances and logs
// Loaded with what its Buddy reference holds at that moment.
class TSample : public TComponent {
public:
    static const TPropInfo Properties[];
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    // Counts TSample objects alive. The error tests require 0 after every failed read, so every
    // sample a failed read made must have been destroyed.
    static inline int Live = 0;
    // Collects one entry per Loaded call in call order. The loading test clears it before reading.
    static inline std::vector<std::string> Log;

    explicit TSample(TComponent* AOwner) : TComponent(AOwner) { ++Live; }
    // On destruction a sample leaves its parent's child list and clears its children's parent
    // pointers. Neither side then keeps a pointer to freed memory, whichever is destroyed first.
    ~TSample() override {
        --Live;
        if (FParent) std::erase(FParent->FChildren, this);
        for (TSample* c : FChildren) c->FParent = nullptr;
    }

    int Count = 0;
    int Percent = 0;
    double Ratio = 0;
    std::string Text;
    std::vector<std::string> Lines;
    TMode Mode = TMode::mdOff;
    bool Enabled = true;
    uint8_t Options = 0;
    TColor Color = clBlack;
    TInner Inner;
    std::vector<int> Extra;  // defined property "Extra", a list of integers
    std::string Legacy;      // defined property "Legacy": read, never written

    TSample* Buddy() const { return FBuddy; }
    // Asking the buddy for free notification makes it report its destruction to this sample, so
    // Notification can clear FBuddy.
    void SetBuddy(TSample* Value) {
        FBuddy = Value;
        if (Value) Value->FreeNotification(this);
    }
    // Passes every notification to the base class first, then drops the buddy reference when the
    // removed component is the buddy.
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == TOperation::opRemove && AComponent == FBuddy) FBuddy = nullptr;
    }

    // Extra is stored only when it has values, the last argument deciding. Legacy has a reader but
    // no writer and is never stored, so an older form's Legacy entry is read and then dropped on
    // the next write.
    void DefineProperties(TFiler& Filer) override {
        TComponent::DefineProperties(Filer);
        Filer.DefineProperty(
            "Extra",
            [this](TReader& R) {
                // Reads '(' then integers until the list ends, then ')'. A list left open meets
                // the next token as an integer and fails there, as error row 49 shows with 'end'.
                R.ReadListBegin();
                while (!R.EndOfList()) Extra.push_back(R.ReadInteger());
                R.ReadListEnd();
            },
            [this](TWriter& W) {
                W.WriteListBegin();
                for (int v : Extra) W.WriteInteger(v);
                W.WriteListEnd();
            },
            !Extra.empty());
        Filer.DefineProperty("Legacy", [this](TReader& R) { Legacy = R.ReadIdent(); }, nullptr, false);
    }

    // Calls the base first, then logs the name and, if the buddy is already set, the buddy's name.
    // The loading test uses this to see references fixed up before Loaded runs.
    void Loaded() override {
        TComponent::Loaded();
        Log.push_back(Name() + (FBuddy ? " buddy " + FBuddy->Name() : ""));
    }

    TSample* Parent() const { return FParent; }
    // Takes only another TSample, never itself, as parent and appends itself to that parent's
    // children. Any other value is ignored and the sample keeps no parent.
    void SetParentComponent(TComponent* Value) override {
        if (auto* p = dynamic_cast<TSample*>(Value); p && p != this) {
            FParent = p;
            p->FChildren.push_back(this);
        }
    }
    TComponent* GetParentComponent() const override { return FParent; }
    // For the root, children are listed as TComponent does. For any other sample, its own children
    // that the root owns are listed, which makes the writer nest a child inside its parent's
    // block, as Child's unnamed child is in the round trip.
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override {
        if (this == Root) return TComponent::GetChildren(Proc, Root);
        for (TSample* c : FChildren)
            if (c->Owner() == Root) Proc(c);
    }

private:
    TSample* FBuddy = nullptr;
    TSample* FParent = nullptr;
    std::vector<TSample*> FChildren;
};

// Level has a default and is left out at 0. Font has none, so its properties are written one by
// one.
const TPropInfo kInnerProperties[] = {
    Published<&TInner::Level, &TInner::Level>("Level", IntegerTypeInfo, 0),
    PublishedObject("Font", TFont::ClassInfo,
                    [](TPersistent& o) -> TPersistent* { return &static_cast<TInner&>(o).Font; }),
};
const TClassInfo TInner::ClassInfo = PersistentClassInfo<TInner>("TInner", TPersistent::ClassInfo, kInnerProperties);

// Count, Percent, Mode, Enabled, Options and Color have defaults and are written only when
// different. Ratio, Text and Lines have none, so a new sample always writes Ratio = 0.0, Text = ''
// and Lines = (), as the baseline and round-trip tests show. A Buddy referring to nothing is left
// out.
const TPropInfo TSample::Properties[] = {
    Published<&TSample::Count, &TSample::Count>("Count", IntegerTypeInfo, 0),
    Published<&TSample::Percent, &TSample::Percent>("Percent", kPercentInfo, 0),
    Published<&TSample::Ratio, &TSample::Ratio>("Ratio", FloatTypeInfo),
    Published<&TSample::Text, &TSample::Text>("Text", StringTypeInfo),
    Published<&TSample::Lines, &TSample::Lines>("Lines", StringsTypeInfo),
    Published<&TSample::Mode, &TSample::Mode>("Mode", kModeInfo, TMode::mdOff),
    Published<&TSample::Enabled, &TSample::Enabled>("Enabled", BooleanTypeInfo, true),
    Published<&TSample::Options, &TSample::Options>("Options", kOptionsInfo, 0),
    Published<&TSample::Color, &TSample::Color>("Color", ColorTypeInfo, clBlack),
    PublishedObject("Inner", TInner::ClassInfo,
                    [](TPersistent& o) -> TPersistent* { return &static_cast<TSample&>(o).Inner; }),
    PublishedComponent<&TSample::Buddy, &TSample::SetBuddy>("Buddy", TSample::ClassInfo),
};
const TClassInfo TSample::ClassInfo =
    ComponentClassInfo<TSample>("TSample", TComponent::ClassInfo, TSample::Properties);

// Publishes a reference Source and defines a property of the same name that
// keeps the name read and, unless the reference was resolved, resolves it in
// Loaded (as a report barcode does).
class TNamed : public TComponent {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }
    explicit TNamed(TComponent* AOwner) : TComponent(AOwner) {}

    TComponent* Source() const { return FSource; }
    void SetSource(TComponent* Value) { FSource = Value; }
    std::string SourceName;

    // The defined property keeps only the first 8 characters of the identifier read. It has no
    // writer, so the published Source is what gets written.
    void DefineProperties(TFiler& Filer) override {
        Filer.DefineProperty("Source", [this](TReader& R) { SourceName = R.ReadIdent().substr(0, 8); }, nullptr, false);
    }
    // If a name was read but the published reference stayed null, looks the name up among the
    // owner's components. Cut to 8 characters, AVeryLongSourceNameOfAnOldForm finds AVeryLon.
    void Loaded() override {
        TComponent::Loaded();
        if (Owner() && !SourceName.empty() && !FSource) FSource = Owner()->FindComponent(SourceName);
    }

private:
    TComponent* FSource = nullptr;
};
const TPropInfo kNamedProperties[] = {
    PublishedComponent<&TNamed::Source, &TNamed::SetSource>("Source", TComponent::ClassInfo),
};
const TClassInfo TNamed::ClassInfo = ComponentClassInfo<TNamed>("TNamed", TComponent::ClassInfo, kNamedProperties);

// A static initialiser registers, before any test runs, the classes these texts name. The report
// classes are registered inside the tests that read reports.
const bool kRegistered = [] {
    RegisterClasses({&TComponent::ClassInfo, &TSample::ClassInfo, &TNamed::ClassInfo, &TKordix::ClassInfo,
                     &TDataSource::ClassInfo, &TSQLiteQuery::ClassInfo, &TDataSet::ClassInfo});
    return true;
}();

// A form with one TSample named S holding Entries.
std::string SampleForm(const std::string& Entries) {
    return "object Form: TComponent\n  object S: TSample\n    " + Entries + "\n  end\nend\n";
}

// Throws instead of returning null, so a missing component fails the test with its name rather
// than crashing on a null reference.
TSample& Find(TComponent& Root, std::string_view Name) {
    auto* s = dynamic_cast<TSample*>(Root.FindComponent(Name));
    if (!s) throw std::runtime_error("no TSample named " + std::string(Name));
    return *s;
}

// ---- Syntax

TEST(FormSyntax, EveryKindOfValue) {
    struct Case {
        const char* Entries;
        std::function<void(const TSample&)> Expect;
    };
    // Worked values: $1F is hexadecimal 31 and -$10 is -16; INT32_MIN reads at the very edge of
    // int; 3 reads into a float. '' inside quotes is one quote. #13#10 and #$41 are decimal and
    // hexadecimal character codes glued to quoted parts, and + joins pieces across lines.
    // Duplicate set entries collapse. 16744448 is 0xFF8000: red 0 in the low byte, green 128, blue
    // 255 in the high byte.
    const Case cases[] = {
        {"Count = 12", [](const TSample& s) { EXPECT_EQ(s.Count, 12); }},  // 0
        {"Count = -7", [](const TSample& s) { EXPECT_EQ(s.Count, -7); }},
        {"Count = $1F", [](const TSample& s) { EXPECT_EQ(s.Count, 31); }},
        {"Count = -$10", [](const TSample& s) { EXPECT_EQ(s.Count, -16); }},
        {"Count = -2147483648", [](const TSample& s) { EXPECT_EQ(s.Count, INT32_MIN); }},
        {"Ratio = 1.5", [](const TSample& s) { EXPECT_EQ(s.Ratio, 1.5); }},  // 5
        {"Ratio = -2.5e-3", [](const TSample& s) { EXPECT_EQ(s.Ratio, -0.0025); }},
        {"Ratio = 1E+20", [](const TSample& s) { EXPECT_EQ(s.Ratio, 1e20); }},
        {"Ratio = 3", [](const TSample& s) { EXPECT_EQ(s.Ratio, 3.0); }},
        {"Text = 'it''s'", [](const TSample& s) { EXPECT_EQ(s.Text, "it's"); }},
        {"Text = 'a'#13#10'b'", [](const TSample& s) { EXPECT_EQ(s.Text, "a\r\nb"); }},  // 10
        {"Text = #$41'B'#67", [](const TSample& s) { EXPECT_EQ(s.Text, "ABC"); }},
        {"Text = 'ab' +\n      'cd' + #33", [](const TSample& s) { EXPECT_EQ(s.Text, "abcd!"); }},
        {"Text = ''", [](const TSample& s) { EXPECT_EQ(s.Text, ""); }},
        {"Text = 'Caf\xC3\xA9 \xE2\x82\xAC'", [](const TSample& s) { EXPECT_EQ(s.Text, "Caf\xE9 \x80"); }},
        {"Text = #8364#233#129", [](const TSample& s) { EXPECT_EQ(s.Text, "\x80\xE9\x81"); }},  // 15
        {"Text = '\ttab'", [](const TSample& s) { EXPECT_EQ(s.Text, "\ttab"); }},
        {"Mode = mdFast", [](const TSample& s) { EXPECT_EQ(s.Mode, TMode::mdFast); }},
        {"Mode = MDSLOW", [](const TSample& s) { EXPECT_EQ(s.Mode, TMode::mdSlow); }},
        {"Enabled = False", [](const TSample& s) { EXPECT_FALSE(s.Enabled); }},
        {"Options = [opA, opC]", [](const TSample& s) { EXPECT_EQ(s.Options, 0b101); }},  // 20
        {"Options = [ opB ,opB ]", [](const TSample& s) { EXPECT_EQ(s.Options, 0b010); }},
        {"Options = []", [](const TSample& s) { EXPECT_EQ(s.Options, 0); }},
        {"Color = clRed", [](const TSample& s) { EXPECT_EQ(s.Color, clRed); }},
        {"Color = 16744448", [](const TSample& s) { EXPECT_EQ(s.Color, RGB(0, 128, 255)); }},
        {"Lines = (\n 'a'\n 'b' + 'c'\n )",
         [](const TSample& s) { EXPECT_EQ(s.Lines, (std::vector<std::string>{"a", "bc"})); }},
        {"Lines = ()", [](const TSample& s) { EXPECT_TRUE(s.Lines.empty()); }},
        {"Inner.Level = 3", [](const TSample& s) { EXPECT_EQ(s.Inner.Level, 3); }},
        {"Inner.Font.Name = 'Arial'  INNER.font.STYLE = [fsBold, fsItalic]",
         [](const TSample& s) {
             EXPECT_EQ(s.Inner.Font.Name(), "Arial");
             EXPECT_EQ(s.Inner.Font.Style(), fsBold | fsItalic);
         }},
        {"Inner.Font.Size = 12", [](const TSample& s) { EXPECT_EQ(s.Inner.Font.Height(), -16); }},
        {"Count = 1\r\n    Percent = 100\r\n", [](const TSample& s) { EXPECT_EQ(s.Percent, 100); }},  // 30
        {"Extra = ( 1 -2 $10 )", [](const TSample& s) { EXPECT_EQ(s.Extra, (std::vector<int>{1, -2, 16})); }},
        {"Legacy = Old.Name", [](const TSample& s) { EXPECT_EQ(s.Legacy, "Old.Name"); }},
    };
    // Other rows: quoted UTF-8 and character codes both become Windows-1252 bytes, #8364 giving
    // 0x80 while #129 stays 0x81. Dotted property paths ignore letter case. Inner.Font.Size 12 is
    // kept as Height -16. CRLF line ends read like LF, and Extra's list takes decimal, negative
    // and $ values.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].Entries);
        // Each row reads its own form, so one row's values never carry into the next.
        const auto root = ReadComponentText(SampleForm(cases[i].Entries), "sample.kfm");
        cases[i].Expect(Find(*root, "S"));
    }
}

TEST(FormSyntax, HeadingsKeywordsAndByteOrderMark) {
    // The reader skips a leading UTF-8 byte order mark and takes object, end and class names in
    // any letter case. It allows a heading with no name, and treats line breaks as spaces, so a
    // whole object can sit on one line.
    const auto root = ReadComponentText(
        "\xEF\xBB\xBFOBJECT Form: TComponent\n"
        "  Object TSample Count = 1 End\n"  // no name; line breaks are only spaces
        "  object Named: tsample\n  END\nend",
        "f.kfm");
    ASSERT_EQ(root->ComponentCount(), 2);
    // The nameless heading makes a component whose name is empty.
    EXPECT_EQ(root->Components(0)->Name(), "");
    EXPECT_EQ(static_cast<TSample*>(root->Components(0))->Count, 1);
    EXPECT_EQ(root->Components(1)->Name(), "Named");
    EXPECT_EQ(root->Name(), "Form");
}

// Every Windows-1252 character is written so that it reads back as itself.
TEST(FormSyntax, EveryWindows1252CharacterRoundTrips) {
    TComponent root(nullptr);
    root.SetName("Form");
    // The root on the stack owns the sample and destroys it at the end of the test.
    auto* s = new TSample(&root);
    s->SetName("S");
    // Every byte value from 0 to 255 in one text, control characters included. The writer must
    // pick a quoted or #code form for each byte so that reading gives back the same byte.
    for (int b = 0; b < 256; ++b) s->Text += char(b);
    const std::string text = WriteComponentText(root);
    const auto again = ReadComponentText(text, "all.kfm");
    EXPECT_EQ(Find(*again, "S").Text, s->Text);
}

TEST(FormWriter, StringsFloatsAndListsAsWritten) {
    struct Case {
        std::function<void(TSample&)> Set;
        std::string Line;  // as written inside the sample's object
    };
    // The writer splits strings into pieces of 64 characters. 65 characters therefore give a first
    // piece of 64 and a second of 1, each on its own line indented two more than the entry.
    const std::string piece(64, 'x');
    // Worked rows: control characters leave the quotes as #codes, and bytes 0x81 and 0x7F are
    // written as #129#127. Floats always show a point or exponent (2 gives 2.0) and keep the sign
    // of -0.0. 0.1 takes its shortest form that reads back, and 5e-324 survives. A colour with a
    // name is written by name, other colours as a decimal number. List items go one per line, the
    // closing bracket after the last.
    const Case cases[] = {
        {[](TSample& s) { s.Text = "it's"; }, "Text = 'it''s'"},  // 0
        {[](TSample& s) { s.Text = "a\r\nb\t"; }, "Text = 'a'#13#10'b'#9"},
        {[](TSample& s) { s.Text = "Caf\xE9 \x80"; }, "Text = 'Caf\xC3\xA9 \xE2\x82\xAC'"},
        {[](TSample& s) { s.Text = "\x81\x7F"; }, "Text = #129#127"},
        {[](TSample& s) { s.Text = ""; }, "Text = ''"},
        {[&](TSample& s) { s.Text = piece + "y"; },  // 5
         "Text =\n      '" + piece + "' +\n      'y'"},
        {[](TSample& s) { s.Ratio = 2; }, "Ratio = 2.0"},
        {[](TSample& s) { s.Ratio = -0.0; }, "Ratio = -0.0"},
        {[](TSample& s) { s.Ratio = 0.1; }, "Ratio = 0.1"},
        {[](TSample& s) { s.Ratio = 1e20; }, "Ratio = 1e+20"},
        {[](TSample& s) { s.Ratio = 5e-324; }, "Ratio = 5e-324"},  // 10
        {[](TSample& s) { s.Lines = {"a", "b"}; }, "Lines = (\n      'a'\n      'b')"},
        {[](TSample& s) { s.Color = RGB(0, 128, 255); }, "Color = 16744448"},
        {[](TSample& s) { s.Color = clNavy; }, "Color = clNavy"},
        {[](TSample& s) { s.Options = 0b110; }, "Options = [opB, opC]"},
        {[](TSample& s) { s.Extra = {3, -4}; }, "Extra = (\n      3\n      -4)"},  // 15
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].Line);
        TComponent root(nullptr);
        root.SetName("Form");
        auto* s = new TSample(&root);
        s->SetName("S");
        cases[i].Set(*s);
        const std::string text = WriteComponentText(root);
        // The line must appear four spaces in, inside S's block, and end at a newline, so a longer
        // line that merely begins the same way does not match.
        EXPECT_NE(text.find("\n    " + cases[i].Line + "\n"), std::string::npos) << text;
        // And the value reads back as it was.
        const auto again = ReadComponentText(text, "w.kfm");
        // Reading the written text and writing it again must give the identical text.
        EXPECT_EQ(WriteComponentText(*again), text);
    }
}

// ---- Published properties and defaults

// A new barcode control: the properties equal to their defaults are left
// out (Height 50, Top and Left 0, Code.AutoSize, Code.Direction,
// Code.Transparent, Code.ControlChars, Visible); the rest are written in
// table order; a reference to nothing is left out.
TEST(FormWriter, NewControlWritesWhatDiffersFromDefaults) {
    TComponent root(nullptr);
    root.SetName("Form");
    (new TKordix(&root))->SetName("Barcode1");
    EXPECT_EQ(WriteComponentText(root),
              "object Form: TComponent\n"
              "  object Barcode1: TKordix\n"
              "    Width = 100\n"
              "    Code.Symbology = Codabar\n"
              "    Code.Caption = '123456'\n"
              "    Code.TextAutosize = False\n"
              "    Code.Density = High\n"
              "    Code.Border = False\n"
              "    Code.ShowCtrlsChars = False\n"
              "    Code.TextOn = True\n"
              "    Code.TextAlignment = txLeft\n"
              "    BackColor = clWhite\n"
              "    BarColor = clBlack\n"
              "    Font.Charset = DEFAULT_CHARSET\n"
              "    Font.Color = clBlack\n"
              "    Font.Height = -11\n"
              "    Font.Name = 'Arial'\n"
              "    Font.Style = []\n"
              "    DataField = ''\n"
              "  end\n"
              "end\n");
}

TEST(FormWriter, PropertiesAwayFromTheirDefaultsAreWritten) {
    struct Case {
        // A plain function pointer is enough, since no change lambda captures anything.
        void (*Change)(TKordix&);
        const char* Line;
    };
    const Case cases[] = {
        {[](TKordix& k) { k.SetHeight(60); }, "Height = 60"},  // 0
        {[](TKordix& k) { k.SetTop(-3); }, "Top = -3"},
        {[](TKordix& k) { k.SetLeft(7); }, "Left = 7"},
        {[](TKordix& k) { k.Code().SetAutoSize(false); }, "Code.AutoSize = False"},
        {[](TKordix& k) { k.Code().SetDirection(TDirection::Vertical); }, "Code.Direction = Vertical"},
        {[](TKordix& k) { k.Code().SetTransparent(true); }, "Code.Transparent = True"},  // 5
        {[](TKordix& k) {
             k.Code().SetCode(TBarCodeType::Code_39);
             k.Code().SetCtrlChar(false);
         },
         "Code.ControlChars = False"},
        {[](TKordix& k) { k.Visible = false; }, "Visible = False"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].Line);
        TComponent root(nullptr);
        auto* k = new TKordix(&root);
        k->SetName("K");
        // Before the change, the entry's name followed by " =" must be absent, which shows each
        // property starts at its default.
        const std::string line = cases[i].Line;
        EXPECT_EQ(WriteComponentText(root).find("\n    " + line.substr(0, line.find(" =")) + " ="), std::string::npos);
        cases[i].Change(*k);
        // After the change the whole line, ending at a newline, must be present.
        EXPECT_NE(WriteComponentText(root).find("    " + std::string(cases[i].Line) + "\n"), std::string::npos);
    }
}

// A designer's save: the entries the form had, where it had them (a default
// given stays), and what changed since the opening, nothing else.
TEST(FormWriter, WithABaselineWhatTheFormHadAndWhatChanged) {
    // S's entries stand in an order other than the table's (Mode, Text, Count), and Mode = mdOff
    // is given at its default. T has no entries at all.
    const std::string form =
        "object Form: TComponent\n"
        "  object S: TSample\n"
        "    Mode = mdOff\n"
        "    Text = 'b'\n"
        "    Count = 3\n"
        "  end\n"
        "  object T: TSample\n"
        "  end\n"
        "end\n";
    struct Case {
        void (*Edit)(TComponent&);
        const char* S;  // S's entries after the edit
        const char* T;  // T's entries and what follows it
    };
    // Row 2: Percent = 50 goes after Count = 3, the last entry S had. Row 3 changes Mode in place.
    // Row 4: T had no entries, so only Enabled = False appears inside it.
    const Case cases[] = {
        {[](TComponent&) {}, "    Mode = mdOff\n    Text = 'b'\n    Count = 3\n", "  end\n"},  // 0
        {[](TComponent& r) { Find(r, "S").Count = 4; }, "    Mode = mdOff\n    Text = 'b'\n    Count = 4\n", "  end\n"},
        {[](TComponent& r) { Find(r, "S").Percent = 50; },
         "    Mode = mdOff\n    Text = 'b'\n    Count = 3\n    Percent = 50\n", "  end\n"},
        {[](TComponent& r) { Find(r, "S").Mode = TMode::mdFast; }, "    Mode = mdFast\n    Text = 'b'\n    Count = 3\n",
         "  end\n"},
        {[](TComponent& r) { Find(r, "T").Enabled = false; }, "    Mode = mdOff\n    Text = 'b'\n    Count = 3\n",
         "    Enabled = False\n  end\n"},
        // 5: a component made after the opening is written whole.
        {[](TComponent& r) { (new TSample(&r))->SetName("U"); }, "    Mode = mdOff\n    Text = 'b'\n    Count = 3\n",
         "  end\n  object U: TSample\n    Ratio = 0.0\n    Text = ''\n    Lines = ()\n"
         "    Inner.Font.Charset = DEFAULT_CHARSET\n    Inner.Font.Color = clBlack\n    Inner.Font.Height = -11\n"
         "    Inner.Font.Name = 'MS Sans Serif'\n    Inner.Font.Style = []\n  end\n"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        // The baseline listens to the reader while the form is read, recording which entries each
        // component had and in what order. TakeValues then snapshots the values after the read.
        TFormBaseline baseline;
        TReader reader(form, "form");
        baseline.Listen(reader);
        const std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
        baseline.TakeValues(*root);
        cases[i].Edit(*root);
        // Written with the baseline, the form keeps its entries in place, a default given
        // included, and updates changed values. Other changed properties are appended, and a
        // component the baseline never saw is written whole, as it would be without one.
        EXPECT_EQ(WriteComponentText(*root, baseline), std::string("object Form: TComponent\n  object S: TSample\n") +
                                                           cases[i].S + "  end\n  object T: TSample\n" + cases[i].T +
                                                           "end\n");
    }
}

TEST(FormTables, InheritedAndRedeclaredInTableOrder) {
    std::vector<std::string> names;
    std::vector<std::string> defaults;
    // GetPropList gives the class's published properties in table order, inherited ones included.
    for (const TPropInfo* p : GetPropList(TKordix::ClassInfo)) {
        names.emplace_back(p->Name);
        // Defaults are compared as numbers: Visible's true shows as 1, and DragCursor's default as
        // -12.
        if (p->HasDefault) defaults.push_back(std::string(p->Name) + "=" + std::to_string(p->Default));
    }
    // The Part's table: the platform's drag and mouse properties and events,
    // Width, Height, Top, Left (the control's own places kept), the barcode's
    // properties, PopupMenu last.
    EXPECT_EQ(names, (std::vector<std::string>{"Name",        "Left",        "Top",         "Width",
                                               "Height",      "DragCursor",  "DragMode",    "OnDragDrop",
                                               "OnDragOver",  "OnEndDrag",   "OnMouseDown", "OnMouseMove",
                                               "OnMouseUp",   "OnClick",     "OnDblClick",  "Code",
                                               "BackColor",   "BarColor",    "Font",        "Visible",
                                               "DataField",   "DataSource",  "PopupMenu"}));
    EXPECT_EQ(defaults, (std::vector<std::string>{"Left=0", "Top=0", "Height=50", "DragCursor=-12", "DragMode=0",
                                                  "Visible=1"}));
    // Name is published but not stored, since the object heading carries it. Lookups ignore letter
    // case, as "name" and "DATASOURCE" show.
    EXPECT_FALSE(GetPropInfo(TKordix::ClassInfo, "name")->Stored) << "the heading carries the name";
    // A reference property's ClassType is the class its value must be. The reader names it in
    // errors such as "needs a TDataSource".
    EXPECT_EQ(GetPropInfo(TKordix::ClassInfo, "DATASOURCE")->ClassType, &TDataSource::ClassInfo);
    // A query inherits from TDataSet while a data source does not, which is why a TSQLiteQuery is
    // refused as a Buddy-style reference that needs a TDataSource.
    EXPECT_TRUE(TSQLiteQuery::ClassInfo.InheritsFrom(TDataSet::ClassInfo));
    EXPECT_FALSE(TDataSource::ClassInfo.InheritsFrom(TDataSet::ClassInfo));
}

TEST(FormTables, AccessorsReachTheSetters) {
    TKordix k;
    // GetObject returns the nested object itself, so setting Symbology through the table reaches
    // k's own code.
    TPersistent& code = *GetPropInfo(TKordix::ClassInfo, "Code")->GetObject(k);
    EXPECT_EQ(&code, &k.Code());
    GetPropInfo(TCode::ClassInfo, "Symbology")->SetOrd(code, static_cast<int64_t>(TBarCodeType::EAN_13));
    EXPECT_EQ(k.Code().Symbology(), TBarCodeType::EAN_13);
    const TPropInfo& alignment = *GetPropInfo(TCode::ClassInfo, "TextAlignment");
    // Setting txDensity and then txLeft leaves txDensity. The table goes through the property's
    // setter, which enforces it.
    alignment.SetOrd(code, static_cast<int64_t>(TAlignment::txDensity));
    alignment.SetOrd(code, static_cast<int64_t>(TAlignment::txLeft));
    EXPECT_EQ(alignment.GetOrd(code), static_cast<int64_t>(TAlignment::txDensity)) << "the setter forces it";
    // For a boolean, SetOrd 0 means false.
    GetPropInfo(TKordix::ClassInfo, "Visible")->SetOrd(k, 0);
    EXPECT_FALSE(k.Visible);
    EXPECT_EQ(GetPropInfo(TFont::ClassInfo, "Style")->GetOrd(k.Font()), 0);

    TSQLiteQuery q(nullptr);
    // SetStrings joins the lines with '\n', an empty line kept as an empty line between its
    // neighbours, and GetStrings splits them back.
    GetPropInfo(TSQLiteQuery::ClassInfo, "SQL")->SetStrings(q, {"SELECT 1", "", "FROM t"});
    EXPECT_EQ(q.SQL(), "SELECT 1\n\nFROM t");
    EXPECT_EQ(GetPropInfo(TSQLiteQuery::ClassInfo, "SQL")->GetStrings(q),
              (std::vector<std::string>{"SELECT 1", "", "FROM t"}));
}

TEST(FormTables, ActiveIsKeptWhileLoading) {
    TSQLiteQuery q(nullptr);
    // While loading, SetActive(true) is kept for later rather than acted on.
    q.BeginLoading();
    q.SetActive(true);
    EXPECT_FALSE(q.Active()) << "opened once loaded";
    // Loaded then tries to open the query and throws EDatabaseError, since no database name was
    // given.
    EXPECT_THROW(q.Loaded(), EDatabaseError) << "no database file named";
}

TEST(FormTables, RegistryFindsClassesByName) {
    // GetClass ignores letter case and returns null for an unknown name, where FindClass throws
    // EFilerError.
    EXPECT_EQ(GetClass("tkordix"), &TKordix::ClassInfo);
    EXPECT_EQ(GetClass("TNothing"), nullptr);
    EXPECT_THROW(FindClass("TNothing"), EFilerError);
    // A different class info under a name already taken is refused. Registering the same info
    // again is accepted with no effect.
    const TClassInfo impostor{"TKordix", &TComponent::ClassInfo};
    EXPECT_THROW(RegisterClass(impostor), std::invalid_argument);
    EXPECT_NO_THROW(RegisterClass(TKordix::ClassInfo)) << "registering again does nothing";
}

// ---- References, fix-ups and Loaded

TEST(FormReferences, ResolvedAfterTheWholeForm) {
    // Buddy is the expected buddy as written back, with Module. before it when the buddy belongs
    // to module, and empty for nil.
    struct Case {
        const char* Form;
        const char* Buddy;  // the buddy's name as written back
        const char* Note;
    };
    const Case cases[] = {
        {"object A: TSample Buddy = B end object B: TSample end", "B", "forward"},  // 0
        {"object B: TSample end object A: TSample Buddy = b end", "B", "backward, letter case ignored"},
        {"object A: TSample Buddy = A end", "A", "itself"},
        {"object A: TSample Buddy = Form end", "Form", "the root"},
        {"object A: TSample Buddy = Module.Shared end", "Module.Shared", "owned by the root's owner's component"},
        {"object A: TSample Buddy = nil end", "", "nil"},  // 5
        {"object P: TSample object A: TSample Buddy = Q end end object Q: TSample end", "Q", "from a child"},
    };
    // app owns module, which owns Shared. Forms are read with app as owner, so Module.Shared names
    // a component of a component that the root's owner holds.
    TComponent app(nullptr);
    TComponent module(&app);
    module.SetName("Module");
    (new TSample(&module))->SetName("Shared");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].Note);
        // Each case is wrapped in a root named Form of class TSample, so Buddy = Form resolves to
        // the root. In the child row, A inside P refers to Q, which is read only later.
        const std::string text = std::string("object Form: TSample ") + cases[i].Form + " end";
        // With an owner given, ReadComponentText returns a reference to a root that app owns.
        TComponent& root = ReadComponentText(text, "refs.kfm", app);
        TSample* a = dynamic_cast<TSample*>(root.FindComponent("A"));
        ASSERT_NE(a, nullptr);
        const TSample* buddy = a->Buddy();
        // Builds the buddy's written name: Module. plus its name when it belongs to module, just
        // its name otherwise, and empty when nil.
        EXPECT_EQ(buddy ? (buddy->Owner() == &module ? "Module." : "") + buddy->Name() : "", cases[i].Buddy);
        // The writer names it so that the reader finds it again.
        const std::string written = WriteComponentText(root);
        // A reference to nothing is not written at all.
        if (*cases[i].Buddy) {
            EXPECT_NE(written.find("Buddy = " + std::string(cases[i].Buddy) + "\n"), std::string::npos) << written;
        } else {
            EXPECT_EQ(written.find("Buddy"), std::string::npos) << written;
        }
        // Deleting the root frees the name Form in app, so the second read can take it again.
        delete &root;  // its name is free again
        TComponent& again = ReadComponentText(written, "again.kfm", app);
        EXPECT_EQ(WriteComponentText(again), written);
        delete &again;
    }
}

// A query, a data source and a barcode control that refer to one another.
TEST(FormReferences, QuerySourceAndControl) {
    const auto root = ReadComponentText(
        "object Labels: TComponent\n"
        "  object Barcode1: TKordix\n"
        "    DataSource = Source1\n"
        "    DataField = 'ean'\n"
        "  end\n"
        "  object Source1: TDataSource\n"
        "    DataSet = Query1\n"
        "  end\n"
        "  object Query1: TSQLiteQuery\n"
        "    DatabaseName = 'labels.db'\n"
        "    SQL = (\n"
        "      'SELECT ean'\n"
        "      'FROM products')\n"
        "  end\n"
        "end\n",
        "labels.kfm");
    // The barcode refers to a source, and the source to a query, each appearing later in the text.
    // All resolve after the read. SQL's two lines are joined with '\n', and the query stays
    // inactive since Active was not given.
    auto* k = dynamic_cast<TKordix*>(root->FindComponent("Barcode1"));
    auto* source = dynamic_cast<TDataSource*>(root->FindComponent("Source1"));
    auto* query = dynamic_cast<TSQLiteQuery*>(root->FindComponent("Query1"));
    ASSERT_TRUE(k && source && query);
    EXPECT_EQ(k->GetDataSource(), source);
    EXPECT_EQ(k->GetDataField(), "ean");
    EXPECT_EQ(source->DataSet(), query);
    EXPECT_EQ(query->SQL(), "SELECT ean\nFROM products");
    EXPECT_EQ(query->DatabaseName(), "labels.db");
    EXPECT_FALSE(query->Active());
}

TEST(FormLoading, LoadedOnceOnEveryComponentAfterFixups) {
    TSample::Log.clear();
    const auto root = ReadComponentText(
        "object Root: TSample\n"
        "  Buddy = C\n"
        "  object A: TSample Buddy = C end\n"
        "  object B: TSample\n"
        "    object C: TSample Buddy = A end\n"
        "  end\n"
        "end\n",
        "loaded.kfm");
    // Loaded runs once per component: the root first, then the others in reading order, C after B
    // because it is nested in B. Every buddy, Root's reference to C included, is already set when
    // Loaded runs.
    EXPECT_EQ(TSample::Log, (std::vector<std::string>{"Root buddy C", "A buddy C", "B", "C buddy A"}));
    // After the read no component keeps csLoading or csReading, the root included.
    for (int i = 0; i < root->ComponentCount(); ++i)
        EXPECT_FALSE(root->Components(i)->ComponentState() & (csLoading | csReading));
    EXPECT_FALSE(root->ComponentState() & csLoading);
    EXPECT_EQ(Find(*root, "C").Parent(), &Find(*root, "B")) << "a nested object is its enclosing object's child";
}

TEST(FormLoading, ActiveQueryOpensInLoaded) {
    // The query is told Active before its database name; it opens once all
    // is read (here it fails: the file does not exist).
    TComponent owner(nullptr);
    try {
        // Read into an owner, so anything the failed read left behind would show in owner's count.
        ReadComponentText(
            "object Form: TComponent\n"
            "  object Query1: TSQLiteQuery\n"
            "    Active = True\n"
            "    DatabaseName = '/nonexistent/labels.db'\n"
            "    SQL = ('SELECT 1')\n"
            "  end\n"
            "end\n",
            "open.kfm", owner);
        ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "open.kfm:2: Query1: Cannot open database '/nonexistent/labels.db': unable to open database file");
    }
    EXPECT_EQ(owner.ComponentCount(), 0);
}

// ---- Defined properties

TEST(FormDefinedProperties, ReadButNeverWritten) {
    const auto root = ReadComponentText(SampleForm("Legacy = OldSource Extra = (5 6)"), "def.kfm");
    TSample& s = Find(*root, "S");
    EXPECT_EQ(s.Legacy, "OldSource");
    EXPECT_EQ(s.Extra, (std::vector<int>{5, 6}));
    const std::string text = WriteComponentText(*root);
    // Legacy has no writer, so it never appears. Extra is written as a list because it now holds
    // values.
    EXPECT_EQ(text.find("Legacy"), std::string::npos) << "no data to write";
    EXPECT_NE(text.find("    Extra = (\n      5\n      6)\n"), std::string::npos) << "written when it has data";
}

// An entry goes to the property the class defines when there is one of that
// name, and to a reference published under that name as well: the reference
// takes what it resolves (by the whole name, or Module.Name), the defined
// property the rest. The published property is what the writer writes.
TEST(FormDefinedProperties, DefinedPropertyAndPublishedReferenceBothTakeTheEntry) {
    struct Case {
        const char* Entry;
        const char* Source;  // as written back; "" none
    };
    // AVeryLongSourceName resolves as a whole, so the reference is set and written.
    // AVeryLongSourceNameOfAnOldForm names nothing as a whole; the reference stays null without an
    // error, and TNamed's Loaded resolves the 8-character prefix AVeryLon. nil leaves the
    // reference null.
    const Case cases[] = {
        {"AVeryLongSourceName", "AVeryLongSourceName"},  // the reference, by the whole name
        {"AVeryLongSourceNameOfAnOldForm", "AVeryLon"},  // an older form's: 8 characters, in Loaded
        {"Module.Shared", "Module.Shared"},               // owned by the root's owner's component
        {"nil", ""},
    };
    TComponent app(nullptr);
    TComponent module(&app);
    module.SetName("Module");
    (new TComponent(&module))->SetName("Shared");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Entry);
        // The root is owned by app but held in a unique_ptr too. It is destroyed at the end of
        // each row, so the name Form is free for the next.
        std::unique_ptr<TComponent> root(&ReadComponentText(std::string("object Form: TComponent\n"
                                                                        "  object N: TNamed Source = ") +
                                                                c.Entry +
                                                                " end\n"
                                                                "  object AVeryLon: TComponent end\n"
                                                                "  object AVeryLongSourceName: TComponent end\n"
                                                                "end",
                                                            "named.kfm", app));
        auto* n = dynamic_cast<TNamed*>(root->FindComponent("N"));
        ASSERT_NE(n, nullptr);
        // The defined property saw every entry, cut to 8 characters; "nil", being shorter, stays
        // "nil".
        EXPECT_EQ(n->SourceName, std::string(c.Entry).substr(0, 8)) << "the defined property read it too";
        const std::string written = WriteComponentText(*root);
        // For nil only the null reference is checked, not the text.
        if (*c.Source)
            EXPECT_NE(written.find("    Source = " + std::string(c.Source) + "\n"), std::string::npos) << written;
        else
            EXPECT_EQ(n->Source(), nullptr);
    }
}

// ---- Round trip

// A form with every kind of property, written by the writer: reading it and
// writing it again gives the same text.
TEST(FormRoundTrip, EveryPropertyKindByteForByte) {
    // The text is exactly the writer's output. It shows a first string piece of 64 characters,
    // Inner.Font.Charset = 200 written as a number, the unnamed grandchild nested in Child, and
    // Child's Buddy referring back to the root. The query comes before the source that refers to
    // it, and Extra holds INT32_MIN.
    const std::string form =
        "object Form: TSample\n"
        "  Count = -12\n"
        "  Percent = 100\n"
        "  Ratio = 0.3333333333333333\n"
        "  Text =\n"
        "    'A text longer than one piece: sixty-four characters go on each l' +\n"
        "    'ine, '#13#10'then '' and \xC3\xA9 and \xE2\x82\xAC.'\n"
        "  Lines = (\n"
        "    'SELECT ean, name'\n"
        "    ''\n"
        "    'FROM products')\n"
        "  Mode = mdSlow\n"
        "  Enabled = False\n"
        "  Options = [opA, opC]\n"
        "  Color = 8421440\n"
        "  Inner.Level = 2\n"
        "  Inner.Font.Charset = ANSI_CHARSET\n"
        "  Inner.Font.Color = clMaroon\n"
        "  Inner.Font.Height = -16\n"
        "  Inner.Font.Name = 'Liberation Sans'\n"
        "  Inner.Font.Style = [fsBold, fsStrikeOut]\n"
        "  Buddy = Child\n"
        "  Extra = (\n"
        "    1\n"
        "    -2147483648)\n"
        "  object Child: TSample\n"
        "    Ratio = 0.0\n"
        "    Text = ''\n"
        "    Lines = ()\n"
        "    Inner.Font.Charset = DEFAULT_CHARSET\n"
        "    Inner.Font.Color = clBlack\n"
        "    Inner.Font.Height = -11\n"
        "    Inner.Font.Name = 'MS Sans Serif'\n"
        "    Inner.Font.Style = []\n"
        "    Buddy = Form\n"
        "    object TSample\n"
        "      Ratio = 1e+100\n"
        "      Text = 'unnamed'\n"
        "      Lines = ()\n"
        "      Inner.Font.Charset = 200\n"
        "      Inner.Font.Color = clBlack\n"
        "      Inner.Font.Height = -11\n"
        "      Inner.Font.Name = 'MS Sans Serif'\n"
        "      Inner.Font.Style = []\n"
        "    end\n"
        "  end\n"
        "  object Query1: TSQLiteQuery\n"
        "    DatabaseName = 'labels.db'\n"
        "    SQL = (\n"
        "      'SELECT ean'\n"
        "      'FROM products')\n"
        "  end\n"
        "  object Source1: TDataSource\n"
        "    DataSet = Query1\n"
        "  end\n"
        "  object Barcode1: TKordix\n"
        "    Left = 8\n"
        "    Top = 16\n"
        "    Width = 200\n"
        "    Height = 80\n"
        "    Code.Symbology = EAN_13\n"
        "    Code.Caption = '400638133393'\n"
        "    Code.AutoSize = False\n"
        "    Code.TextAutosize = True\n"
        "    Code.Density = Low\n"
        "    Code.Border = True\n"
        "    Code.Direction = Vertical\n"
        "    Code.Transparent = True\n"
        "    Code.ShowCtrlsChars = True\n"
        "    Code.TextOn = False\n"
        "    Code.TextAlignment = txDensity\n"
        "    BackColor = clYellow\n"
        "    BarColor = 4194368\n"
        "    Font.Charset = DEFAULT_CHARSET\n"
        "    Font.Color = clNavy\n"
        "    Font.Height = -13\n"
        "    Font.Name = 'Arial'\n"
        "    Font.Style = [fsItalic]\n"
        "    Visible = False\n"
        "    DataField = 'ean'\n"
        "    DataSource = Source1\n"
        "  end\n"
        "end\n";
    const auto root = ReadComponentText(form, "every.kfm");
    EXPECT_EQ(WriteComponentText(*root), form);
}

// ---- Errors

struct ErrorCase {
    // The text read as labels.kfm, and the whole what() text expected from its EReadError.
    std::string Text;
    std::string Message;
};

// Each text read as labels.kfm ends in its one message, and nothing the
// read created survives.
void ExpectReadErrors(std::span<const ErrorCase> Cases) {
    for (size_t i = 0; i < Cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << Cases[i].Message);
        // A fresh owner for each row, so anything a failed read left behind would be counted by
        // ComponentCount.
        TComponent owner(nullptr);
        try {
            ReadComponentText(Cases[i].Text, "labels.kfm", owner);
            // A read that returns at all is a failure of the row.
            ADD_FAILURE() << "read without an error";
        } catch (const EReadError& e) {
            EXPECT_EQ(std::string(e.what()), Cases[i].Message);
        }
        EXPECT_EQ(owner.ComponentCount(), 0) << "nothing created";
        // Live counts every TSample still existing, including any a failed read made outside the
        // owner.
        EXPECT_EQ(TSample::Live, 0);
    }
}

TEST(FormErrors, OneMessageWithFileAndLineAndNothingCreated) {
    const std::string deep = [] {
        std::string s = "object Form: TSample\n";
        for (int i = 0; i < 70; ++i) s += "object TSample\n";
        return s;
    }();
    const ErrorCase cases[] = {
        {"", "labels.kfm:1: expected 'object', found end of file"},  // 0
        {"object Form: TComponent\n  object K: TKordix\n    Colr = clRed\n  end\nend",
         "labels.kfm:3: unknown property 'Colr' of TKordix"},
        {"object Form: TComponent\n  object K: TKordix\n    Code.Symbolgy = EAN_13\n  end\nend",
         "labels.kfm:3: unknown property 'Code.Symbolgy' of TKordix"},
        {"object Form: TComponent\n  object K: TKordix\n    Width.X = 1\n  end\nend",
         "labels.kfm:3: unknown property 'Width.X' of TKordix"},
        {"object Form: TComponent\n  object K: TKordiks\n  end\nend", "labels.kfm:2: unknown class 'TKordiks'"},
        {"object Form: TComponent\n  object D: TDataSet\n  end\nend",  // 5
         "labels.kfm:2: class 'TDataSet' cannot be created from a form"},
        {"object Form: TComponent\n  object K: TKordix\n    Left 5\n  end\nend",
         "labels.kfm:3: expected '=' after 'Left', found 5"},
        {"object Form: TComponent\n  object K: TKordix\n    Left = 'five'\n  end\nend",
         "labels.kfm:3: property 'Left' of TKordix needs an integer, not a string"},
        {"object Form: TComponent\n  object K: TKordix\n    BackColor = clPink\n  end\nend",
         "labels.kfm:3: unknown value 'clPink' for property 'BackColor' of TKordix"},
        {"object Form: TComponent\n  object K: TKordix\n    BackColor = 1.5\n  end\nend",
         "labels.kfm:3: property 'BackColor' of TKordix needs an integer or a TColor name, not 1.5"},
        {"object Form: TComponent\n  object K: TKordix\n    Code.Symbology = EAN_14\n  end\nend",  // 10
         "labels.kfm:3: unknown value 'EAN_14' for property 'Code.Symbology' of TKordix"},
        {"object Form: TComponent\n  object K: TKordix\n    Code.Symbology = 7\n  end\nend",
         "labels.kfm:3: property 'Code.Symbology' of TKordix needs a TBarCodeType value, not 7"},
        {"object Form: TComponent\n  object K: TKordix\n    Visible = Yes\n  end\nend",
         "labels.kfm:3: unknown value 'Yes' for property 'Visible' of TKordix"},
        {"object Form: TComponent\n  object K: TKordix\n    Left = 2147483648\n  end\nend",
         "labels.kfm:3: value 2147483648 out of range for property 'Left' of TKordix (-2147483648 to 2147483647)"},
        {SampleForm("Percent = -1"),
         "labels.kfm:3: value -1 out of range for property 'Percent' of TSample (0 to 100)"},
        {SampleForm("Count = 99999999999999999999"),  // 15
         "labels.kfm:3: number 99999999999999999999 out of range"},
        {SampleForm("Ratio = 1e999"), "labels.kfm:3: number 1e999 out of range"},
        {SampleForm("Count = 12px"), "labels.kfm:3: bad number '12p'"},
        {SampleForm("Options = [opA opB]"), "labels.kfm:3: expected ',' or ']' in a set, found 'opB'"},
        {SampleForm("Options = [opA, opD]"), "labels.kfm:3: unknown value 'opD' for property 'Options' of TSample"},
        {SampleForm("Lines = ('a' 2)"),  // 20
         "labels.kfm:3: property 'Lines' of TSample needs a list of strings, not 2"},
        {SampleForm("Inner = 1"),
         "labels.kfm:3: property 'Inner' of TSample is an object; set its properties (Inner.Level = ...)"},
        {SampleForm("Text = 'open\n"), "labels.kfm:3: unterminated string"},
        {SampleForm("Text = 'a' +\n 5"), "labels.kfm:4: expected a string after '+'"},
        {SampleForm("Text = '\xE4\xB8\xAD'"), "labels.kfm:3: string: character 1 '\xE4\xB8\xAD' (U+4E2D) has no Windows-1252 form"},
        {SampleForm("Text = #128"), "labels.kfm:3: #128 (U+0080) has no Windows-1252 form"},  // 25
        {SampleForm("Text = #1114112"), "labels.kfm:3: character code #1114112 out of range"},
        {SampleForm("Text = 'a\xC3('"), "labels.kfm:3: malformed UTF-8 in a string"},
        {SampleForm("Text = 'a\x01'"), "labels.kfm:3: control character U+0001 in a string (write it as #1)"},
        {SampleForm("Count = 1 @"), "labels.kfm:3: unexpected character '@'"},
        {SampleForm("Count = 1 \xC3\xA9"), "labels.kfm:3: unexpected character '\xC3\xA9' (U+00E9)"},  // 30
        {SampleForm("Buddy = Nobody"), "labels.kfm:3: unknown component 'Nobody' for property 'Buddy' of TSample"},
        {SampleForm("Buddy = Form"),
         "labels.kfm:3: property 'Buddy' of TSample needs a TSample, not 'Form' (a TComponent)"},
        {SampleForm("Buddy = 'S'"), "labels.kfm:3: property 'Buddy' of TSample needs a component name, not a string"},
        {"object Form: TComponent\n  object Q: TSQLiteQuery end\n  object K: TKordix\n    DataSource = Q\n"
         "  end\nend",
         "labels.kfm:4: property 'DataSource' of TKordix needs a TDataSource, not 'Q' (a TSQLiteQuery)"},
        {"object Form: TComponent\n  object A: TSample end\n  object a: TSample end\nend",  // 35
         "labels.kfm:3: a component named 'a' already exists"},
        {"object Form: TComponent\n  object K: TKordix\n    object D: TDataSource end\n  end\nend",
         "labels.kfm:3: a TDataSource cannot be placed inside a TKordix"},
        {"object Form: TComponent\n  object S: TSample\n",
         "labels.kfm:3: expected a property name, 'object' or 'end', found end of file"},
        {"object Form: TComponent\n  object S: TSample\n  end\n  Count = 1\nend",
         "labels.kfm:4: expected 'object' or 'end', found 'Count'"},
        {"object Form: TComponent\nend\nend", "labels.kfm:3: text after the form's last 'end': 'end'"},
        {"object Form: TComponent\n  object : TSample end\nend",  // 40
         "labels.kfm:2: expected a name after 'object', found ':'"},
        {"object Form: TComponent\n  object S: TSample\n    = 1\n  end\nend",
         "labels.kfm:3: expected a property name, 'object' or 'end', found '='"},
        {"object Form: TComponent\n  object S: TSample\n    Code. = 1\n  end\nend",
         "labels.kfm:3: expected a name after 'Code.'"},
        {"inherited Form: TComponent\nend", "labels.kfm:1: expected 'object', found 'inherited'"},
        {deep, "labels.kfm:65: objects nested more than 64 deep"},
        {SampleForm("Legacy = 'Old'"),  // 45
         "labels.kfm:3: property 'Legacy' of TSample needs an identifier, not a string"},
        {SampleForm("Extra = (1 'two')"), "labels.kfm:3: property 'Extra' of TSample needs an integer, not a string"},
        {SampleForm("Extra = 5"), "labels.kfm:3: property 'Extra' of TSample needs a list, not 5"},
        {SampleForm("Extra = (4294967296)"),
         "labels.kfm:3: value 4294967296 out of range for property 'Extra' of TSample"},
        {SampleForm("Extra = (1 2"), "labels.kfm:4: property 'Extra' of TSample needs an integer, not 'end'"},
        {"object Form: TComponent\n  object NIL: TSample end\nend",  // 50
         "labels.kfm:2: 'NIL' cannot name a component (it means none)"},
        {SampleForm("Name = 'Other'"), "labels.kfm:3: the name of a TSample is given in its object's heading"},
    };
    ExpectReadErrors(cases);
}

// A property we do not have is refused at its line once its whole value is
// read, however many lines the value spans and whatever it holds; what
// follows it never matters. Only a value that does not end is an error of
// its own.
TEST(FormErrors, UnknownPropertyIsRefusedAfterItsWholeValue) {
    const auto kordix = [](const std::string& Entries) {
        return "object Form: TComponent\n  object K: TKordix\n    " + Entries + "\n    Left = 8\n  end\nend\n";
    };
    const ErrorCase cases[] = {
        {kordix("Picture.Data = {\n      0A0B0C0D\n      0e0f\n    }"),  // 0
         "labels.kfm:3: unknown property 'Picture.Data' of TKordix"},
        {kordix("Glyph = {}"), "labels.kfm:3: unknown property 'Glyph' of TKordix"},
        {kordix("Columns = <\n      item\n        Title.Caption = '\xD0\x9A\xD0\xBE\xD0\xB4'#1090\n"
                "        Width = 1.5s\n        Options = [coA, coB]\n        Items = (\n          'a'\n          'b')\n"
                "        Sub = <\n          item\n            Data = {00FF}\n          end>\n      end\n"
                "      item\n      end>"),
         "labels.kfm:3: unknown property 'Columns' of TKordix"},
        {kordix("Columns = <>"), "labels.kfm:3: unknown property 'Columns' of TKordix"},
        {kordix("Anchors = [akLeft,\n      akTop]"), "labels.kfm:3: unknown property 'Anchors' of TKordix"},
        {kordix("Hint = 'two' +\n      ' lines'"), "labels.kfm:3: unknown property 'Hint' of TKordix"},  // 5
        {kordix("Code.Margin = 1e999"), "labels.kfm:3: unknown property 'Code.Margin' of TKordix"},
        {kordix("Font.Size.X = ((1) (2 ([3])))"), "labels.kfm:3: unknown property 'Font.Size.X' of TKordix"},
        {SampleForm("Lines.Strings = (\n      'x'#$2603\n      'y')\n    Count = 1"),
         "labels.kfm:3: unknown property 'Lines.Strings' of TSample"},
        // Values that do not end, or end in the wrong bracket.
        {kordix("Data = {00\n 1G}"), "labels.kfm:4: unexpected character 'G' in binary data"},
        {"object Form: TComponent\n  object K: TKordix\n    Data = {00\n", "labels.kfm:3: unterminated binary data"},
        {kordix("Items = (1 ]"), "labels.kfm:3: expected ')', found ']'"},  // 10
        {kordix("Columns = < item end"), "labels.kfm:7: expected '>', found end of file"},
        // A property we have takes none of them.
        {SampleForm("Count = {00}"), "labels.kfm:3: property 'Count' of TSample needs an integer, not binary data"},
        {SampleForm("Lines = <>"),
         "labels.kfm:3: property 'Lines' of TSample needs a list of strings, not a collection"},
        {SampleForm("Legacy = {00}"),
         "labels.kfm:3: property 'Legacy' of TSample needs an identifier, not binary data"},
    };
    ExpectReadErrors(cases);
}

// A number outside what its property can take is refused as the form is
// read, before anything draws or prints with it: integers beyond an int,
// floats where an integer goes, font sizes beyond the drawing's pixel bound,
// report millimetres that would leave it at the highest print quality.
TEST(FormErrors, NumbersOutOfRangeForTheirProperty) {
    // Registers the report classes that the label rows read.
    RegisterReportClasses();
    const auto kordix = [](const std::string& Entry) {
        return "object Form: TComponent\n  object K: TKordix\n    " + Entry + "\n  end\nend\n";
    };
    // Lines 1 to 3: the report, its band, the label; the entry on line 4.
    const auto label = [](const std::string& Entry) {
        return "object R: TQuickRep\n  object B: TQRBand\n    object L: TQRLabel\n      " + Entry +
               "\n    end\n  end\nend\n";
    };
    // Floats where integers go are refused, 1e15 for Left included. Font.Height is bounded to
    // ±1048576 and Font.Size to ±786432, the same 4/3 ratio that turns Size 12 into Height -16.
    // Report millimetres lie within ±800, the refused value echoed in float form (1000000000000 as
    // 1e+12). 1e999 overflows as a number first. Both texts reach 1048577 bytes: 2^20 + 1 in one
    // literal, or 2^19 + 2^19 plus the #65 byte.
    const ErrorCase cases[] = {
        {kordix("Height = 1e308"), "labels.kfm:3: property 'Height' of TKordix needs an integer, not 1e308"},  // 0
        {kordix("Left = 1e15"), "labels.kfm:3: property 'Left' of TKordix needs an integer, not 1e15"},
        {kordix("Width = -2147483649"),
         "labels.kfm:3: value -2147483649 out of range for property 'Width' of TKordix (-2147483648 to 2147483647)"},
        {kordix("Font.Height = -2147483648"),
         "labels.kfm:3: value -2147483648 out of range for property 'Font.Height' of TKordix (-1048576 to 1048576)"},
        {kordix("Font.Height = 1048577"),
         "labels.kfm:3: value 1048577 out of range for property 'Font.Height' of TKordix (-1048576 to 1048576)"},
        {kordix("Font.Size = -786433"),  // 5
         "labels.kfm:3: value -786433 out of range for property 'Font.Size' of TKordix (-786432 to 786432)"},
        {label("Size.Left = 1e15"),
         "labels.kfm:4: value 1e+15 out of range for property 'Size.Left' of TQRLabel (-800 to 800)"},
        {label("Size.Width = 1e300"),
         "labels.kfm:4: value 1e+300 out of range for property 'Size.Width' of TQRLabel (-800 to 800)"},
        {label("Size.Height = 1000000000000"),
         "labels.kfm:4: value 1e+12 out of range for property 'Size.Height' of TQRLabel (-800 to 800)"},
        {label("Size.Top = -800.25"),
         "labels.kfm:4: value -800.25 out of range for property 'Size.Top' of TQRLabel (-800 to 800)"},
        {label("Size.Left = NaN"), "labels.kfm:4: property 'Size.Left' of TQRLabel needs a number, not 'NaN'"},  // 10
        {label("Size.Width = 1e999"), "labels.kfm:4: number 1e999 out of range"},
        {label("Left = 3024"), "labels.kfm:4: value 3024 out of range for property 'Left' of TQRLabel (-3023 to 3023)"},
        {label("Font.Height = -2000000"),
         "labels.kfm:4: value -2000000 out of range for property 'Font.Height' of TQRLabel (-1048576 to 1048576)"},
        {"object R: TQuickRep\n  object B: TQRBand\n    Height = 1e308\n  end\nend\n",
         "labels.kfm:3: value 1e+308 out of range for property 'Height' of TQRBand (-800 to 800)"},
        {"object R: TQuickRep\n  LeftMargin = 1234.5\nend\n",  // 15
         "labels.kfm:2: value 1234.5 out of range for property 'LeftMargin' of TQuickRep (-800 to 800)"},
        // A text beyond a megabyte, in one literal or joined from parts.
        {label("Caption = '" + std::string((1 << 20) + 1, 'A') + "'"),
         "labels.kfm:4: a text of 1048577 bytes, longer than the 1048576 a stored form's text may be"},
        {label("Caption = '" + std::string(1 << 19, 'A') + "' +\n        '" + std::string(1 << 19, 'A') + "'#65"),
         "labels.kfm:4: a text of 1048577 bytes, longer than the 1048576 a stored form's text may be"},
    };
    ExpectReadErrors(cases);
}

// Values at the ends of those ranges read, and what is written for them
// reads back the same (Font.Size comes back as the Height it makes).
TEST(FormTables, NumbersAtTheEndsOfTheirRangesReadBack) {
    RegisterReportClasses();
    // Values at the ends of their ranges: LeftMargin -800, band Height 800, label Size.Left -800
    // and Size.Width 800, and Font.Size 786432.
    const std::string form =
        "object R: TQuickRep\n  LeftMargin = -800\n  object B: TQRBand\n    Height = 800.0\n"
        "    object L: TQRLabel\n      Size.Left = -800.0\n      Size.Width = 800\n      Font.Size = 786432\n"
        "    end\n  end\nend\n";
    const auto root = ReadComponentText(form, "ends.kfm");
    const auto* label = dynamic_cast<TQRLabel*>(root->FindComponent("L"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Size().Left(), -800.0);
    EXPECT_EQ(label->Size().Width(), 800.0);
    // Font.Size 786432 is kept as Height -1048576, the end of Height's range, and written as
    // Font.Height.
    EXPECT_EQ(label->Font().Height(), -1048576);
    const std::string written = WriteComponentText(*root);
    EXPECT_NE(written.find("Font.Height = -1048576\n"), std::string::npos) << written;
    // The written text read and written again must come out the same.
    EXPECT_EQ(WriteComponentText(*ReadComponentText(written, "written.kfm")), written);
}

// A form designer reads into its own root: on an error only what the read
// created goes, and the root keeps what it had.
TEST(FormErrors, ReadIntoAnExistingRoot) {
    TSample root(nullptr);
    root.SetName("Designer");
    (new TSample(&root))->SetName("Keep");
    // The first read fails on the unresolved Buddy X. The root still has only Keep and has left
    // the loading state.
    EXPECT_THROW(ReadRootComponentText(root, "object Form: TSample object A: TSample Buddy = X end end", "d.kfm"),
                 EReadError);
    ASSERT_EQ(root.ComponentCount(), 1);
    EXPECT_EQ(root.Components(0)->Name(), "Keep");
    EXPECT_FALSE(root.ComponentState() & csLoading);
    // A text whose root class differs from the existing root is refused. So is a nested name
    // equal, ignoring case, to one the root already holds.
    EXPECT_THROW(ReadRootComponentText(root, "object Form: TKordix end", "d.kfm"), EReadError) << "another class";
    EXPECT_THROW(ReadRootComponentText(root, "object Form: TSample object keep: TSample end end", "d.kfm"),
                 EReadError)
        << "a name the root's components have";

    // A good read renames the root, sets its Count and adds A beside Keep. A's Buddy resolves to
    // the Keep that existed before the read.
    ReadRootComponentText(root, "object Form: TSample Count = 3 object A: TSample Buddy = Keep end end", "d.kfm");
    EXPECT_EQ(root.Name(), "Form");
    EXPECT_EQ(root.Count, 3);
    ASSERT_EQ(root.ComponentCount(), 2);
    EXPECT_EQ(Find(root, "A").Buddy(), root.FindComponent("Keep"));
}

TEST(FormErrors, HugeInputsEndInOneErrorOrAResult) {
    // Far deeper than the limit: refused at the limit, before the stack.
    std::string deep = "object Form: TSample\n";
    // Two hundred thousand nested headings. The reader stops at the depth limit with EReadError,
    // and every sample made is destroyed, bringing Live back to 0.
    for (int i = 0; i < 200000; ++i) deep += "object TSample ";
    EXPECT_THROW(ReadComponentText(deep, "deep.kfm"), EReadError);
    EXPECT_EQ(TSample::Live, 0);

    // A megabyte in one string, given in pieces.
    std::string big = "object Form: TSample Text =";
    // 16384 pieces of 64 characters joined by + make 1048576 bytes, exactly the text limit, which
    // is accepted.
    for (int i = 0; i < 16384; ++i) big += std::string(i ? " +" : "") + "\n'" + std::string(64, 'x') + "'";
    big += "\nend\n";
    const auto root = ReadComponentText(big, "big.kfm");
    EXPECT_EQ(static_cast<TSample&>(*root).Text.size(), size_t(1) << 20);
}

TEST(FormErrors, UnreadableFile) {
    try {
        ReadComponentFile("/nonexistent/form.kfm");
        ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
        // The message gives the path, what failed, and the system's error text.
        EXPECT_EQ(std::string(e.what()), "/nonexistent/form.kfm: cannot open the file: No such file or directory");
    }
}

// A subclass without class information of its own would be written as its
// parent class and read back as that.
TEST(FormErrors, WriterRefusesWhatItCannotWriteFaithfully) {
    // TPlain reports TSample's class information through the inherited ClassType, so written it
    // would read back as a TSample.
    struct TPlain : TSample {
        using TSample::TSample;
    };
    struct Case {
        std::function<void(TComponent&)> Build;
        const char* Message;
    };
    // The rows cover a subclass with no class information of its own, and names a form cannot hold
    // (one with a space, and Nil, which a reader takes as none). They also cover a NaN ratio,
    // which has no finite text, and a Mode of 7, which matches none of TMode's three names.
    const Case cases[] = {
        {[](TComponent& r) { (new TPlain(&r))->SetName("P"); },
         "cannot write 'P': its class declares no class information of its own (it is not a TSample)"},
        {[](TComponent& r) { (new TSample(&r))->SetName("my label"); },
         "cannot write the component named 'my label': not a name a form can hold"},
        {[](TComponent& r) { (new TSample(&r))->SetName("Nil"); },
         "cannot write the component named 'Nil': not a name a form can hold"},
        {[](TComponent& r) {
             auto* s = new TSample(&r);
             s->SetName("S");
             s->Ratio = NAN;
         },
         "cannot write property 'Ratio' of TSample: it is not a finite number"},
        {[](TComponent& r) {
             auto* s = new TSample(&r);
             s->SetName("S");
             s->Mode = TMode(7);
         },
         "cannot write property 'Mode' of TSample: 7 is not a TMode value"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].Message);
        TComponent root(nullptr);
        cases[i].Build(root);
        // Each row must end in EWriteError with its message; a write that returns is a failure of
        // the row.
        try {
            WriteComponentText(root);
            ADD_FAILURE() << "written";
        } catch (const EWriteError& e) {
            EXPECT_EQ(std::string(e.what()), cases[i].Message);
        }
    }
}

}  // namespace
}  // namespace kdx
