// Barcode settings: forced values, change notification, Assigne, and the
// control's construction defaults.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/classes/Filer.h"

#include "runtime/Kdx.h"

using namespace kdx;

namespace {

// Wraps a TCode and counts the OnChange notifications it raises. The handler captures this, so it
// reports into the Counted it was built in, and it checks that each notification names the wrapped
// code as Sender.
struct Counted {
    TCode code;
    int changes = 0;
    Counted() {
        code.OnChange = [this](TObject* Sender) {
            EXPECT_EQ(Sender, &code);
            ++changes;
        };
    }
};

// The default-constructed settings are the zero state that later tests compare against: Code_39,
// an empty caption, every boolean False, High density, horizontal, left-aligned and no handler.
TEST(Settings, NewObjectIsAllZero) {
    TCode c;
    EXPECT_EQ(c.Symbology(), TBarCodeType::Code_39);
    EXPECT_EQ(c.Caption(), "");
    EXPECT_FALSE(c.AutoSize() || c.TextAutosize() || c.Border() || c.Transparent() || c.ControlChars() ||
                 c.ShowCtrlsChars() || c.TextOn());
    EXPECT_EQ(c.Density(), TDensity::High);
    EXPECT_EQ(c.Direction(), TDirection::Horizontal);
    EXPECT_EQ(c.TextAlignment(), TAlignment::txLeft);
    EXPECT_FALSE(c.OnChange);
}

// A setter stores the forced value of the current symbology, and notifies
// whenever the incoming value differs from the stored one.
TEST(Settings, ForcedValues) {
    struct Case {
        TBarCodeType symbology;
        std::function<void(TCode&)> set;       // applied after the symbology
        std::function<bool(const TCode&)> ok;  // what must be stored
        int changes;                           // notifications of the set
        const char* note;
    };
    using T = TBarCodeType;
    // Each row switches to a symbology, resets the count, runs its writes, then checks what was
    // stored and how many notifications came. A setter notifies whenever the incoming value
    // differs from the stored one, even when the symbology then stores a forced value.
    const Case cases[] = {
        // 0
        {T::POSTNET, [](TCode& c) { c.SetTextOn(true); }, [](const TCode& c) { return !c.TextOn(); }, 1,
         "TextOn forced off for POSTNET, still notifies"},
        {T::POSTNET, [](TCode& c) { c.SetBorder(true); }, [](const TCode& c) { return !c.Border(); }, 1,
         "Border forced off for POSTNET"},
        {T::POSTNET, [](TCode& c) { c.SetAutoSize(false); }, [](const TCode& c) { return !c.AutoSize(); }, 0,
         "AutoSize already False: equal incoming value, nothing happens"},
        {T::Code_39, [](TCode& c) { c.SetCtrlChar(true); }, [](const TCode& c) { return c.ControlChars(); }, 1,
         "ControlChars free for Code 39"},
        {T::Code_93, [](TCode& c) { c.SetCtrlChar(false); }, [](const TCode& c) { return !c.ControlChars(); }, 0,
         "False equals the stored False: no store, no notification"},
        // 5
        {T::Code_93,
         [](TCode& c) {
             // True differs from the stored False, so Code 93 stores its forced True and notifies.
             // False then differs from that True, notifies again and is forced back to True,
             // giving 2.
             c.SetCtrlChar(true);
             c.SetCtrlChar(false);
         },
         [](const TCode& c) { return c.ControlChars(); }, 2, "ControlChars forced on for Code 93"},
        {T::ITF,
         [](TCode& c) {
             // Under ITF both writes are free: each differs from what is stored, so each is kept
             // in turn. The result is False after 2 notifications.
             c.SetCtrlChar(true);
             c.SetCtrlChar(false);
         },
         [](const TCode& c) { return !c.ControlChars(); }, 2, "ControlChars free for ITF"},
        {T::EAN_8,
         [](TCode& c) {
             // txDensity differs from txLeft and is stored. txLeft then differs from txDensity and
             // notifies, but EAN-8 stores txDensity again.
             c.SetAlignment(TAlignment::txDensity);
             c.SetAlignment(TAlignment::txLeft);
         },
         [](const TCode& c) { return c.TextAlignment() == TAlignment::txDensity; }, 2, "EAN-8 forces txDensity"},
        {T::UPC_A,
         [](TCode& c) {
             c.SetAlignment(TAlignment::txDensity);
             c.SetAlignment(TAlignment::txLeft);
         },
         [](const TCode& c) { return c.TextAlignment() == TAlignment::txLeft; }, 2, "UPC-A is not forced"},
        {T::Codabar, [](TCode& c) { c.SetCaption("abc"); }, [](const TCode& c) { return c.Caption() == "abc"; },
         1, "Caption stored unchanged"},
        // 10
        {T::Codabar,
         [](TCode& c) {
             // "abc" differs from the empty caption and "ABC" differs from "abc", so two
             // notifications. The third write equals the stored "ABC" and raises none.
             c.SetCaption("abc");
             c.SetCaption("ABC");
             c.SetCaption("ABC");
         },
         [](const TCode& c) { return c.Caption() == "ABC"; }, 2, "case-sensitive comparison"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].note);
        Counted c;
        // Switching the symbology may itself notify, so the count is reset after it and only the
        // row's own writes are counted.
        c.code.SetCode(cases[i].symbology);
        c.changes = 0;
        cases[i].set(c.code);
        EXPECT_TRUE(cases[i].ok(c.code));
        EXPECT_EQ(c.changes, cases[i].changes);
    }
}

