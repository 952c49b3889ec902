/*
 * Loads design packages for a host. For each package it checks the file, reads the package
 * information from the file's resources, loads the required packages first by calling LoadPackage
 * recursively, then opens the library, runs its Initialize and calls the Register procedure of
 * each contained unit. FLoading holds the chain of packages being loaded, so a package that
 * requires itself is refused. FPackages keeps load order, so UnloadAll can take packages away last
 * first. The design interface comes from the first package opened, and its unit journal becomes
 * trace lines after each initialize and finalize.
 */
#include "platform/designer/PackageHost.h"

#include <algorithm>
#include <cctype>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <strings.h>
#include <system_error>

namespace kdx {

namespace {

// Used to name a class's bitmap resource. Each byte goes through toupper, and the cast to unsigned
// char keeps negative char values away from it.
std::string Upper(std::string S) {
    for (char& c : S) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return S;
}

// Sep goes only between parts: {"a", "b"} joined with ":" gives "a:b", and an empty list gives an
// empty string.
std::string Join(const std::vector<std::string>& Parts, const char* Sep) {
    std::string s;
    for (const std::string& p : Parts) s += (s.empty() ? "" : Sep) + p;
    return s;
}

// A slash or a package extension makes the argument a file path; anything else is a name looked up
// on the search path. Both extensions count under either host version.
bool LooksLikePath(const std::string& S) {
    return S.find('/') != std::string::npos || S.ends_with(".bpl") || S.ends_with(".dpl");
}

}  // namespace

// Any version other than 3 gives vcl40, but the constructor already refuses everything except 3
// and 4.
std::string TPackageHost::BasePackage(int HostVersion) { return HostVersion == 3 ? "vcl30" : "vcl40"; }

TPackageHost::TPackageHost(int HostVersion, std::vector<std::string> SearchPath)
    : FHostVersion(HostVersion), FSearchPath(std::move(SearchPath)) {
    // Refusing other versions here means Locate, BasePackage and the host version check in
    // LoadPackage only ever see 3 or 4.
    if (HostVersion != 3 && HostVersion != 4)
        throw EPackageError("host version " + std::to_string(HostVersion) + " is not 3 or 4");
}

// Every package still loaded is unregistered, finalized and closed when the host goes away.
TPackageHost::~TPackageHost() { UnloadAll(); }

// Names match regardless of case, so Find("VCL40") finds vcl40. The pointer points into FPackages
// and stays valid only until that vector grows or shrinks.
const TLoadedPackage* TPackageHost::Find(const std::string& Name) const {
    for (const TLoadedPackage& p : FPackages)
        if (strcasecmp(p.Name.c_str(), Name.c_str()) == 0) return &p;
    return nullptr;
}

void TPackageHost::Load(const std::string& NameOrPath) {
    // The base package is loaded only while nothing is loaded, and it is named as required by "the
    // host". This way its design interface exists before any other package registers.
    if (FPackages.empty()) LoadPackage(BasePackage(FHostVersion), "the host");
    LoadPackage(NameOrPath, "");
}

// Tries NAME.bpl (version 4) or NAME.dpl (version 3) in each search directory in order, and the
// first regular file found wins. A file system error counts as not found. The message names the
// requiring package and the directories tried, joined by colons.
std::string TPackageHost::Locate(const std::string& Name, const std::string& RequiredBy) const {
    const std::string file = Name + (FHostVersion == 4 ? ".bpl" : ".dpl");
    for (const std::string& dir : FSearchPath) {
        const std::filesystem::path p = std::filesystem::path(dir) / file;
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return p.string();
    }
    throw EPackageError("cannot load package " + Name + (RequiredBy.empty() ? "" : " required by " + RequiredBy) +
                        ": not found in " + Join(FSearchPath, ":"));
}

void* TPackageHost::Symbol(const TLoadedPackage& P, const char* Name, bool Required) const {
    // dlsym also searches the libraries a package needs; only the package's
    // own symbol counts.
    void* sym = dlsym(P.Handle, Name);
    if (sym) {
        Dl_info where{};
        link_map* map = nullptr;
        // The symbol counts only when the object it lies in starts at the package's own load
        // address as the link map gives it. If either lookup fails, the symbol is dropped.
        if (dladdr(sym, &where) == 0 || dlinfo(P.Handle, RTLD_DI_LINKMAP, &map) != 0 ||
            where.dli_fbase != reinterpret_cast<void*>(map->l_addr))
            sym = nullptr;
    }
    // A missing required symbol means the library is no package; an optional one, such as a unit's
    // Register, just comes back null.
    if (!sym && Required)
        throw EPackageError("cannot load package " + P.Name + ": " + P.Path + " is not a package: it does not export " +
                            Name);
    return sym;
}

void TPackageHost::TraceJournal() {
    // Without a design interface there is no journal to take.
    if (!FDesign) return;
    std::vector<TUnitEvent> events = FDesign->TakeUnitJournal();
    // One line per package and direction, units in the order they ran.
    for (size_t i = 0; i < events.size();) {
        // Groups consecutive events of the same package and direction: (vcl40, init, A), (vcl40,
        // init, B), (pkg, init, C) give "initialize vcl40: A, B" and "initialize pkg: C".
        size_t j = i;
        std::vector<std::string> units;
        for (; j < events.size() && events[j].Package == events[i].Package &&
               events[j].Initialization == events[i].Initialization;
             ++j)
            units.push_back(events[j].Unit);
        Say(std::string(events[i].Initialization ? "initialize " : "finalize ") + events[i].Package + ": " +
            Join(units, ", "));
        i = j;
    }
}

void TPackageHost::LoadPackage(const std::string& NameOrPath, const std::string& RequiredBy) {
    std::string name = NameOrPath;
    std::string path;
    if (LooksLikePath(NameOrPath)) {
        path = NameOrPath;
        // The name is the file's stem, so /opt/pkgs/Foo.bpl becomes Foo, the form Find and the
        // required lists use.
        name = std::filesystem::path(NameOrPath).stem().string();
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        // A failed status call leaves a status that does not exist, so any error is reported as no
        // such file.
        if (!std::filesystem::exists(status))
            throw EPackageError("cannot load package " + path + ": no such file");
        if (std::filesystem::is_directory(status))
            throw EPackageError("cannot load package " + path + ": it is a directory");
        if (!std::filesystem::is_regular_file(status))
            throw EPackageError("cannot load package " + path + ": not a regular file (a FIFO, a socket or a device)");
    }
    // A package already loaded, under any case of its name, is not loaded again; this is what
    // stops the recursion at requirements that packages share.
    if (Find(name)) return;
    // If A requires B and B requires A, loading B finds A in the chain and throws, listing A.
    if (std::find(FLoading.begin(), FLoading.end(), name) != FLoading.end())
        throw EPackageError("cannot load package " + name + ": it requires itself through " + Join(FLoading, ", "));
    if (path.empty()) path = Locate(name, RequiredBy);

    TLoadedPackage p;
    p.Name = name;
    p.Path = path;
    // The package information is read from the file before dlopen, so a file that is no package,
    // or one built for the other host version, is refused before any of its code runs.
    try {
        p.Resources = ReadPackageResources(path);
        const TResource* info = FindResource(p.Resources, TResourceType::RCData, "PACKAGEINFO");
        if (!info) throw EPackageFormat(path + " is not a package: it has no package information");
        p.Info = DecodePackageInfo(info->Data);
    } catch (const std::exception& e) {
        // Any failure here, whether in the format or the file system, becomes an EPackageError
        // that names the package.
        throw EPackageError("cannot load package " + name + ": " + e.what());
    }
    if (p.Info.HostVersion != FHostVersion)
        throw EPackageError("cannot load package " + name + ": it is built for host version " +
                            std::to_string(p.Info.HostVersion) + ", not " + std::to_string(FHostVersion));

    FLoading.push_back(name);
    // Requirements are loaded depth first, before this library is opened, so the libraries it
    // links against are already mapped and initialized.
    for (const std::string& r : p.Info.Requires) LoadPackage(r, name);
    FLoading.pop_back();

    // RTLD_NOW resolves every symbol at once, so an unresolved one fails here and not on a later
    // call. RTLD_LOCAL keeps the package's symbols out of lookups made for other libraries.
    p.Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!p.Handle) throw EPackageError("cannot load package " + name + ": " + dlerror());
    Say("load " + name + " (" + path + ")");
    // The package is recorded before its code runs, so a failing Initialize or Register leaves it
    // in FPackages for UnloadAll to finalize and close. Nothing after this adds to FPackages, so
    // loaded stays valid.
    FPackages.push_back(std::move(p));
    TLoadedPackage& loaded = FPackages.back();

