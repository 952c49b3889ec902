#pragma once
// Design-time interfaces: property editors (how the object inspector shows
// and edits one published property), component editors (the form
// designer's verbs and double-click on a component), their registries, and
// an object-inspector model listing a component's published properties with
// the editor each gets.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// What the form designer is told by the editors.
class TFormDesigner {
public:
    virtual ~TFormDesigner() = default;
    // A property was changed through an editor.
    virtual void Modified() { ++ModifiedCount; }
    // The default component editor asks for a handler of the component's
    // event property to be created (and shown in the code editor).
    virtual void CreateEventHandler(TComponent& Component, std::string_view PropertyName) {
        CreatedHandlers.push_back(Component.Name() + "." + std::string(PropertyName));
    }

    int ModifiedCount = 0;
    std::vector<std::string> CreatedHandlers;
};

// Property editor attributes (a set).
enum TPropertyAttribute : uint32_t {
    paValueList = 1,       // a list of values to choose from
    paSubProperties = 2,   // the value's own properties are shown below it
    paDialog = 4,          // a dialog button runs Edit
    paMultiSelect = 8,     // shown when several components are selected
    paAutoUpdate = 16,     // SetValue on every change of the text
    paSortList = 32,
    paReadOnly = 64,       // the value text cannot be edited
    paRevertable = 128,
};
using TPropertyAttributes = uint32_t;

// Edits one published property of an instance. The base editor shows and
// parses values by the property's kind.
class TPropertyEditor : public TObject {
public:
    TPropertyEditor(TPersistent& Instance, const TPropInfo& Prop, TFormDesigner* Designer);

    virtual std::string_view EditorName() const { return "TPropertyEditor"; }
    virtual TPropertyAttributes GetAttributes();
    // The value as the inspector shows it.
    virtual std::string GetValue();
    // The value from the inspector's text; throws std::invalid_argument for
    // a text the property cannot take.
    virtual void SetValue(const std::string& Value);
    // The values of a value list (enumerations).
    virtual std::vector<std::string> GetValues();
    // Editors of the value's own properties (with paSubProperties).
    virtual std::vector<std::unique_ptr<TPropertyEditor>> GetProperties();
    // The dialog button or a double-click on the value; the base does nothing.
    virtual void Edit() {}

    std::string_view GetName() const { return FProp.Name; }
    TPersistent& GetComponent() const { return FInstance; }
    const TPropInfo& PropInfo() const { return FProp; }
    TFormDesigner* Designer() const { return FDesigner; }
    // The object a class-typed property holds.
    TPersistent* GetObjectValue() const;
    // Tells the designer of a change.
    void Modified();

private:
    TPersistent& FInstance;
    const TPropInfo& FProp;
    TFormDesigner* FDesigner;
};

// Editor of a property that holds an object: read-only text "(TClass)",
// the object's properties as sub-properties.
class TClassProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    std::string_view EditorName() const override { return "TClassProperty"; }
    TPropertyAttributes GetAttributes() override;
    std::string GetValue() override;
    std::vector<std::unique_ptr<TPropertyEditor>> GetProperties() override;
};

// Editor of a TFont property: a class property with a dialog button; Edit
// runs the font dialog and assigns the confirmed font.
class TFontProperty : public TClassProperty {
public:
    using TClassProperty::TClassProperty;
    std::string_view EditorName() const override { return "TFontProperty"; }
    TPropertyAttributes GetAttributes() override;
    void Edit() override;
};

// Editor of a reference to a component (DataSource, PopupMenu): the name of
// the component referred to, chosen from the components of the instance's
// form that the property takes (the empty text: none).
class TComponentProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    std::string_view EditorName() const override { return "TComponentProperty"; }
    TPropertyAttributes GetAttributes() override;
    std::vector<std::string> GetValues() override;
    // Throws std::invalid_argument for a name that names no such component.
    void SetValue(const std::string& Value) override;

private:
    // The form whose components the property may refer to, or nullptr.
    TComponent* Root() const;
};

// Editor of a list of texts (a query's SQL): the row shows "(TStrings)" and
// cannot be typed into; the lines travel as one text, a line break between
// two lines, through GetText and SetValue, and the dialog button is the
// host's to show them in a text box (Edit does nothing here).
class TStringsProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    std::string_view EditorName() const override { return "TStringsProperty"; }
    TPropertyAttributes GetAttributes() override;
    // The lines, each ended by a line feed but the last.
    std::string GetText() const;
    // Value's lines (LF or CRLF) become the list; "" is no lines.
    void SetValue(const std::string& Value) override;
};

// Editor of a file's name (a query's DatabaseName): typed as text, or chosen
// with the dialog button, which the host answers with a file chooser.
class TFileNameProperty : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    std::string_view EditorName() const override { return "TFileNameProperty"; }
    TPropertyAttributes GetAttributes() override { return TPropertyEditor::GetAttributes() | paDialog; }
};

using TPropertyEditorClass =
    std::function<std::unique_ptr<TPropertyEditor>(TPersistent& Instance, const TPropInfo& Prop, TFormDesigner* D)>;