// A symbology change does not rewrite values already stored. TextOn and Border set True under Code
// 39 stay True under POSTNET, and ControlChars set False stays False after the switch to
// Industrial.
TEST(Settings, ForcedValuesApplyOnlyToLaterWrites) {
    Counted c;
    c.code.SetTextOn(true);
    c.code.SetBorder(true);
    c.code.SetCode(TBarCodeType::POSTNET);
    EXPECT_TRUE(c.code.TextOn());
    EXPECT_TRUE(c.code.Border());

    Counted d;
    d.code.SetCtrlChar(false);
    d.code.SetCode(TBarCodeType::Industrial);
    EXPECT_FALSE(d.code.ControlChars());
}

// Symbology, Caption and Density differ from the zero state, so copying them raises 3
// notifications on the target. A second copy finds every value equal and raises none, and the
// source keeps its own handler.
TEST(Settings, AssigneCopiesThroughSetters) {
    Counted source;
    source.code.SetCode(TBarCodeType::ITF);
    source.code.SetCaption("1234");
    source.code.SetDensity(TDensity::Low);

    Counted target;
    target.code.Assigne(source.code);
    EXPECT_EQ(target.changes, 3);
    EXPECT_EQ(target.code.Symbology(), TBarCodeType::ITF);
    EXPECT_EQ(target.code.Caption(), "1234");
    EXPECT_EQ(target.code.Density(), TDensity::Low);

    target.changes = 0;
    target.code.Assigne(source.code);
    EXPECT_EQ(target.changes, 0) << "identical settings raise nothing";
    EXPECT_FALSE(source.code.OnChange == nullptr) << "OnChange is not copied away";
}

TEST(Settings, AssigneAppliesForcedValuesOfTheNewSymbology) {
    TCode source;
    source.SetTextOn(true);
    source.SetCode(TBarCodeType::POSTNET);  // TextOn stays True in the source

    Counted target;
    // Assigne writes Symbology before TextOn, so the incoming True meets POSTNET in the target and
    // is stored as the forced False. The write still differs from the stored value and notifies,
    // for 2 notifications counting the symbology's.
    target.code.Assigne(source);
    EXPECT_EQ(target.code.Symbology(), TBarCodeType::POSTNET);
    EXPECT_FALSE(target.code.TextOn()) << "forced off, as POSTNET is copied first";
    EXPECT_EQ(target.changes, 2) << "Symbology and the TextOn write";
}

