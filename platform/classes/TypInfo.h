#pragma once
// Published properties: the class information that stored forms read and
// write through. Each class that publishes properties has one TClassInfo:
// its name, its parent's information, the table of properties it declares
// (name, kind, getter, setter, default) and, for components, a factory.
// A class inherits its ancestors' properties; an entry with the name of an
// inherited one redeclares it in its place (a control giving Height a
// default of its own).
//
// A class's table, built from its getters and setters:
//
//   const TPropInfo TSample::Properties[] = {
//       Published<&TSample::Count, &TSample::SetCount>("Count", IntegerTypeInfo, 0),
//       Published<&TSample::Text, &TSample::SetText>("Text", StringTypeInfo),
//       PublishedObject("Font", TFont::ClassInfo,
//                       [](TPersistent& o) -> TPersistent* { return &static_cast<TSample&>(o).Font(); }),
//       PublishedComponent<&TSample::Buddy, &TSample::SetBuddy>("Buddy", TSample::ClassInfo),
//       PublishedEvent<&TSample::OnClick>("OnClick"),
//       PublishedEvent<&TSample::OnMouseDown>("OnMouseDown", MouseEventTypeInfo),
//   };
//   constinit const TClassInfo TSample::ClassInfo =
//       ComponentClassInfo<TSample>("TSample", TComponent::ClassInfo, TSample::Properties);
//
// A getter is a const member function (or a data member), a setter a member
// function taking the value (or the same data member). The C++ type of the
// value picks the accessors: integers, enumerations, Booleans and sets
// (bit masks) are ordinals, floating point a float, std::string a string,
// std::vector<std::string> a string list, a pointer to a component a
// reference. An event is a std::function member returning void; a stored
// form binds it by name to a published method of the form's class whose
// parameter list fits (PublishedMethod).

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/classes/Classes.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

enum class TTypeKind : uint8_t {
    tkInteger,      // a whole number within a range; some values may have names (colours)
    tkEnumeration,  // one of a list of names (Boolean: False, True)
    tkSet,          // a set of names, one bit each
    tkFloat,        // a real number
    tkString,       // text (Windows-1252)
    tkStrings,      // a list of texts
    tkClass,        // an object the instance holds; its own properties are stored (Font.Name)
    tkComponent,    // a reference to a component, stored by name
    tkMethod,       // an event: a published method of the form's root, stored by name
};

// A name for one value of an integer type (clWhite for a colour).
struct TIdentMapEntry {
    int64_t Value;
    std::string_view Name;
};

// The values of a property type.
struct TTypeInfo {
    TTypeKind Kind;
    std::string_view Name;
    // Enumeration values by ordinal; set elements by bit.
    std::span<const std::string_view> Names = {};
    // Named integer values; a value with a name is written by its name.
    std::span<const TIdentMapEntry> Idents = {};
    // The range of an integer type, and of a float type; a form's value
    // outside it is refused as the form is read.
    int64_t MinValue = std::numeric_limits<int32_t>::min();
    int64_t MaxValue = std::numeric_limits<int32_t>::max();
    double MinFloat = std::numeric_limits<double>::lowest();
    double MaxFloat = std::numeric_limits<double>::max();
};

inline constexpr std::string_view BooleanNames[] = {"False", "True"};
inline constexpr TTypeInfo IntegerTypeInfo{TTypeKind::tkInteger, "Integer"};
inline constexpr TTypeInfo BooleanTypeInfo{TTypeKind::tkEnumeration, "Boolean", BooleanNames};
inline constexpr TTypeInfo FloatTypeInfo{TTypeKind::tkFloat, "Double"};
inline constexpr TTypeInfo StringTypeInfo{TTypeKind::tkString, "string"};
inline constexpr TTypeInfo StringsTypeInfo{TTypeKind::tkStrings, "TStrings"};
inline constexpr TTypeInfo NotifyEventTypeInfo{TTypeKind::tkMethod, "TNotifyEvent"};

// A published method: an event handler that a stored form names (OnClick =
// OKButtonClick). A handler of a TNotifyEvent (a member function taking the
// sender) is called through Code; a handler of another event type (a mouse
// event, a drag event) has its parameter list in Signature and its typed call
// in Invoke (see PublishedMethod). A method with neither is known by its name
// only (a form designer keeps the handlers of a form whose class it has not):
// it fits every event and does nothing when called.
struct TMethodInfo {
    std::string_view Name;
    void (*Code)(TPersistent& Self, TObject* Sender) = nullptr;
    const std::type_info* Signature = nullptr;  // void(Args...) of an event of another type
    const void* Invoke = nullptr;               // points to a void (*)(TPersistent&, Args...)

