#pragma once
// TFontPropertyFont, the font property editor that unit Kdx declares. It
// lives here, beside the other editors, so that the runtime library carries
// no design-time code.

#include "platform/designer/DesignEditors.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// A font editor whose dialog lists scalable (TrueType) fonts only and offers
// no effects (underline, strike-out, colour). The rest is TFontProperty's.
class TFontPropertyFont : public TFontProperty {
public:
    using TFontProperty::TFontProperty;
    std::string_view EditorName() const override { return "TFontPropertyFont"; }
    // Runs the font dialog on the property's font and, when the user
    // confirms, sets the property to the dialog's font. The dialog is freed
    // also when an exception leaves it.
    void Edit() override;
};

}  // namespace kdx

KDX_PUBLIC_END