// A state the setters produced is put back exactly, forced values or not,
// with one notification; putting back the same state raises none.
TEST(Settings, RestoreSettingsPutsBackTheStoredValues) {
    // Builds a POSTNET state whose ControlChars False was written while the setting was free, and
    // whose AutoSize kept its zero False.
    Counted shaped;
    shaped.code.SetCtrlChar(false);  // free under Code 39
    shaped.code.SetCode(TBarCodeType::Code_128);
    shaped.code.SetCaption("ABC");
    shaped.code.SetCode(TBarCodeType::POSTNET);
    const TCodeSettings state = shaped.code.Settings();
    EXPECT_EQ(state.Symbology, TBarCodeType::POSTNET);
    EXPECT_FALSE(state.AutoSize);
    EXPECT_FALSE(state.ControlChars);
    EXPECT_EQ(state.Caption, "ABC");

    // Copied through the setters (Assigne), POSTNET would force AutoSize and
    // ControlChars on.
    Counted target;
    // Each of these four values differs from the captured state, yet the restore below counts as a
    // single notification.
    target.code.SetAutoSize(true);
    target.code.SetCtrlChar(true);
    target.code.SetTextOn(true);
    target.code.SetDensity(TDensity::Low);
    target.changes = 0;
    // RestoreSettings replaces the stored values as a whole without applying forced values, and
    // notifies once when anything differs.
    target.code.RestoreSettings(state);
    EXPECT_TRUE(target.code.Settings() == state) << "no forced value";
    EXPECT_FALSE(target.code.AutoSize());
    EXPECT_FALSE(target.code.ControlChars());
    EXPECT_FALSE(target.code.TextOn());
    EXPECT_EQ(target.code.Density(), TDensity::High);
    EXPECT_EQ(target.changes, 1);
    target.code.RestoreSettings(state);
    EXPECT_EQ(target.changes, 1) << "nothing differs: no notification";
}

TEST(Settings, PropertiesInTypeInformationOrder) {
    const char* names[] = {"Symbology",    "Caption",        "AutoSize", "TextAutosize",  "Density",
                           "Border",       "Direction",      "Transparent", "ControlChars", "ShowCtrlsChars",
                           "TextOn",       "TextAlignment",  "OnChange"};
    // Thirteen entries in this order. The count is asserted first so the index loop stays inside
    // Properties.
    ASSERT_EQ(std::size(names), TCode::Properties.size());
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(TCode::Properties[i].Name, names[i]);
    // Only AutoSize (True), Direction (Horizontal), Transparent (False) and
    // ControlChars (True) have stream defaults.
    for (const auto& p : TCode::Properties) {
        SCOPED_TRACE(std::string(p.Name));
        const bool expected = p.Name == "AutoSize" || p.Name == "Direction" || p.Name == "Transparent" ||
                              p.Name == "ControlChars";
        EXPECT_EQ(p.HasDefault, expected);
    }
    // Index 2 is AutoSize, whose default is 1 (True). Index 7 is Transparent, whose default is 0
    // (False).
    EXPECT_EQ(TCode::Properties[2].Default, 1);
    EXPECT_EQ(TCode::Properties[7].Default, 0);
    // The last entry, OnChange, is of method kind, so the stream stores a handler rather than a
    // value.
    EXPECT_EQ(TCode::Properties.back().Kind(), TTypeKind::tkMethod) << "OnChange is an event";
}

// A form whose handler a barcode's settings can name.
class TArticleForm : public TComponent {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }
    explicit TArticleForm(TComponent* AOwner) : TComponent(AOwner) {}
    void ArticleChange(TObject* Sender) { Senders.push_back(Sender); }
    std::vector<TObject*> Senders;
};
// Publishes ArticleChange under that name. Reading a form can then resolve the name in a stored
// OnChange line to this handler, and writing can turn the handler back into the name.
constinit const TMethodInfo kArticleMethods[] = {PublishedMethod<&TArticleForm::ArticleChange>("ArticleChange")};
constinit const TClassInfo TArticleForm::ClassInfo =
    ComponentClassInfo<TArticleForm>("TArticleForm", TComponent::ClassInfo, {}, kArticleMethods);

