// The kdx program: draws barcodes with the library from the command line.

#include <malloc.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/surfaces/AtomicFile.h"
#include "tools/kdx/Design.h"
#include "tools/kdx/Commands.h"
#include "tools/kdx/Host.h"
#include "tools/kdx/Options.h"

int main(int argc, char** argv) {
    using namespace kdx::cli;
    // `kdx design ...` and `kdx help design` belong to kdx-design.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "design") return ExecDesign({args.begin() + 1, args.end()});
    if (args.size() == 2 && args[0] == "help" && args[1] == "design") return ExecDesign({"--help"});
    // An interrupted run leaves no temporary file behind.
    kdx::InstallInterruptCleanup();
    // Each file of a batch takes and frees a few hundred KB (the image,
    // libpng's compressor); without a high trim threshold that memory is
    // handed back to the kernel and taken again for every file.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // kdx host parses its own options.
    if (!args.empty() && args[0] == "host") return RunHost({args.begin() + 1, args.end()}, std::cout, std::cerr);
    if (args.size() == 2 && args[0] == "help" && args[1] == "host") return RunHost({"--help"}, std::cout, std::cerr);
    try {
        const Invocation inv = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        switch (inv.Cmd) {
            case Command::Help:
                std::cout << HelpText(inv.HelpFor);
                return 0;
            case Command::Version:
                std::cout << VersionText();
                return 0;
            case Command::Render:
                return RunRender(inv.Render, std::cout, std::cerr);
            case Command::Print:
                return RunPrint(inv.Render, std::cout, std::cerr);
            case Command::Symbologies:
                return RunSymbologies(std::cout);
            case Command::Sheet:
                return RunSheet(inv.Sheet, std::cout, std::cerr);
            case Command::Report:
                return RunReport(inv.Report, std::cout, std::cerr);
        }
    } catch (const UsageError& e) {
        std::cerr << "kdx: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "kdx: " << e.what() << "\n";
        return 1;
    }
    return 1;
}
