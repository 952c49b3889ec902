// Initialization and finalization of the runtime units: the barcode control
// and the report barcode are registered for stored forms while their
// package is loaded.
#include "platform/classes/Filer.h"
#include "runtime/Kdx.h"
#include "runtime/QRKdx.h"

using namespace kdx;

extern "C" void KdxUnit_Kdx_Initialization() { RegisterClass(TKordix::ClassInfo); }
extern "C" void KdxUnit_Kdx_Finalization() { UnRegisterClass(TKordix::ClassInfo); }
extern "C" void KdxUnit_QRKdx_Initialization() { RegisterClass(TQRKordix::ClassInfo); }
extern "C" void KdxUnit_QRKdx_Finalization() { UnRegisterClass(TQRKordix::ClassInfo); }
