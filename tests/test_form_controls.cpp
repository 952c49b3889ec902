// Forms and standard controls: read from a stored form with their events
// wired to the form's published methods, user actions, focus in tab order,
// modal runs.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/classes/Filer.h"
#include "platform/forms/Forms.h"

using namespace kdx;

namespace {

// A form that records which of its handlers ran, with which sender.
class TSampleForm : public TForm {
public:
    // Each form object reports this descriptor rather than TForm's, so the reader looks handler
    // names up in kSampleMethods; the read error test shows the class name TSampleForm coming back
    // in its message.
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }
    explicit TSampleForm(TComponent* AOwner) : TForm(AOwner) {}

    // Each handler appends "<handler> <sender's Name>" to Log, so a test can compare the exact
    // sequence of calls, e.g. {"BoxClick Box"} after checking the box.
    void BoxClick(TObject* Sender) { Log.push_back("BoxClick " + NameOf(Sender)); }
    void ListChange(TObject* Sender) { Log.push_back("ListChange " + NameOf(Sender)); }
    void EditExit(TObject* Sender) { Log.push_back("EditExit " + NameOf(Sender)); }
    void OkClick(TObject* Sender) { Log.push_back("OkClick " + NameOf(Sender)); }

    // Name must name a component of type T; a component of another type makes the reference
    // dynamic_cast throw std::bad_cast.
    template <class T>
    T& Get(std::string_view Name) {
        return dynamic_cast<T&>(*FindComponent(Name));
    }

    std::vector<std::string> Log;

private:
    // Sender must be a TComponent, or the reference cast throws std::bad_cast.
    static std::string NameOf(TObject* Sender) { return dynamic_cast<TComponent&>(*Sender).Name(); }
};

// The stored form's "OnClick = BoxClick" and similar lines are resolved against these names; a
// name missing here is a read error, as AnUnknownHandlerIsAReadError shows.
constinit const TMethodInfo kSampleMethods[] = {
    PublishedMethod<&TSampleForm::BoxClick>("BoxClick"),
    PublishedMethod<&TSampleForm::ListChange>("ListChange"),
    PublishedMethod<&TSampleForm::EditExit>("EditExit"),
    PublishedMethod<&TSampleForm::OkClick>("OkClick"),
};
constinit const TClassInfo TSampleForm::ClassInfo =
    ComponentClassInfo<TSampleForm>("TSampleForm", TForm::ClassInfo, {}, kSampleMethods);

// Two pages; tab orders on purpose not in the order of the text.
constexpr std::string_view kSampleForm = R"(object SampleForm: TSampleForm
  Left = 10
  Top = 20
  Width = 300
  Height = 200
  Caption = 'Sample'
  BorderStyle = bsDialog
  PixelsPerInch = 96
  TextHeight = 13
  object Ok: TBitBtn
    Left = 100
    Top = 150
    Width = 97
    Height = 25
    TabOrder = 1
    Caption = 'Done'
    Kind = bkOK
    OnClick = OkClick
  end
  object Book: TTabbedNotebook
    Left = 0
    Top = 0
    Width = 290
    Height = 140
    Align = alTop
    TabOrder = 0
    TabFont.Color = clBlack
    object TTabPage
      Left = 4
      Top = 24
      Width = 282
      Height = 112
      Caption = 'First'
      object Title: TLabel
        Left = 8
        Top = 8
        Width = 40
        Height = 13
        Font.Style = [fsBold]
        Caption = 'Title :'
      end
      object Box: TCheckBox
        Left = 8
        Top = 30
        Width = 80
        Height = 17
        TabOrder = 1
        Alignment = taLeftJustify
        Caption = 'Box :'
        OnClick = BoxClick
      end
      object List: TComboBox
        Left = 100
        Top = 30
        Width = 80
        Height = 21
        TabOrder = 0
        Style = csDropDownList
        ItemHeight = 13
        Items = (
          'One'
          'Two')
        OnChange = ListChange
      end
    end
    object TTabPage
      Left = 4
      Top = 24
      Width = 282
      Height = 112
      Caption = 'Second'
      object Edit: TEdit
        Left = 8
        Top = 8
        Width = 100
        Height = 21
        TabOrder = 0
        Text = 'abc'
        OnExit = EditExit
      end
    end
  end
end
)";

// Registration runs once for the suite, before any SetUp reads kSampleForm, so the reader can
// resolve TSampleForm and the control classes the text names.
class FormControls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterFormClasses();
        RegisterClass(TSampleForm::ClassInfo);
    }
    // Every test reads the text afresh into an ownerless Form, so it starts unchecked, on the
    // first page, with an empty Log.
    void SetUp() override { ReadRootComponentText(Form, kSampleForm, "sample.kfm"); }
    TSampleForm Form{nullptr};
};

}  // namespace

