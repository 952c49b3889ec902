#pragma once
// The package model. A package is a shared library that a design host loads
// with dlopen. It exports, with C linkage:
//   Initialize            runs the initialization of every unit it holds, in
//                         dependency order, each once;
//   Finalize              runs their finalization in the reverse order;
//   $GetPackageInfoTable  the table of unit initialization and finalization
//                         entries both use. (The host's own name for it starts
//                         with an at sign, which the ELF linkers take for the
//                         start of a symbol version; the dollar sign stands
//                         in its place.)
// The package's main unit exports the three again as "<Package>.Initialize",
// "<Package>.Finalize" and "<Package>.GetPackageInfoTable", and every unit
// with a Register procedure exports it as "<Unit>.Register".
//
// A package carries named resources (bitmaps, stored forms, an icon group, a
// version resource, its package information and description) in one blob in
// the ELF section "kdx_rsrc", so that a host reads them from the file before
// it loads anything. Within the package the blob is a hidden symbol: two
// packages never see each other's resources.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include <kdx/Export.h>

extern "C" {

// One unit's initialization and finalization; either may be null.
struct TPackageUnitEntry {
    void (*Init)();
    void (*FInit)();
};

// What $GetPackageInfoTable returns: the units in initialization order.
struct TPackageInfoTable {
    int32_t UnitCount;
    const TPackageUnitEntry* UnitInfo;
};

}  // extern "C"

KDX_PUBLIC_BEGIN
namespace kdx {

inline constexpr const char* kInitializeSymbol = "Initialize";
inline constexpr const char* kFinalizeSymbol = "Finalize";
inline constexpr const char* kPackageInfoTableSymbol = "$GetPackageInfoTable";
inline constexpr const char* kResourceSection = "kdx_rsrc";

// Package flags.
enum TPackageFlag : uint32_t {
    pfNeverBuild = 0x00000001,
    pfDesignOnly = 0x00000002,
    pfRunOnly = 0x00000004,
    pfIgnoreDupUnits = 0x00000008,
    pfPackageModule = 0x40000000,
};

// How a package holds a unit.
enum TUnitFlag : uint8_t {
    ufMainUnit = 0x01,      // the package's own main unit
    ufPackageUnit = 0x02,   // named in the package's contains list
    ufImplicitUnit = 0x10,  // pulled in through another unit's dependencies
};

struct TContainedUnit {
    std::string Name;
    uint8_t Flags = 0;
    bool operator==(const TContainedUnit&) const = default;
};

// The package information resource (named PACKAGEINFO).
struct TPackageInfo {
    uint32_t Flags = 0;
    int HostVersion = 0;
    std::vector<std::string> Requires;
    std::vector<TContainedUnit> Contains;  // in initialization order, main unit last
};

// Resource types, numbered as on the host platform.
enum class TResourceType : uint16_t {
    Bitmap = 2,
    Icon = 3,
    RCData = 10,
    GroupIcon = 14,
    Version = 16,
};

struct TResource {
    TResourceType Type;
    std::string Name;  // capitals, as the host looks resources up
    std::vector<uint8_t> Data;
};

// A package's file that cannot be read as one.
class EPackageFormat : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The resource blob: "KDXRSRC1", a count, then per resource its type, name
// and data (little-endian lengths).
std::vector<uint8_t> EncodeResources(const std::vector<TResource>& Resources);
std::vector<TResource> DecodeResources(std::span<const uint8_t> Blob);

std::vector<uint8_t> EncodePackageInfo(const TPackageInfo& Info);
TPackageInfo DecodePackageInfo(std::span<const uint8_t> Data);

// The resources of a package file, read from its section without loading
// it. Only the ELF header, the section table, the section names and the
// resource section are read, each checked against the file's size first.
// Throws EPackageFormat for a file that is not a shared library or has no
// resources (a directory, a FIFO or a device among them); std::system_error
// when it cannot be read.
std::vector<TResource> ReadPackageResources(const std::string& Path);
// The same over any bytes: Read fills Out with Size bytes from Offset, or
// returns false. Name is what messages call the file.
using TReadAt = std::function<bool(uint64_t Offset, size_t Size, std::vector<uint8_t>& Out)>;
std::vector<TResource> ReadPackageResources(const std::string& Name, uint64_t FileSize, const TReadAt& Read);
// The largest section (names or resources) a package file may have.
constexpr uint64_t kMaxPackageSection = uint64_t(64) << 20;
const TResource* FindResource(const std::vector<TResource>& Resources, TResourceType Type, std::string_view Name);

// A description resource: UTF-16 (little-endian), ending with a zero.
std::vector<uint8_t> EncodeUtf16(std::string_view Ascii);
std::string DecodeUtf16(std::span<const uint8_t> Data);

// A device-independent bitmap of a bitmap resource (the header, palette and
// rows bottom-up, as in a bitmap file after its file header).
struct TDib {
    int Width = 0;
    int Height = 0;
    int BitCount = 0;
    std::vector<uint32_t> Palette;  // 0x00RRGGBB
    std::vector<uint8_t> Indices;   // palette indices, rows top-down
};
TDib DecodeDib(std::span<const uint8_t> Data);
// A 4-bit bitmap of the given palette indices (rows top-down).
std::vector<uint8_t> EncodeDib4(int Width, int Height, std::span<const uint32_t> Palette,
                                std::span<const uint8_t> Indices);

// A version resource (the platform's VS_VERSIONINFO tree): the fixed file
// and product versions, and the texts of its string table.
struct TVersionInfo {
    uint16_t FileVersion[4] = {};
    uint16_t ProductVersion[4] = {};
    std::vector<std::pair<std::string, std::string>> Strings;  // key, value
};
std::vector<uint8_t> EncodeVersionInfo(const TVersionInfo& Info);
TVersionInfo DecodeVersionInfo(std::span<const uint8_t> Data);

// The platform's standard 16-colour palette (0x00RRGGBB), in index order:
// black, maroon, green, olive, navy, purple, teal, silver, grey, red, lime,
// yellow, blue, fuchsia, aqua, white.
extern const uint32_t StandardPalette16[16];

// Runs a package's unit table: each Init once, in table order; Finalize runs
// the FInit entries of the initialized units in the reverse order. Each
// package holds one of these (hidden) for its own table; UnitNames names the
// table's units for the journal below.
class TPackageUnits {
public:
    TPackageUnits(const TPackageInfoTable& Table, std::string_view Package, std::span<const char* const> UnitNames)
        : FTable(Table), FPackage(Package), FUnitNames(UnitNames) {}
    void Initialize();
    void Finalize();

private:
    const TPackageInfoTable& FTable;
    std::string_view FPackage;
    std::span<const char* const> FUnitNames;
    int FInitialized = 0;  // how many units ran their initialization
    bool FStarted = false;
};

// The journal of unit initializations and finalizations in this process,
// in the order they ran, so that a host can report them.
struct TUnitEvent {
    std::string Package;
    std::string Unit;
    bool Initialization = true;
};
std::vector<TUnitEvent> TakeUnitJournal();

}  // namespace kdx

KDX_PUBLIC_END
