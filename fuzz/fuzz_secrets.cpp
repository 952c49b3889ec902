// libFuzzer target: see SecretCases.h. A case that returns a complaint, an
// exception escaping, a sanitizer report or a leak is a finding.

#include <cstdio>
#include <cstdlib>

#include "fuzz/SecretCases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string what = kdx::fuzz::RunSecretCase(std::string_view(reinterpret_cast<const char*>(Data), Size));
    if (!what.empty()) {
        std::fprintf(stderr, "fuzz_secrets: %s\n", what.c_str());
        std::abort();
    }
    return 0;
}
