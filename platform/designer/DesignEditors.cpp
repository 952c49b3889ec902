/*
 * Implements the property and component editors behind the form designer and the object inspector.
 * GetPropertyEditor gives a property its editor: it searches the registry for the most specific
 * match and otherwise picks a built-in editor by the property's kind. The base editor turns values
 * to and from text through the TPropInfo accessors and tells the designer of each accepted change.
 * Component editors follow the same path, the registry first and then a default. Both registries
 * record the package that was registering each entry, so a package's entries can be removed
 * together.
 */
#include "platform/designer/DesignEditors.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <strings.h>

#include "platform/designer/DesignIntf.h"
#include "platform/forms/Dialogs.h"
#include "platform/graphics/Graphics.h"

namespace kdx {

namespace {

bool SameText(std::string_view A, std::string_view B) {
    return A.size() == B.size() && strncasecmp(A.data(), B.data(), A.size()) == 0;
}

// How many steps Class is below Ancestor (0: the same), or -1.
int Distance(const TClassInfo& Class, const TClassInfo& Ancestor) {
    // Walks the ClassParent chain upward: when Ancestor is Class's own parent the result is 1, and
    // reaching a null parent without a match gives -1.
    int n = 0;
    for (const TClassInfo* c = &Class; c; c = c->ClassParent, ++n)
        if (c == &Ancestor) return n;
    return -1;
}

int IndexOfName(std::span<const std::string_view> Names, std::string_view Name) {
    for (size_t i = 0; i < Names.size(); ++i)
        if (SameText(Names[i], Name)) return static_cast<int>(i);
    return -1;
}

[[noreturn]] void BadValue(const TPropInfo& P, const std::string& Value) {
    throw std::invalid_argument("'" + Value + "' is not a valid value for " + std::string(P.Name));
}

}  // namespace

// ---- TPropertyEditor

TPropertyEditor::TPropertyEditor(TPersistent& Instance, const TPropInfo& Prop, TFormDesigner* Designer)
    : FInstance(Instance), FProp(Prop), FDesigner(Designer) {}

// Every editor is multi-select and revertable. Enumerations add a sorted value list, and string
// lists and methods are shown as read-only text.
TPropertyAttributes TPropertyEditor::GetAttributes() {
    TPropertyAttributes a = paMultiSelect | paRevertable;
    if (FProp.Kind() == TTypeKind::tkEnumeration) a |= paValueList | paSortList;
    if (FProp.Kind() == TTypeKind::tkStrings || FProp.Kind() == TTypeKind::tkMethod) a |= paReadOnly;
    return a;
}

std::string TPropertyEditor::GetValue() {
    const TPropInfo& p = FProp;
    switch (p.Kind()) {
        case TTypeKind::tkInteger: {
            // An integer equal to an identifier's value shows as that identifier, the first such
            // in the map; otherwise it shows as a number.
            const int64_t v = p.GetOrd(FInstance);
            for (const TIdentMapEntry& e : p.PropType->Idents)
                if (e.Value == v) return std::string(e.Name);
            return std::to_string(v);
        }
        case TTypeKind::tkEnumeration: {
            const int64_t v = p.GetOrd(FInstance);
            const auto& names = p.PropType->Names;
            // An ordinal outside Names shows as its number instead of indexing past the list.
            return v >= 0 && static_cast<size_t>(v) < names.size() ? std::string(names[static_cast<size_t>(v)])
                                                                   : std::to_string(v);
        }
        case TTypeKind::tkSet: {
            // Bit i stands for Names[i]: bits 0b101 over names A, B, C give "[A,C]", and no bits
            // give "[]". Bits beyond the names are not shown.
            const auto bits = static_cast<uint64_t>(p.GetOrd(FInstance));
            std::string text = "[";
            for (size_t i = 0; i < p.PropType->Names.size(); ++i)
                if (bits & (uint64_t(1) << i)) {
                    if (text.size() > 1) text += ",";
                    text += p.PropType->Names[i];
                }
            return text + "]";
        }
        case TTypeKind::tkFloat: {
            char buf[32];
            // to_chars without a format writes the shortest text that reads back as the same
            // double, so 0.1 shows as "0.1".
            const auto r = std::to_chars(buf, buf + sizeof buf, p.GetFloat(FInstance));
            return std::string(buf, r.ptr);
        }
        case TTypeKind::tkString: return p.GetStr(FInstance);
        case TTypeKind::tkStrings: return "(" + std::string(p.PropType->Name) + ")";
        case TTypeKind::tkClass: return "(" + std::string(p.ClassType->ClassName) + ")";
        case TTypeKind::tkComponent: {
            const TComponent* c = p.GetComponent(FInstance);
            return c ? c->Name() : std::string();
        }
        case TTypeKind::tkMethod: {
            const TMethod m = p.GetMethod(FInstance);
            return m.Code ? std::string(m.Code->Name) : std::string();
        }
    }
    return {};
}

void TPropertyEditor::SetValue(const std::string& Value) {
    const TPropInfo& p = FProp;
    switch (p.Kind()) {
        case TTypeKind::tkInteger: {
            int64_t v = 0;
            bool named = false;
            // Identifier names are tried before numbers, with letter case ignored. The loop does
            // not stop at a match, so of two matching entries the later one's value is used.
            for (const TIdentMapEntry& e : p.PropType->Idents)
                if (SameText(e.Name, Value)) {
                    v = e.Value;
                    named = true;
                }
            if (!named) {
                // The whole text must parse: "12abc", " 12", "+12" and values outside the int64_t
                // range are all refused.
                const auto r = std::from_chars(Value.data(), Value.data() + Value.size(), v);
                if (r.ec != std::errc() || r.ptr != Value.data() + Value.size()) BadValue(p, Value);
            }
            if (v < p.PropType->MinValue || v > p.PropType->MaxValue) BadValue(p, Value);
            p.SetOrd(FInstance, v);
            break;
        }
        case TTypeKind::tkEnumeration: {
            const int i = IndexOfName(p.PropType->Names, Value);
            if (i < 0) BadValue(p, Value);
            p.SetOrd(FInstance, i);
            break;
        }
        case TTypeKind::tkFloat: {
            double v = 0;
            // from_chars takes no leading whitespace or plus sign, so " 1.5" and "+1.5" are
            // refused.
            const auto r = std::from_chars(Value.data(), Value.data() + Value.size(), v);
            if (r.ec != std::errc() || r.ptr != Value.data() + Value.size()) BadValue(p, Value);
            // Within the type's range, as a form takes it: no infinity, no NaN.
            if (!(v >= p.PropType->MinFloat && v <= p.PropType->MaxFloat)) BadValue(p, Value);
            p.SetFloat(FInstance, v);
            break;
        }
        case TTypeKind::tkString: p.SetStr(FInstance, Value); break;
        // Sets, string lists, objects, references and methods are not parsed here;
        // TComponentProperty and TStringsProperty override SetValue for two of them.
        default: throw std::invalid_argument(std::string(p.Name) + " is not edited as text");
    }
    // Reached only after the value was stored; a refused text throws before the designer hears of
    // it.
    Modified();
}

std::vector<std::string> TPropertyEditor::GetValues() {
    std::vector<std::string> values;
    if (FProp.Kind() == TTypeKind::tkEnumeration)
        for (std::string_view n : FProp.PropType->Names) values.emplace_back(n);
    return values;
}

std::vector<std::unique_ptr<TPropertyEditor>> TPropertyEditor::GetProperties() { return {}; }

TPersistent* TPropertyEditor::GetObjectValue() const {
    return FProp.Kind() == TTypeKind::tkClass ? FProp.GetObject(FInstance) : nullptr;
}

void TPropertyEditor::Modified() {
    if (FDesigner) FDesigner->Modified();
}

// ---- TClassProperty, TFontProperty

TPropertyAttributes TClassProperty::GetAttributes() { return paMultiSelect | paSubProperties | paReadOnly; }

std::string TClassProperty::GetValue() { return "(" + std::string(PropInfo().ClassType->ClassName) + ")"; }

std::vector<std::unique_ptr<TPropertyEditor>> TClassProperty::GetProperties() {
    std::vector<std::unique_ptr<TPropertyEditor>> editors;
    TPersistent* object = GetObjectValue();
    if (!object) return editors;
    // Sub-editors come from the held object's own class, so a derived object's extra properties
    // appear. Each is built by GetPropertyEditor, so nested objects expand the same way. A null
    // object has no sub-properties.
    for (const TPropInfo* p : GetPropList(object->ClassType()))
        editors.push_back(GetPropertyEditor(*object, *p, Designer()));
    return editors;
}

TPropertyAttributes TFontProperty::GetAttributes() { return TClassProperty::GetAttributes() | paDialog; }

void TFontProperty::Edit() {
    auto* font = dynamic_cast<TFont*>(GetObjectValue());
    if (!font) return;
    // The dialog edits a copy. The font is assigned and the designer told only when Execute
    // confirms, so cancelling leaves both untouched.
    const auto dialog = std::make_unique<TFontDialog>(nullptr);
    dialog->Font().Assign(*font);
    if (dialog->Execute()) {
        font->Assign(dialog->Font());
        Modified();
    }
}

// ---- TStringsProperty

TPropertyAttributes TStringsProperty::GetAttributes() { return paMultiSelect | paDialog | paReadOnly | paRevertable; }

std::string TStringsProperty::GetText() const {
    std::string text;
    const std::vector<std::string> lines = PropInfo().GetStrings(GetComponent());
    // Lines are joined with a line feed between them and none after the last; no lines give the
    // empty text.
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

void TStringsProperty::SetValue(const std::string& Value) {
    std::vector<std::string> lines;
    // Splits at line feeds: "a\r\nb" gives a and b, and "a\n" gives just a, since the loop ends at
    // the text's end. "\n" gives one empty line.
    for (size_t start = 0; start < Value.size();) {
        size_t end = Value.find('\n', start);
        if (end == std::string::npos) end = Value.size();
        std::string line = Value.substr(start, end - start);
        // One trailing carriage return per line is dropped, turning CRLF into LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    PropInfo().SetStrings(GetComponent(), lines);
    Modified();
}

// ---- TComponentProperty

TPropertyAttributes TComponentProperty::GetAttributes() {
    return paMultiSelect | paValueList | paSortList | paRevertable;
}

TComponent* TComponentProperty::Root() const {
    // An instance that is not a component has no form, and a component without an owner is its own
    // root.
    auto* c = dynamic_cast<TComponent*>(&GetComponent());
    if (!c) return nullptr;
    return c->Owner() ? c->Owner() : c;
}

std::vector<std::string> TComponentProperty::GetValues() {
    // The empty text, meaning no reference, comes first and stays first, since the sort starts
    // after it.
    std::vector<std::string> values{""};
    TComponent* root = Root();
    if (!root) return values;
    const auto fits = [&](const TComponent* c) {
        // Unnamed components are left out, since SetValue finds targets by name. The class must be
        // the property's class or one derived from it.
        return !c->Name().empty() && c->ClassType().InheritsFrom(*PropInfo().ClassType);
    };
    if (fits(root)) values.push_back(root->Name());
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (fits(root->Components(i))) values.push_back(root->Components(i)->Name());
    std::sort(values.begin() + 1, values.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    return values;
}

void TComponentProperty::SetValue(const std::string& Value) {
    const TPropInfo& p = PropInfo();
    TComponent* target = nullptr;
    // The empty text clears the reference without any lookup.
    if (!Value.empty()) {
        TComponent* root = Root();
        // The root's own name is tried first, then its components through FindComponent. A name
        // found nowhere, a component of the wrong class, or no root at all is refused.
        if (root) target = SameText(root->Name(), Value) ? root : root->FindComponent(Value);
        if (!target || !target->ClassType().InheritsFrom(*p.ClassType)) BadValue(p, Value);
    }
    p.SetComponent(GetComponent(), target);
    Modified();
}

// ---- Property editor registry

namespace {

// Exactly one of Type and PropertyClass is set, depending on which overload registered the entry;
// Package is the one registering at the time.
struct PropertyEditorEntry {
    const TTypeInfo* Type;
    const TClassInfo* PropertyClass;
    const TClassInfo* ComponentClass;
    std::string Name;
    TPropertyEditorClass EditorClass;
    std::string Package;
};

std::vector<PropertyEditorEntry>& PropertyEditors() {
    static std::vector<PropertyEditorEntry> entries;
    return entries;
}

}  // namespace

void RegisterPropertyEditor(const TTypeInfo& PropertyType, const TClassInfo* ComponentClass,
                            std::string_view PropertyName, TPropertyEditorClass EditorClass) {
    PropertyEditors().push_back({&PropertyType, nullptr, ComponentClass, std::string(PropertyName),
                                 std::move(EditorClass), RegisteringPackage()});
}

void RegisterPropertyEditor(const TClassInfo& PropertyClass, const TClassInfo* ComponentClass,
                            std::string_view PropertyName, TPropertyEditorClass EditorClass) {
    PropertyEditors().push_back({nullptr, &PropertyClass, ComponentClass, std::string(PropertyName),
                                 std::move(EditorClass), RegisteringPackage()});
}

std::unique_ptr<TPropertyEditor> FindRegisteredPropertyEditor(TPersistent& Instance, const TPropInfo& Prop,
                                                              TFormDesigner* Designer) {
    const PropertyEditorEntry* best = nullptr;
    // Name given, component class distance, property class distance: the
    // smaller tuple wins (distance -1 for no component class counts as far).
    struct Rank {
        int Name, Component, Property;
        auto operator<=>(const Rank&) const = default;
    } bestRank{};
    // Stands for an entry with no component class, so an entry that names one ranks nearer at any
    // real distance.
    constexpr int kFar = 1 << 20;
    for (const PropertyEditorEntry& e : PropertyEditors()) {
        int property = 0;
        if (e.Type) {
            // A value-type entry matches only the property's exact type information, at property
            // distance 0.
            if (e.Type != Prop.PropType) continue;
        } else {
            // A class entry applies only to object-holding properties. Its distance is measured
            // from the property's declared class up to the entry's class.
            if (Prop.Kind() != TTypeKind::tkClass) continue;
            property = Distance(*Prop.ClassType, *e.PropertyClass);
            if (property < 0) continue;
        }
        int component = kFar;
        if (e.ComponentClass) {
            component = Distance(Instance.ClassType(), *e.ComponentClass);
            if (component < 0) continue;
        }
        if (!e.Name.empty() && !SameText(e.Name, Prop.Name)) continue;
        // For example, a named entry with no component class ranks {0, kFar, 0}. It beats an
        // unnamed entry for the exact component class, {1, 0, 0}, since the name is compared
        // first.
        const Rank rank{e.Name.empty() ? 1 : 0, component, property};
        if (!best || rank <= bestRank) {  // equal: the later registration
            best = &e;
            bestRank = rank;
        }
    }
    if (best) return best->EditorClass(Instance, Prop, Designer);
    return nullptr;
}

std::unique_ptr<TPropertyEditor> GetPropertyEditor(TPersistent& Instance, const TPropInfo& Prop,
                                                   TFormDesigner* Designer) {
    // A registered editor is tried first, so it can replace any built-in choice, fonts included.
    if (std::unique_ptr<TPropertyEditor> e = FindRegisteredPropertyEditor(Instance, Prop, Designer)) return e;
    if (Prop.Kind() == TTypeKind::tkClass) {
        if (Prop.ClassType->InheritsFrom(TFont::ClassInfo))
            return std::make_unique<TFontProperty>(Instance, Prop, Designer);
        return std::make_unique<TClassProperty>(Instance, Prop, Designer);
    }
    if (Prop.Kind() == TTypeKind::tkComponent) return std::make_unique<TComponentProperty>(Instance, Prop, Designer);
    if (Prop.Kind() == TTypeKind::tkStrings) return std::make_unique<TStringsProperty>(Instance, Prop, Designer);
    return std::make_unique<TPropertyEditor>(Instance, Prop, Designer);
}

// ---- Component editors

void TDefaultEditor::Edit() {
    FBestEvent.clear();
    FBestRank = 0;
    for (const TPropInfo* p : GetPropList(Component().ClassType())) {
        std::unique_ptr<TPropertyEditor> editor = GetPropertyEditor(Component(), *p, Designer());
        bool cont = true;
        bool freeEditor = true;
        EditProperty(*editor, cont, freeEditor);
        if (!freeEditor) FKeptEditors.push_back(std::move(editor));
        // Stopping early also skips the handler request below.
        if (!cont) return;
    }
    // A handler is asked for only when some event property was seen and a designer is present.
    if (!FBestEvent.empty() && Designer()) Designer()->CreateEventHandler(Component(), FBestEvent);
}

void TDefaultEditor::EditProperty(TPropertyEditor& PropertyEditor, bool&, bool&) {
    // Other properties are passed over, leaving Continue and FreeEditor as they came, so every
    // property is offered and every editor freed.
    if (PropertyEditor.PropInfo().Kind() != TTypeKind::tkMethod) return;
    const std::string_view name = PropertyEditor.GetName();
    // Strict > keeps the first of equal rank: events OnEnter, OnClick, OnExit pick OnClick. When
    // none of the three is present, the first event wins.
    const int rank = SameText(name, "OnCreate") ? 4 : SameText(name, "OnChange") ? 3 : SameText(name, "OnClick") ? 2 : 1;
    if (rank > FBestRank) {
        FBestRank = rank;
        FBestEvent = std::string(name);
    }
}

namespace {

struct ComponentEditorEntry {
    const TClassInfo* ComponentClass;
    TComponentEditorClass EditorClass;
    std::string Package;
};

std::vector<ComponentEditorEntry>& ComponentEditors() {
    static std::vector<ComponentEditorEntry> entries;
    return entries;
}

}  // namespace

void RegisterComponentEditor(const TClassInfo& ComponentClass, TComponentEditorClass EditorClass) {
    ComponentEditors().push_back({&ComponentClass, std::move(EditorClass), RegisteringPackage()});
}

std::unique_ptr<TComponentEditor> FindRegisteredComponentEditor(TComponent& Component, TFormDesigner* Designer) {
    const ComponentEditorEntry* best = nullptr;
    int bestDistance = 0;
    for (const ComponentEditorEntry& e : ComponentEditors()) {
        const int d = Distance(Component.ClassType(), *e.ComponentClass);
        // The nearest ancestor wins, and <= lets a later registration replace an equal one.
        // Classes not derived from the entry's class give -1 and are skipped.
        if (d >= 0 && (!best || d <= bestDistance)) {
            best = &e;
            bestDistance = d;
        }
    }
    if (best) return best->EditorClass(Component, Designer);
    return nullptr;
}

std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent& Component, TFormDesigner* Designer) {
    if (std::unique_ptr<TComponentEditor> e = FindRegisteredComponentEditor(Component, Designer)) return e;
    return std::make_unique<TDefaultEditor>(Component, Designer);
}

void UnregisterPackageEditors(std::string_view Package) {
    std::erase_if(PropertyEditors(), [&](const PropertyEditorEntry& e) { return e.Package == Package; });
    std::erase_if(ComponentEditors(), [&](const ComponentEditorEntry& e) { return e.Package == Package; });
}

// The editor is destroyed once Edit returns, along with any property editors TDefaultEditor kept.
void DoubleClick(TComponent& Component, TFormDesigner* Designer) { GetComponentEditor(Component, Designer)->Edit(); }

// ---- Object inspector

TInspectorModel InspectComponent(TPersistent& Instance, TFormDesigner* Designer) {
    TInspectorModel model;
    for (const TPropInfo* p : GetPropList(Instance.ClassType())) {
        TInspectorRow row;
        row.Name = std::string(p->Name);
        row.Editor = GetPropertyEditor(Instance, *p, Designer);
        // Value and Attributes are read once, as the row is built, and are not refreshed later.
        row.Value = row.Editor->GetValue();
        row.Attributes = row.Editor->GetAttributes();
        (p->Kind() == TTypeKind::tkMethod ? model.Events : model.Properties).push_back(std::move(row));
    }
    const auto byName = [](const TInspectorRow& a, const TInspectorRow& b) {
        return strcasecmp(a.Name.c_str(), b.Name.c_str()) < 0;
    };
    // stable_sort keeps names that differ only in letter case in GetPropList order.
    std::stable_sort(model.Properties.begin(), model.Properties.end(), byName);
    std::stable_sort(model.Events.begin(), model.Events.end(), byName);
    return model;
}

}  // namespace kdx
