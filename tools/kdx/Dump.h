#pragma once
// The modules of a drawn symbol, read back from the calls the drawing left on
// the recording surface, for comparing a symbol with other tools' output.

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/surfaces/RecordingCanvas.h"
#include "runtime/Kdx.h"
#include "tools/kdx/Options.h"
#include "tools/kdx/Output.h"

namespace kdx::cli {

// The bars of Calls (fills in the colour Bar) as rows of '1' (bar) and '0'
// (space), one character per module of ModuleWidth pixels, from the first
// bar to the last along the reading direction (bottom to top when
// vertical). One row, or with TwoLevels two: the first marks the full-length
// bars only, the second every bar (POSTNET's full and half bars). Throws
// std::runtime_error when nothing was drawn in Bar or a bar edge is off the
// module grid.
std::vector<std::string> ModuleRows(const std::vector<CanvasCall>& Calls, TDirection Dir, TColor Bar,
                                    int ModuleWidth, bool TwoLevels);

// Draws the control's symbol on the recording surface and prints its module
// rows to Out; false, with the reason reported through Msg, when the data is
// refused or nothing readable is drawn.
bool DumpModules(TKordix& Control, const RenderOptions& Options, std::ostream& Out, Messages& Msg);

}  // namespace kdx::cli
