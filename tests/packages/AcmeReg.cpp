// A component of another maker, in a package of its own (Acme4): a badge
// that holds barcode settings in a published property of type TCode. It
// gets the Code property editor that Kdx4 registers for every TCode.
#include "platform/designer/DesignIntf.h"
#include "runtime/Kdx.h"

namespace acme {

class TAcmeBadge : public kdx::TComponent {
public:
    static const kdx::TClassInfo ClassInfo;
    const kdx::TClassInfo& ClassType() const override { return ClassInfo; }
    using TComponent::TComponent;
    kdx::TCode& Code() { return FCode; }

private:
    kdx::TCode FCode;
};

constinit const kdx::TPropInfo kBadgeProperties[] = {
    kdx::PublishedObject("Code", kdx::TCode::ClassInfo,
                         [](kdx::TPersistent& o) -> kdx::TPersistent* { return &static_cast<TAcmeBadge&>(o).Code(); }),
};
constinit const kdx::TClassInfo TAcmeBadge::ClassInfo =
    kdx::ComponentClassInfo<TAcmeBadge>("TAcmeBadge", kdx::TComponent::ClassInfo, kBadgeProperties);

}  // namespace acme

namespace kdx::AcmeReg {
void Register() { RegisterComponents("Samples", {&acme::TAcmeBadge::ClassInfo}); }
}  // namespace kdx::AcmeReg
