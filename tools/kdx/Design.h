#pragma once
// `kdx design ...` runs kdx-design, the Qt program built beside kdx, so that
// kdx itself needs no Qt (as git runs its git-<command> programs).

#include <string>
#include <vector>

namespace kdx::cli {

// Replaces the process by kdx-design with Args; returns an exit status only
// when it cannot (not built, not executable).
int ExecDesign(const std::vector<std::string>& Args);

}  // namespace kdx::cli
