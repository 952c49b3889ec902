/*
 * Publishes the control properties for streaming and gives the controls their behaviour: a parent
 * tree with inherited fonts, enabling and focus; forms with modal runs and tab order; and buttons,
 * notebooks, combo boxes, check boxes, edits and labels. SetParentControl keeps each control's
 * parent pointer and its parent's child list in step, and font changes flow down to children that
 * take their parent's font. Focus is the active control of the form at the top of the parent
 * chain, and SetActiveControl changes it, exit before enter. The scripted input methods (Select,
 * TypeText, Toggle) focus the control first and then change its value, which fires its change or
 * click handler.
 */
#include "platform/forms/Forms.h"

#include <algorithm>

#include "platform/classes/Filer.h"
#include "platform/forms/Menus.h"

namespace kdx {

// ---- Published properties

namespace {

constexpr std::string_view kAlignNames[] = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
constexpr TTypeInfo kAlignInfo{TTypeKind::tkEnumeration, "TAlign", kAlignNames};
constexpr std::string_view kLeftRightNames[] = {"taLeftJustify", "taRightJustify"};
constexpr TTypeInfo kLeftRightInfo{TTypeKind::tkEnumeration, "TLeftRight", kLeftRightNames};
constexpr std::string_view kBorderStyleNames[] = {"bsNone",   "bsSingle",     "bsSizeable",
                                                  "bsDialog", "bsToolWindow", "bsSizeToolWin"};
constexpr TTypeInfo kBorderStyleInfo{TTypeKind::tkEnumeration, "TFormBorderStyle", kBorderStyleNames};
// These names are in enumerator order, because TBitBtn::GlyphName indexes this array by the kind's
// numeric value; reordering either one breaks glyph names.
constexpr std::string_view kBitBtnKindNames[] = {"bkCustom", "bkOK",    "bkCancel", "bkHelp",   "bkYes", "bkNo",
                                                 "bkClose",  "bkAbort", "bkRetry",  "bkIgnore", "bkAll"};
constexpr TTypeInfo kBitBtnKindInfo{TTypeKind::tkEnumeration, "TBitBtnKind", kBitBtnKindNames};
constexpr std::string_view kComboStyleNames[] = {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed",
                                                 "csOwnerDrawVariable"};
constexpr TTypeInfo kComboStyleInfo{TTypeKind::tkEnumeration, "TComboBoxStyle", kComboStyleNames};

// Every control class below names TWinControl::ClassInfo as its parent, so all of them inherit
// these properties. Font is published as an object reached through the accessor lambda, not
// through a setter.
constinit const TPropInfo kWinControlProperties[] = {
    Published<&TWinControl::Align, &TWinControl::SetAlign>("Align", kAlignInfo, TAlign::alNone),
    Published<&TWinControl::Enabled, &TWinControl::SetEnabled>("Enabled", BooleanTypeInfo, true),
    PublishedObject("Font", TFont::ClassInfo,
                    [](TPersistent& o) -> TPersistent* { return &static_cast<TWinControl&>(o).Font(); }),
    Published<&TWinControl::TabOrder, &TWinControl::SetTabOrder>("TabOrder", IntegerTypeInfo, -1),
    Published<&TWinControl::ParentFont, &TWinControl::SetParentFont>("ParentFont", BooleanTypeInfo, true),
};

constinit const TPropInfo kFormProperties[] = {
    Published<&TForm::Caption, &TForm::SetCaption>("Caption", StringTypeInfo),
    Published<&TForm::BorderStyle, &TForm::SetBorderStyle>("BorderStyle", kBorderStyleInfo,
                                                           TFormBorderStyle::bsSizeable),
    Published<&TForm::PixelsPerInch, &TForm::SetPixelsPerInch>("PixelsPerInch", IntegerTypeInfo),
    Published<&TForm::TextHeight, &TForm::SetTextHeight>("TextHeight", IntegerTypeInfo),
};

// Default and ModalResult follow Kind, so a form stores Kind alone.
constinit const TPropInfo kBitBtnProperties[] = {
    Published<&TBitBtn::Caption, &TBitBtn::SetCaption>("Caption", StringTypeInfo),
    Published<&TBitBtn::Kind, &TBitBtn::SetKind>("Kind", kBitBtnKindInfo, TBitBtnKind::bkCustom),
    PublishedEvent<&TControl::OnClick>("OnClick"),
};

constinit const TPropInfo kTabPageProperties[] = {
    Published<&TTabPage::Caption, &TTabPage::SetCaption>("Caption", StringTypeInfo),
};

constinit const TPropInfo kNotebookProperties[] = {
    Published<&TTabbedNotebook::PageIndex, &TTabbedNotebook::SetPageIndex>("PageIndex", IntegerTypeInfo, 0),
    PublishedObject("TabFont", TFont::ClassInfo,
                    [](TPersistent& o) -> TPersistent* { return &static_cast<TTabbedNotebook&>(o).TabFont(); }),
};

constinit const TPropInfo kComboBoxProperties[] = {
    Published<&TComboBox::Style, &TComboBox::SetStyle>("Style", kComboStyleInfo, TComboBoxStyle::csDropDown),
    Published<&TComboBox::ItemHeight, &TComboBox::SetItemHeight>("ItemHeight", IntegerTypeInfo, 16),
    Published<&TComboBox::Items, &TComboBox::SetItems>("Items", StringsTypeInfo),
    PublishedEvent<&TComboBox::OnChange>("OnChange"),
};

constinit const TPropInfo kCheckBoxProperties[] = {
    Published<&TCheckBox::Alignment, &TCheckBox::SetAlignment>("Alignment", kLeftRightInfo,
                                                               TLeftRight::taRightJustify),
    Published<&TCheckBox::Caption, &TCheckBox::SetCaption>("Caption", StringTypeInfo),
    Published<&TCheckBox::Checked, &TCheckBox::SetChecked>("Checked", BooleanTypeInfo, false),
    PublishedEvent<&TControl::OnClick>("OnClick"),
};

constinit const TPropInfo kEditProperties[] = {
    Published<&TEdit::Text, &TEdit::SetText>("Text", StringTypeInfo),
    PublishedEvent<&TEdit::OnChange>("OnChange"),
    PublishedEvent<&TWinControl::OnExit>("OnExit"),
};

constinit const TPropInfo kLabelProperties[] = {
    Published<&TLabel::Caption, &TLabel::SetCaption>("Caption", StringTypeInfo),
};

}  // namespace

// TWinControl uses PersistentClassInfo and the rest use ComponentClassInfo; only the
// ComponentClassInfo classes are passed to RegisterClasses.
constinit const TClassInfo TWinControl::ClassInfo =
    PersistentClassInfo<TWinControl>("TWinControl", TControl::ClassInfo, kWinControlProperties);
constinit const TClassInfo TForm::ClassInfo = ComponentClassInfo<TForm>("TForm", TWinControl::ClassInfo, kFormProperties);
constinit const TClassInfo TBitBtn::ClassInfo =
    ComponentClassInfo<TBitBtn>("TBitBtn", TWinControl::ClassInfo, kBitBtnProperties);
constinit const TClassInfo TTabPage::ClassInfo =
    ComponentClassInfo<TTabPage>("TTabPage", TWinControl::ClassInfo, kTabPageProperties);
constinit const TClassInfo TTabbedNotebook::ClassInfo =
    ComponentClassInfo<TTabbedNotebook>("TTabbedNotebook", TWinControl::ClassInfo, kNotebookProperties);
constinit const TClassInfo TComboBox::ClassInfo =
    ComponentClassInfo<TComboBox>("TComboBox", TWinControl::ClassInfo, kComboBoxProperties);
constinit const TClassInfo TCheckBox::ClassInfo =
    ComponentClassInfo<TCheckBox>("TCheckBox", TWinControl::ClassInfo, kCheckBoxProperties);
constinit const TClassInfo TEdit::ClassInfo = ComponentClassInfo<TEdit>("TEdit", TWinControl::ClassInfo, kEditProperties);
constinit const TClassInfo TLabel::ClassInfo =
    ComponentClassInfo<TLabel>("TLabel", TWinControl::ClassInfo, kLabelProperties);

// Registers the menu classes first, then the eight control classes of this file; TWinControl
// itself is not registered.
void RegisterFormClasses() {
    RegisterMenuClasses();
    RegisterClasses({&TForm::ClassInfo, &TBitBtn::ClassInfo, &TTabPage::ClassInfo, &TTabbedNotebook::ClassInfo,
                     &TComboBox::ClassInfo, &TCheckBox::ClassInfo, &TEdit::ClassInfo, &TLabel::ClassInfo});
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
    // Any change to the font, whether made directly or copied from the parent, runs FontChanged.
    FFont.OnChange = [this](TObject*) { FontChanged(); };
}

// Clears the form's active control if it points here, so the form is left with no pointer to this
// control. Children are detached by writing their pointer directly; calling SetParentControl would
// erase them from the list being iterated.
TWinControl::~TWinControl() {
    if (TForm* form = ParentForm(); form && form != this && form->FActiveControl == this)
        form->FActiveControl = nullptr;
    for (TWinControl* child : FChildControls) child->FParentControl = nullptr;
    FChildControls.clear();
    SetParentControl(nullptr);
}

// Walking up from the new parent catches cycles: with A on B, putting B on A finds B among A's
// ancestors and throws before anything changes. The control is appended to the new parent's child
// list, which sets its place in GetChildren and among equal TabOrder values, and it takes the
// parent's font if ParentFont is on.
void TWinControl::SetParentControl(TWinControl* Value) {
    if (Value == FParentControl) return;
    for (const TWinControl* p = Value; p; p = p->FParentControl)
        if (p == this) throw std::invalid_argument("a control cannot sit on itself");
    if (FParentControl) std::erase(FParentControl->FChildControls, this);
    FParentControl = Value;
    if (FParentControl) {
        FParentControl->FChildControls.push_back(this);
        if (FParentFont) TakeParentFont();
    }
}

// Turning ParentFont off keeps the current font; turning it on copies the parent's font at once,
// but only when there is a parent.
void TWinControl::SetParentFont(bool Value) {
    FParentFont = Value;
    if (Value && FParentControl) TakeParentFont();
}

// The flag tells FontChanged, which the font's OnChange runs during Assign, that this change comes
// from the parent, so ParentFont stays on.
void TWinControl::TakeParentFont() {
    FTakingParentFont = true;
    FFont.Assign(FParentControl->FFont);
    FTakingParentFont = false;
}

// A font change made directly on a control that has a parent switches ParentFont off. Every child
// still on ParentFont then copies the new font, and that copy recurses down through each child's
// own FontChanged.
void TWinControl::FontChanged() {
    if (FParentControl && !FTakingParentFont) FParentFont = false;
    for (TWinControl* child : FChildControls)
        if (child->FParentFont) child->TakeParentFont();
    StateChanged();
}

void TWinControl::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    StateChanged();
}

