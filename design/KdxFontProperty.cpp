/*
 * Runs a font dialog that lists only TrueType fonts on the property's font. When the user
 * confirms, it copies the dialog's font back and marks the property modified.
 */
#include "design/KdxFontProperty.h"

#include <memory>

#include "platform/forms/Dialogs.h"
#include "platform/graphics/Graphics.h"

namespace kdx {

void TFontPropertyFont::Edit() {
    auto* font = dynamic_cast<TFont*>(GetObjectValue());
    if (!font) return;
    const auto dialog = std::make_unique<TFontDialog>(nullptr);
    dialog->SetOptions(fdTrueTypeOnly);
    dialog->Font().Assign(*font);
    if (dialog->Execute()) {
        font->Assign(dialog->Font());
        Modified();
    }
}

}  // namespace kdx
