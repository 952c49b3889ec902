#pragma once
// The component palette and what a design host asks of the design-time
// interface of its base package: which classes the loaded packages put on
// which palette page, the editors each class gets, and the removal of a
// package's registrations before it is unloaded.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/TypInfo.h"
#include "platform/designer/Packages.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// A class registered on the palette by a package.
struct TPaletteEntry {
    std::string Page;
    const TClassInfo* Class = nullptr;
    std::string Package;
};

// A class name that another package (or this one) has registered already.
class EDuplicateClass : public std::runtime_error {
public:
    EDuplicateClass(std::string ClassName, std::string First, std::string Second);
    const std::string ClassName, FirstPackage, SecondPackage;
};

// Puts the classes on the palette page (created on first use). Throws
// EDuplicateClass for a class name already on the palette.
void RegisterComponents(std::string_view Page, std::initializer_list<const TClassInfo*> Classes);
const std::vector<TPaletteEntry>& PaletteEntries();

// The package whose Register procedures are running; the palette and the
// editor registries tag their entries with it.
void SetRegisteringPackage(std::string_view Package);
const std::string& RegisteringPackage();
// Removes the palette entries and editors the package registered.
void UnregisterPackage(std::string_view Package);

// What the form designer shows for a component of a class, with the editors
// it gets from registrations (none: the platform's defaults).
struct TComponentDesign {
    std::string ComponentEditor;  // empty: the default editor
    std::vector<std::string> Verbs;
    // Published properties with a registered editor: name and editor class.
    std::vector<std::pair<std::string, std::string>> PropertyEditors;
};
TComponentDesign DescribeComponent(const TClassInfo& Class);

// Runs verb Index of the component editor a new component of the class
// gets, as the form designer's context menu does; returns the captions of
// the forms it showed modally (each closed at once).
std::vector<std::string> ExecuteVerb(const TClassInfo& Class, int Index);

// The design-time interface a host reaches in its base package: the
// functions of the copy of this layer that the packages share.
struct TDesignIntf {
    uint32_t Size;
    void (*SetRegisteringPackage)(std::string_view Package);
    void (*UnregisterPackage)(std::string_view Package);
    std::vector<TPaletteEntry> (*Palette)();
    TComponentDesign (*DescribeComponent)(const TClassInfo& Class);
    std::vector<TUnitEvent> (*TakeUnitJournal)();
    std::vector<std::string> (*ExecuteVerb)(const TClassInfo& Class, int Index);
};

}  // namespace kdx

// Exported by the base package under this name.
extern "C" const kdx::TDesignIntf* KdxDesignIntf();

KDX_PUBLIC_END
