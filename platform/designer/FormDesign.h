#pragma once
// The layout side of a form designer, toolkit-neutral: the selection,
// moving and sizing components in their form's units (millimetres for a
// report's printables, pixels for a form's controls) on a grid that can be
// turned off, and undo and redo of every change. A host (kdx design, any
// other) shows the form and turns the user's mouse and keys into these
// calls; so every host lays out and undoes alike.
//
// Measures keep the precision they were given: a move by 0.5 mm of a
// printable at 10.25 mm gives 10.75, never 10.749999999999998, so a saved
// form holds what the user typed or dragged to.
//
// A change is one undo step from BeginChange to EndChange (a drag, a key
// press, one use of a dialog): the form's text before and after it, as the
// stored-form writer gives it. Undo and Redo read the other text back into
// the root, so the components after them are new objects (a host lets go of
// the old ones in OnRestoring and shows the new ones in OnRestored); the
// selection is kept by name.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/designer/DesignIntf.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

enum class TDesignUnit : uint8_t { duPixels, duMillimetres };

// A component's place on its form, in its unit.
struct TDesignBounds {
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TDesignBounds&) const = default;
};

// Whether the designer lays out the component: a report's printable (its
// Size) or a control on a form (its bounds); not the root, not a band.
bool HasDesignBounds(const TComponent& Component);
TDesignUnit DesignUnit(const TComponent& Component);
TDesignBounds DesignBounds(const TComponent& Component);
void SetDesignBounds(TComponent& Component, const TDesignBounds& Bounds);
// Screen pixels per unit of the component's form (1 for pixels).
double PixelsPerUnit(TDesignUnit Unit);

// Value rounded to Decimals decimal places, as the decimal reads back.
double RoundToDecimals(double Value, int Decimals);
// The fewest decimals (at most 6) that show Value as it is.
int DecimalsOf(double Value);

// How several components line up with the current one.
enum class TDesignAlign : uint8_t { daLefts, daCentres, daRights, daTops, daMiddles, daBottoms };

// Which edges of the selection a change moves.
enum TDesignEdge : unsigned { deLeft = 1, deTop = 2, deRight = 4, deBottom = 8, deAll = 15 };

class TFormDesign {
public:
    explicit TFormDesign(TComponent& Root);

    TComponent& Root() const { return FRoot; }

    // ---- Selection. The current component is the one last selected (the
    // object inspector's); the root when nothing is selected.
    const std::vector<TComponent*>& Selection() const { return FSelection; }
    bool Selected(const TComponent* Component) const;
    TComponent* Current() const { return FSelection.empty() ? &FRoot : FSelection.back(); }
    // Only Component (nullptr or the root: nothing).
    void Select(TComponent* Component);
    // Adds Component, or takes it out when it is selected (Shift and click).
    void ToggleSelected(TComponent* Component);
    // Components (a rubber band's), added to the selection or in its place.
    void SelectAll(const std::vector<TComponent*>& Components, bool Add);

    // ---- The grid: a step in millimetres for reports and in pixels for
    // forms. With snapping on, a moved edge of the current component lands
    // on the grid and the other selected components keep their distances.
    bool SnapToGrid = true;
    double MillimetreGrid = 1.0;
    double PixelGrid = 8.0;
    double GridStep(TDesignUnit Unit) const { return Unit == TDesignUnit::duMillimetres ? MillimetreGrid : PixelGrid; }
    // What an arrow key moves by: a grid step while snapping, else the
    // finest step (a pixel, a tenth of a millimetre).
    double NudgeStep(TDesignUnit Unit) const;

    // Moves the Edges of every laid-out selected component by DX, DY (form
    // units): deAll moves, the others size (a width or height stays at
    // least the finest step). Returns false when nothing is laid out.
    bool AdjustSelection(unsigned Edges, double DX, double DY);
    bool MoveSelection(double DX, double DY) { return AdjustSelection(deAll, DX, DY); }
    bool ResizeSelection(double DW, double DH) { return AdjustSelection(deRight | deBottom, DW, DH); }

    // Lines the other laid-out selected components up with the current one
    // (the last selected), or gives them its width, its height or both.
    // False when fewer than two are laid out.
    bool AlignSelection(TDesignAlign How);
    bool SameSize(bool Width, bool Height);

    // The classes the palette offers for this form: for a report the band
    // and the printables (the report pack's and those registered on palette
    // pages), for a form its controls; registered classes only, each once.
    std::vector<TPaletteEntry> Palette() const;
    // Where a new or pasted component of Class goes when the user names no
    // place: a report's printable on the band of the current component (else
    // the first band), anything else on the root.
    TComponent& DefaultParent(const TClassInfo& Class) const;

    // ---- Adding, deleting, copying and pasting. Each is one undo step
    // when the host wraps it in a change; the components change, so each
    // calls OnRestoring before and OnRestored after, as undo does.
    // A new component of Class (a registered component class) named after
    // it (TQRLabel: QRLabel1), standing on Parent (a band for a printable;
    // the root or a container for a control) at X, Y in the form's units with
    // a size that fits its unit; it becomes the selection. Throws
    // std::invalid_argument when Class cannot stand on Parent.
    TComponent* AddComponent(const TClassInfo& Class, TComponent& Parent, double X, double Y);
    // Deletes the selected components and those that stand on them (a band's
    // printables); references to them become nil. Returns how many went.
    int DeleteSelection();
    // The selected components as stored-form text (each `object ... end`
    // as the form writes it, with what stands on it).
    std::string CopySelection() const;
    // Reads Text (objects as CopySelection writes them) onto Parent; names
    // the form has already get a number. The pasted components become the
    // selection. Throws EReadError when Text is no objects this form can
    // take (the form is left as it was).
    void Paste(const std::string& Text, TComponent& Parent);

    // Moves the current component, a band, Delta places among its report's
    // bands (-1: up, 1: down); the bands keep their printables. False when
    // it is no band or has no place there.
    bool MoveBand(int Delta);

    // ---- Undo and redo.
    // Starts a change named What (nested calls join the outer one).
    void BeginChange(std::string_view What);
    // Ends it: one undo step when the form's text changed. Returns whether it did.
    bool EndChange();
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    std::string UndoName() const { return FUndo.empty() ? std::string() : FUndo.back().What; }
    std::string RedoName() const { return FRedo.empty() ? std::string() : FRedo.back().What; }
    bool Undo();
    bool Redo();
    // Around reading a step's text back into the root.
    std::function<void()> OnRestoring;
    std::function<void()> OnRestored;

private:
    struct TStep {
        std::string What, Before, After;
    };
    // Reads Text into the root anew; the selection: the components named
    // Select (the same names as before when nullptr).
    void Restore(const std::string& Text, const std::vector<std::string>* Select = nullptr);
    // A name for a new component like Base that the form does not have.
    std::string UniqueName(std::string Base) const;
    TComponent* Primary() const;
    // The laid-out selected components of the current one's unit, but it.
    std::vector<TComponent*> Others(const TComponent& Primary) const;

    TComponent& FRoot;
    std::vector<TComponent*> FSelection;
    std::vector<TStep> FUndo, FRedo;
    std::string FBefore, FWhat;
    int FChangeDepth = 0;
};

}  // namespace kdx

KDX_PUBLIC_END