    auto initialize = reinterpret_cast<void (*)()>(Symbol(loaded, kInitializeSymbol, true));
    // Finalize and the package information table are only checked for, so a library lacking either
    // is refused before anything is initialized.
    Symbol(loaded, kFinalizeSymbol, true);
    Symbol(loaded, kPackageInfoTableSymbol, true);
    if (!FDesign) {
        if (auto intf = reinterpret_cast<const TDesignIntf* (*)()>(dlsym(loaded.Handle, "KdxDesignIntf")))
            FDesign = intf();
        // The Size field must match this host's struct, so an interface built with another layout
        // is refused.
        if (!FDesign || FDesign->Size != sizeof(TDesignIntf))
            throw EPackageError("cannot load package " + name + ": it offers no design interface of this host");
    }
    // Units that ran before a failing one are finalized on unloading.
    loaded.Initialized = true;
    try {
        initialize();
    } catch (const std::exception& e) {
        TraceJournal();
        throw EPackageError("cannot initialize package " + loaded.Name + ": " + e.what());
    }
    TraceJournal();

    // Register of every contained unit that has one, in contains order.
    std::vector<std::string> registered;
    for (const TContainedUnit& u : loaded.Info.Contains) {
        // A unit's Register is looked up as its name plus ".Register", in this package only.
        // SetRegisteringPackage brackets each call so registrations are filed under this package,
        // and it is cleared even when Register throws.
        const std::string symbol = u.Name + ".Register";
        auto reg = reinterpret_cast<void (*)()>(Symbol(loaded, symbol.c_str(), false));
        if (!reg) continue;
        FDesign->SetRegisteringPackage(loaded.Name);
        try {
            reg();
        } catch (const std::exception& e) {
            FDesign->SetRegisteringPackage("");
            throw EPackageError("cannot register package " + loaded.Name + ": " + e.what());
        }
        FDesign->SetRegisteringPackage("");
        registered.push_back(u.Name);
    }
    if (!registered.empty()) Say("register " + loaded.Name + ": " + Join(registered, ", "));
}

void TPackageHost::UnloadAll() {
    while (!FPackages.empty()) {
        TLoadedPackage& p = FPackages.back();
        // Registrations go before Finalize, so the package's classes leave the registries before
        // its units are torn down. A package whose initialization never started is only closed.
        if (FDesign) FDesign->UnregisterPackage(p.Name);
        if (p.Initialized) {
            if (auto finalize = reinterpret_cast<void (*)()>(Symbol(p, kFinalizeSymbol, false))) finalize();
            TraceJournal();
        }
        // The first entry of FPackages is the package that supplied FDesign, so the pointer is
        // dropped just before that library closes.
        if (FPackages.size() == 1) FDesign = nullptr;  // the base package goes last
        dlclose(p.Handle);
        Say("unload " + p.Name);
        FPackages.pop_back();
    }
}

const TResource* TPackageHost::PaletteBitmap(const TPaletteEntry& Entry) const {
    const TLoadedPackage* p = Find(Entry.Package);
    // Looks only in the registering package's resources: class TFoo registered by pkg gives the
    // bitmap TFOO in pkg. An unknown package gives null.
    return p ? FindResource(p->Resources, TResourceType::Bitmap, Upper(std::string(Entry.Class->ClassName))) : nullptr;
}

}  // namespace kdx