// Only Kind = bkOK is stored for Ok; Default, ModalResult and GlyphName all follow from that kind.
// Title's parent is the first page, not the notebook.
TEST_F(FormControls, ReadsTheStoredFormIntoTheFormObject) {
    EXPECT_EQ(Form.Caption(), "Sample");
    EXPECT_EQ(Form.BorderStyle(), TFormBorderStyle::bsDialog);
    auto& book = Form.Get<TTabbedNotebook>("Book");
    ASSERT_EQ(book.Pages().size(), 2u);
    EXPECT_EQ(book.Pages()[1]->Caption(), "Second");
    EXPECT_EQ(book.Align(), TAlign::alTop);
    EXPECT_EQ(Form.Get<TLabel>("Title").ParentControl(), book.Pages()[0]);
    EXPECT_EQ(Form.Get<TLabel>("Title").Font().Style(), fsBold);
    auto& ok = Form.Get<TBitBtn>("Ok");
    EXPECT_TRUE(ok.Default()) << "the OK kind is the default button";
    EXPECT_EQ(ok.ModalResult(), mrOk);
    EXPECT_EQ(ok.GlyphName(), "OK");
    EXPECT_EQ(Form.Get<TCheckBox>("Box").Alignment(), TLeftRight::taLeftJustify);
    EXPECT_EQ(Form.Get<TComboBox>("List").Items(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(Form.Get<TEdit>("Edit").Text(), "abc");
    EXPECT_TRUE(Form.Log.empty()) << "reading runs no handler";
}

// Each row reads a new form, so no row sees another's changes. Row 1 sets the state the box
// already has (unchecked) and expects no event; rows 4 and 5 tell a user's Select from the
// program's SetItemIndex.
TEST_F(FormControls, EventsRunThePublishedHandlers) {
    struct Case {
        const char* note;
        std::function<void(TSampleForm&)> act;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        /* 0 */ {"the program checks the box: OnClick", [](TSampleForm& f) { f.Get<TCheckBox>("Box").SetChecked(true); },
                 {"BoxClick Box"}},
        /* 1 */ {"the same state again: nothing", [](TSampleForm& f) { f.Get<TCheckBox>("Box").SetChecked(false); },
                 {}},
        /* 2 */ {"the user toggles: OnClick", [](TSampleForm& f) { f.Get<TCheckBox>("Box").Toggle(); },
                 {"BoxClick Box"}},
        /* 3 */ {"a disabled box ignores the user",
                 [](TSampleForm& f) {
                     f.Get<TCheckBox>("Box").SetEnabled(false);
                     f.Get<TCheckBox>("Box").Toggle();
                 },
                 {}},
        /* 4 */ {"the user picks another item", [](TSampleForm& f) { f.Get<TComboBox>("List").Select(1); },
                 {"ListChange List"}},
        /* 5 */ {"the program sets the item index: no OnChange",
                 [](TSampleForm& f) { f.Get<TComboBox>("List").SetItemIndex(1); }, {}},
        /* 6 */ {"a list takes no typed text",
                 [](TSampleForm& f) { EXPECT_FALSE(f.Get<TComboBox>("List").TypeText("Three")); }, {}},
        /* 7 */ {"typing is no exit; leaving the edit is",
                 [](TSampleForm& f) {
                     // The "typed" marker between the two steps shows that EditExit comes from
                     // leaving the edit with SelectNext, not from typing.
                     f.Get<TTabbedNotebook>("Book").SelectPage(1);
                     f.Get<TEdit>("Edit").TypeText("xyz");
                     f.Log.push_back("typed");
                     f.SelectNext();
                 },
                 {"typed", "EditExit Edit"}},
        /* 8 */ {"the OK button runs its handler and closes with mrOk",
                 [](TSampleForm& f) {
                     // Ok's mrOk comes from its bkOK kind; OkClick still runs first.
                     f.Get<TBitBtn>("Ok").Click();
                     EXPECT_EQ(f.ModalResult(), mrOk);
                 },
                 {"OkClick Ok"}},
        /* 9 */ {"Enter clicks the default button", [](TSampleForm& f) { f.PressEnter(); }, {"OkClick Ok"}},
    };
    // A fresh form per row, not the fixture's Form, since rows 3 and 7 disable controls or switch
    // pages.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + cases[i].note);
        TSampleForm form(nullptr);
        ReadRootComponentText(form, kSampleForm, "sample.kfm");
        cases[i].act(form);
        EXPECT_EQ(form.Log, cases[i].log);
    }
}

// Book has TabOrder 0 and Ok 1 on the form; on the first page List has 0 and Box 1, and the label
// Title takes no focus. So from no active control, four SelectNext calls give Book, List, Box, Ok,
// and the fifth wraps to Book.
TEST_F(FormControls, FocusMovesInTabOrderOverTheShownPage) {
    const std::vector<std::string> firstPage = {"Book", "List", "Box", "Ok"};
    std::vector<std::string> seen;
    for (size_t i = 0; i < firstPage.size(); ++i) {
        Form.SelectNext();
        seen.push_back(Form.ActiveControl()->Name());
    }
    EXPECT_EQ(seen, firstPage) << "siblings by TabOrder, a control before the controls on it";
    Form.SelectNext();
    EXPECT_EQ(Form.ActiveControl()->Name(), "Book") << "wraps around";
    Form.SelectNext(false);
    EXPECT_EQ(Form.ActiveControl()->Name(), "Ok") << "Shift+Tab goes back";

    // With the second page shown, its Edit replaces List and Box in the tab list.
    Form.Get<TTabbedNotebook>("Book").SelectPage(1);
    std::vector<std::string> names;
    for (TWinControl* c : Form.TabList()) names.push_back(c->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Book", "Edit", "Ok"})) << "hidden pages take no focus";
    Form.Get<TEdit>("Edit").SetEnabled(false);
    EXPECT_FALSE(Form.Get<TEdit>("Edit").CanFocus());
}

// SetModalRunner returns the previous runner, restored at the end of each row; the wrapper
// captures runner and modal by reference, so it must not outlive the row.
TEST_F(FormControls, ShowModalRunsTheReplaceableRunner) {
    struct Case {
        const char* note;
        TModalRunner runner;
        TModalResult result;
    };
    const Case cases[] = {
        /* 0 */ {"the OK button closes with mrOk", [](TForm& f) { dynamic_cast<TBitBtn&>(*f.FindComponent("Ok")).Click(); },
                 mrOk},
        /* 1 */ {"the window closed without a result", [](TForm&) {}, mrCancel},
        /* 2 */ {"no runner: closed at once", nullptr, mrCancel},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + cases[i].note);
        bool modal = false;
        TModalRunner runner = cases[i].runner;
        // The wrapper records Modal() while the runner runs, to show the form is modal only during
        // ShowModal. A null runner stays null, and row 2 expects mrCancel at once.
        const TModalRunner old = TForm::SetModalRunner(runner ? TModalRunner([&](TForm& f) {
            modal = f.Modal();
            runner(f);
        })
                                                              : TModalRunner());
        EXPECT_EQ(Form.ShowModal(), cases[i].result);
        EXPECT_FALSE(Form.Modal());
        if (runner) {
            EXPECT_TRUE(modal);
        }
        TForm::SetModalRunner(old);
    }
}

// Handlers are written by method name; writing the read-back form again must give identical text,
// and its Box must still reach BoxClick.
TEST_F(FormControls, EventsAreWrittenByMethodNameAndReadBack) {
    const std::string text = WriteComponentText(Form);
    EXPECT_NE(text.find("OnClick = BoxClick"), std::string::npos);
    EXPECT_NE(text.find("OnExit = EditExit"), std::string::npos);
    TSampleForm again(nullptr);
    ReadRootComponentText(again, text, "again.kfm");
    EXPECT_EQ(WriteComponentText(again), text);
    again.Get<TCheckBox>("Box").SetChecked(true);
    EXPECT_EQ(again.Log, (std::vector<std::string>{"BoxClick Box"}));
}

TEST_F(FormControls, AnUnknownHandlerIsAReadError) {
    std::string text(kSampleForm);
    text.replace(text.find("OnClick = BoxClick"), 18, "OnClick = BoxClik");
    TSampleForm other(nullptr);
    try {
        ReadRootComponentText(other, text, "bad.kfm");
        FAIL() << "read";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(),
                     "bad.kfm:50: unknown method 'BoxClik' of TSampleForm for property 'OnClick' of TCheckBox");
    }
}

