/*
 * Finds the kdx-design program in the directory of the running program, or in the current
 * directory when that directory is unknown. It then replaces this process with that program,
 * passing Args after its path as argv[0]. Control comes back only when the program is not
 * executable or execv fails, and both cases print a message on standard error and give status 1.
 */
#include "tools/kdx/Design.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>
#include <unistd.h>

namespace kdx::cli {

namespace {
// The directory of the running program, from /proc (empty when unknown).
std::string ProgramDirectory() {
    char path[PATH_MAX];
    // Reads at most one byte less than the buffer because readlink adds no terminating NUL; the
    // returned length builds the string, and 0 or -1 gives an empty directory.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string self(path, static_cast<size_t>(n));
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash);
}
}  // namespace

int ExecDesign(const std::vector<std::string>& Args) {
    const std::string dir = ProgramDirectory();
    const std::string program = (dir.empty() ? std::string(".") : dir) + "/kdx-design";
    if (access(program.c_str(), X_OK) != 0) {
        std::cerr << "kdx: design needs the Qt 6 program kdx-design beside kdx (" << program
                  << "), which is not built: install Qt 6 (qt6-base-dev) and build again\n";
        return 1;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv returns only on failure, so the lines after it run with errno telling why.
    execv(program.c_str(), argv.data());
    std::cerr << "kdx: cannot run " << program << ": " << std::strerror(errno) << "\n";
    return 1;
}

}  // namespace kdx::cli
