/*
 * Turns a database field's current value into Windows-1252 barcode data, or into a message saying
 * why it cannot. FieldBarcodeData refuses a NULL value, then a memo or blob field (through
 * BlobFieldProblem), then empty display text, before converting; an empty return means success.
 */
#include "runtime/FieldData.h"

#include "platform/text/Cp1252.h"

namespace kdx {

std::string BlobFieldProblem(const TField& Field) {
    // A memo or blob field displays its kind's name, "(MEMO)" or "(BLOB)",
    // which is not the record's data.
    if (!Field.IsBlob()) return {};
    const std::string& name = Field.FieldName();
    return "the field '" + name + "' is a " + (Field.DataType() == TFieldType::ftMemo ? "memo" : "blob") +
           " field, which a barcode control shows by its kind's name, not its data (select it as text, for "
           "example CAST(" + name + " AS TEXT))";
}

std::string FieldBarcodeData(const TField& Field, std::string& Data) {
    // Clearing first leaves Data empty on every refusal below.
    Data.clear();
    const std::string& name = Field.FieldName();
    if (Field.IsNull()) return "the field '" + name + "' is NULL: there is nothing to encode";
    // Checked before the display text, since a memo or blob shows its kind's name and so never
    // reads as empty.
    if (std::string problem = BlobFieldProblem(Field); !problem.empty()) return problem;
    const std::string text = Field.DisplayText();
    if (text.empty()) return "the field '" + name + "' is empty: there is nothing to encode";
    return Utf8ToCp1252Checked(text, Data, "field '" + name + "'");
}

}  // namespace kdx