// Book sets no font and follows the form's. Bold sets only its style, which clears ParentFont but
// keeps the form's other font values as they were then. Own clears ParentFont outright.
TEST(FormFonts, ControlsTakeTheFontOfWhatTheyArePlacedOn) {
    RegisterFormClasses();
    constexpr std::string_view text = R"(object Fonts: TForm
  Width = 200
  Height = 100
  Font.Color = clRed
  Font.Height = -13
  Font.Name = 'Arial'
  object Book: TTabbedNotebook
    object TTabPage
      object Bold: TLabel
        Font.Style = [fsBold]
      end
      object Own: TLabel
        ParentFont = False
        Font.Style = [fsItalic]
      end
    end
  end
end
)";
    // Unlike ReadRootComponentText, this creates the root object itself from the class named in
    // the text.
    const auto root = ReadComponentText(text, "fonts.kfm");
    struct Case {
        const char* Name;
        const char* Font;
        int Height;
        TColor Color;
        TFontStyles Style;
    };
    const Case cases[] = {
        {"Book", "Arial", -13, clRed, 0},
        {"Bold", "Arial", -13, clRed, fsBold},  // the form's font in bold
        {"Own", "Arial", -13, clRed, fsItalic},
    };
    auto& form = dynamic_cast<TForm&>(*root);
    auto control = [&](const char* Name) -> TWinControl& {
        return dynamic_cast<TWinControl&>(*root->FindComponent(Name));
    };
    EXPECT_TRUE(control("Book").ParentFont());
    EXPECT_FALSE(control("Bold").ParentFont()) << "its own font changed";
    EXPECT_FALSE(control("Own").ParentFont());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TFont& f = control(c.Name).Font();
        EXPECT_EQ(f.Name(), c.Font);
        EXPECT_EQ(f.Height(), c.Height);
        EXPECT_EQ(f.Color(), c.Color);
        EXPECT_EQ(f.Style(), c.Style);
    }
    // A change of the form's font reaches the controls that follow it.
    form.Font().SetHeight(-16);
    EXPECT_EQ(control("Book").Font().Height(), -16);
    EXPECT_EQ(control("Bold").Font().Height(), -13);
    // Turning ParentFont back on takes the form's whole font, so Bold's own bold style is dropped
    // (Style 0).
    control("Bold").SetParentFont(true);
    EXPECT_EQ(control("Bold").Font().Height(), -16);
    EXPECT_EQ(control("Bold").Font().Style(), 0);
}

