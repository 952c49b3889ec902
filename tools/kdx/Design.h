#pragma once
// `kdx design ...` runs kdx-design, the Qt program built beside kdx, so that
// kdx itself needs no Qt (as git runs its git-<command> programs).

namespace kdx::cli {

// Replaces the process by kdx-design with argv[2...]; returns an exit status
// only when it cannot (not built, not executable).
int ExecDesign(char** argv);

}  // namespace kdx::cli
