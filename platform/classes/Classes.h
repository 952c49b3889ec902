#pragma once
// Base object classes of the component platform: TObject, TPersistent, the
// notify-event type, and TComponent with its owner tree and notifications.
// Published properties are declared in TypInfo.h, stored forms (reader,
// writer, class registry) in Filer.h.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// A method pointer called with the object that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

struct TClassInfo;
class TFiler;

// Objects with published properties that can be assigned and streamed.
// A class that publishes properties declares its class information
// (TypInfo.h) and returns it from ClassType:
//
//   static const TClassInfo ClassInfo;
//   const TClassInfo& ClassType() const override { return ClassInfo; }
class TPersistent : public TObject {
public:
    static const TClassInfo ClassInfo;
    virtual const TClassInfo& ClassType() const { return ClassInfo; }
    std::string_view ClassName() const;

    // Declares the properties of the object's own making that a stored form
    // holds besides the published ones (TFiler::DefineProperty). The
    // default declares none; an override calls the inherited one.
    virtual void DefineProperties(TFiler& Filer);
};

enum class TOperation : uint8_t { opInsert, opRemove };

// Component state flags (a set).
enum TComponentStateFlag : uint32_t {
    csLoading = 1,
    csReading = 2,
    csWriting = 4,
    csDestroying = 8,
    csDesigning = 16,
};
using TComponentState = uint32_t;

class TComponent;
// Called with each child of a component that a stored form holds inside it.
using TGetChildProc = std::function<void(TComponent* Child)>;

// A component belongs to its owner, which destroys it. Components that
// refer to one another learn of each other's removal through Notification:
// the owner tells all it owns, and FreeNotification reaches components that
// live elsewhere. A component destroyed with its owner leaves without
// telling its siblings (they go too); components that must hear of it use
// FreeNotification.
class TComponent : public TPersistent {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& Value);

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const { return FComponents.at(static_cast<size_t>(Index)); }
    // The owned component of that name (letter case ignored), or nullptr.
    TComponent* FindComponent(std::string_view AName) const;

    TComponentState ComponentState() const { return FComponentState; }
    // Marks this component and everything it owns as shown in the designer.
    void SetDesigning(bool Value);
    // Loading from a stream: set csLoading, then Loaded clears it. The form
    // reader calls Loaded on every component it read once all of them are
    // read and their references resolved.
    void BeginLoading();
    virtual void Loaded();

    // The structure of a stored form. Every component of a form is owned by
    // its root; an object written inside another is that one's child:
    // GetChildren lists the children the writer puts inside this component
    // (the default lists, for the root only, the components it owns that
    // have no parent component), SetParentComponent makes the reader's
    // enclosing object this component's parent, GetParentComponent tells it.
    // A container class overrides all three.
    virtual void GetChildren(const TGetChildProc& Proc, TComponent* Root);
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent* /*Value*/) {}

    // AComponent will be told (opRemove) when this component is destroyed.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);

    // Called when AComponent is inserted into or removed from the owner tree
    // (or, with FreeNotification, destroyed). The default passes the news on
    // to every owned component, except an insertion while this component is
    // loading (everything it owns is new then; reading stays linear).
    virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
    friend class TReader;
    friend class TWriter;

    // Whether a FreeNotification link joins this component and AComponent.
    bool Linked(TComponent* AComponent) const;

    TComponent* FOwner = nullptr;
    std::string FName;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    TComponentState FComponentState = 0;
};

}  // namespace kdx

KDX_PUBLIC_END
