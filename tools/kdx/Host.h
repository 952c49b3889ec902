#pragma once
// kdx host: loads packages into a design host and reports what they
// register.

#include <iosfwd>
#include <string>
#include <vector>

namespace kdx::cli {

// Runs `kdx host` with the arguments after the command name; returns the
// exit status (0; 1 for a package the host cannot load or register; 2 for
// a wrong command line).
int RunHost(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);

}  // namespace kdx::cli
