#include "platform/designer/FormDesign.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <span>
#include <stdexcept>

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

namespace {
// The lines of a form's text.
std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < Text.size()) {
        const size_t end = Text.find('\n', start);
        lines.push_back(Text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string Join(const std::vector<std::string>& Lines) {
    std::string text;
    for (const std::string& line : Lines) text += line + "\n";
    return text;
}

// The heading `object Name: TClass` of a line: its indent and the name
// (empty when the line is none).
std::pair<size_t, std::string> Heading(const std::string& Line) {
    const size_t indent = Line.find_first_not_of(' ');
    constexpr std::string_view kObject = "object ";
    if (indent == std::string::npos || Line.compare(indent, kObject.size(), kObject) != 0) return {0, {}};
    const size_t name = indent + kObject.size();
    const size_t colon = Line.find(':', name);
    if (colon == std::string::npos) return {0, {}};
    return {indent, Line.substr(name, colon - name)};
}

// Where the object Name begins and ends (its `end` line) among Lines; the
// writer indents what is inside an object, so its end is the first `end` at
// its own indent. {npos, npos} when the text has no such object.
std::pair<size_t, size_t> Block(const std::vector<std::string>& Lines, std::string_view Name) {
    for (size_t i = 0; i < Lines.size(); ++i) {
        const auto [indent, name] = Heading(Lines[i]);
        if (name.empty() || name != Name) continue;
        const std::string end = std::string(indent, ' ') + "end";
        for (size_t j = i + 1; j < Lines.size(); ++j)
            if (Lines[j] == end) return {i, j};
    }
    return {std::string::npos, std::string::npos};
}

// Source's published values of the kinds a form writes as values (numbers,
// enumerations, texts, lists, references, and so within objects) taken over
// by Target, of the same class; the name stays.
void CopyPlainProperties(TPersistent& Source, TPersistent& Target) {
    for (const TPropInfo* p : GetPropList(Source.ClassType())) {
        if (p->Name == "Name") continue;
        switch (p->Kind()) {
            case TTypeKind::tkClass: {
                TPersistent* from = p->GetObject ? p->GetObject(Source) : nullptr;
                TPersistent* to = p->GetObject ? p->GetObject(Target) : nullptr;
                if (from && to && &from->ClassType() == &to->ClassType()) CopyPlainProperties(*from, *to);
                break;
            }
            case TTypeKind::tkComponent:
                if (p->SetComponent && p->GetComponent) p->SetComponent(Target, p->GetComponent(Source));
                break;
            case TTypeKind::tkFloat:
                if (p->SetFloat && p->GetFloat) p->SetFloat(Target, p->GetFloat(Source));
                break;
            case TTypeKind::tkString:
                if (p->SetStr && p->GetStr) p->SetStr(Target, p->GetStr(Source));
                break;
            default:
                if (p->SetOrd && p->GetOrd) p->SetOrd(Target, p->GetOrd(Source));
                if (p->SetStrings && p->GetStrings) p->SetStrings(Target, p->GetStrings(Source));
                break;
        }
    }
}

// Whether Component stands, at any depth, on one of Components.
bool StandsOn(const TComponent& Component, const std::vector<TComponent*>& Components) {
    for (TComponent* p = Component.GetParentComponent(); p; p = p->GetParentComponent())
        if (std::find(Components.begin(), Components.end(), p) != Components.end()) return true;
    return false;
}

// A new component's size: a label's or a barcode's on a report, a button's
// on a form.
TDesignBounds NewSize(TDesignUnit Unit) {
    return Unit == TDesignUnit::duMillimetres ? TDesignBounds{0, 0, 40, 10} : TDesignBounds{0, 0, 120, 40};
}
}  // namespace

std::vector<TPaletteEntry> TFormDesign::Palette() const {
    const bool report = dynamic_cast<const TQuickRep*>(&FRoot) != nullptr;
    // The report pack's page and the form kit's standard page.
    static constexpr std::string_view kReportClasses[] = {"TQRBand", "TQRLabel", "TQRDBText", "TQRSysData",
                                                          "TQRKordix"};
    static constexpr std::string_view kFormClasses[] = {"TKordix", "TLabel", "TEdit", "TCheckBox", "TComboBox",
                                                        "TBitBtn"};
    std::vector<TPaletteEntry> palette;
    const auto add = [&](const TPaletteEntry& Entry) {
        const TClassInfo* c = Entry.Class;
        if (!c || !c->Create) return;
        const bool fits = report ? c->InheritsFrom(TQRPrintable::ClassInfo) || c->InheritsFrom(TQRBand::ClassInfo)
                                 : c->InheritsFrom(TControl::ClassInfo) && !c->InheritsFrom(TForm::ClassInfo) &&
                                       !c->InheritsFrom(TQRPrintable::ClassInfo);
        for (const TPaletteEntry& e : palette)
            if (e.Class == c) return;
        if (fits) palette.push_back(Entry);
    };
    for (std::string_view name : report ? std::span<const std::string_view>(kReportClasses)
                                        : std::span<const std::string_view>(kFormClasses))
        add({report ? "QReport" : "Standard", GetClass(name), {}});
    for (const TPaletteEntry& e : PaletteEntries()) add(e);
    return palette;
}

TComponent& TFormDesign::DefaultParent(const TClassInfo& Class) const {
    auto* report = dynamic_cast<TQuickRep*>(&FRoot);
    if (!report || !Class.InheritsFrom(TQRPrintable::ClassInfo)) return FRoot;
    TComponent* current = Current();
    if (auto* band = dynamic_cast<TQRBand*>(current)) return *band;
    if (auto* p = dynamic_cast<TQRPrintable*>(current); p && p->Band()) return *p->Band();
    if (!report->Bands().empty()) return *report->Bands().front();
    return FRoot;
}

std::string TFormDesign::UniqueName(std::string Base) const {
    while (!Base.empty() && std::isdigit(static_cast<unsigned char>(Base.back()))) Base.pop_back();
    if (Base.empty()) Base = "Component";
    for (int n = 1;; ++n) {
        const std::string name = Base + std::to_string(n);
        if (!FRoot.FindComponent(name) && name != FRoot.Name()) return name;
    }
}

TComponent* TFormDesign::AddComponent(const TClassInfo& Class, TComponent& Parent, double X, double Y) {
    if (!Class.Create) throw std::invalid_argument(std::string(Class.ClassName) + " is no component a form holds");
    std::string base(Class.ClassName);
    if (base.size() > 1 && base[0] == 'T') base.erase(0, 1);
    if (OnRestoring) OnRestoring();
    TComponent* c = Class.Create(&FRoot);
    try {
        c->SetName(UniqueName(base));
        c->SetParentComponent(&Parent);
    } catch (...) {
        delete c;
        if (OnRestored) OnRestored();
        throw;
    }
    c->SetDesigning(true);
    if (HasDesignBounds(*c)) {
        const TDesignUnit unit = DesignUnit(*c);
        TDesignBounds b = NewSize(unit);
        // On the grid, or where it was put.
        const auto place = [&](double V) {
            return std::max(0.0, SnapToGrid ? Snap(V, GridStep(unit)) : RoundToDecimals(V, DecimalsOf(V)));
        };
        b.Left = place(X);
        b.Top = place(Y);
        SetDesignBounds(*c, b);
    }
    FSelection = {c};
    if (OnRestored) OnRestored();
    return c;
}

int TFormDesign::DeleteSelection() {
    std::vector<TComponent*> doomed;
    for (TComponent* c : FSelection)
        if (c != &FRoot) doomed.push_back(c);
    if (doomed.empty()) return 0;
    for (int i = 0; i < FRoot.ComponentCount(); ++i)
        if (StandsOn(*FRoot.Components(i), doomed) && !Selected(FRoot.Components(i)))
            doomed.push_back(FRoot.Components(i));
    if (OnRestoring) OnRestoring();
    FSelection.clear();
    // Owned by the root, each goes alone; references to it become nil.
    for (int i = FRoot.ComponentCount() - 1; i >= 0; --i)
        if (std::find(doomed.begin(), doomed.end(), FRoot.Components(i)) != doomed.end())
            delete FRoot.Components(i);
    if (OnRestored) OnRestored();
    return static_cast<int>(doomed.size());
}

std::string TFormDesign::CopySelection() const {
    const std::vector<std::string> lines = Lines(WriteComponentText(FRoot));
    std::vector<std::string> copied;
    for (TComponent* c : FSelection) {
        // One inside another selected one is copied with it.
        if (c == &FRoot || StandsOn(*c, FSelection)) continue;
        const auto [begin, end] = Block(lines, c->Name());
        if (begin == std::string::npos) continue;
        const size_t indent = Heading(lines[begin]).first;
        for (size_t i = begin; i <= end; ++i) copied.push_back(lines[i].substr(std::min(indent, lines[i].size())));
    }
    return Join(copied);
}

void TFormDesign::Paste(const std::string& Text, TComponent& Parent) {
    std::vector<std::string> lines = Lines(WriteComponentText(FRoot));
    size_t at = lines.size() - 1;  // the root's end
    size_t indent = 2;
    if (&Parent != &FRoot) {
        const auto [begin, end] = Block(lines, Parent.Name());
        if (begin == std::string::npos) throw std::invalid_argument(Parent.Name() + " is not on the form");
        at = end;
        indent = Heading(lines[begin]).first + 2;
    }
    // The pasted objects, indented to stand on Parent, renamed where the form
    // has their names already.
    std::vector<std::string> pasted, names, taken;
    for (std::string line : Lines(Text)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto [own, name] = Heading(line);
        if (!name.empty()) {
            std::string unique = name;
            const auto clash = [&](const std::string& N) {
                return FRoot.FindComponent(N) || N == FRoot.Name() ||
                       std::find(taken.begin(), taken.end(), N) != taken.end();
            };
            if (clash(unique)) {
                std::string base = name;
                while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) base.pop_back();
                for (int n = 1; clash(unique); ++n) unique = base + std::to_string(n);
            }
            taken.push_back(unique);
            if (own == 0) names.push_back(unique);
            const size_t rest = own + std::string_view("object ").size() + name.size();
            line = std::string(own, ' ') + "object " + unique + line.substr(rest);
        }
        pasted.push_back(std::string(indent, ' ') + line);
    }
    if (names.empty()) throw EReadError("clipboard", 1, "no object to paste");
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), pasted.begin(), pasted.end());
    const std::string text = Join(lines);
    // Read once aside: a text this form cannot take leaves the form as it was.
    {
        TReader check(text, "clipboard");
        check.OnFindMethod = UndoMethods().Finder();
        std::unique_ptr<TComponent> aside(check.ReadRootComponent(nullptr));
    }
    Restore(text, &names);
}