// Reports child controls in the order they were parented; the root argument is not used here.
void TWinControl::GetChildren(const TGetChildProc& Proc, TComponent*) {
    for (TWinControl* child : FChildControls) Proc(child);
}

void TWinControl::SetParentComponent(TComponent* Value) {
    // Inside anything but a control (a plain root) the control has no parent.
    SetParentControl(dynamic_cast<TWinControl*>(Value));
}

// Only a tab stop that is showing, and whose own chain of parents is enabled all the way up, can
// take focus; one disabled container therefore blocks every control on it.
bool TWinControl::CanFocus() const {
    if (!FTabStop || !Showing()) return false;
    for (const TWinControl* c = this; c; c = c->FParentControl)
        if (!c->FEnabled) return false;
    return true;
}

// The form is the root of the parent chain, not the owner; a control whose topmost parent is not a
// TForm has no form, and this returns nullptr.
TForm* TWinControl::ParentForm() {
    TWinControl* top = this;
    while (top->FParentControl) top = top->FParentControl;
    return dynamic_cast<TForm*>(top);
}

bool TWinControl::Focused() const {
    const TWinControl* top = this;
    while (top->FParentControl) top = top->FParentControl;
    const auto* form = dynamic_cast<const TForm*>(top);
    return form && form->ActiveControl() == this;
}

