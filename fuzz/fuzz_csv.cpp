// libFuzzer target: the CSV data set. The first byte chooses the separator,
// the rest is the file; reading it whole and forward must end in every
// record read or in one EDatabaseError naming the file and its line (see
// DataSetCases.h). Anything else escaping, a sanitizer report or a leak is
// a finding.

#include <cstdio>
#include <cstdlib>

#include "fuzz/DataSetCases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string what = kdx::fuzz::RunCsvCase(std::string_view(reinterpret_cast<const char*>(Data), Size));
    if (!what.empty()) {
        std::fprintf(stderr, "fuzz_csv: %s\n", what.c_str());
        std::abort();
    }
    return 0;
}