bool TFormDesign::MoveBand(int Delta) {
    auto* band = dynamic_cast<TQRBand*>(Current());
    if (!band || !band->Report()) return false;
    const std::vector<TQRBand*>& bands = band->Report()->Bands();
    const auto at = std::find(bands.begin(), bands.end(), band) - bands.begin();
    const auto to = at + Delta;
    if (Delta == 0 || to < 0 || to >= static_cast<std::ptrdiff_t>(bands.size())) return false;
    // The form's text holds the bands in their order: the two objects change
    // places in it, and the form is read anew.
    std::vector<std::string> lines = Lines(WriteComponentText(FRoot));
    auto first = Block(lines, band->Name()), second = Block(lines, bands[static_cast<size_t>(to)]->Name());
    if (first.first == std::string::npos || second.first == std::string::npos) return false;
    if (first.first > second.first) std::swap(first, second);
    const auto line = [&](size_t I) { return lines.begin() + static_cast<std::ptrdiff_t>(I); };
    std::vector<std::string> moved(line(first.first), line(first.second + 1));
    std::vector<std::string> between(line(first.second + 1), line(second.first));
    moved.insert(moved.begin(), line(second.first), line(second.second + 1));
    moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(second.second - second.first + 1), between.begin(),
                 between.end());
    std::copy(moved.begin(), moved.end(), line(first.first));
    Restore(Join(lines));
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

void TFormDesign::Restore(const std::string& Text, const std::vector<std::string>* Select) {
    std::vector<std::string> names;
    for (TComponent* c : FSelection) names.push_back(c->Name());
    if (Select) names = *Select;
    FSelection.clear();
    if (OnRestoring) OnRestoring();
    // The root stays (its owner and the host hold it); what it owns is read anew.
    while (FRoot.ComponentCount() > 0) delete FRoot.Components(FRoot.ComponentCount() - 1);
    // A text leaves out what is at its default: the root's own values go
    // back to those of a new one first (an undone Columns = 2 becomes 1).
    if (FRoot.ClassType().Create) {
        const std::unique_ptr<TComponent> fresh(FRoot.ClassType().Create(nullptr));
        CopyPlainProperties(*fresh, FRoot);
    }
    TReader reader(Text, FRoot.Name());
    reader.OnFindMethod = UndoMethods().Finder();
    reader.ReadRootComponent(&FRoot);
    FRoot.SetDesigning(true);
    for (const std::string& name : names)
        if (TComponent* c = FRoot.FindComponent(name)) FSelection.push_back(c);
    if (OnRestored) OnRestored();
}

}  // namespace kdx
