#pragma once
// Forms and standard controls without a GUI toolkit: their state, their
// events and the focus moving in tab order. A toolkit front end shows them;
// tests drive them through the user actions (Select, Toggle, TypeText,
// SetFocus, Click) that a front end calls when the user acts.
//
// A form is read from its stored form into the form object itself
// (ReadRootComponentText): the controls are owned by the form, a nested
// object is its enclosing control's child, and event properties (OnClick =
// OKButtonClick) name published methods of the form's class (TypInfo.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"
#include "platform/controls/Controls.h"
#include "platform/graphics/Graphics.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// Modal results.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

enum class TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TLeftRight : uint8_t { taLeftJustify, taRightJustify };
enum class TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TBitBtnKind : uint8_t { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry,
                                   bkIgnore, bkAll };
enum class TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TForm;

// A control on a form: its parent control, the controls on it, font,
// enabled state and place in the tab order. Publishes, after the bounds:
// Align (alNone), Enabled (True), Font, TabOrder (-1). A nested object of a
// stored form becomes its enclosing control's child.
class TWinControl : public TControl {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    TWinControl* ParentControl() const { return FParentControl; }
    void SetParentControl(TWinControl* Value);
    const std::vector<TWinControl*>& ChildControls() const { return FChildControls; }

    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
    TComponent* GetParentComponent() const override { return FParentControl; }
    void SetParentComponent(TComponent* Value) override;

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value) { FAlign = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    // While true the control shows its parent control's font: it takes it
    // when placed on the parent and whenever the parent's font changes.
    // Changing the control's own font clears it, so a stored form changes
    // only the attributes it names (Font.Style = [fsBold]: the form's font
    // in bold).
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int Value) { FTabOrder = Value; }
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value) { FTabStop = Value; }
    // Shown: a page of a notebook is shown while it is the active one.
    virtual bool Showing() const { return !FParentControl || FParentControl->Showing(); }

    // Whether the control can take the focus: a tab stop, enabled and shown,
    // on enabled parents.
    bool CanFocus() const;
    bool Focused() const;
    // Gives the control the focus on its form (nothing when it cannot take it).
    void SetFocus();
    // The form the control sits on, or nullptr.
    TForm* ParentForm();

    // The focus arrives / leaves (the form calls these).
    virtual void DoEnter();
    virtual void DoExit();
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    // Runs after the program or the user changed what the control shows
    // (checked state, item index, text, caption, enabled, page): a toolkit
    // front end keeps its widget in step through it.
    TNotifyEvent OnStateChange;

protected:
    bool Loading() const { return (ComponentState() & csLoading) != 0; }
    void StateChanged() {
        if (OnStateChange) OnStateChange(this);
    }
    bool FTabStop = true;

private:
    void PaintWindow(TColor) override {}

    TWinControl* FParentControl = nullptr;
    std::vector<TWinControl*> FChildControls;
    TAlign FAlign = TAlign::alNone;
    bool FEnabled = true;
    void FontChanged();
    void TakeParentFont();

    bool FParentFont = true;
    bool FTakingParentFont = false;
    TFont FFont;
    int FTabOrder = -1;
};

// Runs a form modally: shows it and returns when the user has closed it.
// Tests script the user's actions in a runner of their own.
using TModalRunner = std::function<void(TForm& Form)>;

// A form. Publishes Caption, BorderStyle (bsSizeable), PixelsPerInch and
// TextHeight besides the control's properties.
class TForm : public TWinControl {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TForm(TComponent* AOwner);

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value) { FBorderStyle = Value; }
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
    int TextHeight() const { return FTextHeight; }
    void SetTextHeight(int Value) { FTextHeight = Value; }
    // Width and Height are the window's outer size; the client area is what
    // the frame and caption bar of the border style leave (at 96 pixels per
    // inch: a 4-pixel sizing frame, a 19-pixel caption).
    int ClientWidth() const;
    int ClientHeight() const;

    // The root lists its controls and the components it owns that sit on no
    // control.
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;

    // Runs the form through the modal runner and returns its ModalResult:
    // mrCancel when the runner returns without one (the window was closed).
    TModalResult ShowModal();
    bool Modal() const { return FModal; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }
    // Closes the form as its window's close button does.
    void Close() { FModalResult = mrCancel; }

    // The control with the focus, or nullptr. Moving the focus runs the
    // leaving control's OnExit, then the arriving one's OnEnter.
    TWinControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* Value);
    // The controls that take the focus with Tab, in tab order: siblings by
    // TabOrder, each control before the controls on it.
    std::vector<TWinControl*> TabList() const;
    // Moves the focus to the next (Tab) or previous (Shift+Tab) control.
    void SelectNext(bool Forward = true);
    // Enter: clicks the default button.
    void PressEnter();

    // Replaces the runner for all forms; an empty runner restores the
    // default, which closes the form at once (no toolkit to show it).
    // Returns the old one.
    static TModalRunner SetModalRunner(TModalRunner Runner);