// Does nothing when there is no form or when the control cannot take focus.
void TWinControl::SetFocus() {
    if (TForm* form = ParentForm(); form && CanFocus()) form->SetActiveControl(this);
}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

// ---- TForm

namespace {
TModalRunner& ModalRunner() {
    static TModalRunner runner;
    return runner;
}
}  // namespace

// Forms, tab pages and labels are not tab stops, so CanFocus is false for them and TabList skips
// them, though it still descends into their children.
TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) { FTabStop = false; }

void TForm::SetCaption(const std::string& Value) {
    FCaption = Value;
    StateChanged();
}

namespace {
// Frame and caption bar of a window at 96 pixels per inch.
constexpr int kSizingFrame = 4;
constexpr int kFixedFrame = 3;
constexpr int kCaption = 19;
constexpr int kToolCaption = 16;

int FrameWidth(TFormBorderStyle Style) {
    switch (Style) {
        case TFormBorderStyle::bsNone: return 0;
        case TFormBorderStyle::bsSizeable:
        case TFormBorderStyle::bsSizeToolWin: return kSizingFrame;
        default: return kFixedFrame;
    }
}

int CaptionHeight(TFormBorderStyle Style) {
    switch (Style) {
        case TFormBorderStyle::bsNone: return 0;
        case TFormBorderStyle::bsToolWindow:
        case TFormBorderStyle::bsSizeToolWin: return kToolCaption;
        default: return kCaption;
    }
}
}  // namespace

