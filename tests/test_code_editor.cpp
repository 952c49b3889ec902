// The code editor dialog, its property and component editors, and the font
// editor, through the toolkit-neutral forms: the layout read from the stored
// form, loading without a change, immediate apply, forced values, the
// caption on leaving the edit, the verbs and the modal runs.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "design/KdxFontProperty.h"
#include "design/KdxReg1.h"
#include "platform/forms/Dialogs.h"

using namespace kdx;

namespace {

// The modal runner of one test; the previous one comes back afterwards.
class RunnerScope {
public:
    // SetModalRunner returns the runner it replaces, and the constructor keeps that runner so the
    // destructor can put it back; this keeps one test's fake dialog run from reaching later tests.
    explicit RunnerScope(TModalRunner Runner) : FOld(TForm::SetModalRunner(std::move(Runner))) {}
    // Restores the runner at scope exit, also when a failed ASSERT returns from the test early.
    ~RunnerScope() { TForm::SetModalRunner(FOld); }

private:
    // The runner that was installed before this scope.
    TModalRunner FOld;
};

// A control with the change events of its settings counted.
struct Barcode {
    // Created without an owner; it lives exactly as long as the Barcode that holds it.
    TKordix Control{nullptr};
    // Tests set this back to 0 after their setup, so only the step under test is counted.
    int Changes = 0;
    Barcode() {
        Control.SetName("Kordix1");
        // Copies the handler the control installed before replacing it, so the wrapper can still
        // call it and the control's own handling goes on.
        TNotifyEvent repaint = Control.Code().OnChange;
        // The lambda captures this, which ties the handler to this object, so a Barcode is used
        // only where it was built.
        Control.Code().OnChange = [this, repaint](TObject* Sender) {
            ++Changes;
            if (repaint) repaint(Sender);
        };
    }
    TCode& Code() { return Control.Code(); }
};

// Gives the name of the dialog method an event is bound to, so the layout table can list wired
// handlers as plain text.
std::string Handler(TCodeEditorDlg& Dlg, const TNotifyEvent& Event) { return std::string(MethodName(Event, &Dlg)); }

}  // namespace

// ---- Layout as read from the stored form

TEST(CodeEditorLayout, FormAndNotebook) {
    // No settings are attached, so the values checked are those the dialog has before SetCode.
    TCodeEditorDlg dlg(nullptr);
    EXPECT_EQ(dlg.Name(), "CodeEditorDlg");
    EXPECT_EQ(dlg.Caption(), "BarCode Properties Editor");
    EXPECT_EQ((std::vector<int>{dlg.Left(), dlg.Top(), dlg.Width(), dlg.Height()}),
              (std::vector<int>{479, 310, 403, 244}));
    EXPECT_EQ(dlg.Font().Name(), "MS Sans Serif");
    // A negative height, by the usual font convention, gives the character height in pixels
    // without internal leading.
    EXPECT_EQ(dlg.Font().Height(), -11);
    EXPECT_EQ(dlg.Font().Charset(), DEFAULT_CHARSET);
    EXPECT_EQ(dlg.Font().Color(), clWindowText);
    EXPECT_EQ(dlg.Font().Style(), 0u);
    EXPECT_EQ(dlg.BorderStyle(), TFormBorderStyle::bsSizeable);
    EXPECT_EQ(dlg.PixelsPerInch(), 96);
    EXPECT_EQ(dlg.TextHeight(), 13);

    TTabbedNotebook& book = *dlg.TabbedNotebook1;
    EXPECT_EQ(book.Align(), TAlign::alTop);
    EXPECT_EQ(book.TabFont().Name(), "MS Sans Serif");
    EXPECT_EQ(book.TabFont().Height(), -11);
    EXPECT_EQ(book.TabFont().Color(), clBlack);
    EXPECT_EQ(book.PageIndex(), 0);
    const std::vector<TTabPage*> pages = book.Pages();
    // Stops the test before it indexes pages that are not there.
    ASSERT_EQ(pages.size(), 3u);
    const char* captions[] = {"Bar Code", "Human Readable", "Data Source"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(captions[i]);
        EXPECT_EQ(pages[i]->Caption(), captions[i]);
        EXPECT_EQ(pages[i]->Left(), 4) << "the client area starts at (4, 24)";
        EXPECT_EQ(pages[i]->Top(), 24);
    }
    EXPECT_TRUE(dlg.OKButton->Default());
    EXPECT_EQ(dlg.OKButton->ModalResult(), mrOk);
    EXPECT_EQ(dlg.OKButton->GlyphName(), "OK");
    EXPECT_EQ(dlg.OKButton->Kind(), TBitBtnKind::bkOK);
    // CancelButtonClick exists and is called directly in a later test, but no component carries
    // that name.
    EXPECT_EQ(dlg.FindComponent("CancelButton"), nullptr) << "the dialog has no cancel button";
}