TEST(FormClientArea, TheBorderStyleTakesItsFrameAndCaption) {
    struct Case {
        TFormBorderStyle Style;
        int ClientWidth, ClientHeight;
    };
    // From the same 403 x 244 bounds, each style removes its frame and caption: bsSizeable gives 8
    // fewer pixels of width and 27 of height, bsNone none at all.
    const Case cases[] = {
        {TFormBorderStyle::bsSizeable, 395, 217},  // the code editor dialog's 403 x 244
        {TFormBorderStyle::bsDialog, 397, 219},
        {TFormBorderStyle::bsNone, 403, 244},
        {TFormBorderStyle::bsToolWindow, 397, 222},
        {TFormBorderStyle::bsSizeToolWin, 395, 220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Style));
        TForm form(nullptr);
        form.SetBounds(0, 0, 403, 244);
        form.SetBorderStyle(c.Style);
        EXPECT_EQ(form.ClientWidth(), c.ClientWidth);
        EXPECT_EQ(form.ClientHeight(), c.ClientHeight);
    }
}

// Rows run in order on the one Form, so "the same checked state" and "the same enabled state"
// depend on the row before them; changed is cleared before each row. Title is fetched as a
// TWinControl, so the cast must hold for TLabel too.
TEST_F(FormControls, ProgramChangesTellTheFrontEnd) {
    std::vector<std::string> changed;
    for (const char* name : {"Box", "List", "Edit", "Book", "Title", "Ok"})
        Form.Get<TWinControl>(name).OnStateChange = [&](TObject* Sender) {
            changed.push_back(dynamic_cast<TComponent&>(*Sender).Name());
        };
    struct Case {
        const char* Note;
        std::function<void()> Change;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {"checked", [&] { Form.Get<TCheckBox>("Box").SetChecked(true); }, {"Box"}},
        {"the same checked state", [&] { Form.Get<TCheckBox>("Box").SetChecked(true); }, {}},
        {"item index", [&] { Form.Get<TComboBox>("List").SetItemIndex(1); }, {"List"}},
        {"text", [&] { Form.Get<TEdit>("Edit").SetText("xyz"); }, {"Edit"}},
        {"page", [&] { Form.Get<TTabbedNotebook>("Book").SetPageIndex(1); }, {"Book"}},
        // 5
        {"enabled", [&] { Form.Get<TBitBtn>("Ok").SetEnabled(false); }, {"Ok"}},
        {"the same enabled state", [&] { Form.Get<TBitBtn>("Ok").SetEnabled(false); }, {}},
        {"caption", [&] { Form.Get<TLabel>("Title").SetCaption("Name :"); }, {"Title"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Note);
        changed.clear();
        c.Change();
        EXPECT_EQ(changed, c.Expected);
    }
}