// For example, a bsSizeable form 300 by 200 has a client area of 300 − 2·4 = 292 by 200 − 2·4 − 19
// = 173; negative results are clamped to 0.
int TForm::ClientWidth() const { return std::max(0, Width() - 2 * FrameWidth(FBorderStyle)); }

int TForm::ClientHeight() const {
    return std::max(0, Height() - 2 * FrameWidth(FBorderStyle) - CaptionHeight(FBorderStyle));
}

// Reports the child controls first. When this form is the root being processed, it also reports
// owned components that are neither controls nor inside another component, so they are not lost.
void TForm::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
    TWinControl::GetChildren(Proc, Root);
    if (this != Root) return;
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (!dynamic_cast<TWinControl*>(c) && !c->GetParentComponent()) Proc(c);
    }
}

TModalRunner TForm::SetModalRunner(TModalRunner Runner) {
    TModalRunner old = std::move(ModalRunner());
    ModalRunner() = std::move(Runner);
    return old;
}

// The Showing guard clears FModal on every exit, including one where the runner throws. The result
// is reset so an earlier run's value cannot leak in. Without a runner the form is closed at once.
// A result still at mrNone afterwards becomes mrCancel, so ShowModal never returns mrNone.
TModalResult TForm::ShowModal() {
    struct Showing {
        TForm& Form;
        ~Showing() { Form.FModal = false; }
    } showing{*this};
    FModal = true;
    FModalResult = mrNone;
    if (const TModalRunner& runner = ModalRunner())
        runner(*this);
    else
        Close();
    if (FModalResult == mrNone) FModalResult = mrCancel;
    return FModalResult;
}

// The new control is stored before DoExit runs, so an OnExit handler already sees it. If that
// handler moves the focus elsewhere, the check skips DoEnter for the control that lost its turn.
void TForm::SetActiveControl(TWinControl* Value) {
    if (Value == FActiveControl) return;
    TWinControl* old = FActiveControl;
    FActiveControl = Value;
    if (old) old->DoExit();
    if (Value && FActiveControl == Value) Value->DoEnter();
}

