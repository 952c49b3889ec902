// libFuzzer target: the form reader. Any bytes are a form's text; reading
// must end in an EReadError or a component tree whose written text reads
// back (see FormCases.h). Anything else escaping, a sanitizer report or a
// leak is a finding.

#include <cstdlib>

#include "fuzz/FormCases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (!kdx::fuzz::RunFormCase(std::string_view(reinterpret_cast<const char*>(Data), Size))) std::abort();
    return 0;
}
