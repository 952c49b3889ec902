#include "design/KdxReg.h"

#include "design/KdxReg1.h"
#include "platform/designer/DesignIntf.h"
#include "runtime/Kdx.h"

namespace kdx::KdxReg {

void Register() {
    RegisterComponents("Data Controls", {&TKordix::ClassInfo});
    RegisterComponentEditor(TKordix::ClassInfo, ComponentEditorClass<TCodeEditor>());
    // No component class and no property name: every TCode property anywhere.
    RegisterPropertyEditor(TCode::ClassInfo, nullptr, "", PropertyEditorClass<TCodeProperty>());
}

}  // namespace kdx::KdxReg