namespace {
// Children are visited in TabOrder, and the stable sort keeps parenting order among equal values.
// A focusable child is listed before its own children. An enabled, showing container is searched
// even when it is not a tab stop, so a tab page's controls are listed but the page is not.
void AddTabStops(const TWinControl& Parent, std::vector<TWinControl*>& List) {
    std::vector<TWinControl*> children = Parent.ChildControls();
    std::stable_sort(children.begin(), children.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TWinControl* c : children) {
        if (c->CanFocus()) List.push_back(c);
        if (c->Enabled() && c->Showing()) AddTabStops(*c, List);
    }
}
}  // namespace

std::vector<TWinControl*> TForm::TabList() const {
    std::vector<TWinControl*> list;
    AddTabStops(*this, list);
    return list;
}

// Moves round the list with wrap-around: with four stops and the third active, forward gives
// (2+1)%4 = 3 and backward gives 1. With no listed active control, forward starts at the first;
// backward starts from i = 0, giving ((0−1)%4+4)%4 = 3, the last.
void TForm::SelectNext(bool Forward) {
    const std::vector<TWinControl*> list = TabList();
    if (list.empty()) return;
    const auto it = std::find(list.begin(), list.end(), FActiveControl);
    const auto n = static_cast<std::ptrdiff_t>(list.size());
    std::ptrdiff_t i = it == list.end() ? (Forward ? -1 : 0) : it - list.begin();
    i = ((Forward ? i + 1 : i - 1) % n + n) % n;
    SetActiveControl(list[static_cast<size_t>(i)]);
}

namespace {
// Searches depth first in parent order: the first Default button that is enabled and showing wins,
// and each control's subtree is searched before its later siblings. Whether the button could take
// focus is not checked.
TBitBtn* FindDefault(const TWinControl& Parent) {
    for (TWinControl* c : Parent.ChildControls()) {
        if (auto* b = dynamic_cast<TBitBtn*>(c); b && b->Default() && b->Enabled() && b->Showing()) return b;
        if (TBitBtn* b = FindDefault(*c)) return b;
    }
    return nullptr;
}
}  // namespace

void TForm::PressEnter() {
    if (TBitBtn* b = FindDefault(*this)) b->Click();
}

// ---- TBitBtn

TBitBtn::TBitBtn(TComponent* AOwner) : TWinControl(AOwner) {}

void TBitBtn::SetCaption(const std::string& Value) {
    FCaption = Value;
    StateChanged();
}

// bkOK makes the button the default with result mrOk, and bkCancel gives mrCancel. Any other kind
// leaves Default and ModalResult as they were, so switching from bkOK to bkHelp keeps both.
void TBitBtn::SetKind(TBitBtnKind Value) {
    FKind = Value;
    if (Value == TBitBtnKind::bkOK) {
        FDefault = true;
        FModalResult = mrOk;
    } else if (Value == TBitBtnKind::bkCancel) {
        FModalResult = mrCancel;
    }
}

// Drops the two-letter bk prefix of the kind's name, so bkRetry gives Retry; a custom button has
// an empty glyph name.
std::string_view TBitBtn::GlyphName() const {
    return FKind == TBitBtnKind::bkCustom ? std::string_view() : kBitBtnKindNames[static_cast<size_t>(FKind)].substr(2);
}

// The button's modal result reaches its form before OnClick runs, so the handler can read the
// result or replace it.
void TBitBtn::Click() {
    if (TForm* form = ParentForm(); form && FModalResult != mrNone) form->SetModalResult(FModalResult);
    if (OnClick) OnClick(this);
}

// ---- TTabPage, TTabbedNotebook

TTabPage::TTabPage(TComponent* AOwner) : TWinControl(AOwner) { FTabStop = false; }

void TTabPage::SetCaption(const std::string& Value) {
    FCaption = Value;
    StateChanged();
}

// On a notebook, a page shows only when it is the page at PageIndex among the notebook's TTabPage
// children and the notebook itself shows. An out-of-range index shows no page.
bool TTabPage::Showing() const {
    const auto* book = dynamic_cast<const TTabbedNotebook*>(ParentControl());
    if (!book) return TWinControl::Showing();
    const std::vector<TTabPage*> pages = book->Pages();
    const int index = book->PageIndex();
    return index >= 0 && index < static_cast<int>(pages.size()) && pages[static_cast<size_t>(index)] == this &&
           book->Showing();
}

