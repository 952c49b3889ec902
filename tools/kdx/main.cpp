// The kdx program: draws barcodes with the library from the command line.

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/surfaces/AtomicFile.h"
#include "tools/kdx/Design.h"
#include "tools/kdx/Commands.h"
#include "tools/kdx/Host.h"
#include "tools/kdx/Options.h"
#include "tools/kdx/Printing.h"

namespace {

int Run(const std::vector<std::string>& args) {
    using namespace kdx::cli;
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
        const Invocation inv = ParseCommandLine(args);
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
                return RunSymbologies(std::cout, inv.Render.Verbose);
            case Command::Sheet:
                return RunSheet(inv.Sheet, std::cout, std::cerr);
            case Command::Report:
                return RunReport(inv.Report, std::cout, std::cerr);
            case Command::Printers:
                return RunPrinters(std::cout, std::cerr);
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

// Standard output through write(2), keeping the reason of the first failure
// (a full disk, /dev/full, a closed pipe's EIO): output that never reached
// its file is a failed run, whatever the command made of it.
class CheckedOutput : public std::streambuf {
public:
    CheckedOutput() { setp(FBuffer, FBuffer + sizeof FBuffer); }

    // Writes what is buffered; false once anything failed.
    bool Flush() {
        const char* p = pbase();
        while (p < pptr() && FError == 0) {
            const ssize_t n = write(STDOUT_FILENO, p, static_cast<size_t>(pptr() - p));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) FError = errno;
            else p += n;
        }
        setp(FBuffer, FBuffer + sizeof FBuffer);
        return FError == 0;
    }
    int Error() const { return FError; }

protected:
    int_type overflow(int_type C) override {
        if (!Flush()) return traits_type::eof();
        if (!traits_type::eq_int_type(C, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(C);
            pbump(1);
        }
        return traits_type::not_eof(C);
    }
    int sync() override { return Flush() ? 0 : -1; }

private:
    char FBuffer[1 << 16];
    int FError = 0;
};

// Flushes standard output and closes it; an error ends the run with status 1.
int FinishStandardOutput(CheckedOutput& Output, int Status) {
    bool ok = Output.Flush();
    int error = Output.Error();
    if (ok && close(STDOUT_FILENO) != 0 && errno != EBADF) {
        ok = false;
        error = errno;
    }
    if (ok) return Status;
    std::cerr << "kdx: cannot write standard output: " << std::strerror(error) << "\n";
    return Status == 0 ? 1 : Status;
}

}  // namespace

int main(int argc, char** argv) {
    CheckedOutput output;
    std::cout.rdbuf(&output);
    const int status = Run({argv + 1, argv + argc});
    const int finished = FinishStandardOutput(output, status);
    std::cout.rdbuf(nullptr);  // the buffer goes before the stream's own end
    return finished;
}
