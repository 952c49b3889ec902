#pragma once
// The rule, shared by the SQL data sets, by which a column's declared type
// name makes its field a memo, a blob or a plain field.

#include <algorithm>
#include <cctype>
#include <string>
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx::db {

inline std::string Upper(const char* Text) {
    std::string s = Text ? Text : "";
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

inline bool Has(const std::string& Text, const char* Part) { return Text.find(Part) != std::string::npos; }

enum class FieldClass { Plain, Memo, Blob };

// The field class a declared column type (in capitals) calls for.
inline FieldClass ClassOf(const std::string& Decl) {
    if (Has(Decl, "BLOB")) return FieldClass::Blob;
    if (Has(Decl, "MEMO") || Has(Decl, "CLOB") || (Has(Decl, "LONG") && (Has(Decl, "TEXT") || Has(Decl, "CHAR"))))
        return FieldClass::Memo;
    return FieldClass::Plain;
}

}  // namespace kdx::db

KDX_PUBLIC_END