    bool NameOnly() const { return !Code && !Invoke; }
};

// A published method bound to its object, as the reader puts it into a
// TNotifyEvent; the writer finds the method's name again through
// TNotifyEvent::target<TMethod>().
struct TMethod {
    TPersistent* Data = nullptr;
    const TMethodInfo* Code = nullptr;
    void operator()(TObject* Sender) const {
        if (Code && Code->Code) Code->Code(*Data, Sender);
    }
};

// The same for an event of another type, std::function<void(Args...)>.
template <class... Args>
struct TEventMethod {
    TPersistent* Data = nullptr;
    const TMethodInfo* Code = nullptr;
    void operator()(Args... A) const {
        if (!Code || !Code->Invoke) return;
        (*static_cast<void (*const*)(TPersistent&, Args...)>(Code->Invoke))(*Data, std::forward<Args>(A)...);
    }
};

// One published property. The accessors of its kind are set: ordinals
// (integer, enumeration, set) through GetOrd/SetOrd, and so on.
struct TPropInfo {
    std::string_view Name;
    const TTypeInfo* PropType = nullptr;    // every kind but tkClass and tkComponent
    const TClassInfo* ClassType = nullptr;  // tkClass: the object's class; tkComponent: the class referred to
    bool IsReference = false;               // with ClassType: tkComponent rather than tkClass
    bool HasDefault = false;                // ordinals and floats: a value equal to Default is not written
    int64_t Default = 0;
    bool Stored = true;                     // false: read from a form, never written

    TTypeKind Kind() const {
        return PropType ? PropType->Kind : IsReference ? TTypeKind::tkComponent : TTypeKind::tkClass;
    }

    int64_t (*GetOrd)(const TPersistent&) = nullptr;
    void (*SetOrd)(TPersistent&, int64_t) = nullptr;
    double (*GetFloat)(const TPersistent&) = nullptr;
    void (*SetFloat)(TPersistent&, double) = nullptr;
    std::string (*GetStr)(const TPersistent&) = nullptr;
    void (*SetStr)(TPersistent&, const std::string&) = nullptr;
    std::vector<std::string> (*GetStrings)(const TPersistent&) = nullptr;
    void (*SetStrings)(TPersistent&, const std::vector<std::string>&) = nullptr;
    TPersistent* (*GetObject)(TPersistent&) = nullptr;
    TComponent* (*GetComponent)(const TPersistent&) = nullptr;
    void (*SetComponent)(TPersistent&, TComponent*) = nullptr;
    // tkMethod: the published method the event holds (Data and Code empty
    // when it holds none, or a function that is no published method), and
    // binding one to the event (Code nullptr: emptying it). SetMethod
    // refuses (false) a method whose parameter list does not fit the event.
    TMethod (*GetMethod)(const TPersistent&) = nullptr;
    bool (*SetMethod)(TPersistent&, TPersistent* Data, const TMethodInfo* Code) = nullptr;
};

// The class information of one class.
struct TClassInfo {
    std::string_view ClassName;
    const TClassInfo* ClassParent = nullptr;
    std::span<const TPropInfo> Properties = {};  // declared (or redeclared) by this class
    // Creates an instance owned by AOwner; set for components a form can hold.
    TComponent* (*Create)(TComponent* AOwner) = nullptr;
    // The C++ class, so that the writer can tell a subclass that did not
    // declare its own information from the class it names.
    const std::type_info* Type = nullptr;
    // Published methods declared by this class (event handlers of a form).
    std::span<const TMethodInfo> Methods = {};

    bool InheritsFrom(const TClassInfo& Ancestor) const;
};

// Class information of a persistent class and of a component class (with
// a factory that creates one for an owner). Both are constant expressions,
// so that class information is ready before any dynamic initialisation
// (a program may register classes from a static initialiser).
template <class T>
constexpr TClassInfo PersistentClassInfo(std::string_view Name, const TClassInfo& Parent,
                                         std::span<const TPropInfo> Properties) {
    return TClassInfo{Name, &Parent, Properties, nullptr, &typeid(T)};
}
template <class T>
constexpr TClassInfo ComponentClassInfo(std::string_view Name, const TClassInfo& Parent,
                                        std::span<const TPropInfo> Properties) {
    return TClassInfo{Name, &Parent, Properties, [](TComponent* AOwner) -> TComponent* { return new T(AOwner); },
                      &typeid(T)};
}
template <class T>
constexpr TClassInfo ComponentClassInfo(std::string_view Name, const TClassInfo& Parent,
                                        std::span<const TPropInfo> Properties,
                                        std::span<const TMethodInfo> Methods) {
    TClassInfo c = ComponentClassInfo<T>(Name, Parent, Properties);
    c.Methods = Methods;
    return c;
}