// OnChange of the settings is read from a stored form, wired to the form's
// handler by name, and written back after TextAlignment, in its place.
TEST(Settings, OnChangeIsStoredByTheNameOfTheFormsHandler) {
    // TKordix is registered so the reader can create the control from its class name in the text.
    RegisterClass(TKordix::ClassInfo);
    // Writes a form holding one control named Article whose settings' OnChange points at the
    // form's published handler. The control is created with the form as its owner.
    const std::string written = [] {
        TArticleForm form(nullptr);
        form.SetName("ArticleForm");
        auto* k = new TKordix(&form);
        k->SetName("Article");
        k->Code().OnChange = TMethod{&form, &kArticleMethods[0]};
        return WriteComponentText(form);
    }();
    // The OnChange line must start exactly where the TextAlignment line ends, with the same
    // four-space indent.
    const size_t alignment = written.find("    Code.TextAlignment = txLeft\n");
    ASSERT_NE(alignment, std::string::npos) << written;
    EXPECT_EQ(written.find("    Code.OnChange = ArticleChange\n"),
              alignment + std::string_view("    Code.TextAlignment = txLeft\n").size())
        << written;

    struct Case {
        std::string text;  // Code.OnChange's line in the form
        bool wired;
    };
    // Row 0 reads the written text with the handler line. Row 1 is the same text with that one
    // line, newline included, erased.
    const Case cases[] = {
        {written, true},
        {[&] {
             std::string t = written;
             return t.erase(t.find("    Code.OnChange"), std::string_view("    Code.OnChange = ArticleChange\n").size());
         }(),
         false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        TArticleForm form(nullptr);
        ReadRootComponentText(form, cases[i].text, "article.kfm");
        auto& k = dynamic_cast<TKordix&>(*form.FindComponent("Article"));
        // The text written back must equal the text read. A stored handler line must survive the
        // round trip, and an absent one must not be added on writing.
        EXPECT_EQ(WriteComponentText(form), cases[i].text) << "read back byte for byte";
        // The control's own change count is taken before the caption write, so row 1 can check
        // that it rises by exactly one.
        const int repaints = k.ChangeCount();
        k.Code().SetCaption("9638507");
        // When the line was read, the form's handler hears the write with the settings as Sender.
        // Without it, the control's own notification counts the change and the form hears nothing.
        if (cases[i].wired) {
            EXPECT_EQ(form.Senders, std::vector<TObject*>{&k.Code()}) << "the handler hears the settings";
        } else {
            EXPECT_TRUE(form.Senders.empty());
            EXPECT_EQ(k.ChangeCount(), repaints + 1) << "the control's own notification";
        }
    }
}

TEST(Control, ConstructionDefaults) {
    TKordix k;
    const TCode& c = k.Code();
    EXPECT_EQ(c.Symbology(), TBarCodeType::Codabar);
    EXPECT_EQ(c.Caption(), "123456");
    EXPECT_TRUE(c.AutoSize());
    EXPECT_FALSE(c.TextAutosize());
    EXPECT_EQ(c.Density(), TDensity::High);
    EXPECT_FALSE(c.Border());
    EXPECT_TRUE(c.ControlChars());
    EXPECT_FALSE(c.Transparent());
    EXPECT_EQ(c.Direction(), TDirection::Horizontal);
    EXPECT_EQ(c.TextAlignment(), TAlignment::txLeft);
    EXPECT_TRUE(c.TextOn());
    EXPECT_EQ(k.Width(), 100);
    EXPECT_EQ(k.Height(), 50);
    EXPECT_TRUE(k.Visible);
    EXPECT_EQ(k.BackColor(), clWhite);
    EXPECT_EQ(k.BarColor(), clBlack);
    EXPECT_EQ(k.Font().Name(), "Arial");
    EXPECT_EQ(k.Font().Size(), 8);
    EXPECT_EQ(k.Font().Height(), -11);
    // Symbology, Caption, AutoSize, ControlChars, TextOn and the font name
    // differ from the zero state and notify during construction.
    EXPECT_EQ(k.ChangeCount(), 6);
}

// Display names follow the symbology ordinals: index 0 is Code 39, 3 is Interleaved 2 of 5, 9 is
// the EAN 13 add-on variant and the last is POSTNET. Density name index 2 is Low.
TEST(Control, DisplayNames) {
    EXPECT_EQ(FBarCodeNames.front(), "Code 39");
    EXPECT_EQ(FBarCodeNames[3], "Interleaved 2 of 5");
    EXPECT_EQ(FBarCodeNames[9], "EAN 13 with 2 AddOn");
    EXPECT_EQ(FBarCodeNames.back(), "POSTNET");
    EXPECT_EQ(FBarCodeDensityNames[2], "Low");
}

}  // namespace
