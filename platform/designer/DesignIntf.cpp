/*
 * Keeps one palette of registered classes for the whole process, each entry tagged with the
 * package whose registration was running when it was added. Call SetRegisteringPackage before a
 * package's RegisterComponents calls so its entries carry its name; UnregisterPackage later
 * removes them by that name. DescribeComponent and ExecuteVerb create a throwaway designing
 * instance to ask its editors. KdxDesignIntf hands these functions to a host as one static table.
 */
#include "platform/designer/DesignIntf.h"

#include <algorithm>
#include <memory>
#include <strings.h>

#include "platform/designer/DesignEditors.h"
#include "platform/forms/Forms.h"

namespace kdx {

namespace {

std::vector<TPaletteEntry>& Palette() {
    static std::vector<TPaletteEntry> entries;
    return entries;
}

std::string& Registering() {
    static std::string package;
    return package;
}

std::string Describe(const std::string& Package) { return Package.empty() ? "the host" : Package; }

}  // namespace

EDuplicateClass::EDuplicateClass(std::string Class, std::string First, std::string Second)
    : std::runtime_error("class " + Class + " is registered already by " + Describe(First)),
      ClassName(std::move(Class)),
      FirstPackage(std::move(First)),
      SecondPackage(std::move(Second)) {}

void RegisterComponents(std::string_view Page, std::initializer_list<const TClassInfo*> Classes) {
    // Every class is checked against the palette before any is added, so a clash adds none of the
    // list; names compare without case, so TEdit and TEDIT clash.
    for (const TClassInfo* c : Classes)
        for (const TPaletteEntry& e : Palette())
            if (strcasecmp(std::string(e.Class->ClassName).c_str(), std::string(c->ClassName).c_str()) == 0)
                throw EDuplicateClass(std::string(c->ClassName), e.Package, Registering());
    for (const TClassInfo* c : Classes) Palette().push_back({std::string(Page), c, Registering()});
}

const std::vector<TPaletteEntry>& PaletteEntries() { return Palette(); }

void SetRegisteringPackage(std::string_view Package) { Registering() = std::string(Package); }
const std::string& RegisteringPackage() { return Registering(); }

void UnregisterPackage(std::string_view Package) {
    // Entries are matched on the exact package string; the package's editor registrations are
    // removed right after.
    std::erase_if(Palette(), [&](const TPaletteEntry& e) { return e.Package == Package; });
    UnregisterPackageEditors(Package);
}

TComponentDesign DescribeComponent(const TClassInfo& Class) {
    TComponentDesign d;
    if (!Class.Create) return d;
    // The instance has no owner and is freed on return; it exists only so the editor lookups can
    // inspect it.
    std::unique_ptr<TComponent> c(Class.Create(nullptr));
    c->SetDesigning(true);
    TFormDesigner designer;
    if (std::unique_ptr<TComponentEditor> editor = FindRegisteredComponentEditor(*c, &designer)) {
        d.ComponentEditor = std::string(editor->EditorName());
        for (int i = 0; i < editor->GetVerbCount(); ++i) d.Verbs.push_back(editor->GetVerb(i));
    }
    for (const TPropInfo* p : GetPropList(Class))
        if (std::unique_ptr<TPropertyEditor> editor = FindRegisteredPropertyEditor(*c, *p, &designer))
            d.PropertyEditors.emplace_back(std::string(p->Name), std::string(editor->EditorName()));
    return d;
}

std::vector<std::string> ExecuteVerb(const TClassInfo& Class, int Index) {
    std::vector<std::string> shown;
    if (!Class.Create) return shown;
    std::unique_ptr<TComponent> c(Class.Create(nullptr));
    c->SetDesigning(true);
    TFormDesigner designer;
    // The destructor puts the previous modal runner back even if the verb throws; until then each
    // modal form only records its caption.
    struct Restore {
        TModalRunner Previous;
        ~Restore() { TForm::SetModalRunner(std::move(Previous)); }
    } restore{TForm::SetModalRunner([&](TForm& Form) { shown.push_back(Form.Caption()); })};
    GetComponentEditor(*c, &designer)->ExecuteVerb(Index);
    return shown;
}

}  // namespace kdx

extern "C" const kdx::TDesignIntf* KdxDesignIntf() {
    static const kdx::TDesignIntf intf{
        sizeof(kdx::TDesignIntf),
        &kdx::SetRegisteringPackage,
        &kdx::UnregisterPackage,
        [] { return kdx::PaletteEntries(); },
        &kdx::DescribeComponent,
        &kdx::TakeUnitJournal,
        &kdx::ExecuteVerb,
    };
    return &intf;
}
