#pragma once
// Popup menus without a GUI toolkit: TPopupMenu and its items (TMenuItem),
// components of a form like any other, stored with their items inside them:
//
//   object BarcodeMenu: TPopupMenu
//     object CopyItem: TMenuItem
//       Caption = '&Copy'
//       OnClick = CopyItemClick
//     end
//     object TMenuItem
//       Caption = '-'
//     end
//   end
//
// A control names the menu in its PopupMenu property; a click with the right
// button over the control opens it (AutoPopup), and choosing an item runs its
// OnClick. A toolkit front end shows the menu (platform/qt shows a QMenu);
// tests choose an item with Click.
//
// The classes belong to the platform layer (built into the platform's
// library, not the forms'): a control's PopupMenu refers to one, and the
// runtime's controls need no forms.

#include <functional>
#include <string>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

class TPopupMenu;

// One entry of a menu: a command, a separator (Caption '-') or a submenu
// (an item with items). Publishes Caption, Checked (False), Enabled (True),
// Visible (True), OnClick. In a stored form an item stands inside its menu
// or its parent item.
class TMenuItem : public TComponent {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    // Windows-1252; '&' marks the access key ('&&' is an ampersand).
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value) { FCaption = Value; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value) { FChecked = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    // A separator line rather than a command.
    bool IsLine() const { return FCaption == "-"; }

    // The items of a submenu, in order.
    const std::vector<TMenuItem*>& Items() const { return FItems; }
    // Appends Item (taking it from where it was).
    void Add(TMenuItem* Item);
    void Remove(TMenuItem* Item);
    // The item or menu holding this item, or nullptr.
    TMenuItem* ParentItem() const { return FParentItem; }
    TPopupMenu* Menu() const { return FMenu; }

    // The user chose the item: OnClick, when it is enabled.
    virtual void Click();
    TNotifyEvent OnClick;

    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* Value) override;

private:
    friend class TPopupMenu;
    void Detach();

    std::string FCaption;
    bool FChecked = false;
    bool FEnabled = true;
    bool FVisible = true;
    std::vector<TMenuItem*> FItems;
    TMenuItem* FParentItem = nullptr;
    TPopupMenu* FMenu = nullptr;
};

// Shows a popup menu at a point of the screen and returns once it is closed
// (an item chosen, or none): a toolkit front end installs one.
using TPopupRunner = std::function<void(TPopupMenu& Menu, int X, int Y)>;

// A menu that opens over a control. Publishes AutoPopup (True) and OnPopup.
class TPopupMenu : public TComponent {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;

    // The menu's items, in order.
    const std::vector<TMenuItem*>& Items() const { return FItems; }
    void Add(TMenuItem* Item);
    void Remove(TMenuItem* Item);

    // Whether a click with the right button over a control opens the menu.
    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool Value) { FAutoPopup = Value; }
    // The control the menu was last opened over (nullptr: opened by a program).
    TComponent* PopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent* Value);

    // Raises OnPopup; a front end calls it just before it shows the menu
    // (a handler may still change the items).
    void DoPopup();
    TNotifyEvent OnPopup;
    // Opens the menu at X, Y of the screen through the runner; without one
    // (no toolkit) nothing is shown.
    void Popup(int X, int Y);
    // Replaces the runner for all menus; returns the old one.
    static TPopupRunner SetPopupRunner(TPopupRunner Runner);

    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TMenuItem;
    std::vector<TMenuItem*> FItems;
    bool FAutoPopup = true;
    TComponent* FPopupComponent = nullptr;
};

// Registers TPopupMenu and TMenuItem with the form reader.
void RegisterMenuClasses();

}  // namespace kdx

KDX_PUBLIC_END
