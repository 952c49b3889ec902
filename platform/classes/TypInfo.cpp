/*
 * Builds, checks and caches the full list of published properties of each class, and looks up
 * properties, published methods and the handler names that events hold. GetPropList flattens a
 * class once, starting from its parent's cached list, and a static map under a recursive lock
 * keeps every list it builds. GetPropInfo searches that list, FindMethod walks the class and its
 * ancestors, and MethodName reports a handler only when it is bound to the given object.
 */
#include "platform/classes/TypInfo.h"

#include <mutex>
#include <stdexcept>
#include <strings.h>
#include <unordered_map>

namespace kdx {

namespace {

// The sizes are compared first, because strncasecmp then reads exactly A.size() bytes of each; so
// "Top" never matches "TopMost".
bool SameText(std::string_view A, std::string_view B) {
    return A.size() == B.size() && strncasecmp(A.data(), B.data(), A.size()) == 0;
}

// A table entry without the accessors of its kind would fail when a form is
// read or written; refuse it when the table is first used.
void CheckEntry(const TClassInfo& Class, const TPropInfo& P) {
    bool ok = !P.Name.empty();
    switch (P.Kind()) {
        case TTypeKind::tkInteger:
        case TTypeKind::tkEnumeration:
        case TTypeKind::tkSet:
            ok = ok && P.GetOrd && P.SetOrd;
            // An enumeration needs at least one name, and a set at most 64, one bit each of the
            // int64_t its accessors carry.
            if (ok && P.Kind() == TTypeKind::tkEnumeration) ok = !P.PropType->Names.empty();
            if (ok && P.Kind() == TTypeKind::tkSet) ok = P.PropType->Names.size() <= 64;
            break;
        case TTypeKind::tkFloat: ok = ok && P.GetFloat && P.SetFloat; break;
        case TTypeKind::tkString: ok = ok && P.GetStr && P.SetStr; break;
        case TTypeKind::tkStrings: ok = ok && P.GetStrings && P.SetStrings; break;
        case TTypeKind::tkClass: ok = ok && P.ClassType && P.GetObject; break;
        case TTypeKind::tkComponent: ok = ok && P.ClassType && P.GetComponent && P.SetComponent; break;
        case TTypeKind::tkMethod: ok = ok && P.GetMethod && P.SetMethod; break;
    }
    if (!ok)
        throw std::logic_error("published property '" + std::string(P.Name) + "' of " + std::string(Class.ClassName) +
                               " lacks the accessors or type of its kind");
}

std::vector<const TPropInfo*> Flatten(const TClassInfo& Class) {
    std::vector<const TPropInfo*> list;
    // Copies the parent's cached list; GetPropList then locks again on this thread, which the
    // recursive mutex allows.
    if (Class.ClassParent) list = GetPropList(*Class.ClassParent);
    for (const TPropInfo& p : Class.Properties) {
        CheckEntry(Class, p);
        bool redeclared = false;
        for (const TPropInfo*& q : list)
            if (SameText(q->Name, p.Name)) {
                // The inherited position is kept: a parent list [Left, Height] and a class
                // redeclaring height give [Left, height].
                q = &p;
                redeclared = true;
                break;
            }
        if (!redeclared) list.push_back(&p);
    }
    return list;
}

}  // namespace

bool TClassInfo::InheritsFrom(const TClassInfo& Ancestor) const {
    for (const TClassInfo* c = this; c; c = c->ClassParent)
        if (c == &Ancestor) return true;
    return false;
}

const std::vector<const TPropInfo*>& GetPropList(const TClassInfo& AClass) {
    // Built once per class; the entries of the map never move.
    static std::recursive_mutex lock;
    static std::unordered_map<const TClassInfo*, std::vector<const TPropInfo*>> lists;
    std::lock_guard guard(lock);
    // A throw from Flatten caches nothing, so each later call checks the table again and throws
    // again.
    if (const auto it = lists.find(&AClass); it != lists.end()) return it->second;
    std::vector<const TPropInfo*> list = Flatten(AClass);
    return lists.emplace(&AClass, std::move(list)).first->second;
}

const TPropInfo* GetPropInfo(const TClassInfo& AClass, std::string_view Name) {
    for (const TPropInfo* p : GetPropList(AClass))
        if (SameText(p->Name, Name)) return p;
    return nullptr;
}

const TMethodInfo* FindMethod(const TClassInfo& AClass, std::string_view Name) {
    for (const TClassInfo* c = &AClass; c; c = c->ClassParent)
        for (const TMethodInfo& m : c->Methods)
            if (SameText(m.Name, Name)) return &m;
    return nullptr;
}

std::string_view MethodName(const TNotifyEvent& Event, const TPersistent* Data) {
    // target is null unless the function holds a TMethod itself, so a lambda or a plain function
    // gives no name.
    const TMethod* m = Event.target<TMethod>();
    return m && m->Data == Data && m->Code ? m->Code->Name : std::string_view();
}

std::string_view MethodName(const TPropInfo& Event, const TPersistent& Instance, const TPersistent* Data) {
    // Any other kind, or an event without a getter, has no handler name.
    if (Event.Kind() != TTypeKind::tkMethod || !Event.GetMethod) return {};
    const TMethod m = Event.GetMethod(Instance);
    return m.Data == Data && m.Code ? m.Code->Name : std::string_view();
}

}  // namespace kdx
