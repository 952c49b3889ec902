// Writes the main unit of a package as C++: its resources (package
// information, description, palette bitmaps, stored forms, icon, version) in
// one hidden blob in the resource section, its unit table, and the entry
// points a host calls. Also writes each bitmap as a .bmp file beside it, for
// a look at the palette images.
//
//   kdx_mkpackage --name Kdx4 --host 4 --flags neverbuild --require vcl40 ...
//       --unit Kdx4:main --unit KdxReg:package:register --unit Kdx:implicit:init:finit ...
//       --init-order KdxData,Kdx,... --description TEXT --bitmap TKORDIX
//       --bitmap TQRKORDIX:2 --form TCODEEDITORDLG=FILE --icon --version 1.0.0.0 --out FILE.cpp

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "packages/PaletteBitmaps.h"
#include "platform/designer/Packages.h"

using namespace kdx;
using namespace kdx::palette;

namespace {

// The host's default program icon, 32 x 32 in 16 colours: a window with a
// navy title bar.
Image DrawMainIcon() {
    Image im(32, 32, White);
    im.Frame(0, 2, 31, 29, Black);
    im.Fill(1, 3, 30, 7, Navy);
    im.Fill(26, 4, 29, 6, Silver);
    im.Fill(1, 8, 30, 28, White);
    return im;
}

std::vector<uint8_t> Dib(const Image& Im) { return EncodeDib4(Im.W, Im.H, StandardPalette16, Im.Px); }

// An icon resource: the bitmap with double height, colour rows then the
// transparency mask (all opaque).
std::vector<uint8_t> IconImage(const Image& Im) {
    std::vector<uint8_t> dib = Dib(Im);
    const uint32_t height = static_cast<uint32_t>(Im.H) * 2;
    for (int i = 0; i < 4; ++i) dib[8 + i] = static_cast<uint8_t>(height >> (8 * i));
    dib.insert(dib.end(), static_cast<size_t>(Im.H) * 4, 0);  // 32 mask bits a row
    return dib;
}

std::vector<uint8_t> IconGroup(const Image& Im, size_t Bytes, uint16_t Id) {
    std::vector<uint8_t> g = {0, 0, 1, 0, 1, 0};  // reserved, type icon, one image
    g.push_back(static_cast<uint8_t>(Im.W));
    g.push_back(static_cast<uint8_t>(Im.H));
    g.push_back(16);  // colours
    g.push_back(0);
    g.insert(g.end(), {1, 0, 4, 0});  // planes, bits per pixel
    for (int i = 0; i < 4; ++i) g.push_back(static_cast<uint8_t>(Bytes >> (8 * i)));
    g.push_back(static_cast<uint8_t>(Id));
    g.push_back(static_cast<uint8_t>(Id >> 8));
    return g;
}

std::vector<std::string> Split(const std::string& S, char Sep) {
    std::vector<std::string> out;
    std::stringstream in(S);
    for (std::string part; std::getline(in, part, Sep);)
        if (!part.empty()) out.push_back(part);
    return out;
}

struct Unit {
    std::string Name;
    uint8_t Flags = 0;
    bool Init = false, FInit = false, Register = false;
};

std::string Ident(const std::string& Name) {
    std::string s;
    for (char c : Name) s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return s;
}

std::vector<uint8_t> ReadFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + Path);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBmp(const std::string& Path, const std::vector<uint8_t>& Dib) {
    std::vector<uint8_t> f = {'B', 'M'};
    const uint32_t size = static_cast<uint32_t>(14 + Dib.size()), offset = 14 + 40 + 16 * 4;
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(size >> (8 * i)));
    f.insert(f.end(), 4, 0);
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(offset >> (8 * i)));
    f.insert(f.end(), Dib.begin(), Dib.end());
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
}