private:
    friend class TWinControl;
    std::string FCaption;
    TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
    int FPixelsPerInch = 96;
    int FTextHeight = 13;
    bool FModal = false;
    TModalResult FModalResult = mrNone;
    TWinControl* FActiveControl = nullptr;
};

// A push button with a glyph. The OK kind is the form's default button and
// closes a modal form with mrOk. Publishes Caption, Default (False), Kind
// (bkCustom), ModalResult (0), OnClick.
class TBitBtn : public TWinControl {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TBitBtn(TComponent* AOwner);

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    TBitBtnKind Kind() const { return FKind; }
    void SetKind(TBitBtnKind Value);
    bool Default() const { return FDefault; }
    void SetDefault(bool Value) { FDefault = Value; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }
    // The platform glyph of the kind ("OK" for bkOK), empty for bkCustom.
    std::string_view GlyphName() const;

    // A press: hands the button's ModalResult to its form, then OnClick
    // (the control's).
    void Click() override;

private:
    std::string FCaption;
    TBitBtnKind FKind = TBitBtnKind::bkCustom;
    bool FDefault = false;
    TModalResult FModalResult = mrNone;
};

// A notebook page: its controls show while it is the notebook's active page.
// Publishes Caption.
class TTabPage : public TWinControl {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TTabPage(TComponent* AOwner);

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    bool Showing() const override;

private:
    std::string FCaption;
};

// A notebook with a tab per page; its pages are the TTabPage children.
// Publishes PageIndex (0) and TabFont.
class TTabbedNotebook : public TWinControl {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TTabbedNotebook(TComponent* AOwner);

    std::vector<TTabPage*> Pages() const;
    int PageIndex() const { return FPageIndex; }
    void SetPageIndex(int Value);
    TFont& TabFont() { return FTabFont; }
    const TFont& TabFont() const { return FTabFont; }
    // The user picks a page by its tab; an index outside the pages does nothing.
    void SelectPage(int Index);

private:
    int FPageIndex = 0;
    TFont FTabFont;
};

// A combo box. Publishes Style (csDropDown), ItemHeight (16), Items, OnChange.
class TComboBox : public TWinControl {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TComboBox(TComponent* AOwner);

    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle Value) { FStyle = Value; }
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Value) { FItemHeight = Value; }
    const std::vector<std::string>& Items() const { return FItems; }
    void SetItems(const std::vector<std::string>& Value);
    // -1: nothing chosen. Set by the program: no OnChange.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value);
    // The chosen item's text (or the typed text of a drop-down box).
    std::string Text() const;

    // The user chooses item Index from the list: OnChange when it differs.
    void Select(int Index);
    // The user types: only a drop-down box (not a list) takes typed text.
    // Returns whether the text was taken.
    bool TypeText(const std::string& Value);
    TNotifyEvent OnChange;

private:
    TComboBoxStyle FStyle = TComboBoxStyle::csDropDown;
    int FItemHeight = 16;
    std::vector<std::string> FItems;
    int FItemIndex = -1;
    std::string FText;
};

// A check box. Publishes Alignment (taRightJustify: caption right of the
// box), Caption, Checked (False), OnClick. OnClick (the control's) runs
// whenever the checked state changes, by the user or by the program (not
// while loading).
class TCheckBox : public TWinControl {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TCheckBox(TComponent* AOwner);

    TLeftRight Alignment() const { return FAlignment; }
    void SetAlignment(TLeftRight Value) { FAlignment = Value; }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);

    // The user clicks the box: toggles it unless it is disabled.
    void Toggle();

private:
    TLeftRight FAlignment = TLeftRight::taRightJustify;
    std::string FCaption;
    bool FChecked = false;
};

// A single-line edit. Publishes Text, OnChange, OnExit (OnExit runs when the
// focus leaves it).
class TEdit : public TWinControl {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TEdit(TComponent* AOwner);

    const std::string& Text() const { return FText; }
    // OnChange when the text differs (by the user or by the program).
    void SetText(const std::string& Value);
    // The user types into the edit (it takes the focus) and replaces its text.
    void TypeText(const std::string& Value);
    TNotifyEvent OnChange;

private:
    std::string FText;
};

// A label; takes no focus. Publishes Caption.
class TLabel : public TWinControl {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TLabel(TComponent* AOwner);

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);

private:
    std::string FCaption;
};

// Registers the form classes with the form reader, the popup menu and its
// items (Menus.h) among them.
void RegisterFormClasses();

}  // namespace kdx

KDX_PUBLIC_END
