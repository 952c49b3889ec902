#pragma once
// Common dialogs without a GUI toolkit. A dialog runs through a replaceable
// runner: a front end shows the real dialog, tests script the user.

#include <cstdint>
#include <functional>

#include "platform/classes/Classes.h"
#include "platform/graphics/Graphics.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// Font dialog options (a set).
enum TFontDialogOption : uint32_t {
    fdAnsiOnly = 1,
    fdTrueTypeOnly = 2,  // only scalable fonts are listed
    fdEffects = 4,       // underline, strike-out and colour are offered
    fdFixedPitchOnly = 8,
    fdForceFontExist = 16,
    fdNoSimulations = 32,
};
using TFontDialogOptions = uint32_t;

class TFontDialog : public TComponent {
public:
    // Shows the dialog; returns whether the user confirmed a font.
    using TRunner = std::function<bool(TFontDialog& Dialog)>;

    explicit TFontDialog(TComponent* AOwner) : TComponent(AOwner) {}

    TFont& Font() { return FFont; }
    TFontDialogOptions Options() const { return FOptions; }
    void SetOptions(TFontDialogOptions Value) { FOptions = Value; }

    // Runs the dialog through the runner; without one (no toolkit) the user
    // cannot confirm and the result is false.
    bool Execute();

    // Replaces the runner for all font dialogs; returns the old one.
    static TRunner SetRunner(TRunner Runner);

private:
    TFont FFont;
    TFontDialogOptions FOptions = fdEffects;
};

}  // namespace kdx

KDX_PUBLIC_END
