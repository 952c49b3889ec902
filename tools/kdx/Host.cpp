/*
 * Parses the host subcommand's arguments and loads each named package into a TPackageHost in
 * command-line order. It then prints what the packages registered: palette pages with their
 * classes, component editors with their verbs, property editors and, with --palette-dir, palette
 * bitmaps written as PNG. A bad command line exits 2 before any package is loaded. A failure while
 * loading or reporting exits 1 after the output so far is flushed. UnloadAll runs on both the
 * success path and the failure path.
 */
#include "tools/kdx/Host.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "platform/designer/PackageHost.h"
#include "platform/surfaces/RasterCanvas.h"

namespace kdx::cli {

namespace {

constexpr const char* kHelp =
    "usage: kdx host [--host-version 3|4] [--path DIR]... [--palette-dir DIR] [-v] PACKAGE...\n"
    "\n"
    "Loads each PACKAGE (a name, searched as NAME.bpl for host version 4 and\n"
    "NAME.dpl for 3, or the path of a package file) with the packages it\n"
    "requires, first, into a design host; calls Initialize and the Register\n"
    "procedure of every unit it contains, and prints the palette pages with\n"
    "their classes, the component editors with their verbs and the property\n"
    "editors the packages registered. On exit the packages are finalized and\n"
    "unloaded in the reverse order.\n"
    "\n"
    "  --host-version N   the host version, 3 or 4 (default 4)\n"
    "  --path DIR         a folder to search for packages (repeatable; default\n"
    "                     the packages folder beside the program)\n"
    "  --palette-dir DIR  also writes each palette bitmap as DIR/NAME.png\n"
    "  -v, --verbose      tells what the host does: load, initialize, register,\n"
    "                     finalize, unload\n";

struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Prefers the install layout, the package folder relative to the parent of the program's
// directory. It falls back to the build-tree folder when /proc cannot be read or the installed
// folder is absent.
std::string DefaultPackageDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path installed = exe.parent_path().parent_path() / KDX_PACKAGE_INSTALL_DIR;
        if (std::filesystem::is_directory(installed, ec)) return installed.string();
    }
    return KDX_BUILD_PACKAGE_DIR;
}

// A 24-bit image of a palette bitmap, written as PNG.
void WritePng(const TResource& Bitmap, const std::string& Path) {
    const TDib dib = DecodeDib(Bitmap.Data);
    RasterCanvas image(dib.Width, dib.Height);
    for (int y = 0; y < dib.Height; ++y)
        for (int x = 0; x < dib.Width; ++x) {
            // Each pixel is an index into the palette; at() throws std::out_of_range for an index
            // past its end, which RunHost reports with status 1.
            const uint32_t c = dib.Palette.at(dib.Indices[static_cast<size_t>(y) * dib.Width + x]);
            // The palette entry is read as 0xRRGGBB: bits 16 to 23 are red, 8 to 15 green, 0 to 7
            // blue.
            image.Brush.SetColor(RGB(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)));
            image.FillRect(Rect(x, y, x + 1, y + 1));
        }
    std::string error;
    // A failed save throws with the canvas's message, which ends the report at this bitmap.
    if (!image.SavePng(Path, &error)) throw std::runtime_error(error);
}

