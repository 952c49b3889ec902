/*
 * Renders one barcode from the command's settings to a file, or hands off to the batch when a
 * database is named, and lists the known symbologies. RunRender first converts physical sizes,
 * then builds the symbol from a configured control, reports its warnings, optionally dumps its
 * modules, and writes it either through FileRenderer (monochrome PNG) or through the symbol's own
 * writer. RunSymbologies prints one aligned line per symbology, with details when verbose.
 */
#include "tools/kdx/Commands.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

#include "runtime/KdxData.h"
#include "runtime/Symbologies.h"
#include "tools/kdx/Batch.h"
#include "tools/kdx/Dump.h"
#include "tools/kdx/Output.h"
#include "tools/kdx/Physical.h"

namespace kdx::cli {

int RunRender(const RenderOptions& Given, std::ostream& Out, std::ostream& Err) {
    Messages msg(Err);
    RenderOptions O = Given;
    // Only when a physical bar width or height is given are the settings converted at Dpi; any
    // doubt about the conversion is a warning, not an error.
    if (Given.XDim > 0 || Given.BarHeight > 0) {
        std::string warning;
        O = PhysicalSettings(Given, Given.Dpi, warning);
        if (!warning.empty()) msg.Warning(0, warning);
    }
    // The batch gets the converted options, so every record is drawn at the same physical size.
    if (!O.Database.empty()) return RenderBatch(O, Out, Err);

    TKordix control;
    ApplySettings(control, O);
    std::optional<Barcode> symbol;
    try {
        symbol = Barcode::FromControl(control, O.Factor, TCheckOptions{O.FunctionChars}, O.Dpi);
    } catch (const BarcodeError& e) {
        msg.Error(Problem(e, control, O));
        return msg.Status();
    }
    for (const std::string& warning : symbol->Warnings()) msg.Warning(0, warning);
    if (O.Dump) {
        if (!DumpModules(*symbol, Out, msg)) return msg.Status();
        // With a dump and no output name, the dump is the whole result.
        if (O.Output.empty()) return 0;
    }
    CheckImageSize(symbol->Width(), symbol->Height());
    static constexpr FileFormat kFormats[] = {FileFormat::PNG, FileFormat::SVG, FileFormat::PDF};
    if (O.Mono && O.Kind == OutputKind::PNG) {
        // Text without antialiasing: drawn the way a batch draws its records.
        FileResult file = FileRenderer().Render(control, O, O.Output);
        if (!file.Warning.empty()) msg.Warning(0, file.Warning);
        if (!file.Written) {
            msg.Error(file.Error);
            return msg.Status();
        }
    } else {
        try {
            // The numeric value of O.Kind picks the entry of kFormats.
            symbol->Write(OutputFile(O.Output), kFormats[static_cast<int>(O.Kind)]);
        } catch (const BarcodeError& e) {
            msg.Error(e.what());
            return msg.Status();
        }
    }
    if (O.Verbose)
        Out << "wrote " << O.Output << " (" << symbol->Width() << " x " << symbol->Height() << ")\n";
    return 0;
}

int RunSymbologies(std::ostream& Out, bool Verbose) {
    size_t column = 0;
    // Names line up two spaces past the longest identifier: with identifiers of 4 and 7
    // characters, column is 7 and every name starts at position 9.
    for (const SymbologyRules& rules : Symbologies) column = std::max(column, rules.Identifier.size());
    const std::string indent(column + 2, ' ');
    for (const SymbologyRules& rules : Symbologies) {
        Out << rules.Identifier << std::string(column + 2 - rules.Identifier.size(), ' ') << rules.DisplayName
            << "\n";
        if (!Verbose) continue;
        Out << indent << "characters: " << rules.Characters << "\n";
        Out << indent << "check: " << rules.Check.Text << (rules.Check.Optional ? " (optional: --no-check)" : "")
            << "\n";
        Out << indent << "sample: " << rules.Sample << "\n";
    }
    return 0;
}

}  // namespace kdx::cli
