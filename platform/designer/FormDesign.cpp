#include "platform/designer/FormDesign.h"

#include <algorithm>
#include <cmath>

#include "platform/classes/Filer.h"
#include "platform/controls/Controls.h"
#include "platform/forms/Forms.h"
#include "platform/report/Report.h"

namespace kdx {

namespace {
constexpr int kMaxDecimals = 6;

// The finest step of a unit: what a measure is at least and an arrow key
// moves by without the grid.
double FineStep(TDesignUnit Unit) { return Unit == TDesignUnit::duMillimetres ? 0.1 : 1.0; }

// Handlers of forms re-read by undo and redo, known by name as when the
// form was opened; they outlive every component that refers to them.
TMethodNames& UndoMethods() {
    static TMethodNames names;
    return names;
}

// Value + Delta at the precision of both.
double Add(double Value, double Delta) {
    return RoundToDecimals(Value + Delta, std::max(DecimalsOf(Value), DecimalsOf(Delta)));
}

// Value on the grid of Step (a multiple of it, at the step's precision).
double Snap(double Value, double Step) {
    return RoundToDecimals(std::round(Value / Step) * Step, DecimalsOf(Step));
}
}  // namespace

double RoundToDecimals(double Value, int Decimals) {
    // Divided by an exact power of ten, the result is the nearest double to
    // the decimal, so it is written back as that decimal.
    const double scale = std::pow(10.0, std::clamp(Decimals, 0, kMaxDecimals));
    return std::round(Value * scale) / scale;
}

int DecimalsOf(double Value) {
    for (int d = 0; d < kMaxDecimals; ++d)
        if (RoundToDecimals(Value, d) == Value) return d;
    return kMaxDecimals;
}

bool HasDesignBounds(const TComponent& Component) {
    if (dynamic_cast<const TQRPrintable*>(&Component)) return true;
    // A form's controls have their place; the form itself and a notebook's
    // pages do not.
    return dynamic_cast<const TControl*>(&Component) && !dynamic_cast<const TForm*>(&Component) &&
           !dynamic_cast<const TTabPage*>(&Component);
}

TDesignUnit DesignUnit(const TComponent& Component) {
    return dynamic_cast<const TQRPrintable*>(&Component) ? TDesignUnit::duMillimetres : TDesignUnit::duPixels;
}

TDesignBounds DesignBounds(const TComponent& Component) {
    if (auto* p = dynamic_cast<const TQRPrintable*>(&Component))
        return {p->Size().Left(), p->Size().Top(), p->Size().Width(), p->Size().Height()};
    if (auto* c = dynamic_cast<const TControl*>(&Component))
        return {double(c->Left()), double(c->Top()), double(c->Width()), double(c->Height())};
    return {};
}

void SetDesignBounds(TComponent& Component, const TDesignBounds& Bounds) {
    if (auto* p = dynamic_cast<TQRPrintable*>(&Component)) {
        p->SetSize(Bounds.Left, Bounds.Top, Bounds.Width, Bounds.Height);
    } else if (auto* c = dynamic_cast<TControl*>(&Component)) {
        c->SetBounds(static_cast<int>(std::lround(Bounds.Left)), static_cast<int>(std::lround(Bounds.Top)),
                     static_cast<int>(std::lround(Bounds.Width)), static_cast<int>(std::lround(Bounds.Height)));
    }
}

double PixelsPerUnit(TDesignUnit Unit) {
    return Unit == TDesignUnit::duMillimetres ? Screen.PixelsPerInch / kMillimetresPerInch : 1.0;
}

TFormDesign::TFormDesign(TComponent& Root) : FRoot(Root) {}

bool TFormDesign::Selected(const TComponent* Component) const {
    return std::find(FSelection.begin(), FSelection.end(), Component) != FSelection.end();
}

void TFormDesign::Select(TComponent* Component) {
    FSelection.clear();
    if (Component && Component != &FRoot) FSelection.push_back(Component);
}

void TFormDesign::ToggleSelected(TComponent* Component) {
    if (!Component || Component == &FRoot) return;
    const auto at = std::find(FSelection.begin(), FSelection.end(), Component);
    if (at != FSelection.end()) FSelection.erase(at);
    else FSelection.push_back(Component);
}

void TFormDesign::SelectAll(const std::vector<TComponent*>& Components, bool Add) {
    if (!Add) FSelection.clear();
    for (TComponent* c : Components)
        if (c && c != &FRoot && !Selected(c)) FSelection.push_back(c);
}

double TFormDesign::NudgeStep(TDesignUnit Unit) const { return SnapToGrid ? GridStep(Unit) : FineStep(Unit); }

TComponent* TFormDesign::Primary() const {
    for (auto it = FSelection.rbegin(); it != FSelection.rend(); ++it)
        if (HasDesignBounds(**it)) return *it;
    return nullptr;
}

bool TFormDesign::AdjustSelection(unsigned Edges, double DX, double DY) {
    TComponent* primary = Primary();
    if (!primary) return false;
    const TDesignUnit unit = DesignUnit(*primary);
    // With the grid, the current component's moved edges land on it; the
    // others move as far.
    if (SnapToGrid && GridStep(unit) > 0) {
        const TDesignBounds b = DesignBounds(*primary);
        const double step = GridStep(unit);
        const double x = (Edges & deLeft) ? b.Left : b.Left + b.Width;
        const double y = (Edges & deTop) ? b.Top : b.Top + b.Height;
        if (DX != 0) DX = Snap(x + DX, step) - x;
        if (DY != 0) DY = Snap(y + DY, step) - y;
        DX = RoundToDecimals(DX, std::max(DecimalsOf(x), DecimalsOf(step)));
        DY = RoundToDecimals(DY, std::max(DecimalsOf(y), DecimalsOf(step)));
    }
    for (TComponent* c : FSelection) {
        if (!HasDesignBounds(*c)) continue;
        TDesignBounds b = DesignBounds(*c);
        const double least = FineStep(DesignUnit(*c));
        const double right = Add(b.Left + b.Width, 0), bottom = Add(b.Top + b.Height, 0);
        if (Edges == deAll) {
            b.Left = std::max(0.0, Add(b.Left, DX));
            b.Top = std::max(0.0, Add(b.Top, DY));
        } else {
            // An edge moved stops the finest step short of the opposite one.
            if (Edges & deLeft) {
                b.Left = std::clamp(Add(b.Left, DX), 0.0, std::max(0.0, Add(right, -least)));
                b.Width = Add(right, -b.Left);
            }
            if (Edges & deTop) {
                b.Top = std::clamp(Add(b.Top, DY), 0.0, std::max(0.0, Add(bottom, -least)));
                b.Height = Add(bottom, -b.Top);
            }
            if (Edges & deRight) b.Width = std::max(least, Add(b.Width, DX));
            if (Edges & deBottom) b.Height = std::max(least, Add(b.Height, DY));
        }
        SetDesignBounds(*c, b);
    }
    return true;
}

std::vector<TComponent*> TFormDesign::Others(const TComponent& Primary) const {
    std::vector<TComponent*> others;
    for (TComponent* c : FSelection)
        if (c != &Primary && HasDesignBounds(*c) && DesignUnit(*c) == DesignUnit(Primary)) others.push_back(c);
    return others;
}

bool TFormDesign::AlignSelection(TDesignAlign How) {
    TComponent* primary = Primary();
    const std::vector<TComponent*> others = primary ? Others(*primary) : std::vector<TComponent*>();
    if (others.empty()) return false;
    const TDesignBounds p = DesignBounds(*primary);
    // A centre is at the precision of the measures it comes from, and one more.
    const auto centre = [](double Start, double Size) {
        return RoundToDecimals(Start + Size / 2, std::max(DecimalsOf(Start), DecimalsOf(Size)) + 1);
    };
    for (TComponent* c : others) {
        TDesignBounds b = DesignBounds(*c);
        switch (How) {
            case TDesignAlign::daLefts: b.Left = p.Left; break;
            case TDesignAlign::daCentres: b.Left = Add(centre(p.Left, p.Width), -b.Width / 2); break;
            case TDesignAlign::daRights: b.Left = Add(Add(p.Left, p.Width), -b.Width); break;
            case TDesignAlign::daTops: b.Top = p.Top; break;
            case TDesignAlign::daMiddles: b.Top = Add(centre(p.Top, p.Height), -b.Height / 2); break;
            case TDesignAlign::daBottoms: b.Top = Add(Add(p.Top, p.Height), -b.Height); break;
        }
        if (DesignUnit(*c) == TDesignUnit::duPixels) {
            b.Left = std::round(b.Left);
            b.Top = std::round(b.Top);
        }
        b.Left = std::max(0.0, b.Left);
        b.Top = std::max(0.0, b.Top);
        SetDesignBounds(*c, b);
    }
    return true;
}

bool TFormDesign::SameSize(bool Width, bool Height) {
    TComponent* primary = Primary();
    const std::vector<TComponent*> others = primary ? Others(*primary) : std::vector<TComponent*>();
    if (others.empty()) return false;
    const TDesignBounds p = DesignBounds(*primary);
    for (TComponent* c : others) {
        TDesignBounds b = DesignBounds(*c);
        if (Width) b.Width = p.Width;
        if (Height) b.Height = p.Height;
        SetDesignBounds(*c, b);
    }
    return true;
}

void TFormDesign::BeginChange(std::string_view What) {
    if (FChangeDepth > 0) {
        ++FChangeDepth;
        return;
    }
    // A form that cannot be written begins no change.
    FBefore = WriteComponentText(FRoot);
    FWhat = What;
    FChangeDepth = 1;
}

bool TFormDesign::EndChange() {
    if (FChangeDepth == 0 || --FChangeDepth > 0) return false;
    std::string after = WriteComponentText(FRoot);
    if (after == FBefore) return false;
    FUndo.push_back({std::move(FWhat), std::move(FBefore), std::move(after)});
    FRedo.clear();
    return true;
}

bool TFormDesign::Undo() {
    if (FUndo.empty()) return false;
    TStep step = std::move(FUndo.back());
    FUndo.pop_back();
    Restore(step.Before);
    FRedo.push_back(std::move(step));
    return true;
}

bool TFormDesign::Redo() {
    if (FRedo.empty()) return false;
    TStep step = std::move(FRedo.back());
    FRedo.pop_back();
    Restore(step.After);
    FUndo.push_back(std::move(step));
    return true;
}

void TFormDesign::Restore(const std::string& Text) {
    std::vector<std::string> names;
    for (TComponent* c : FSelection) names.push_back(c->Name());
    FSelection.clear();
    if (OnRestoring) OnRestoring();
    // The root stays (its owner and the host hold it); what it owns is read anew.
    while (FRoot.ComponentCount() > 0) delete FRoot.Components(FRoot.ComponentCount() - 1);
    TReader reader(Text, FRoot.Name());
    reader.OnFindMethod = UndoMethods().Finder();
    reader.ReadRootComponent(&FRoot);
    FRoot.SetDesigning(true);
    for (const std::string& name : names)
        if (TComponent* c = FRoot.FindComponent(name)) FSelection.push_back(c);
    if (OnRestored) OnRestored();
}

}  // namespace kdx