// Every published property of a class, its ancestors' first, in table
// order. Throws std::logic_error for a table entry that lacks the accessors
// of its kind.
const std::vector<const TPropInfo*>& GetPropList(const TClassInfo& AClass);
// The property of that name (letter case ignored), or nullptr.
const TPropInfo* GetPropInfo(const TClassInfo& AClass, std::string_view Name);
// The published method of that name (letter case ignored) of the class or
// an ancestor, or nullptr.
const TMethodInfo* FindMethod(const TClassInfo& AClass, std::string_view Name);
// The name of the published method an event holds when it is bound to Data,
// else empty.
std::string_view MethodName(const TNotifyEvent& Event, const TPersistent* Data);
// The same for an event property of any type.
std::string_view MethodName(const TPropInfo& Event, const TPersistent& Instance, const TPersistent* Data);

// ---- Building table entries

namespace typinfo_detail {

template <class M>
struct Member;
template <class C, class R>
struct Member<R (C::*)() const> {
    using Class = C;
    using Value = std::remove_cvref_t<R>;
};
template <class C, class R, class A>
struct Member<R (C::*)(A)> {
    using Class = C;
    using Value = std::remove_cvref_t<A>;
};
template <class C, class T>
    requires(!std::is_function_v<T>)
struct Member<T C::*> {
    using Class = C;
    using Value = T;
};

template <class>
inline constexpr bool kNever = false;

// A handler: a member function returning void, with any parameters.
template <class M>
struct Handler {
    static_assert(kNever<M>, "a published method is a member function returning void");
};
template <class C, class... A>
struct Handler<void (C::*)(A...)> {
    using Class = C;
    using Signature = void(A...);
    static constexpr bool Notify = std::is_same_v<void(A...), void(TObject*)>;
};
// The typed call of a handler that a TMethodInfo points to.
template <auto H, class C, class... A>
struct HandlerCall {
    static constexpr void (*Call)(TPersistent&, A...) = [](TPersistent& Self, A... Args) {
        (static_cast<C&>(Self).*H)(std::forward<A>(Args)...);
    };
};
template <auto H, class C, class S>
struct HandlerCallOf;
template <auto H, class C, class... A>
struct HandlerCallOf<H, C, void(A...)> : HandlerCall<H, C, A...> {};

// An event member: std::function<void(Args...)>, with the object that binds
// a published method to it.
template <class E>
struct Event {
    static_assert(kNever<E>, "an event property is a std::function<void(...)> member");
};
template <class... A>
struct Event<std::function<void(A...)>> {
    static constexpr bool Notify = std::is_same_v<void(A...), void(TObject*)>;
    using Bound = std::conditional_t<Notify, TMethod, TEventMethod<A...>>;
    static bool Fits(const TMethodInfo& M) {
        if (M.NameOnly()) return true;
        if constexpr (Notify)
            return M.Code != nullptr;
        else
            return M.Invoke && M.Signature && *M.Signature == typeid(void(A...));
    }
};

template <auto Get>
decltype(auto) Read(const TPersistent& Instance) {
    using C = typename Member<decltype(Get)>::Class;
    const C& object = static_cast<const C&>(Instance);
    if constexpr (std::is_member_function_pointer_v<decltype(Get)>)
        return (object.*Get)();
    else
        return (object.*Get);
}

template <auto Set, class V>
void Write(TPersistent& Instance, V&& Value) {
    using C = typename Member<decltype(Set)>::Class;
    C& object = static_cast<C&>(Instance);
    if constexpr (std::is_member_function_pointer_v<decltype(Set)>)
        (object.*Set)(std::forward<V>(Value));
    else
        object.*Set = std::forward<V>(Value);
}

}  // namespace typinfo_detail

// A property of an ordinal, float, string or string-list type.
template <auto Get, auto Set>
constexpr TPropInfo Published(std::string_view Name, const TTypeInfo& Type) {
    using V = typename typinfo_detail::Member<decltype(Get)>::Value;
    using S = typename typinfo_detail::Member<decltype(Set)>::Value;
    TPropInfo p;
    p.Name = Name;
    p.PropType = &Type;
    if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
        p.GetOrd = [](const TPersistent& o) { return static_cast<int64_t>(typinfo_detail::Read<Get>(o)); };
        p.SetOrd = [](TPersistent& o, int64_t v) { typinfo_detail::Write<Set>(o, static_cast<S>(v)); };
    } else if constexpr (std::is_floating_point_v<V>) {
        p.GetFloat = [](const TPersistent& o) { return static_cast<double>(typinfo_detail::Read<Get>(o)); };
        p.SetFloat = [](TPersistent& o, double v) { typinfo_detail::Write<Set>(o, static_cast<S>(v)); };
    } else if constexpr (std::is_same_v<V, std::string>) {
        p.GetStr = [](const TPersistent& o) { return std::string(typinfo_detail::Read<Get>(o)); };
        p.SetStr = [](TPersistent& o, const std::string& v) { typinfo_detail::Write<Set>(o, v); };
    } else {
        static_assert(std::is_same_v<V, std::vector<std::string>>, "no property kind for this value type");
        p.GetStrings = [](const TPersistent& o) { return std::vector<std::string>(typinfo_detail::Read<Get>(o)); };
        p.SetStrings = [](TPersistent& o, const std::vector<std::string>& v) { typinfo_detail::Write<Set>(o, v); };
    }
    return p;
}

