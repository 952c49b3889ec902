/*
 * Puts the report barcode class TQRKordix on the designer palette page "QReport".
 */
#include "design/QRKdxReg.h"

#include "platform/designer/DesignIntf.h"
#include "runtime/QRKdx.h"

namespace kdx::QRKdxReg {

void Register() { RegisterComponents("QReport", {&TQRKordix::ClassInfo}); }

}  // namespace kdx::QRKdxReg
