// Initialization and finalization of the report package's unit: the report
// classes are registered for stored forms while the package is loaded.
#include "platform/classes/Filer.h"
#include "platform/report/Report.h"

using namespace kdx;

extern "C" void KdxUnit_QuickRpt_Initialization() { RegisterReportClasses(); }
extern "C" void KdxUnit_QuickRpt_Finalization() {
    for (const TClassInfo* c : {&TQuickRep::ClassInfo, &TQRBand::ClassInfo, &TQRLabel::ClassInfo,
                                &TQRDBText::ClassInfo, &TQRSysData::ClassInfo})
        UnRegisterClass(*c);
}
