#pragma once
// The one way a database field's value becomes barcode data: the bound
// control, the report barcode, batches, printing, reports and the designers
// all take a record's data through FieldBarcodeData.

#include <string>

#include "platform/db/DataSets.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// The barcode data of the field's current value: its display text, UTF-8 as
// every data set gives it, in Windows-1252. Returns "" with Data set, or the
// problem (Data left empty):
//   the field 'Code' is NULL: there is nothing to encode
//   the field 'Code' is empty: there is nothing to encode
//   the field 'Notes' is a memo field, which a barcode control shows by its
//     kind's name, not its data (select it as text, for example CAST(Notes AS TEXT))
//   field 'Code': character 4 'é' (U+00E9) has no Windows-1252 form
std::string FieldBarcodeData(const TField& Field, std::string& Data);
// The memo or blob problem above alone, "" for a field of any other kind: a
// run can refuse such a field before its first record.
std::string BlobFieldProblem(const TField& Field);

}  // namespace kdx

KDX_PUBLIC_END