template <class E>
TPropertyEditorClass PropertyEditorClass() {
    return [](TPersistent& Instance, const TPropInfo& Prop, TFormDesigner* D) -> std::unique_ptr<TPropertyEditor> {
        return std::make_unique<E>(Instance, Prop, D);
    };
}

// Registers an editor for properties of a type: a value type (TTypeInfo)
// or a class (the property holds an object of that class or one derived).
// ComponentClass (or nullptr: any) narrows it to instances of that class or
// one derived; PropertyName (or empty: any) to properties of that name,
// letter case ignored. The most specific registration wins: a name over
// none, then the nearer component class, then the nearer property class,
// then the later registration.
void RegisterPropertyEditor(const TTypeInfo& PropertyType, const TClassInfo* ComponentClass,
                            std::string_view PropertyName, TPropertyEditorClass EditorClass);
void RegisterPropertyEditor(const TClassInfo& PropertyClass, const TClassInfo* ComponentClass,
                            std::string_view PropertyName, TPropertyEditorClass EditorClass);
// The registered editor of a property of Instance, or nullptr.
std::unique_ptr<TPropertyEditor> FindRegisteredPropertyEditor(TPersistent& Instance, const TPropInfo& Prop,
                                                              TFormDesigner* Designer);
// The editor a property of Instance gets: the registered one, else
// TFontProperty for fonts, TClassProperty for other objects,
// TComponentProperty for references, TStringsProperty for lists of texts,
// the base editor for the rest.
std::unique_ptr<TPropertyEditor> GetPropertyEditor(TPersistent& Instance, const TPropInfo& Prop,
                                                   TFormDesigner* Designer);

// A component's editor in the form designer: its verbs (the context menu)
// and Edit (double-click). The base offers no verbs and does nothing.
class TComponentEditor : public TObject {
public:
    TComponentEditor(TComponent& Component, TFormDesigner* Designer) : FComponent(Component), FDesigner(Designer) {}

    virtual std::string_view EditorName() const { return "TComponentEditor"; }
    virtual void Edit() {}
    virtual void ExecuteVerb(int /*Index*/) {}
    virtual std::string GetVerb(int /*Index*/) { return {}; }
    virtual int GetVerbCount() { return 0; }

    TComponent& Component() const { return FComponent; }
    TFormDesigner* Designer() const { return FDesigner; }

private:
    TComponent& FComponent;
    TFormDesigner* FDesigner;
};

// The editor of components without one of their own. Edit offers each
// published property's editor to EditProperty until one stops it; the
// default EditProperty keeps the best event property (OnCreate, then
// OnChange, then OnClick, else the first event), for which Edit then asks the
// designer to create a handler.
class TDefaultEditor : public TComponentEditor {
public:
    using TComponentEditor::TComponentEditor;
    std::string_view EditorName() const override { return "TDefaultEditor"; }
    void Edit() override;

protected:
    // Continue := false offers no further property; FreeEditor := false keeps
    // the editor alive as long as this component editor.
    virtual void EditProperty(TPropertyEditor& PropertyEditor, bool& Continue, bool& FreeEditor);

private:
    std::vector<std::unique_ptr<TPropertyEditor>> FKeptEditors;
    std::string FBestEvent;
    int FBestRank = 0;
};

using TComponentEditorClass = std::function<std::unique_ptr<TComponentEditor>(TComponent& C, TFormDesigner* D)>;

template <class E>
TComponentEditorClass ComponentEditorClass() {
    return [](TComponent& C, TFormDesigner* D) -> std::unique_ptr<TComponentEditor> {
        return std::make_unique<E>(C, D);
    };
}

// Registers the editor of a component class (and of classes derived from
// it); the nearest registered class wins, the later of two for one class.
void RegisterComponentEditor(const TClassInfo& ComponentClass, TComponentEditorClass EditorClass);
// The registered editor of Component, or nullptr.
std::unique_ptr<TComponentEditor> FindRegisteredComponentEditor(TComponent& Component, TFormDesigner* Designer);
// The editor of Component: the registered one, else TDefaultEditor.
std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent& Component, TFormDesigner* Designer);
// A double-click on the component in the form designer: its editor's Edit.
void DoubleClick(TComponent& Component, TFormDesigner* Designer);

// Removes the property and component editors a package registered (while
// RegisteringPackage named it), before the package is unloaded.
void UnregisterPackageEditors(std::string_view Package);

// One line of the object inspector.
struct TInspectorRow {
    std::string Name;
    std::string Value;
    TPropertyAttributes Attributes = 0;
    std::unique_ptr<TPropertyEditor> Editor;
};

// The object inspector's pages for one component: its published
// properties and its events, each by name (letter case ignored), each
// with the editor it gets.
struct TInspectorModel {
    std::vector<TInspectorRow> Properties;
    std::vector<TInspectorRow> Events;
};
TInspectorModel InspectComponent(TPersistent& Instance, TFormDesigner* Designer);

}  // namespace kdx

KDX_PUBLIC_END
