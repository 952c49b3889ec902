#include "tools/kdx/Dump.h"

#include <ostream>

namespace kdx::cli {

bool DumpModules(const Barcode& Symbol, std::ostream& Out, Messages& Msg) {
    try {
        for (const std::string& row : Symbol.Modules()) Out << row << "\n";
        return true;
    } catch (const BarcodeError& e) {
        Msg.Error(e.what());
        return false;
    }
}

}  // namespace kdx::cli