void Report(TPackageHost& Host, const std::string& PaletteDir, std::ostream& Out) {
    const TDesignIntf& d = *Host.Design();
    const std::vector<TPaletteEntry> palette = d.Palette();
    // One line per page, pages and classes in registration order.
    std::vector<std::pair<std::string, std::vector<std::string>>> pages;
    for (const TPaletteEntry& e : palette) {
        // A linear search keeps pages in the order their first class was registered; a page seen
        // again gets its class appended instead of a new line.
        auto it = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.first == e.Page; });
        if (it == pages.end()) it = pages.insert(pages.end(), {e.Page, {}});
        it->second.push_back(std::string(e.Class->ClassName));
    }
    for (const auto& [page, classes] : pages) {
        Out << "palette " << page << ":";
        for (size_t i = 0; i < classes.size(); ++i) Out << (i ? ", " : " ") << classes[i];
        Out << "\n";
    }
    for (const TPaletteEntry& e : palette) {
        const TComponentDesign design = d.DescribeComponent(*e.Class);
        const std::string cls(e.Class->ClassName);
        // Classes without a component editor print neither an editor nor a verbs line; property
        // editors are listed for every class that has them.
        if (!design.ComponentEditor.empty()) {
            Out << "component editor " << cls << ": " << design.ComponentEditor << "\n";
            Out << "verbs " << cls << ":";
            for (size_t i = 0; i < design.Verbs.size(); ++i) Out << (i ? ", " : " ") << design.Verbs[i];
            Out << "\n";
        }
        for (const auto& [prop, editor] : design.PropertyEditors)
            Out << "property editor " << cls << "." << prop << ": " << editor << "\n";
    }
    if (!PaletteDir.empty()) {
        // create_directories throws when it cannot make the folder, so by then the text report has
        // already been printed.
        std::filesystem::create_directories(PaletteDir);
        for (const TPaletteEntry& e : palette) {
            const TResource* bmp = Host.PaletteBitmap(e);
            if (!bmp) continue;  // the host shows its default image
            // Files are named after the bitmap resource's name, not the class, so entries sharing
            // a resource name write the same file.
            const std::string path = (std::filesystem::path(PaletteDir) / (bmp->Name + ".png")).string();
            WritePng(*bmp, path);
            Out << "bitmap " << e.Class->ClassName << ": " << path << "\n";
        }
    }
}

}  // namespace

int RunHost(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
    int hostVersion = 4;
    std::vector<std::string> path, packages;
    std::string paletteDir;
    bool verbose = false;
    try {
        for (size_t i = 0; i < Args.size(); ++i) {
            const std::string& a = Args[i];
            // Takes the next argument as the option's value and moves i past it; when none follows
            // it throws Usage naming the option.
            const auto value = [&]() -> const std::string& {
                if (i + 1 >= Args.size()) throw Usage("missing value of " + a);
                return Args[++i];
            };
            if (a == "--help" || a == "-h") {
                Out << kHelp;
                return 0;
            } else if (a == "--host-version") {
                const std::string& v = value();
                if (v != "3" && v != "4") throw Usage("--host-version must be 3 or 4, not '" + v + "'");
                // v is exactly "3" or "4" here, so its first character gives the number.
                hostVersion = v[0] - '0';
            } else if (a == "--path") {
                path.push_back(value());
            } else if (a == "--palette-dir") {
                paletteDir = value();
                if (paletteDir == "-") throw Usage("--palette-dir names a directory; - (standard output) is none");
            } else if (a == "-v" || a == "--verbose") {
                verbose = true;
            } else if (a == "--") {
                // Everything after "--" is a package name, even one starting with a dash.
                packages.insert(packages.end(), Args.begin() + static_cast<long>(i) + 1, Args.end());
                break;
            } else if (a.starts_with("-")) {
                throw Usage("unknown option '" + a + "'");
            } else {
                packages.push_back(a);
            }
        }
        if (packages.empty()) throw Usage("no package named");
    } catch (const Usage& e) {
        Err << "kdx: " << e.what() << " (see kdx host --help)\n";
        return 2;
    }
    // The default folder is used only when no --path was given; given folders replace it instead
    // of adding to it.
    if (path.empty()) path.push_back(DefaultPackageDir());

    TPackageHost host(hostVersion, path);
    // Trace lines go to standard output, interleaved with the report lines.
    if (verbose) host.Trace = [&](const std::string& Line) { Out << Line << "\n"; };
    int status = 0;
    try {
        for (const std::string& p : packages) host.Load(p);
        Report(host, paletteDir, Out);
    } catch (const std::exception& e) {
        // Flushing Out first keeps the report lines written so far ahead of the error when both
        // streams reach one terminal.
        Out.flush();
        Err << "kdx: " << e.what() << "\n";
        status = 1;
    }
    host.UnloadAll();
    return status;
}

}  // namespace kdx::cli
