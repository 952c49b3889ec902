/*
 * Implements popup menus and their items as a tree whose links are kept on both sides: each item
 * records its parent item or menu, and that holder lists it in FItems. Every attach detaches the
 * item first, so an item sits in at most one list. Destructors unlink their children without
 * freeing them. The property tables publish the members to the form reader. One popup runner, kept
 * in a function-local static, serves all menus.
 */
#include "platform/forms/Menus.h"

#include <algorithm>
#include <stdexcept>

#include "platform/classes/Filer.h"

namespace kdx {

// ---- Published properties

namespace {

// The defaults given here match the members' initial values, so a stored form lists only the
// properties that differ.
constinit const TPropInfo kMenuItemProperties[] = {
    Published<&TMenuItem::Caption, &TMenuItem::SetCaption>("Caption", StringTypeInfo),
    Published<&TMenuItem::Checked, &TMenuItem::SetChecked>("Checked", BooleanTypeInfo, false),
    Published<&TMenuItem::Enabled, &TMenuItem::SetEnabled>("Enabled", BooleanTypeInfo, true),
    Published<&TMenuItem::Visible, &TMenuItem::SetVisible>("Visible", BooleanTypeInfo, true),
    PublishedEvent<&TMenuItem::OnClick>("OnClick"),
};

constinit const TPropInfo kPopupMenuProperties[] = {
    Published<&TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup>("AutoPopup", BooleanTypeInfo, true),
    PublishedEvent<&TPopupMenu::OnPopup>("OnPopup"),
};

// A function-local static is built on first use, so it exists whichever translation unit calls it
// first.
TPopupRunner& PopupRunner() {
    static TPopupRunner runner;
    return runner;
}

}  // namespace

constinit const TClassInfo TMenuItem::ClassInfo =
    ComponentClassInfo<TMenuItem>("TMenuItem", TComponent::ClassInfo, kMenuItemProperties);
constinit const TClassInfo TPopupMenu::ClassInfo =
    ComponentClassInfo<TPopupMenu>("TPopupMenu", TComponent::ClassInfo, kPopupMenuProperties);

void RegisterMenuClasses() { RegisterClasses({&TPopupMenu::ClassInfo, &TMenuItem::ClassInfo}); }

// ---- TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// Detaching first removes this item from its holder's list, so that list holds no pointer to a
// destroyed item.
TMenuItem::~TMenuItem() {
    Detach();
    // Items owned elsewhere stay, without their submenu.
    for (TMenuItem* item : FItems) item->FParentItem = nullptr;
    FItems.clear();
}

void TMenuItem::Detach() {
    if (FParentItem) std::erase(FParentItem->FItems, this);
    if (FMenu) std::erase(FMenu->FItems, this);
    FParentItem = nullptr;
    FMenu = nullptr;
}

void TMenuItem::Add(TMenuItem* Item) {
    if (!Item) return;
    // Walks up the parent chain to reject cycles: if A holds B, B->Add(A) reaches A and throws.
    for (const TMenuItem* p = this; p; p = p->FParentItem)
        if (p == Item) throw std::invalid_argument("a menu item cannot hold itself");
    Item->Detach();
    FItems.push_back(Item);
    Item->FParentItem = this;
}

void TMenuItem::Remove(TMenuItem* Item) {
    if (Item && Item->FParentItem == this) Item->Detach();
}

void TMenuItem::Click() {
    if (FEnabled && OnClick) OnClick(this);
}

void TMenuItem::GetChildren(const TGetChildProc& Proc, TComponent*) {
    // Iterates a copy because Proc may re-parent an item, which edits FItems during the loop.
    const std::vector<TMenuItem*> items = FItems;
    for (TMenuItem* item : items) Proc(item);
}

TComponent* TMenuItem::GetParentComponent() const {
    if (FParentItem) return FParentItem;
    return FMenu;
}

// The reader passes the enclosing object; any other kind of parent, or nullptr, leaves the item
// unattached.
void TMenuItem::SetParentComponent(TComponent* Value) {
    if (auto* menu = dynamic_cast<TPopupMenu*>(Value))
        menu->Add(this);
    else if (auto* item = dynamic_cast<TMenuItem*>(Value))
        item->Add(this);
    else
        Detach();
}

// ---- TPopupMenu

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner) {}

TPopupMenu::~TPopupMenu() {
    for (TMenuItem* item : FItems) item->FMenu = nullptr;
    FItems.clear();
}

void TPopupMenu::Add(TMenuItem* Item) {
    if (!Item) return;
    Item->Detach();
    FItems.push_back(Item);
    Item->FMenu = this;
}

void TPopupMenu::Remove(TMenuItem* Item) {
    if (Item && Item->FMenu == this) Item->Detach();
}

void TPopupMenu::SetPopupComponent(TComponent* Value) {
    // Returning early on the same component keeps its free notification registered.
    if (Value == FPopupComponent) return;
    if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
    FPopupComponent = Value;
    if (Value) Value->FreeNotification(this);
}

void TPopupMenu::DoPopup() {
    if (OnPopup) OnPopup(this);
}

void TPopupMenu::Popup(int X, int Y) {
    if (const TPopupRunner& runner = PopupRunner()) runner(*this, X, Y);
}

TPopupRunner TPopupMenu::SetPopupRunner(TPopupRunner Runner) {
    // The old runner is moved out before the new one is stored, so the caller gets it back intact.
    TPopupRunner old = std::move(PopupRunner());
    PopupRunner() = std::move(Runner);
    return old;
}

void TPopupMenu::GetChildren(const TGetChildProc& Proc, TComponent*) {
    const std::vector<TMenuItem*> items = FItems;
    for (TMenuItem* item : items) Proc(item);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Clears the pointer when the component is freed, so PopupComponent never returns a destroyed
    // object.
    if (Operation == TOperation::opRemove && AComponent && AComponent == FPopupComponent) FPopupComponent = nullptr;
}

}  // namespace kdx