// The same with a default (an ordinal, or a float with a whole default, equal
// to it is not written).
template <auto Get, auto Set, class D>
constexpr TPropInfo Published(std::string_view Name, const TTypeInfo& Type, D Default) {
    TPropInfo p = Published<Get, Set>(Name, Type);
    p.HasDefault = true;
    p.Default = static_cast<int64_t>(Default);
    return p;
}

// A reference to a component of class Class (or one derived from it).
template <auto Get, auto Set>
constexpr TPropInfo PublishedComponent(std::string_view Name, const TClassInfo& Class) {
    using T = std::remove_pointer_t<typename typinfo_detail::Member<decltype(Set)>::Value>;
    static_assert(std::is_base_of_v<TComponent, T>, "a reference property holds a pointer to a component");
    TPropInfo p;
    p.Name = Name;
    p.ClassType = &Class;
    p.IsReference = true;
    p.GetComponent = [](const TPersistent& o) -> TComponent* { return typinfo_detail::Read<Get>(o); };
    p.SetComponent = [](TPersistent& o, TComponent* c) { typinfo_detail::Write<Set>(o, dynamic_cast<T*>(c)); };
    return p;
}

// An object the instance holds (never null): its own properties are stored
// under the property's name (Font.Name = 'Arial').
constexpr TPropInfo PublishedObject(std::string_view Name, const TClassInfo& Class,
                                    TPersistent* (*Get)(TPersistent&)) {
    TPropInfo p;
    p.Name = Name;
    p.ClassType = &Class;
    p.GetObject = Get;
    return p;
}

// An event property: a data member of a std::function type returning void
// (TNotifyEvent, TMouseEvent, ...); Type names its type (TNotifyEvent unless
// given) for messages and editors.
template <auto Member>
constexpr TPropInfo PublishedEvent(std::string_view Name, const TTypeInfo& Type = NotifyEventTypeInfo) {
    using C = typename typinfo_detail::Member<decltype(Member)>::Class;
    using E = typename typinfo_detail::Member<decltype(Member)>::Value;
    using Traits = typinfo_detail::Event<E>;
    TPropInfo p;
    p.Name = Name;
    p.PropType = &Type;
    p.GetMethod = [](const TPersistent& o) -> TMethod {
        const E& e = static_cast<const C&>(o).*Member;
        if (const auto* m = e.template target<typename Traits::Bound>()) return TMethod{m->Data, m->Code};
        return TMethod{};
    };
    p.SetMethod = [](TPersistent& o, TPersistent* Data, const TMethodInfo* Code) -> bool {
        E& e = static_cast<C&>(o).*Member;
        if (!Code) {
            e = nullptr;
            return true;
        }
        if (!Data || !Traits::Fits(*Code)) return false;
        e = typename Traits::Bound{Data, Code};
        return true;
    };
    return p;
}

// A published method: a member function of the form's class. One taking
// the sender alone handles a TNotifyEvent; one with another parameter list
// an event of that list (void(TObject* Sender, TMouseButton Button,
// TShiftState Shift, int X, int Y) an OnMouseDown).
template <auto Handler>
constexpr TMethodInfo PublishedMethod(std::string_view Name) {
    using H = typinfo_detail::Handler<decltype(Handler)>;
    using C = typename H::Class;
    if constexpr (H::Notify) {
        return TMethodInfo{Name, [](TPersistent& Self, TObject* Sender) { (static_cast<C&>(Self).*Handler)(Sender); }};
    } else {
        return TMethodInfo{Name, nullptr, &typeid(typename H::Signature),
                           &typinfo_detail::HandlerCallOf<Handler, C, typename H::Signature>::Call};
    }
}

// A property read from forms but never written (Size beside a font's Height).
constexpr TPropInfo NotStored(TPropInfo Property) {
    Property.Stored = false;
    return Property;
}

}  // namespace kdx

KDX_PUBLIC_END
