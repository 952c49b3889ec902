#include "platform/classes/Classes.h"

#include <algorithm>
#include <strings.h>

#include "platform/classes/TypInfo.h"

namespace kdx {

namespace {
// Removes Item (held once); searching from the end finds the most recent
// first, as components usually go in the reverse order they came.
void Erase(std::vector<TComponent*>& List, TComponent* Item) {
    const auto it = std::find(List.rbegin(), List.rend(), Item);
    if (it != List.rend()) List.erase(std::next(it).base());
}

bool Contains(const std::vector<TComponent*>& List, const TComponent* Item) {
    return std::find(List.rbegin(), List.rend(), Item) != List.rend();
}

// TComponent publishes Name; the form carries it in the object's heading.
constinit const TPropInfo kComponentProperties[] = {
    NotStored(Published<&TComponent::Name, &TComponent::SetName>("Name", StringTypeInfo)),
};
}  // namespace

constinit const TClassInfo TPersistent::ClassInfo{"TPersistent", nullptr, {}, nullptr, &typeid(TPersistent)};
constinit const TClassInfo TComponent::ClassInfo =
    ComponentClassInfo<TComponent>("TComponent", TPersistent::ClassInfo, kComponentProperties);

std::string_view TPersistent::ClassName() const { return ClassType().ClassName; }

void TPersistent::DefineProperties(TFiler&) {}

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) {
        if (AOwner->FComponentState & csDesigning) FComponentState |= csDesigning;
        AOwner->InsertComponent(this);
    }
}

TComponent::~TComponent() {
    FComponentState |= csDestroying;
    // Those that asked to hear of this component's end hear it first.
    const std::vector<TComponent*> notifies = std::move(FFreeNotifies);
    FFreeNotifies.clear();
    for (TComponent* c : notifies) {
        Erase(c->FFreeNotifies, this);
        c->Notification(this, TOperation::opRemove);
    }
    // Then everything it owns, last created first; they leave without
    // telling each other, as all of them go.
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        FComponents.pop_back();
        c->FOwner = nullptr;
        delete c;
    }
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& Value) { FName = Value; }

TComponent* TComponent::FindComponent(std::string_view AName) const {
    if (AName.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (c->FName.size() == AName.size() && strncasecmp(c->FName.data(), AName.data(), AName.size()) == 0)
            return c;
    return nullptr;
}

void TComponent::SetDesigning(bool Value) {
    if (Value)
        FComponentState |= csDesigning;
    else
        FComponentState &= ~static_cast<uint32_t>(csDesigning);
    for (TComponent* c : FComponents) c->SetDesigning(Value);
}

void TComponent::BeginLoading() { FComponentState |= csLoading; }

void TComponent::Loaded() { FComponentState &= ~static_cast<uint32_t>(csLoading); }

void TComponent::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
    if (this != Root) return;
    for (size_t i = 0; i < FComponents.size(); ++i) {
        TComponent* c = FComponents[i];
        const TComponent* parent = c->GetParentComponent();
        if (!parent || parent == this) Proc(c);
    }
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    // Both sides keep the link, so that whichever goes first unhooks it.
    if (Linked(AComponent)) return;
    FFreeNotifies.push_back(AComponent);
    AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent || !Linked(AComponent)) return;
    Erase(FFreeNotifies, AComponent);
    Erase(AComponent->FFreeNotifies, this);
}

bool TComponent::Linked(TComponent* AComponent) const {
    // The two lists mirror each other, so the shorter one tells (a data
    // source that many controls use has a long one).
    return FFreeNotifies.size() <= AComponent->FFreeNotifies.size()
               ? Contains(FFreeNotifies, AComponent)
               : Contains(AComponent->FFreeNotifies, this);
}

void TComponent::InsertComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner == this) return;
    if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner != this) return;
    Erase(FComponents, AComponent);
    AComponent->FOwner = nullptr;
    Notification(AComponent, TOperation::opRemove);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == TOperation::opRemove && AComponent) RemoveFreeNotification(AComponent);
    if (Operation == TOperation::opInsert && (FComponentState & csLoading)) return;
    // Copy: a handler may add or remove components.
    const std::vector<TComponent*> owned = FComponents;
    for (TComponent* c : owned)
        if (c != AComponent) c->Notification(AComponent, Operation);
}

}  // namespace kdx
