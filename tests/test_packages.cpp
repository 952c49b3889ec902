// Packages and registration: what kdx host reports for the built packages
// (palette pages, editors, verbs, unit initialization order, its errors),
// and the package information, exports and resources read back from the
// package files.

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "platform/classes/Filer.h"
#include "platform/designer/PackageHost.h"
#include "platform/designer/Packages.h"

namespace {

using namespace kdx;
namespace fs = std::filesystem;

// Host quotes this path before passing it to the shell, so a build directory containing spaces or
// single quotes still reaches the right binary.
const std::string kKdx = std::string(KDX_BIN_DIR) + "/kdx";
// Error row 6 expects this directory in kdx's "not found in" message, so the host's default search
// path must be exactly this directory.
const std::string kPackages = KDX_PACKAGE_DIR;
// Holds packages used only by the tests, Acme4 and NotPackage; the tests reach them through --path
// or a full file path.
const std::string kTestPackages = KDX_TEST_PACKAGE_DIR;

// Status holds the exit code of kdx host, or -1 when the process did not exit normally. That keeps
// it apart from the 0, 1 and 2 the tests expect. Out and Err hold everything written to stdout and
// stderr.
struct Result {
    int Status = -1;
    std::string Out, Err;
};

// Reads the file in binary mode, so PNG bytes and the stored form come back unchanged. A file that
// cannot be opened yields an empty string.
std::string Slurp(const fs::path& P) {
    std::ifstream in(P, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Wraps the text in single quotes for /bin/sh. Each embedded quote becomes '\'' (close the quote,
// add an escaped quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& S) {
    std::string q = "'";
    for (char c : S) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Owns a fresh directory under /tmp and deletes it, with everything in it, when the object goes
// out of scope. Host output files and the copied packages therefore last only as long as the test
// that needs them.
class TempDir {
public:
    TempDir() {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // string literal.
        char tmpl[] = "/tmp/kdx-packages-XXXXXX";
        FPath = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(FPath); }
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

// Runs kdx host with the arguments; stdout and stderr apart.
Result Host(const std::vector<std::string>& Args) {
    // Each run gets its own directory, so the captured output of different runs never mixes.
    TempDir t;
    std::string cmd = Quote(kKdx) + " host";
    for (const std::string& a : Args) cmd += " " + Quote(a);
    // Both streams go to files rather than pipes. Each is kept apart, and both are read in full
    // only after the process has ended, so neither can block.
    cmd += " >" + Quote((t.Path() / "out").string()) + " 2>" + Quote((t.Path() / "err").string());
    Result r;
    // std::system returns a wait status, not an exit code; WIFEXITED and WEXITSTATUS take the code
    // out of it.
    const int raw = std::system(cmd.c_str());
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.Out = Slurp(t.Path() / "out");
    r.Err = Slurp(t.Path() / "err");
    return r;
}

// getline drops each newline, so "a\nb\n" gives {"a", "b"} with no empty last line, and empty text
// gives an empty vector.
std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    std::istringstream in(Text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Splits a comma list and removes the leading spaces of each item, so "A, B, C" gives {"A", "B",
// "C"}. Trailing spaces are kept.
std::vector<std::string> Split(const std::string& S) {
    std::vector<std::string> parts;
    std::istringstream in(S);
    for (std::string p; std::getline(in, p, ',');) parts.push_back(p.substr(p.find_first_not_of(' ')));
    return parts;
}

// Only host 4 uses .bpl; every other version gets .dpl, so PackageFile("Kdx3", 3) is kPackages +
// "/Kdx3.dpl".
std::string PackageFile(const std::string& Name, int Host) {
    return kPackages + "/" + Name + (Host == 4 ? ".bpl" : ".dpl");
}

// ---- What the host reports

const std::vector<std::string> kKordixLines = {
    "component editor TKordix: TCodeEditor",
    "verbs TKordix: Edit Code Properties",
    "property editor TKordix.Code: TCodeProperty",
};

// Each row gives the arguments and the exact stdout lines in order. Every run must exit 0 with
// nothing on stderr, and comparing whole vectors also rules out reordered or extra lines.
TEST(Host, PalettePagesEditorsAndVerbsPerPackage) {
    struct Case {
        std::vector<std::string> Args;
        std::vector<std::string> Expected;
        const char* Note;
    };
    // Rows 0 and 4 expect the same output, so naming a package and giving its file path must
    // behave the same.
    const Case cases[] = {
        /* 0 */ {{"Kdx4"},
                 {"palette Data Controls: TKordix", "palette QReport: TQRKordix", kKordixLines[0], kKordixLines[1],
                  kKordixLines[2], "property editor TQRKordix.Code: TCodeProperty"},
                 "both components; no component editor for the report barcode, its Code still gets the dialog"},
        /* 1 */ {{"--host-version", "3", "Kdx3"},
                 {"palette Data Controls: TKordix", "palette QReport: TQRKordix", kKordixLines[0], kKordixLines[1],
                  kKordixLines[2], "property editor TQRKordix.Code: TCodeProperty"},
                 "host 3: the same registrations, classes taken from Kdx3Run"},
        /* 2 */ {{"--host-version", "3", "Kdx3Basic"},
                 {"palette Data Controls: TKordix", kKordixLines[0], kKordixLines[1], kKordixLines[2]},
                 "no report support"},
        /* 3 */ {{"--path", kPackages, "--path", kTestPackages, "Acme4"},
                 {"palette Data Controls: TKordix", "palette QReport: TQRKordix", "palette Samples: TAcmeBadge",
                  kKordixLines[0], kKordixLines[1], kKordixLines[2], "property editor TQRKordix.Code: TCodeProperty",
                  "property editor TAcmeBadge.Code: TCodeProperty"},
                 "another maker's TCode property gets TCodeProperty too"},
        /* 4 */ {{PackageFile("Kdx4", 4)}, {"palette Data Controls: TKordix", "palette QReport: TQRKordix",
                  kKordixLines[0], kKordixLines[1], kKordixLines[2], "property editor TQRKordix.Code: TCodeProperty"},
                 "a package given by its path"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // All rows run in one loop, so the trace puts the row number and its note into any failure
        // message.
        SCOPED_TRACE("row " + std::to_string(i) + ": " + cases[i].Note);
        const Result r = Host(cases[i].Args);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(Lines(r.Out), cases[i].Expected);
    }
}

// The initialize and finalize lines of a verbose run, by package.
struct UnitOrder {
    // Loaded and Unloaded list package names in the order of their load and unload lines. Init and
    // Final map each package to the unit list from its initialize or finalize line.
    std::vector<std::string> Loaded, Unloaded;  // packages
    std::map<std::string, std::vector<std::string>> Init, Final;
};

// Parses a verbose run line by line; a later line for the same package overwrites an earlier one
// in Init or Final.
UnitOrder Order(const std::string& Out) {
    UnitOrder o;
    for (const std::string& l : Lines(Out)) {
        const auto colon = l.find(": ");
        // For "load vcl40 (/p/vcl40.bpl)" this keeps the text between the prefix and the next
        // space, "vcl40". When there is no space, npos - 5 makes substr take the rest.
        if (l.starts_with("load ")) o.Loaded.push_back(l.substr(5, l.find(' ', 5) - 5));
        if (l.starts_with("unload ")) o.Unloaded.push_back(l.substr(7));
        // "initialize P: A, B" stores {"A", "B"} under "P"; the name runs from the end of the
        // prefix to the ": " separator.
        if (l.starts_with("initialize ")) o.Init[l.substr(11, colon - 11)] = Split(l.substr(colon + 2));
        if (l.starts_with("finalize ")) o.Final[l.substr(9, colon - 9)] = Split(l.substr(colon + 2));
    }
    return o;
}

// For each host version, it checks three things. Required packages load before the package that
// needs them, and unloading is the exact reverse. The named package initializes its units in the
// listed order. Every loaded package finalizes its units in the reverse of its initialize order.
TEST(Host, UnitsInitializeInDependencyOrderAndFinalizeInReverse) {
    struct Case {
        int HostVersion;
        std::string Package;
        std::vector<std::string> Packages;  // load order
        std::vector<std::string> Units;     // of the named package, main unit last
    };
    const Case cases[] = {
        /* 0 */ {4, "Kdx4", {"vcl40", "Vclx40", "Vcldb40", "Qrpt40", "Kdx4"},
                 {"KdxData", "Kdx", "QRKdx", "QRKdxReg", "KdxReg1", "KdxReg", "Kdx4"}},
        /* 1 */ {3, "Kdx3", {"vcl30", "vclx30", "vcldb30", "qrpt30", "Kdx3Run", "DclRxCtl", "Dclrxdb", "VclSmp30", "Kdx3"},
                 {"QRKdxReg", "KdxReg1", "KdxReg", "Kdx3"}},
        /* 2 */ {3, "Kdx3Basic", {"vcl30", "vclx30", "vcldb30", "qrpt30", "Kdx3Run", "Kdx3Basic"},
                 {"KdxReg1", "KdxReg", "Kdx3Basic"}},
        /* 3 */ {3, "Kdx3Run", {"vcl30", "vclx30", "vcldb30", "qrpt30", "Kdx3Run"}, {"KdxData", "Kdx", "QRKdx", "Kdx3Run"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Package);
        // -v makes the host print the load, initialize, register, finalize and unload lines that
        // Order parses.
        const Result r = Host({"-v", "--host-version", std::to_string(c.HostVersion), c.Package});
        // ASSERT stops here, because the map lookups below would throw if the run failed and
        // printed nothing.
        ASSERT_EQ(r.Status, 0) << r.Err;
        const UnitOrder o = Order(r.Out);
        EXPECT_EQ(o.Loaded, c.Packages);
        EXPECT_EQ(o.Unloaded, std::vector<std::string>(c.Packages.rbegin(), c.Packages.rend()));
        // at() throws if the package had no initialize line; gtest reports that as a failure of
        // this test.
        EXPECT_EQ(o.Init.at(c.Package), c.Units);
        for (const std::string& p : c.Packages) {
            SCOPED_TRACE(p);
            const std::vector<std::string>& init = o.Init.at(p);
            EXPECT_EQ(o.Final.at(p), std::vector<std::string>(init.rbegin(), init.rend()));
        }
        // Initialize and Register before the report, Finalize after it.
        const std::vector<std::string> lines = Lines(r.Out);
        // Returns the index of the first line that starts with Prefix. If none does, it returns
        // lines.size(), so a missing line counts as coming after every other line.
        const auto at = [&](const std::string& Prefix) {
            return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(Prefix); }) -
                   lines.begin();
        };
        // These order checks apply only to the design packages. They are skipped for Kdx3Run,
        // whose package info carries pfRunOnly.
        if (c.Package != "Kdx3Run") {
            EXPECT_LT(at("initialize " + c.Package), at("register " + c.Package));
            EXPECT_LT(at("register " + c.Package), at("palette Data Controls"));
            // at("palette") finds the first palette line of any page, so the whole report must
            // come before the package's finalize line.
            EXPECT_LT(at("palette"), at("finalize " + c.Package));
        }
        // Because at returns lines.size() when nothing matches, this passes only if some line
        // starts with "unload vcl".
        EXPECT_LT(at("unload vcl"), static_cast<long>(lines.size()));
    }
}

// The register line lists only units that export a Register procedure, in the order of the
// contains list. In Kdx4, KdxReg comes before QRKdxReg in that list, hence "KdxReg, QRKdxReg".
TEST(Host, RegistersTheUnitsThatHaveARegisterProcedureInContainsOrder) {
    const Result r4 = Host({"-v", "Kdx4"});
    const Result r3 = Host({"-v", "--host-version", "3", "Kdx3Basic"});
    // Keeps only the register lines. Each run must print exactly one, so no required package
    // reports a registration.
    const auto registered = [](const Result& R) {
        std::vector<std::string> out;
        for (const std::string& l : Lines(R.Out))
            if (l.starts_with("register ")) out.push_back(l);
        return out;
    };
    EXPECT_EQ(registered(r4), std::vector<std::string>{"register Kdx4: KdxReg, QRKdxReg"});
    EXPECT_EQ(registered(r3), std::vector<std::string>{"register Kdx3Basic: KdxReg"});
}

TEST(Host, ErrorsAreClearAndExitWithStatusOne) {
    // Only four packages are copied, so the search fails on Qrpt40, the one left out, when Kdx4
    // requires it.
    TempDir missing;  // Kdx4 without Qrpt40
    for (const char* p : {"Kdx4", "vcl40", "Vclx40", "Vcldb40"})
        fs::copy_file(PackageFile(p, 4), missing.Path() / (std::string(p) + ".bpl"));
    TempDir junk;
    // A text file with the package extension, which the loader must reject as not a shared
    // library.
    std::ofstream(junk.Path() / "Junk.bpl") << "not a library\n";
    // As the expected message says, this file loads as a shared library but carries no package
    // resources.
    const std::string notPackage = kTestPackages + "/NotPackage.bpl";

    struct Case {
        std::vector<std::string> Args;
        std::string Message;
        int Status;
    };
    // Row 7 points --path at a directory that does not exist, so the first failure is vcl40, which
    // the host itself requires, before Kdx4 is reached. Row 3 fails because the second package
    // registers a class the first one already did. Usage errors exit 2; failures while loading or
    // registering exit 1.
    const Case cases[] = {
        /* 0 */ {{"--path", missing.Path().string(), "Kdx4"},
                 "kdx: cannot load package Qrpt40 required by Kdx4: not found in " + missing.Path().string() + "\n", 1},
        /* 1 */ {{"--host-version", "3", PackageFile("Kdx4", 4)},
                 "kdx: cannot load package Kdx4: it is built for host version 4, not 3\n", 1},
        /* 2 */ {{PackageFile("Kdx3Basic", 3)}, "kdx: cannot load package Kdx3Basic: it is built for host version 3, not 4\n", 1},
        /* 3 */ {{"--host-version", "3", "Kdx3", "Kdx3Basic"},
                 "kdx: cannot register package Kdx3Basic: class TKordix is registered already by Kdx3\n", 1},
        /* 4 */ {{(junk.Path() / "Junk.bpl").string()},
                 "kdx: cannot load package Junk: " + (junk.Path() / "Junk.bpl").string() +
                     " is not a package: not a shared library\n", 1},
        /* 5 */ {{notPackage}, "kdx: cannot load package NotPackage: " + notPackage + " is not a package: no package resources\n", 1},
        /* 6 */ {{"Kdx5"}, "kdx: cannot load package Kdx5: not found in " + kPackages + "\n", 1},
        /* 7 */ {{"--path", missing.Path().string() + "/none", "Kdx4"},
                 "kdx: cannot load package vcl40 required by the host: not found in " + missing.Path().string() + "/none\n", 1},
        /* 8 */ {{"--host-version", "5", "Kdx4"}, "kdx: --host-version must be 3 or 4, not '5' (see kdx host --help)\n", 2},
        /* 9 */ {{}, "kdx: no package named (see kdx host --help)\n", 2},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const Result r = Host(cases[i].Args);
        EXPECT_EQ(r.Status, cases[i].Status);
        EXPECT_EQ(r.Err, cases[i].Message);
        // After any error no palette line may appear, so the report is never printed in part.
        EXPECT_EQ(r.Out.find("palette"), std::string::npos) << "no report after an error";
    }
}

// Kdx3 and Kdx3Basic both register TKordix, so Kdx3Basic fails to register. Even so, every loaded
// package must unload in reverse load order. Kdx3Basic's units must also finalize in the reverse
// of their initialize order.
TEST(Host, AFailedRegistrationStillFinalizesAndUnloadsEverything) {
    const Result r = Host({"-v", "--host-version", "3", "Kdx3", "Kdx3Basic"});
    EXPECT_EQ(r.Status, 1);
    const UnitOrder o = Order(r.Out);
    EXPECT_EQ(o.Unloaded, std::vector<std::string>(o.Loaded.rbegin(), o.Loaded.rend()));
    EXPECT_EQ(o.Final.at("Kdx3Basic"), (std::vector<std::string>{"Kdx3Basic", "KdxReg", "KdxReg1"}));
}

TEST(Host, WritesThePaletteBitmapsAsPng) {
    TempDir t;
    // --palette-dir makes the host write one PNG per palette class, named by the class name in
    // capitals.
    const Result r = Host({"--palette-dir", t.Path().string(), "Kdx4"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    for (const char* name : {"TKORDIX", "TQRKORDIX"}) {
        SCOPED_TRACE(name);
        const std::string png = Slurp(t.Path() / (std::string(name) + ".png"));
        ASSERT_GT(png.size(), 24u);
        // Bytes 1 to 3 of the PNG signature are the letters PNG; byte 0 is not a printable letter.
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // Width and height from the header.
        const auto be32 = [&](size_t At) {
            // Reads four bytes as a big-endian unsigned value. The uint8_t casts stop chars with
            // the top bit set from sign-extending.
            return (uint32_t(uint8_t(png[At])) << 24) | (uint32_t(uint8_t(png[At + 1])) << 16) |
                   (uint32_t(uint8_t(png[At + 2])) << 8) | uint8_t(png[At + 3]);
        };
        // The 8-byte signature, the 4-byte chunk length and the 4-byte IHDR type come first, so
        // the width sits at byte 16 and the height at 20. Both must be 24, the size of the palette
        // bitmaps.
        EXPECT_EQ(be32(16), 24u);
        EXPECT_EQ(be32(20), 24u);
    }
}

// ---- Package information read back from the files

TEST(PackageFiles, InformationAsTheTablesSay) {
    // Each row holds the expected PACKAGEINFO contents: host version, the whole flags word, the
    // requires list in file order, and the contains list with each unit's flag. It also holds the
    // description, if there is one.
    struct Case {
        std::string Name;
        int Host;
        uint32_t Flags;
        std::vector<std::string> Requires;
        std::vector<TContainedUnit> Contains;
        const char* Description;  // nullptr: none
    };
    // Short names for the three unit flags, which keep the contains lists in the rows readable.
    const uint8_t main = ufMainUnit, named = ufPackageUnit, implicit = ufImplicitUnit;
    const Case cases[] = {
        /* 0 */ {"Kdx4", 4, pfPackageModule | pfNeverBuild, {"Qrpt40", "Vcldb40", "Vclx40", "vcl40"},
                 {{"Kdx4", main}, {"KdxReg", named}, {"KdxReg1", implicit}, {"Kdx", implicit}, {"KdxData", implicit},
                  {"QRKdxReg", implicit}, {"QRKdx", implicit}},
                 "Kordix for Delphi 4"},
        /* 1 */ {"Kdx3", 3, pfPackageModule | pfDesignOnly,
                 {"Kdx3Run", "qrpt30", "Dclrxdb", "DclRxCtl", "VclSmp30", "vcldb30", "vclx30", "vcl30"},
                 {{"Kdx3", main}, {"KdxReg", named}, {"KdxReg1", implicit}, {"QRKdxReg", implicit}},
                 "Kordix for Delphi 3"},
        /* 2 */ {"Kdx3Basic", 3, pfPackageModule | pfDesignOnly, {"Kdx3Run", "vcldb30", "vclx30", "vcl30"},
                 {{"Kdx3Basic", main}, {"KdxReg", named}, {"KdxReg1", implicit}},
                 nullptr},
        /* 3 */ {"Kdx3Run", 3, pfPackageModule | pfRunOnly, {"vcl30", "vclx30", "vcldb30", "qrpt30"},
                 {{"Kdx3Run", main}, {"Kdx", named}, {"KdxData", named}, {"QRKdx", named}},
                 "Kordix runtime for Delphi 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Reads every resource in the package file; the PACKAGEINFO RCData entry must be among
        // them.
        const std::vector<TResource> res = ReadPackageResources(PackageFile(c.Name, c.Host));
        const TResource* infoRes = FindResource(res, TResourceType::RCData, "PACKAGEINFO");
        ASSERT_NE(infoRes, nullptr);
        const TPackageInfo info = DecodePackageInfo(infoRes->Data);
        EXPECT_EQ(info.HostVersion, c.Host);
        // The flags word is compared whole, so one extra or missing bit fails the row.
        EXPECT_EQ(info.Flags, c.Flags);
        // The comparison includes order: Kdx4 lists Qrpt40 first, while Kdx3Run lists vcl30 first.
        EXPECT_EQ(info.Requires, c.Requires);
        EXPECT_EQ(info.Contains, c.Contains);
        const TResource* desc = FindResource(res, TResourceType::RCData, "DESCRIPTION");
        if (c.Description) {
            ASSERT_NE(desc, nullptr);
            EXPECT_EQ(DecodeUtf16(desc->Data), c.Description);
            // The text is UTF-16 with a zero unit at the end, so the 19-character Kdx4 description
            // takes 2 * 20 = 40 bytes.
            EXPECT_EQ(desc->Data.size(), 2 * (std::string_view(c.Description).size() + 1)) << "UTF-16, zero-ended";
        } else {
            EXPECT_EQ(desc, nullptr);
        }
    }
}

// Opens each package file with dlopen and checks its exported symbols directly, without going
// through the host.
TEST(PackageFiles, ExportEntryPointsAndKeepResourcesHidden) {
    struct Case {
        std::string Name;
        int Host;
        int UnitCount;
        std::vector<std::string> Registers, NoRegisters;
    };
    const Case cases[] = {
        {"Kdx4", 4, 7, {"KdxReg.Register", "QRKdxReg.Register"}, {}},
        {"Kdx3", 3, 4, {"KdxReg.Register", "QRKdxReg.Register"}, {}},
        {"Kdx3Basic", 3, 3, {"KdxReg.Register"}, {"QRKdxReg.Register"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // RTLD_NOW resolves every symbol at open time, so an unresolved dependency shows up here
        // in dlerror(). RTLD_LOCAL keeps the package's symbols out of the global scope.
        void* h = dlopen(PackageFile(c.Name, c.Host).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr) << dlerror();
        // The table's UnitCount must equal the length of the package's contains list: 7 for Kdx4,
        // 4 for Kdx3, 3 for Kdx3Basic.
        auto table = reinterpret_cast<const TPackageInfoTable* (*)()>(dlsym(h, "$GetPackageInfoTable"));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table()->UnitCount, c.UnitCount);
        // The package-qualified name must return the very same table pointer as the bare entry
        // point.
        auto mainTable = reinterpret_cast<const TPackageInfoTable* (*)()>(dlsym(h, (c.Name + ".GetPackageInfoTable").c_str()));
        ASSERT_NE(mainTable, nullptr);
        EXPECT_EQ(mainTable(), table());
        // Initialize and Finalize must be exported both bare and under the package-qualified name.
        for (const char* s : {"Initialize", "Finalize"}) {
            EXPECT_NE(dlsym(h, s), nullptr) << s;
            EXPECT_NE(dlsym(h, (c.Name + "." + s).c_str()), nullptr) << s;
        }
        for (const std::string& s : c.Registers) EXPECT_NE(dlsym(h, s.c_str()), nullptr) << s;
        // Kdx3Basic does not contain QRKdxReg, so it must not export that unit's Register.
        for (const std::string& s : c.NoRegisters) EXPECT_EQ(dlsym(h, s.c_str()), nullptr) << s;
        // The dialog's stored form is the design layer's, one for every package.
        Dl_info where{};
        // dladdr reports which shared object defines the symbol. Expecting libkdx-design.so shows
        // the package uses the design layer's copy of the form rather than one of its own.
        void* form = dlsym(h, "_ZN3kdx14TCODEEDITORDLGE");
        ASSERT_NE(form, nullptr);
        ASSERT_NE(dladdr(form, &where), 0);
        EXPECT_NE(std::string(where.dli_fname).find("libkdx-design.so"), std::string::npos) << where.dli_fname;
        // Matches the dlopen of this case, so each package's reference is released before the next
        // case.
        dlclose(h);
    }
}

// ---- Resources

TDib Bitmap(const std::string& Package, int Host, const std::string& Name) {
    // Reads the package's resources and decodes the bitmap with this name. It throws instead of
    // returning an empty image, so a missing bitmap fails the test with its name in the message.
    const std::vector<TResource> res = ReadPackageResources(PackageFile(Package, Host));
    const TResource* r = FindResource(res, TResourceType::Bitmap, Name);
    if (!r) throw std::runtime_error(Package + " has no bitmap " + Name);
    return DecodeDib(r->Data);
}

// Indices into StandardPalette16, compared against d.Indices.
enum : uint8_t { kBlack = 0, kNavy = 4, kSilver = 7, kBlue = 12, kWhite = 15 };

TEST(PackageFiles, PaletteBitmapsAreSmall16ColourImagesOnSilver) {
    struct Case {
        std::string Package;
        int Host;
        std::string Name;
    };
    const Case cases[] = {
        {"Kdx4", 4, "TKORDIX"}, {"Kdx4", 4, "TQRKORDIX"}, {"Kdx3", 3, "TKORDIX"},
        {"Kdx3", 3, "TQRKORDIX"}, {"Kdx3Basic", 3, "TKORDIX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Package + " " + c.Name);
        // Each listed package must carry the bitmap. Every image must be 24 x 24 at 4 bits per
        // pixel and use the standard 16-colour palette entry for entry.
        const TDib d = Bitmap(c.Package, c.Host, c.Name);
        EXPECT_EQ(d.Width, 24);
        EXPECT_EQ(d.Height, 24);
        EXPECT_EQ(d.BitCount, 4);
        EXPECT_EQ(d.Palette, std::vector<uint32_t>(std::begin(StandardPalette16), std::end(StandardPalette16)));
        // Indices is row-major with 24 entries per row and row 0 first, so px(5, 3) reads index 3
        // * 24 + 5 = 77.
        const auto px = [&](int X, int Y) { return d.Indices[static_cast<size_t>(Y) * 24 + X]; };
        // The top and bottom rows must be silver along their whole width.
        for (int i = 0; i < 24; ++i) {
            EXPECT_EQ(px(i, 0), kSilver);
            EXPECT_EQ(px(i, 23), kSilver);
        }
        EXPECT_EQ(px(0, 22), kSilver);  // bottom-left corner
        EXPECT_EQ(px(1, 21), kSilver);
        // A few telling pixels tell the barcode image from the report image without comparing
        // every pixel.
        if (c.Name == "TKORDIX") {
            EXPECT_EQ(px(2, 2), kBlack) << "the table grid, upper left";
            EXPECT_EQ(px(3, 3), kWhite);
            EXPECT_EQ(px(21, 21), kBlack) << "the box's frame, lower right";
            EXPECT_EQ(px(8, 20), kWhite) << "inside the box";
        } else {
            EXPECT_EQ(px(5, 3), kNavy) << "title line";
            EXPECT_EQ(px(12, 3), kBlue);
            EXPECT_EQ(px(5, 7), kBlack) << "text line";
            EXPECT_EQ(px(5, 18), kBlack) << "bars along the bottom";
            EXPECT_EQ(px(6, 18), kWhite);
        }
    }
    // The palette image of the barcode control is the same in all three.
    EXPECT_EQ(Bitmap("Kdx4", 4, "TKORDIX").Indices, Bitmap("Kdx3", 3, "TKORDIX").Indices);
    // The palettes are already known to match, so equal index arrays mean the three barcode images
    // are identical.
    EXPECT_EQ(Bitmap("Kdx4", 4, "TKORDIX").Indices, Bitmap("Kdx3Basic", 3, "TKORDIX").Indices);
    // Kdx3's report image carries a black digit 2 in its upper right.
    const TDib four = Bitmap("Kdx4", 4, "TQRKORDIX"), three = Bitmap("Kdx3", 3, "TQRKORDIX");
    // Counts black pixels in the 3 x 5 block at x 19..21, y 1..5. The digit takes 11 of those 15
    // pixels in Kdx3, while Kdx4's image has none there.
    int blackUpperRight4 = 0, blackUpperRight3 = 0;
    for (int y = 1; y <= 5; ++y)
        for (int x = 19; x <= 21; ++x) {
            blackUpperRight4 += four.Indices[static_cast<size_t>(y) * 24 + x] == kBlack;
            blackUpperRight3 += three.Indices[static_cast<size_t>(y) * 24 + x] == kBlack;
        }
    EXPECT_EQ(blackUpperRight4, 0);
    EXPECT_EQ(blackUpperRight3, 11) << "a 3 x 5 digit 2";
}

// Each row says which optional resources the package carries. The TKORDIX bitmap and the
// TCODEEDITORDLG form are required in every package.
TEST(PackageFiles, ResourcesEachPackageCarries) {
    struct Case {
        std::string Package;
        int Host;
        bool ReportBitmap, Description, Icon, Version;
    };
    const Case cases[] = {
        {"Kdx4", 4, true, true, true, true},
        {"Kdx3", 3, true, true, false, false},
        {"Kdx3Basic", 3, false, false, false, false},
    };
    // The source form is read once; every package's TCODEEDITORDLG resource must equal it byte for
    // byte.
    const std::string form = Slurp(std::string(KDX_SOURCE_DIR) + "/design/KdxReg1.kfm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Package);
        const std::vector<TResource> res = ReadPackageResources(PackageFile(c.Package, c.Host));
        EXPECT_NE(FindResource(res, TResourceType::Bitmap, "TKORDIX"), nullptr);
        EXPECT_EQ(FindResource(res, TResourceType::Bitmap, "TQRKORDIX") != nullptr, c.ReportBitmap);
        EXPECT_EQ(FindResource(res, TResourceType::RCData, "DESCRIPTION") != nullptr, c.Description);
        EXPECT_EQ(FindResource(res, TResourceType::GroupIcon, "MAINICON") != nullptr, c.Icon);
        // The version resource is looked up under the name "1".
        EXPECT_EQ(FindResource(res, TResourceType::Version, "1") != nullptr, c.Version);
        const TResource* dlg = FindResource(res, TResourceType::RCData, "TCODEEDITORDLG");
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(std::string(dlg->Data.begin(), dlg->Data.end()), form) << "the same stored form everywhere";
    }
}

TEST(PackageFiles, Kdx4CarriesVersionOneAndTheDefaultIcon) {
    const std::vector<TResource> res = ReadPackageResources(PackageFile("Kdx4", 4));
    // FileVersion and ProductVersion each hold four 16-bit parts, compared here as 1.0.0.0.
    const TVersionInfo v = DecodeVersionInfo(FindResource(res, TResourceType::Version, "1")->Data);
    EXPECT_EQ(std::vector<uint16_t>(v.FileVersion, v.FileVersion + 4), (std::vector<uint16_t>{1, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint16_t>(v.ProductVersion, v.ProductVersion + 4), (std::vector<uint16_t>{1, 0, 0, 0}));
    EXPECT_FALSE(v.Strings.empty());
    // The string table must have entries, and every value in it must be empty.
    for (const auto& [key, value] : v.Strings) EXPECT_EQ(value, "") << key;

    const TResource* group = FindResource(res, TResourceType::GroupIcon, "MAINICON");
    ASSERT_NE(group, nullptr);
    // An icon group is a 6-byte header followed by one 14-byte entry per image, so 20 bytes means
    // exactly one image.
    ASSERT_EQ(group->Data.size(), 6u + 14u);  // one image
    EXPECT_EQ(group->Data[6], 32);            // width
    EXPECT_EQ(group->Data[7], 32);            // height
    EXPECT_EQ(group->Data[8], 16);            // colours
    // The last two bytes of the entry are the little-endian id of the icon resource, which is
    // looked up by its decimal name.
    const uint16_t id = group->Data[18] | group->Data[19] << 8;
    const TResource* icon = FindResource(res, TResourceType::Icon, std::to_string(id));
    ASSERT_NE(icon, nullptr);
    // The bitmap header says twice the height: colour rows, then the mask.
    const auto& b = icon->Data;
    // Reads four bytes as little-endian. In the bitmap header, the width sits at byte 4, the
    // height at byte 8 and the bit count at byte 14.
    const auto le32 = [&](size_t At) { return b[At] | b[At + 1] << 8 | b[At + 2] << 16 | b[At + 3] << 24; };
    EXPECT_EQ(le32(4), 32);
    EXPECT_EQ(le32(8), 64);
    EXPECT_EQ(b[14], 4);  // bits per pixel
    // 40 + 16 * 4 palette bytes + 32 rows * 16 bytes (32 pixels at 4 bits) + 32 rows * 4 bytes of
    // mask gives 744 bytes.
    EXPECT_EQ(b.size(), 40u + 16 * 4 + 32 * 16 + 32 * 4) << "header, 16 colours, 4-bit rows, 1-bit mask rows";
}

// The verb opens the dialog read from the package's own stored form.
TEST(PackageModel, TheVerbOpensTheDialogFromEachDesignPackage) {
    struct Case {
        int Host;
        std::string Package;
    };
    // Each design package is loaded into this process, and its first palette entry must be
    // TKordix.
    for (const Case& c : {Case{4, "Kdx4"}, Case{3, "Kdx3"}, Case{3, "Kdx3Basic"}}) {
        SCOPED_TRACE(c.Package);
        // Takes the host version and the list of directories to search for packages.
        TPackageHost host(c.Host, {kPackages});
        host.Load(c.Package);
        const std::vector<TPaletteEntry> palette = host.Design()->Palette();
        ASSERT_FALSE(palette.empty());
        EXPECT_EQ(palette[0].Class->ClassName, "TKordix");
        // ExecuteVerb returns what the verb produced: verb 0 must produce exactly this one entry,
        // and verb 1 nothing.
        EXPECT_EQ(host.Design()->ExecuteVerb(*palette[0].Class, 0),
                  std::vector<std::string>{"BarCode Properties Editor"});
        EXPECT_TRUE(host.Design()->ExecuteVerb(*palette[0].Class, 1).empty()) << "verb 1 does nothing";
        // The report barcode has no component editor of its own, so its verb 0 produces nothing.
        if (palette.size() > 1) {  // the report barcode: the default editor, no verb
            EXPECT_TRUE(host.Design()->ExecuteVerb(*palette[1].Class, 0).empty());
        }
    }
}

// ---- The package model

TEST(PackageModel, DamagedResourcesAreRefusedNotReadPastTheirEnd) {
    // One bitmap resource with three data bytes must survive the round trip unchanged.
    const std::vector<uint8_t> good = EncodeResources({{TResourceType::Bitmap, "TKORDIX", {1, 2, 3}}});
    EXPECT_EQ(DecodeResources(good).at(0).Data, (std::vector<uint8_t>{1, 2, 3}));
    // Every shorter prefix, from 0 bytes to size - 1, must throw EPackageFormat. So the decoder
    // must check each length before it reads.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(DecodeResources(std::span(good).first(cut)), EPackageFormat);
    }
    // Package info must likewise round-trip, and must be refused when it is cut short by one byte.
    TPackageInfo info{pfPackageModule, 4, {"vcl40"}, {{"Kdx4", ufMainUnit}}};
    const std::vector<uint8_t> enc = EncodePackageInfo(info);
    EXPECT_EQ(DecodePackageInfo(enc).Contains, info.Contains);
    EXPECT_THROW(DecodePackageInfo(std::span(enc).first(enc.size() - 1)), EPackageFormat);
}

TEST(PackageModel, UnitsInitializeOnceAndFinalizeOnlyWhatRan) {
    // static so that the captureless lambdas in the unit tables can reach it; a captureless lambda
    // may use a static local without capturing it.
    static std::vector<std::string> calls;
    calls.clear();
    // The middle unit has no procedures. The journal below still lists B, while the call list
    // shows only A and C.
    static const TPackageUnitEntry units[] = {
        {[] { calls.push_back("init A"); }, [] { calls.push_back("fin A"); }},
        {nullptr, nullptr},
        {[] { calls.push_back("init C"); }, [] { calls.push_back("fin C"); }},
    };
    static const TPackageInfoTable table{3, units};
    static const char* const names[] = {"A", "B", "C"};
    TPackageUnits p(table, "P", names);
    // Empties the journal of events from earlier tests, so the later call returns only this test's
    // events.
    TakeUnitJournal();
    p.Initialize();
    // The second Initialize must call nothing, and likewise the second Finalize.
    p.Initialize();  // once
    p.Finalize();
    p.Finalize();  // nothing left
    EXPECT_EQ(calls, (std::vector<std::string>{"init A", "init C", "fin C", "fin A"}));
    std::vector<std::string> journal;
    for (const TUnitEvent& e : TakeUnitJournal()) journal.push_back((e.Initialization ? "+" : "-") + e.Unit);
    // Units finalize in reverse, C before A, and the journal counts B on both the way in and the
    // way out.
    EXPECT_EQ(journal, (std::vector<std::string>{"+A", "+B", "+C", "-C", "-B", "-A"}));

    // A unit whose initialization throws is not finalized; those before it are.
    calls.clear();
    // B's initialization throws, so B must not be finalized, but A, which ran before it, must be.
    static const TPackageUnitEntry failing[] = {
        {[] { calls.push_back("init A"); }, [] { calls.push_back("fin A"); }},
        {[] { throw std::runtime_error("boom"); }, [] { calls.push_back("fin B"); }},
    };
    static const TPackageInfoTable failingTable{2, failing};
    // The table's count of 2 means only the first two of the three names are used.
    TPackageUnits q(failingTable, "Q", names);
    EXPECT_THROW(q.Initialize(), std::runtime_error);
    q.Finalize();
    EXPECT_EQ(calls, (std::vector<std::string>{"init A", "fin A"}));
}

// The host and its packages share one copy of each layer: a class a
// package's unit registers is found by the host's lookup (and gone once the
// package is finalized), and the registry a package calls is the host's.
TEST(PackageModel, OneCopyOfEachLayerInTheProcess) {
    // The inner scope destroys the host before the check below that the class is gone.
    for (int version : {4, 3}) {
        SCOPED_TRACE(version);
        const std::string runtime = version == 4 ? "Kdx4" : "Kdx3Run";
        {
            TPackageHost host(version, {kPackages});
            host.Load(version == 4 ? "Kdx4" : "Kdx3");
            // GetClass is the host's class lookup; it must find the classes the package's units
            // registered.
            EXPECT_NE(GetClass("TKordix"), nullptr) << "registered by " << runtime << ", seen by the host";
            EXPECT_NE(GetClass("TQRKordix"), nullptr);
            // What a package calls is the host's own code, not a copy of it.
            const TClassInfo* (*getClass)(std::string_view) = &GetClass;
            for (const std::string& package : {runtime, std::string(version == 4 ? "vcl40" : "vcl30")}) {
                // RTLD_NOLOAD returns a handle only for an object the host has already loaded, and
                // never loads another copy. The symbol must resolve to the host's own GetClass
                // address.
                void* h = dlopen(PackageFile(package, version).c_str(), RTLD_NOW | RTLD_NOLOAD);
                ASSERT_NE(h, nullptr) << package;
                EXPECT_EQ(dlsym(h, "_ZN3kdx8GetClassESt17basic_string_viewIcSt11char_traitsIcEE"),
                          reinterpret_cast<void*>(getClass))
                    << package;
                dlclose(h);
            }
        }
        // Once the host is destroyed and its packages are finalized, the lookup returns nullptr.
        EXPECT_EQ(GetClass("TKordix"), nullptr) << "finalized with its package";
    }
}

TEST(PackageModel, HostInProcessLoadsRegistersAndUnloads) {
    std::vector<std::string> trace;
    {
        TPackageHost host(4, {kPackages});
        // Trace is set before Load so that the very first load line is captured.
        host.Trace = [&](const std::string& L) { trace.push_back(L); };
        host.Load("Kdx4");
        ASSERT_NE(host.Design(), nullptr);
        const std::vector<TPaletteEntry> palette = host.Design()->Palette();
        // Kdx4 puts exactly two entries on the palette, the barcode first and the report barcode
        // second.
        ASSERT_EQ(palette.size(), 2u);
        EXPECT_EQ(palette[0].Package, "Kdx4");
        // The bitmap for an entry is named by its class name in capitals.
        const TResource* bmp = host.PaletteBitmap(palette[1]);
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(bmp->Name, "TQRKORDIX");
        host.Load("Kdx4");  // loaded already: nothing happens
        // vcl40, Vclx40, Vcldb40, Qrpt40 and Kdx4 make five; loading Kdx4 again must add none.
        EXPECT_EQ(host.Packages().size(), 5u);
    }
    // The trace covers the host's destruction. It ends with unloading vcl40, the first package
    // loaded, and starts with its load line giving the file path.
    EXPECT_EQ(trace.back(), "unload vcl40");
    EXPECT_EQ(trace.front(), "load vcl40 (" + kPackages + "/vcl40.bpl)");
    // Loading again after unloading registers afresh.
    TPackageHost again(4, {kPackages});
    again.Load("Kdx4");
    EXPECT_EQ(again.Design()->Palette().size(), 2u);
}

}  // namespace
