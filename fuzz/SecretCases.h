#pragma once
// The fuzz cases of the connection-string masking and of the package file
// check, shared by the fuzz targets and the regression test that replays
// their findings. A case returns what went wrong as text, "" when nothing
// did.
//
// Secrets: the input is a connection string. Whatever libpq takes for its
// password (a keyword string or a URI that PQconninfoParse accepts) must not
// survive HideSecrets in a message that quotes the string and the password,
// nor MaskPassword where the string holds it once and plainly.
//
// Packages: the input is a package file. Reading its resources must end in
// resources or in one EPackageFormat, never read outside the file, and read
// no more than a few times the file's size in all.

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DataSets.h"
#include "platform/designer/Packages.h"

namespace kdx::fuzz {

// The password libpq reads from ConnectionString, or "" (none, or the
// string is not one libpq takes).
inline std::string LibpqPassword(const std::string& ConnectionString) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(ConnectionString.c_str(), &error);
    PQfreemem(error);
    if (!options) return {};
    std::string password;
    for (const PQconninfoOption* o = options; o->keyword; ++o)
        if (std::string_view(o->keyword) == "password" && o->val) password = o->val;
    PQconninfoFree(options);
    return password;
}

inline size_t Occurrences(const std::string& Text, const std::string& What) {
    size_t n = 0;
    for (size_t p = Text.find(What); p != std::string::npos; p = Text.find(What, p + 1)) ++n;
    return n;
}

inline std::string RunSecretCase(std::string_view Bytes) {
    const std::string s(Bytes.substr(0, Bytes.find('\0')));  // a C string, as libpq sees it
    const std::string masked = MaskPassword(s);
    const std::string password = LibpqPassword(s);
    // A password of stars cannot be told from the mask.
    if (password.empty() || password.find('*') != std::string::npos) return {};
    const std::string message = "cannot connect to '" + s + "': password \"" + password + "\" refused";
    const std::string hidden = HideSecrets(message, s);
    if (hidden.find(password) != std::string::npos)
        return "HideSecrets left the password \"" + password + "\" in: " + hidden;
    // Written plainly (no escapes, quotes or percent signs), a password that
    // occurs once occurs only where it is given, and the mask covers it.
    const bool plain = s.find_first_of("\\'%") == std::string::npos;
    if (plain && Occurrences(s, password) == 1 && masked.find(password) != std::string::npos)
        return "MaskPassword left the password \"" + password + "\" in: " + masked;
    return {};
}

inline std::string RunPackageCase(std::string_view Bytes) {
    size_t read = 0;
    std::string outside;
    const TReadAt reader = [&](uint64_t Offset, size_t Size, std::vector<uint8_t>& Out) {
        if (Offset > Bytes.size() || Bytes.size() - Offset < Size) {
            outside = "read " + std::to_string(Size) + " bytes at " + std::to_string(Offset) + " of a file of " +
                      std::to_string(Bytes.size());
            return false;
        }
        read += Size;
        Out.assign(Bytes.begin() + static_cast<ptrdiff_t>(Offset),
                   Bytes.begin() + static_cast<ptrdiff_t>(Offset + Size));
        return true;
    };
    try {
        (void)ReadPackageResources("fuzz.so", Bytes.size(), reader);
    } catch (const EPackageFormat&) {
        // refused: the expected end for most inputs
    }
    if (!outside.empty()) return outside;
    if (read > 4 * Bytes.size() + 64)
        return "read " + std::to_string(read) + " bytes of a file of " + std::to_string(Bytes.size());
    return {};
}

}  // namespace kdx::fuzz
