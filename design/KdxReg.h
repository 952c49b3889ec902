#pragma once
// Unit KdxReg: registers the barcode control and its editors.

#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx::KdxReg {

// Puts TKordix on the palette page "Data Controls", gives it the component
// editor TCodeEditor, and gives every published TCode property of every
// component class the property editor TCodeProperty. Nothing else.
void Register();

}  // namespace kdx::KdxReg

KDX_PUBLIC_END
