#pragma once
// A design host: finds packages on a search path, loads each one's required
// packages first, calls Initialize and the Register procedure of every unit
// it contains, and on unloading takes the registrations away, calls
// Finalize in the reverse order and closes the libraries. The host reaches
// the palette and the editor registries through the design interface of its
// base package (vcl40 for host version 4, vcl30 for 3), which it loads
// first, as the host itself is built on it.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/designer/DesignIntf.h"
#include "platform/designer/Packages.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// A package the host cannot load or register; the message says which and why.
class EPackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TLoadedPackage {
    std::string Name;
    std::string Path;
    TPackageInfo Info;
    std::vector<TResource> Resources;
    void* Handle = nullptr;
    bool Initialized = false;
};

class TPackageHost {
public:
    TPackageHost(int HostVersion, std::vector<std::string> SearchPath);
    ~TPackageHost();
    TPackageHost(const TPackageHost&) = delete;
    TPackageHost& operator=(const TPackageHost&) = delete;

    // Loads a package given by name (searched as NAME.bpl or NAME.dpl, by
    // host version) or by a path to its file. Throws EPackageError.
    void Load(const std::string& NameOrPath);
    // Unloads every package, the last loaded first.
    void UnloadAll();

    int HostVersion() const { return FHostVersion; }
    const std::vector<TLoadedPackage>& Packages() const { return FPackages; }
    const TLoadedPackage* Find(const std::string& Name) const;
    // The base package's design interface (after the first Load).
    const TDesignIntf* Design() const { return FDesign; }
    // The palette bitmap of a registered class: the bitmap resource named
    // after the class in capitals, in the package that registered it.
    const TResource* PaletteBitmap(const TPaletteEntry& Entry) const;

    // Lines telling what the host does (load, initialize, register,
    // finalize, unload), for a verbose run.
    std::function<void(const std::string&)> Trace;

    // The base package's name for a host version.
    static std::string BasePackage(int HostVersion);

private:
    void LoadPackage(const std::string& NameOrPath, const std::string& RequiredBy);
    std::string Locate(const std::string& Name, const std::string& RequiredBy) const;
    void* Symbol(const TLoadedPackage& P, const char* Name, bool Required) const;
    void TraceJournal();
    void Say(const std::string& Line) const {
        if (Trace) Trace(Line);
    }

    int FHostVersion;
    std::vector<std::string> FSearchPath;
    std::vector<TLoadedPackage> FPackages;  // in load order
    std::vector<std::string> FLoading;      // the chain of packages being loaded
    const TDesignIntf* FDesign = nullptr;
};

}  // namespace kdx

KDX_PUBLIC_END
