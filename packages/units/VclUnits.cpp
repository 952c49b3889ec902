// Initialization and finalization of the base package's units that have
// any: unit Forms registers the classes stored forms hold and takes them
// away again when the package is finalized.
#include "platform/classes/Filer.h"
#include "platform/forms/Forms.h"

using namespace kdx;

extern "C" void KdxUnit_Forms_Initialization() { RegisterFormClasses(); }
extern "C" void KdxUnit_Forms_Finalization() {
    for (const TClassInfo* c : {&TForm::ClassInfo, &TBitBtn::ClassInfo, &TTabPage::ClassInfo,
                                &TTabbedNotebook::ClassInfo, &TComboBox::ClassInfo, &TCheckBox::ClassInfo,
                                &TEdit::ClassInfo, &TLabel::ClassInfo})
        UnRegisterClass(*c);
}