TTabbedNotebook::TTabbedNotebook(TComponent* AOwner) : TWinControl(AOwner) {}

void TTabbedNotebook::SetPageIndex(int Value) {
    if (Value == FPageIndex) return;
    FPageIndex = Value;
    StateChanged();
}

std::vector<TTabPage*> TTabbedNotebook::Pages() const {
    std::vector<TTabPage*> pages;
    for (TWinControl* c : ChildControls())
        if (auto* p = dynamic_cast<TTabPage*>(c)) pages.push_back(p);
    return pages;
}

// An index outside the pages, or a disabled notebook, changes nothing. The page still changes even
// when the notebook cannot take the focus.
void TTabbedNotebook::SelectPage(int Index) {
    if (Index < 0 || Index >= static_cast<int>(Pages().size()) || !Enabled()) return;
    // Clicking a tab gives the notebook the focus before the page changes.
    SetFocus();
    SetPageIndex(Index);
}

// ---- TComboBox

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {}

// An item index that is past the end of the new list is reset to -1, while the text is kept as it
// was.
void TComboBox::SetItems(const std::vector<std::string>& Value) {
    FItems = Value;
    if (FItemIndex >= static_cast<int>(FItems.size())) FItemIndex = -1;
    StateChanged();
}

// Any index outside the items selects nothing and clears the text; with three items, both 3 and −5
// give −1 and an empty text.
void TComboBox::SetItemIndex(int Value) {
    FItemIndex = Value >= 0 && Value < static_cast<int>(FItems.size()) ? Value : -1;
    FText = FItemIndex >= 0 ? FItems[static_cast<size_t>(FItemIndex)] : std::string();
    StateChanged();
}

std::string TComboBox::Text() const { return FText; }

// The focus moves even when the chosen item is already selected, but OnChange fires only when the
// selection actually changes.
void TComboBox::Select(int Index) {
    if (!CanFocus() || Index < 0 || Index >= static_cast<int>(FItems.size())) return;
    SetFocus();
    if (Index == FItemIndex) return;
    SetItemIndex(Index);
    if (OnChange) OnChange(this);
}

// A drop-down list accepts only its items, so typing into one is refused. Otherwise the text is
// kept as typed, and the item index follows the last item equal to it, or −1. OnChange fires even
// when the text has not changed.
bool TComboBox::TypeText(const std::string& Value) {
    if (FStyle == TComboBoxStyle::csDropDownList || !CanFocus()) return false;
    SetFocus();
    FItemIndex = -1;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] == Value) FItemIndex = static_cast<int>(i);
    FText = Value;
    StateChanged();
    if (OnChange) OnChange(this);
    return true;
}

// ---- TCheckBox

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {}

// Setting the same value does nothing. Every real change fires OnClick, except while the control
// is loading, so reading a form runs no handlers.
void TCheckBox::SetChecked(bool Value) {
    if (Value == FChecked) return;
    FChecked = Value;
    StateChanged();
    if (!Loading() && OnClick) OnClick(this);
}

void TCheckBox::Toggle() {
    if (!CanFocus()) return;
    SetFocus();
    SetChecked(!FChecked);
}

// ---- TEdit, TLabel

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) {}

// Like SetChecked, this fires OnChange only for a real change, and not while the control is
// loading.
void TEdit::SetText(const std::string& Value) {
    if (Value == FText) return;
    FText = Value;
    StateChanged();
    if (!Loading() && OnChange) OnChange(this);
}

// Unlike TComboBox::TypeText, this reports nothing; a control that cannot take focus ignores the
// input.
void TEdit::TypeText(const std::string& Value) {
    if (!CanFocus()) return;
    SetFocus();
    SetText(Value);
}

TLabel::TLabel(TComponent* AOwner) : TWinControl(AOwner) { FTabStop = false; }

void TLabel::SetCaption(const std::string& Value) {
    FCaption = Value;
    StateChanged();
}

void TCheckBox::SetCaption(const std::string& Value) {
    FCaption = Value;
    StateChanged();
}

}  // namespace kdx
