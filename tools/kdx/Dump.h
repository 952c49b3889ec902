#pragma once
// The modules of a symbol on standard output, for comparing a symbol with
// other tools' output.

#include <iosfwd>

#include "runtime/Barcode.h"
#include "tools/kdx/Output.h"

namespace kdx::cli {

// Prints the symbol's module rows to Out (one line of '1' bar and '0' space
// per row; POSTNET's full bars, then all its bars); false, with the reason
// reported through Msg, when they cannot be read from the drawing.
bool DumpModules(const Barcode& Symbol, std::ostream& Out, Messages& Msg);

}  // namespace kdx::cli