TEST(CodeEditorLayout, EveryControlAsInTheTables) {
    TCodeEditorDlg dlg(nullptr);
    struct Case {
        TWinControl* control;
        int page;  // -1: on the form
        int left, top, width, height;
        const char* text;
        int tabOrder;  // -1: none
        bool bold;
        // Handler names joined by a space, OnChange before OnExit for the edit.
        const char* events;  // the wired handlers
    };
    // Read once, so the page index in each row refers to this same list.
    const auto pages = dlg.TabbedNotebook1->Pages();
    // Labels carry tab order -1, and the notebook matches no branch below, so its text and events
    // stay empty.
    const Case cases[] = {
        /*  0 */ {dlg.OKButton, -1, 160, 184, 97, 25, "Close Editor", 0, false, "OKButtonClick"},
        /*  1 */ {dlg.TabbedNotebook1, -1, 0, 0, 395, 173, "", 1, false, ""},
        /*  2 */ {dlg.Label1, 0, 12, 20, 69, 13, "Symbology :", -1, true, ""},
        /*  3 */ {dlg.CTBox, 0, 88, 16, 269, 21, "", 0, false, "CTBoxChange"},
        /*  4 */ {dlg.Label2, 0, 28, 56, 51, 13, "Density :", -1, true, ""},
        /*  5 */ {dlg.DensityBox, 0, 88, 52, 93, 21, "", 4, false, "DensityBoxChange"},
        /*  6 */ {dlg.Label6, 0, 192, 56, 60, 13, "Direction :", -1, true, ""},
        /*  7 */ {dlg.DirectionBox, 0, 256, 52, 101, 21, "", 5, false, "DirectionBoxChange"},
        /*  8 */ {dlg.AutoSizeBox, 0, 40, 96, 81, 17, "AutoSize :", 1, true, "AutoSizeBoxClick"},
        /*  9 */ {dlg.TransparentBox, 0, 232, 96, 97, 17, "Transparent :", 3, true, "TransparentBoxClick"},
        /* 10 */ {dlg.CtrlCharsBox, 0, 16, 120, 105, 17, "Control chars :", 6, true, "CtrlCharsBoxClick"},
        /* 11 */ {dlg.BorderBox, 0, 264, 120, 65, 17, "Border :", 2, true, "BorderBoxClick"},
        /* 12 */ {dlg.TextOnBox, 1, 24, 16, 105, 17, "Text visible :", 0, false, "TextOnBoxClick"},
        /* 13 */ {dlg.Label3, 1, 152, 16, 75, 13, "Text alignment :", -1, false, ""},
        /* 14 */ {dlg.TextAlignmentBox, 1, 232, 12, 121, 21, "", 1, false, "TextAlignmentBoxChange"},
        /* 15 */ {dlg.ShowCtrlsCharsBox, 1, 16, 56, 113, 17, "Show control chars", 2, false, "ShowCtrlsCharsBoxClick"},
        /* 16 */ {dlg.CaptionLabel, 2, 16, 24, 78, 13, "Screen data :", -1, true, ""},
        /* 17 */ {dlg.TE, 2, 104, 20, 145, 21, "", 0, false, "TEChange TEExit"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + c.control->Name());
        // A page of -1 means the control's parent is the form; otherwise its parent is that
        // notebook page.
        const TWinControl* parent = c.page < 0 ? static_cast<TWinControl*>(&dlg) : pages[static_cast<size_t>(c.page)];
        EXPECT_EQ(c.control->ParentControl(), parent);
        EXPECT_EQ((std::vector<int>{c.control->Left(), c.control->Top(), c.control->Width(), c.control->Height()}),
                  (std::vector<int>{c.left, c.top, c.width, c.height}));
        EXPECT_EQ(c.control->TabOrder(), c.tabOrder);
        // Compares the whole style set, so a bold control must have bold and no other style flag.
        EXPECT_EQ(c.control->Font().Style() == fsBold, c.bold);
        EXPECT_EQ(c.control->Font().Name(), "MS Sans Serif");
        std::string text, events;
        // The concrete control type decides which caption, text and handlers exist; combo boxes
        // have no text to compare and so expect "".
        if (auto* b = dynamic_cast<TBitBtn*>(c.control)) {
            text = b->Caption();
            events = Handler(dlg, b->OnClick);
        } else if (auto* l = dynamic_cast<TLabel*>(c.control)) {
            text = l->Caption();
        } else if (auto* x = dynamic_cast<TCheckBox*>(c.control)) {
            text = x->Caption();
            events = Handler(dlg, x->OnClick);
            EXPECT_EQ(x->Alignment(), TLeftRight::taLeftJustify) << "caption left of the box";
        } else if (auto* cb = dynamic_cast<TComboBox*>(c.control)) {
            events = Handler(dlg, cb->OnChange);
            // The drop-down list style allows only listed items, so the shown text is always one
            // of the items that Held looks up by ordinal.
            EXPECT_EQ(cb->Style(), TComboBoxStyle::csDropDownList) << "no typed text";
            EXPECT_EQ(cb->ItemHeight(), 13);
        } else if (auto* e = dynamic_cast<TEdit*>(c.control)) {
            text = e->Text();
            // Joins both handlers with a space, matching the "TEChange TEExit" row.
            events = Handler(dlg, e->OnChange) + " " + Handler(dlg, e->OnExit);
        }
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(events, c.events);
    }
}

