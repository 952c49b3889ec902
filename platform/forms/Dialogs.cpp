/*
 * Keeps one process-wide font dialog runner in a function-local static, which Execute and
 * SetRunner share; Execute returns false while no runner is set.
 */
#include "platform/forms/Dialogs.h"

namespace kdx {

namespace {
TFontDialog::TRunner& FontRunner() {
    static TFontDialog::TRunner runner;
    return runner;
}
}  // namespace

bool TFontDialog::Execute() {
    const TRunner& runner = FontRunner();
    return runner ? runner(*this) : false;
}

TFontDialog::TRunner TFontDialog::SetRunner(TRunner Runner) {
    TRunner old = std::move(FontRunner());
    FontRunner() = std::move(Runner);
    return old;
}

}  // namespace kdx
