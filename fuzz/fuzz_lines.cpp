// libFuzzer target: the lines data set. Any bytes are the text, read from a
// file and from a stream, whole and forward: each reading must give the
// text's lines or the one EDatabaseError naming the first line that is no
// UTF-8 (see DataSetCases.h). Anything else escaping, a sanitizer report or
// a leak is a finding.

#include <cstdio>
#include <cstdlib>

#include "fuzz/DataSetCases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string what = kdx::fuzz::RunLinesCase(std::string_view(reinterpret_cast<const char*>(Data), Size));
    if (!what.empty()) {
        std::fprintf(stderr, "fuzz_lines: %s\n", what.c_str());
        std::abort();
    }
    return 0;
}