// The order matters because Held below indexes these lists by enum ordinal.
TEST(CodeEditorLayout, ItemListsInOrdinalOrder) {
    TCodeEditorDlg dlg(nullptr);
    struct Case {
        TComboBox* box;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        /* 0 */ {dlg.CTBox,
                 {"Code 3 of 9", "Code 93", "Code 128", "ITF", "Industrial", "IATA", "Codabar", "EAN 13", "EAN 8",
                  "EAN 13 with 2 AddOn", "EAN 13 with 5 AddOn", "UPC A", "POSTNET"}},
        /* 1 */ {dlg.DensityBox, {"High", "Medium", "Low"}},
        /* 2 */ {dlg.DirectionBox, {"Horizontal", "Vertical"}},
        /* 3 */ {dlg.TextAlignmentBox, {"Left", "Bar code density"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + cases[i].box->Name());
        EXPECT_EQ(cases[i].box->Items(), cases[i].items);
    }
    // One entry per symbology, so every TBarCodeType ordinal is a valid index into CTBox; index 7
    // is EAN 13, which the later Select(7) calls rely on.
    EXPECT_EQ(dlg.CTBox->Items().size(), static_cast<size_t>(kBarCodeTypeCount));
}

TEST(CodeEditorLayout, TabOrderOfEachPage) {
    TCodeEditorDlg dlg(nullptr);
    struct Case {
        int page;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        /* 0 */ {0, {"OKButton", "TabbedNotebook1", "CTBox", "AutoSizeBox", "BorderBox", "TransparentBox",
                     "DensityBox", "DirectionBox", "CtrlCharsBox"}},
        /* 1 */ {1, {"OKButton", "TabbedNotebook1", "TextOnBox", "TextAlignmentBox", "ShowCtrlsCharsBox"}},
        /* 2 */ {2, {"OKButton", "TabbedNotebook1", "TE"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("page " + std::to_string(cases[i].page));
        // The tab list follows the selected page: the form's own controls first, then only that
        // page's controls, in their TabOrder values from the layout table.
        dlg.TabbedNotebook1->SelectPage(cases[i].page);
        std::vector<std::string> names;
        for (TWinControl* c : dlg.TabList()) names.push_back(c->Name());
        EXPECT_EQ(names, cases[i].order);
    }
}

// ---- Behaviour

namespace {

// What the dialog's controls show, in the order of the settings.
std::vector<std::string> Shown(const TCodeEditorDlg& Dlg) {
    // Checkbox states become "1" or "0", so Shown and Held compare as lists of strings.
    const auto box = [](const TCheckBox* b) { return std::string(b->Checked() ? "1" : "0"); };
    // The order must match Held element for element; changing one list without the other breaks
    // every comparison that uses them.
    return {Dlg.CTBox->Text(),         Dlg.TE->Text(),          box(Dlg.AutoSizeBox),
            Dlg.DensityBox->Text(),    Dlg.DirectionBox->Text(), box(Dlg.TransparentBox),
            box(Dlg.BorderBox),        box(Dlg.CtrlCharsBox),    box(Dlg.ShowCtrlsCharsBox),
            box(Dlg.TextOnBox),        Dlg.TextAlignmentBox->Text()};
}

// The same of the settings, through the dialog's item texts.
std::vector<std::string> Held(const TCodeEditorDlg& Dlg, const TCode& C) {
    const auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    // Looks up the item text for an enum value by its ordinal; at() throws when an ordinal lies
    // past the end of the list.
    const auto item = [](const TComboBox* box, auto v) { return box->Items().at(static_cast<size_t>(v)); };
    return {item(Dlg.CTBox, C.Symbology()),     C.Caption(),          flag(C.AutoSize()),
            item(Dlg.DensityBox, C.Density()),   item(Dlg.DirectionBox, C.Direction()),
            flag(C.Transparent()),               flag(C.Border()),     flag(C.ControlChars()),
            flag(C.ShowCtrlsChars()),            flag(C.TextOn()),     item(Dlg.TextAlignmentBox, C.TextAlignment())};
}

}  // namespace

TEST(CodeEditorDialog, LoadingShowsEverySettingAndChangesNothing) {
    struct Case {
        const char* note;
        std::function<void(TCode&)> setup;
    };
    const Case cases[] = {
        /* 0 */ {"a new control's settings", [](TCode&) {}},
        /* 1 */ {"EAN 13, the eighth entry, with other values everywhere",
                 [](TCode& c) {
                     c.SetCode(TBarCodeType::EAN_13);
                     c.SetCaption("400638133393");
                     c.SetAutoSize(false);
                     c.SetDensity(TDensity::Medium);
                     c.SetDirection(TDirection::Vertical);
                     c.SetBorder(true);
                     c.SetShowCtrlsChars(true);
                     c.SetTextOn(false);
                 }},
        /* 2 */ {"transparent: Border greyed",
                 [](TCode& c) {
                     c.SetTransparent(true);
                     c.SetDensity(TDensity::Low);
                 }},
        /* 3 */ {"Code 39 without control characters, left text",
                 [](TCode& c) {
                     c.SetCode(TBarCodeType::Code_39);
                     c.SetCtrlChar(false);
                     c.SetAlignment(TAlignment::txLeft);
                 }},
        /* 4 */ {"POSTNET", [](TCode& c) { c.SetCode(TBarCodeType::POSTNET); }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + cases[i].note);
        Barcode bc;
        cases[i].setup(bc.Code());
        // The setup itself raises change events; clearing the count afterwards leaves only the
        // events raised while loading.
        bc.Changes = 0;
        TCodeEditorDlg dlg(nullptr);
        dlg.SetCode(&bc.Code());
        EXPECT_EQ(bc.Changes, 0) << "loading raises no change event";
        EXPECT_EQ(Shown(dlg), Held(dlg, bc.Code()));
        // The item index equals the ordinal, so the EAN 13 of row 1 shows as item 7.
        EXPECT_EQ(dlg.CTBox->ItemIndex(), static_cast<int>(bc.Code().Symbology()));
        // Border is greyed exactly while Transparent is set, on loading as in row 2 and on
        // toggling.
        EXPECT_EQ(dlg.BorderBox->Enabled(), !bc.Code().Transparent());
        // The dialog edits the control's own settings object through this pointer, so every
        // applied change reaches the control at once.
        EXPECT_EQ(dlg.Code(), &bc.Code()) << "the live settings, not a copy";
    }
}

TEST(CodeEditorDialog, EditingAppliesAtOnce) {
    struct Case {
        const char* note;
        std::function<void(TCode&)> setup;
        std::function<void(TCodeEditorDlg&)> act;
        std::function<void(TCodeEditorDlg&, const TCode&)> check;
        bool changed;  // a change event (a forcing setter notifies too)
    };
    // Rows 3 to 5 keep the user's choice in the box while the setter keeps the forced value, yet
    // still raise a change event. Rows 6 to 9 cover when the typed caption is applied and what is
    // undone.
    const Case cases[] = {
        /* 0 */ {"choosing EAN 13 changes the symbology at once", [](TCode&) {},
                 [](TCodeEditorDlg& d) { d.CTBox->Select(7); },
                 [](TCodeEditorDlg&, const TCode& c) { EXPECT_EQ(c.Symbology(), TBarCodeType::EAN_13); }, true},
        /* 1 */ {"density, direction, border, text and control characters shown",
                 [](TCode& c) { c.SetCode(TBarCodeType::Code_39); },
                 [](TCodeEditorDlg& d) {
                     // Density item 2 is Low and direction item 1 is Vertical, by the item order
                     // checked above.
                     d.DensityBox->Select(2);
                     d.DirectionBox->Select(1);
                     d.BorderBox->Toggle();
                     // The text boxes are on page 1, which is selected first as a user would do.
                     d.TabbedNotebook1->SelectPage(1);
                     d.TextOnBox->Toggle();
                     d.ShowCtrlsCharsBox->Toggle();
                 },
                 [](TCodeEditorDlg&, const TCode& c) {
                     EXPECT_EQ(c.Density(), TDensity::Low);
                     EXPECT_EQ(c.Direction(), TDirection::Vertical);
                     EXPECT_TRUE(c.Border());
                     EXPECT_FALSE(c.TextOn());
                     EXPECT_TRUE(c.ShowCtrlsChars());
                 },
                 true},
        /* 2 */ {"Transparent greys Border, and unchecking enables it", [](TCode&) {},
                 [](TCodeEditorDlg& d) {
                     d.TransparentBox->Toggle();
                     EXPECT_FALSE(d.BorderBox->Enabled());
                     d.BorderBox->Toggle();
                     EXPECT_FALSE(d.BorderBox->Checked()) << "a greyed box takes no click";
                     d.TransparentBox->Toggle();
                 },
                 [](TCodeEditorDlg& d, const TCode& c) {
                     EXPECT_TRUE(d.BorderBox->Enabled());
                     EXPECT_FALSE(c.Transparent());
                 },
                 true},
        /* 3 */ {"POSTNET forces AutoSize: the box shows the choice", [](TCode& c) { c.SetCode(TBarCodeType::POSTNET); },
                 [](TCodeEditorDlg& d) { d.AutoSizeBox->Toggle(); },
                 [](TCodeEditorDlg& d, const TCode& c) {
                     // The box shows the unchecked choice while the setting stays on, since
                     // POSTNET forces AutoSize.
                     EXPECT_FALSE(d.AutoSizeBox->Checked());
                     EXPECT_TRUE(c.AutoSize());
                 },
                 true},
        /* 4 */ {"Code 128 forces control characters", [](TCode& c) { c.SetCode(TBarCodeType::Code_128); },
                 [](TCodeEditorDlg& d) { d.CtrlCharsBox->Toggle(); },
                 [](TCodeEditorDlg& d, const TCode& c) {
                     EXPECT_FALSE(d.CtrlCharsBox->Checked());
                     EXPECT_TRUE(c.ControlChars());
                 },
                 true},
        /* 5 */ {"EAN 13 forces the density alignment",
                 [](TCode& c) {
                     c.SetCode(TBarCodeType::EAN_13);
                     c.SetAlignment(TAlignment::txDensity);
                 },
                 [](TCodeEditorDlg& d) {
                     d.TabbedNotebook1->SelectPage(1);
                     d.TextAlignmentBox->Select(0);
                 },
                 [](TCodeEditorDlg& d, const TCode& c) {
                     EXPECT_EQ(d.TextAlignmentBox->Text(), "Left");
                     EXPECT_EQ(c.TextAlignment(), TAlignment::txDensity);
                 },
                 true},
        /* 6 */ {"typing changes nothing; leaving the edit applies the caption",
                 [](TCode& c) { c.SetCaption("OLD"); },
                 [](TCodeEditorDlg& d) {
                     d.TabbedNotebook1->SelectPage(2);
                     // Typing only fires the edit's change handler, and applying waits until focus
                     // leaves the edit.
                     d.TE->TypeText("NEW");
                     EXPECT_EQ(d.Code()->Caption(), "OLD");
                     // Moving focus to the next control fires the edit's exit, which writes "NEW".
                     d.SelectNext();
                 },
                 [](TCodeEditorDlg&, const TCode& c) { EXPECT_EQ(c.Caption(), "NEW"); }, true},
        /* 7 */ {"Close Editor applies the typed caption",
                 [](TCode& c) { c.SetCaption("OLD"); },
                 [](TCodeEditorDlg& d) {
                     d.TabbedNotebook1->SelectPage(2);
                     d.TE->TypeText("NEW");
                     // Close Editor writes the pending caption itself and ends the dialog with
                     // mrOk.
                     d.OKButton->Click();
                 },
                 [](TCodeEditorDlg& d, const TCode& c) {
                     EXPECT_EQ(c.Caption(), "NEW");
                     EXPECT_EQ(d.ModalResult(), mrOk);
                 },
                 true},
        /* 8 */ {"closing the window otherwise neither applies nor reverts",
                 [](TCode& c) { c.SetCaption("OLD"); },
                 [](TCodeEditorDlg& d) {
                     // Item 2 is Code 128; it is applied at once and still holds after the close.
                     d.CTBox->Select(2);
                     d.TabbedNotebook1->SelectPage(2);
                     d.TE->TypeText("NEW");
                     // Closing this way leaves the typed text unapplied and reverts nothing that
                     // was already applied.
                     d.Close();
                 },
                 [](TCodeEditorDlg&, const TCode& c) {
                     EXPECT_EQ(c.Caption(), "OLD");
                     EXPECT_EQ(c.Symbology(), TBarCodeType::Code_128);
                 },
                 true},
        /* 9 */ {"CancelButtonClick restores caption and symbology only",
                 [](TCode& c) {
                     c.SetCode(TBarCodeType::Code_39);
                     c.SetCaption("OLD");
                 },
                 [](TCodeEditorDlg& d) {
                     // Item 1 is Code 93 and density item 1 is Medium; of these, only the
                     // symbology is rolled back below.
                     d.CTBox->Select(1);
                     d.DensityBox->Select(1);
                     d.TabbedNotebook1->SelectPage(2);
                     d.TE->TypeText("NEW");
                     d.SelectNext();
                     // Called directly with no sender; it restores the caption and symbology that
                     // were set before SetCode, and the symbology box text with them.
                     d.CancelButtonClick(nullptr);
                 },
                 [](TCodeEditorDlg& d, const TCode& c) {
                     EXPECT_EQ(c.Caption(), "OLD");
                     EXPECT_EQ(c.Symbology(), TBarCodeType::Code_39);
                     EXPECT_EQ(c.Density(), TDensity::Medium);
                     EXPECT_EQ(d.CTBox->Text(), "Code 3 of 9");
                 },
                 true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + cases[i].note);
        Barcode bc;
        cases[i].setup(bc.Code());
        TCodeEditorDlg dlg(nullptr);
        dlg.SetCode(&bc.Code());
        // The count is reset after SetCode as well, so only the action is counted.
        bc.Changes = 0;
        cases[i].act(dlg);
        cases[i].check(dlg, bc.Code());
        // Every row expects an event, since forcing setters notify too.
        EXPECT_EQ(bc.Changes > 0, cases[i].changed);
    }
}

TEST(CodeEditorDialog, TheNextOpeningShowsTheForcedValue) {
    Barcode bc;
    bc.Code().SetCode(TBarCodeType::POSTNET);
    {
        // This first dialog is destroyed at the end of the block, before the second one loads.
        TCodeEditorDlg dlg(nullptr);
        dlg.SetCode(&bc.Code());
        dlg.AutoSizeBox->Toggle();
        EXPECT_FALSE(dlg.AutoSizeBox->Checked());
    }
    TCodeEditorDlg again(nullptr);
    again.SetCode(&bc.Code());
    // A fresh load reads the setting and not the previous box state, so the forced true shows
    // again.
    EXPECT_TRUE(again.AutoSizeBox->Checked());
}

// ---- Editors

namespace {

// The static flag makes registration happen once per process, whichever test calls it first.
void RegisterEditors() {
    static bool done = false;
    if (done) return;
    done = true;
    // Registers for TCode properties with no component class and no property name given, so the
    // editor is not limited to one owner or name.
    RegisterPropertyEditor(TCode::ClassInfo, nullptr, "", PropertyEditorClass<TCodeProperty>());
    RegisterComponentEditor(TKordix::ClassInfo, ComponentEditorClass<TCodeEditor>());
}

// Sees the dialog's component go.
class FreeWatch : public TComponent {
public:
    using TComponent::TComponent;
    bool Freed = false;
    // Any removal notice counts; the test asks for one when the dialog is destroyed.
    void Notification(TComponent*, TOperation Operation) override {
        if (Operation == TOperation::opRemove) Freed = true;
    }
};

}  // namespace

TEST(CodeProperty, AttributesAndTheModalDialog) {
    RegisterEditors();
    Barcode bc;
    TFormDesigner designer;
    const auto editor = GetPropertyEditor(bc.Control, *GetPropInfo(TKordix::ClassInfo, "Code"), &designer);
    ASSERT_EQ(editor->EditorName(), "TCodeProperty");
    // The attributes are compared as an exact set of three flags.
    EXPECT_EQ(editor->GetAttributes(), paSubProperties | paDialog | paAutoUpdate);

    std::vector<std::string> seen;
    // The fake modal run records position, modality and the loaded symbology, then picks EAN 13 as
    // a user would; Edit goes on only when this lambda returns.
    RunnerScope runner([&](TForm& f) {
        auto& dlg = dynamic_cast<TCodeEditorDlg&>(f);
        seen.push_back(std::to_string(f.Left()) + "," + std::to_string(f.Top()) + (f.Modal() ? " modal" : ""));
        seen.push_back(dlg.CTBox->Text());
        dlg.CTBox->Select(7);
    });
    editor->Edit();
    // The dialog is shown modal at (0, 0) and loads a fresh control's symbology, Codabar.
    EXPECT_EQ(seen, (std::vector<std::string>{"0,0 modal", "Codabar"}));
    EXPECT_EQ(bc.Code().Symbology(), TBarCodeType::EAN_13) << "the change went into the live settings";
    EXPECT_EQ(designer.ModifiedCount, 0) << "the designer is not told";
}

TEST(CodeProperty, TheDialogIsFreedOnAnException) {
    RegisterEditors();
    Barcode bc;
    FreeWatch watch(nullptr);
    RunnerScope runner([&](TForm& f) {
        // Asks to be told when the dialog is destroyed, before the run fails.
        f.FreeNotification(&watch);
        throw std::runtime_error("user interface failed");
    });
    // Built directly and with no designer, since the failure path needs none.
    TCodeProperty editor(bc.Control, *GetPropInfo(TKordix::ClassInfo, "Code"), nullptr);
    // The exception passes through Edit, and the dialog is still freed on the way out.
    EXPECT_THROW(editor.Edit(), std::runtime_error);
    EXPECT_TRUE(watch.Freed);
}

TEST(CodeEditor, VerbsAndDoubleClick) {
    RegisterEditors();
    Barcode bc;
    TFormDesigner designer;
    const auto editor = GetComponentEditor(bc.Control, &designer);
    ASSERT_EQ(editor->EditorName(), "TCodeEditor");
    EXPECT_EQ(editor->GetVerbCount(), 1);
    struct Case {
        int index;
        const char* verb;
        int opened;
    };
    // Indices past the single verb, above or below, give an empty name and run nothing.
    const Case cases[] = {
        /* 0 */ {0, "Edit Code Properties", 1},
        /* 1 */ {1, "", 0},
        /* 2 */ {-1, "", 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("verb " + std::to_string(cases[i].index));
        int opened = 0;
        // A new runner for each row, restored at the end of the iteration, so each count starts at
        // zero.
        RunnerScope runner([&](TForm&) { ++opened; });
        EXPECT_EQ(editor->GetVerb(cases[i].index), cases[i].verb);
        editor->ExecuteVerb(cases[i].index);
        EXPECT_EQ(opened, cases[i].opened);
    }
    int opened = 0;
    RunnerScope runner([&](TForm&) { ++opened; });
    // A double-click runs the same dialog once, as the verb does.
    DoubleClick(bc.Control, &designer);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(designer.CreatedHandlers.empty()) << "no event handler is created";
}

namespace {
// Records whether the component editor ran it.
class SpyEditor : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    // Counts Edit calls instead of opening a dialog, so the test sees whether the component editor
    // passed the property on.
    void Edit() override { ++Edits; }
    int Edits = 0;
};
}  // namespace

TEST(CodeEditor, EditPropertyTakesCodeInAnyLetterCase) {
    struct Case {
        const char* name;
        bool taken;
    };
    // Only the exact name in any letter case is taken; a longer or shorter name, or another
    // property, is not.
    const Case cases[] = {
        /* 0 */ {"Code", true},  /* 1 */ {"CODE", true},  /* 2 */ {"code", true}, /* 3 */ {"cOdE", true},
        /* 4 */ {"Codes", false}, /* 5 */ {"Cod", false}, /* 6 */ {"Font", false},
    };
    // The control and component editor are shared by all rows; each row builds a new spy.
    Barcode bc;
    TCodeEditor editor(bc.Control, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Builds a property of the given name whose getter returns the control's settings object,
        // so the rows differ only in the name.
        const TPropInfo prop = PublishedObject(
            cases[i].name, TCode::ClassInfo, [](TPersistent& o) -> TPersistent* { return &static_cast<TKordix&>(o).Code(); });
        SpyEditor spy(bc.Control, prop, nullptr);
        // Both start true, so a cleared cont shows that the editor took the property.
        bool cont = true, freeEditor = true;
        editor.EditProperty(spy, cont, freeEditor);
        EXPECT_EQ(spy.Edits, cases[i].taken ? 1 : 0);
        EXPECT_EQ(cont, !cases[i].taken);
    }
}

TEST(FontPropertyFont, ScalableFontsOnlyAndNoEffects) {
    struct Case {
        bool confirm;
        const char* name;
    };
    const Case cases[] = {/* 0 */ {true, "DejaVu Sans"}, /* 1 */ {false, "Arial"}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        Barcode bc;
        // Set to zero first, so any options seen prove that the editor set them on the dialog.
        TFontDialogOptions options = 0;
        std::string given;
        // SetRunner returns the previous runner, which is put back after Edit.
        const auto old = TFontDialog::SetRunner([&](TFontDialog& d) {
            options = d.Options();
            given = d.Font().Name();
            d.Font().SetName("DejaVu Sans");
            // Returning false stands for cancelling the font dialog.
            return cases[i].confirm;
        });
        TFontPropertyFont editor(bc.Control, *GetPropInfo(TKordix::ClassInfo, "Font"), nullptr);
        editor.Edit();
        TFontDialog::SetRunner(old);
        // Exactly true-type fonts only: no effects flag is set.
        EXPECT_EQ(options, fdTrueTypeOnly);
        // The dialog is seeded with the property's current font before the user sees it.
        EXPECT_EQ(given, "Arial") << "the property's current font";
        // Only a confirmed dialog writes the chosen font back; cancelling keeps Arial.
        EXPECT_EQ(bc.Control.Font().Name(), cases[i].name);
    }
}
