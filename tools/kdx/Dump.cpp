/*
 * Turns a recorded drawing back into rows of modules. Each filled rectangle in the bar colour
 * becomes an interval along the reading direction, and its edges are measured from the first bar
 * edge in units of the module width. The modules it covers are set to '1'. DumpModules first
 * checks the data and the drawing, and reports any refusal through Msg instead of printing.
 */
#include "tools/kdx/Dump.h"

#include <algorithm>
#include <climits>
#include <ostream>
#include <stdexcept>

#include "runtime/KdxData.h"
#include "runtime/Symbologies.h"

namespace kdx::cli {

namespace {

// A bar as an interval along the reading direction and its length across it.
struct Bar {
    int From, To;  // reading positions, From < To
    int Length;
};

// Normalizes the rectangle so that From < To and Length > 0 whatever corner order it has; for a
// vertical symbol a rectangle spanning y 10 to 30 gives From -30 and To -10.
Bar BarOf(const TRect& R, TDirection Dir) {
    const int left = std::min(R.Left, R.Right), right = std::max(R.Left, R.Right);
    const int top = std::min(R.Top, R.Bottom), bottom = std::max(R.Top, R.Bottom);
    // Vertical symbols read upwards: the reading position grows as y falls.
    if (Dir == TDirection::Vertical) return {-bottom, -top, right - left};
    return {left, right, bottom - top};
}

}  // namespace

std::vector<std::string> ModuleRows(const std::vector<CanvasCall>& Calls, TDirection Dir, TColor BarColor,
                                    int ModuleWidth, bool TwoLevels) {
    if (ModuleWidth <= 0) throw std::runtime_error("no module width: nothing was drawn");
    std::vector<Bar> bars;
    int first = INT_MAX, last = INT_MIN, longest = 0;
    for (const auto& c : Calls) {
        if (c.Op != CanvasCall::Kind::FillRect || c.BrushColor != BarColor) continue;
        const Bar b = BarOf(c.R, Dir);
        // Zero-area fills in the bar colour are skipped so they neither count as bars nor move
        // first, last or longest.
        if (b.From == b.To || b.Length == 0) continue;
        bars.push_back(b);
        first = std::min(first, b.From);
        last = std::max(last, b.To);
        longest = std::max(longest, b.Length);
    }
    if (bars.empty()) throw std::runtime_error("no bars were drawn");
    // Every bar edge must fall on a whole module counted from the first edge: with first 10 and
    // width 2, position 16 maps to module 3 and position 15 throws.
    auto module = [&](int Position) {
        if ((Position - first) % ModuleWidth != 0)
            throw std::runtime_error("a bar edge lies off the grid of " + std::to_string(ModuleWidth) +
                                     "-pixel modules");
        return static_cast<size_t>((Position - first) / ModuleWidth);
    };
    const size_t modules = module(last);
    std::vector<std::string> rows(TwoLevels ? 2 : 1, std::string(modules, '0'));
    for (const Bar& b : bars) {
        const size_t from = module(b.From), to = module(b.To);
        // rows[0] gets only the bars as long as the longest one, while the last row gets every
        // bar; with a single row only the second fill runs.
        if (TwoLevels && b.Length == longest) std::fill(rows[0].begin() + from, rows[0].begin() + to, '1');
        std::fill(rows.back().begin() + from, rows.back().begin() + to, '1');
    }
    return rows;
}

bool DumpModules(TKordix& Control, const RenderOptions& O, std::ostream& Out, Messages& Msg) {
    std::string problem = DataProblem(Control, O);
    RecordingCanvas canvas;
    if (problem.empty()) {
        const Drawing d = Draw(Control, canvas, 0, 0, O.Factor);
        problem = d.Drawn ? DrawingProblem(Control, d, O.Factor) : d.Message;
    }
    if (problem.empty()) {
        try {
            const bool twoLevels = RulesOf(O.Symbology).TwoBarHeights;
            for (const std::string& row :
                 ModuleRows(canvas.Calls, O.Direction, Control.BarColor(), ModulWidth, twoLevels))
                Out << row << "\n";
            return true;
        } catch (const std::runtime_error& e) {
            problem = e.what();
        }
    }
    Msg.Error(problem);
    return false;
}

}  // namespace kdx::cli