int Run(int argc, char** argv) {
    std::string name, out, description, bmpDir;
    TPackageInfo info;
    info.Flags = pfPackageModule;
    std::vector<Unit> units;
    std::vector<std::string> initOrder;
    std::vector<TResource> resources;
    std::string formName;
    size_t formIndex = 0;
    bool icon = false;
    std::string version;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc && a != "--icon") throw std::invalid_argument(a + " needs a value");
        if (a == "--name") name = argv[++i];
        else if (a == "--host") info.HostVersion = std::stoi(argv[++i]);
        else if (a == "--flags") {
            for (const std::string& f : Split(argv[++i], ',')) {
                if (f == "neverbuild") info.Flags |= pfNeverBuild;
                else if (f == "designonly") info.Flags |= pfDesignOnly;
                else if (f == "runonly") info.Flags |= pfRunOnly;
                else if (f != "none") throw std::invalid_argument("unknown flag " + f);
            }
        } else if (a == "--require") info.Requires.push_back(argv[++i]);
        else if (a == "--unit") {
            const auto parts = Split(argv[++i], ':');
            Unit u{parts.at(0)};
            for (size_t p = 1; p < parts.size(); ++p) {
                const std::string& k = parts[p];
                if (k == "main") u.Flags |= ufMainUnit;
                else if (k == "package") u.Flags |= ufPackageUnit;
                else if (k == "implicit") u.Flags |= ufImplicitUnit;
                else if (k == "init") u.Init = true;
                else if (k == "finit") u.FInit = true;
                else if (k == "register") u.Register = true;
                else throw std::invalid_argument("unknown unit attribute " + k);
            }
            units.push_back(u);
        } else if (a == "--init-order") initOrder = Split(argv[++i], ',');
        else if (a == "--description") description = argv[++i];
        else if (a == "--bitmap") {
            const std::string b = argv[++i];
            Image im = b == "TKORDIX" ? DrawKordix()
                       : b == "TQRKORDIX" ? DrawReportKordix(false)
                       : b == "TQRKORDIX:2" ? DrawReportKordix(true)
                       : throw std::invalid_argument("no drawing for bitmap " + b);
            resources.push_back({TResourceType::Bitmap, Split(b, ':').at(0), Dib(im)});
        } else if (a == "--form") {
            const std::string f = argv[++i];
            const size_t eq = f.find('=');
            formName = f.substr(0, eq);
            formIndex = resources.size();
            resources.push_back({TResourceType::RCData, formName, ReadFile(f.substr(eq + 1))});
        } else if (a == "--icon") icon = true;
        else if (a == "--version") version = argv[++i];
        else if (a == "--bmp-dir") bmpDir = argv[++i];
        else if (a == "--out") out = argv[++i];
        else throw std::invalid_argument("unknown argument " + a);
    }
    if (name.empty() || out.empty() || info.HostVersion == 0) throw std::invalid_argument("--name, --host and --out are needed");

    // The unit table follows the initialization order; units not named there
    // follow in contains order, the main unit last.
    std::vector<const Unit*> table;
    for (const std::string& n : initOrder) {
        const Unit* found = nullptr;
        for (const Unit& u : units)
            if (u.Name == n) found = &u;
        if (!found) throw std::invalid_argument("--init-order names unit " + n + " the package does not contain");
        table.push_back(found);
    }
    for (const Unit& u : units)
        if (!(u.Flags & ufMainUnit) && std::find(table.begin(), table.end(), &u) == table.end()) table.push_back(&u);
    for (const Unit& u : units)
        if (u.Flags & ufMainUnit) table.push_back(&u);
    for (const Unit& u : units) info.Contains.push_back({u.Name, u.Flags});

    resources.insert(resources.begin(), {TResourceType::RCData, "PACKAGEINFO", EncodePackageInfo(info)});
    ++formIndex;
    if (!description.empty()) resources.push_back({TResourceType::RCData, "DESCRIPTION", EncodeUtf16(description)});
    if (icon) {
        const Image im = DrawMainIcon();
        const auto data = IconImage(im);
        resources.push_back({TResourceType::Icon, "1", data});
        resources.push_back({TResourceType::GroupIcon, "MAINICON", IconGroup(im, data.size(), 1)});
    }
    if (!version.empty()) {
        TVersionInfo v;
        const auto parts = Split(version, '.');
        for (size_t k = 0; k < 4 && k < parts.size(); ++k) v.FileVersion[k] = v.ProductVersion[k] = static_cast<uint16_t>(std::stoi(parts[k]));
        for (const char* key : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                                "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"})
            v.Strings.emplace_back(key, "");
        resources.push_back({TResourceType::Version, "1", EncodeVersionInfo(v)});
    }
    if (!bmpDir.empty())
        for (const TResource& r : resources)
            if (r.Type == TResourceType::Bitmap) WriteBmp(bmpDir + "/" + name + "-" + r.Name + ".bmp", r.Data);

    // Where the form's text starts in the blob: after the magic, the count and
    // each earlier resource's header and data.
    const std::vector<uint8_t> blob = EncodeResources(resources);
    size_t formOffset = 12;
    for (size_t k = 0; k < resources.size(); ++k) {
        formOffset += 2 + 1 + resources[k].Name.size() + 4;
        if (k == formIndex && !formName.empty()) break;
        formOffset += resources[k].Data.size();
    }

    std::ostringstream o;
    o << "// Generated by kdx_mkpackage: the main unit of package " << name << ".\n"
      << "#include <string_view>\n\n#include \"platform/designer/Packages.h\"\n\n";
    for (const Unit& u : units) {
        if (u.Init) o << "extern \"C\" void KdxUnit_" << Ident(u.Name) << "_Initialization();\n";
        if (u.FInit) o << "extern \"C\" void KdxUnit_" << Ident(u.Name) << "_Finalization();\n";
        if (u.Register) o << "namespace kdx::" << Ident(u.Name) << " { void Register(); }\n";
    }
    o << "\nnamespace {\n\n// The package's resources, found by name in the section " << kResourceSection << ".\n"
      << "__attribute__((section(\"" << kResourceSection << "\"), used, aligned(8)))\nconst unsigned char kResources["
      << blob.size() << "] = {";
    for (size_t k = 0; k < blob.size(); ++k) o << (k % 16 ? " " : "\n    ") << static_cast<int>(blob[k]) << ",";
    o << "\n};\n\nconst TPackageUnitEntry kUnits[] = {\n";
    for (const Unit* u : table)
        o << "    {" << (u->Init ? "KdxUnit_" + Ident(u->Name) + "_Initialization" : "nullptr") << ", "
          << (u->FInit ? "KdxUnit_" + Ident(u->Name) + "_Finalization" : "nullptr") << "},  // " << u->Name << "\n";
    o << "};\nconst char* const kUnitNames[] = {";
    for (const Unit* u : table) o << "\"" << u->Name << "\", ";
    o << "};\nconst TPackageInfoTable kTable = {" << table.size() << ", kUnits};\n\n"
      << "kdx::TPackageUnits& Units() {\n    static kdx::TPackageUnits units(kTable, \"" << name
      << "\", kUnitNames);\n    return units;\n}\n\n}  // namespace\n\n";
    if (!formName.empty())
        o << "namespace kdx {\n// The stored form, read from the package's own resources.\nextern const std::string_view " << formName
          << ";\nconst std::string_view " << formName << "(reinterpret_cast<const char*>(kResources) + " << formOffset
          << ", " << resources[formIndex].Data.size() << ");\n}  // namespace kdx\n\n";
    o << "#define KDX_EXPORT extern \"C\" __attribute__((visibility(\"default\")))\n"
      << "KDX_EXPORT void Initialize() { Units().Initialize(); }\n"
      << "KDX_EXPORT void Finalize() { Units().Finalize(); }\n"
      << "KDX_EXPORT const TPackageInfoTable* GetPackageInfoTable() __asm__(\"" << kPackageInfoTableSymbol << "\");\n"
      << "const TPackageInfoTable* GetPackageInfoTable() { return &kTable; }\n\n"
      << "// The same three under the main unit's qualified names.\n"
      << "KDX_EXPORT void MainInitialize() __asm__(\"" << name << ".Initialize\");\n"
      << "void MainInitialize() { Units().Initialize(); }\n"
      << "KDX_EXPORT void MainFinalize() __asm__(\"" << name << ".Finalize\");\n"
      << "void MainFinalize() { Units().Finalize(); }\n"
      << "KDX_EXPORT const TPackageInfoTable* MainGetPackageInfoTable() __asm__(\"" << name
      << ".GetPackageInfoTable\");\nconst TPackageInfoTable* MainGetPackageInfoTable() { return &kTable; }\n";
    for (const Unit& u : units)
        if (u.Register)
            o << "\nKDX_EXPORT void " << Ident(u.Name) << "_Register() __asm__(\"" << u.Name << ".Register\");\nvoid "
              << Ident(u.Name) << "_Register() { kdx::" << Ident(u.Name) << "::Register(); }\n";

    // Only a changed file is rewritten, so that an unchanged package is not rebuilt.
    const std::string text = o.str();
    std::ifstream old(out, std::ios::binary);
    std::stringstream oldText;
    oldText << old.rdbuf();
    if (!old || oldText.str() != text) std::ofstream(out, std::ios::binary) << text;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "kdx_mkpackage: " << e.what() << "\n";
        return 1;
    }
}
