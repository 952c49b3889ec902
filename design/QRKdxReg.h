#pragma once
// Unit QRKdxReg: registers the report barcode. It has no component editor
// of its own; its Code property gets TCodeProperty through KdxReg.

#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx::QRKdxReg {

// Puts TQRKordix on the palette page "QReport".
void Register();

}  // namespace kdx::QRKdxReg

KDX_PUBLIC_END
