#include "tools/kdx/Commands.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "runtime/KdxData.h"
#include "tools/kdx/Batch.h"
#include "tools/kdx/Output.h"

namespace kdx::cli {

int RunRender(const RenderOptions& O, std::ostream& Out, std::ostream& Err) {
    if (!O.Database.empty()) return RenderBatch(O, Out, Err);

    Messages msg(Err);
    TKordix control;
    ApplySettings(control, O);
    const FileResult file = FileRenderer().Render(control, O, O.Output);
    if (!file.Warning.empty()) msg.Warning(0, file.Warning);
    if (file.TooLarge) throw UsageError(file.Error);
    if (!file.Written) {
        msg.Error(file.Error);
        return msg.Status();
    }
    if (O.Verbose) Out << "wrote " << O.Output << " (" << file.Width << " x " << file.Height << ")\n";
    return 0;
}

int RunSymbologies(std::ostream& Out) {
    size_t column = 0;
    for (auto name : BarCodeTypeNames) column = std::max(column, name.size());
    for (int i = 0; i < kBarCodeTypeCount; ++i) {
        const std::string name(BarCodeTypeNames[i]);
        Out << name << std::string(column + 2 - name.size(), ' ') << FBarCodeNames[i] << "\n";
    }
    return 0;
}

}  // namespace kdx::cli
