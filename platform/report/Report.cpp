/*
 * Lays out and runs banded reports. A TQuickRep holds bands, each band holds printables placed in
 * millimetres, and Run walks the bands page by page onto a PageSink. Print backs that sink with
 * the printer as one document, and PreviewPages backs it with a raster canvas that is handed over
 * after each page. Bands and printables link both ways through SetReport and SetBand plus free
 * notifications, so freeing either side unlinks the other. Before anything is output,
 * LayoutProblem checks margins, columns, band counts, heights and positions, and OverlapProblem
 * refuses printables that must keep clear but overlap, both before output and again whenever a
 * band prints. The tables at the end publish what a report form stores, with bounds that keep
 * every conversion to printer pixels in range.
 */
#include "platform/report/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "platform/text/Cp1252.h"
#include "platform/classes/Filer.h"
#include "platform/controls/Printers.h"
#include "platform/surfaces/RasterCanvas.h"

namespace kdx {

namespace {

// Print gives the printer its paper size in points, converted from the report's millimetres with
// this.
constexpr double kPointsPerInch = 72.0;
// Portrait sizes; PaperWidth and PaperHeight swap them for landscape.
constexpr double kA4Width = 210, kA4Height = 297;  // millimetres
constexpr double kLetterWidth = 215.9, kLetterHeight = 279.4;

// Rounds to the nearest pixel, so two printables that meet in millimetres also meet in pixels.
int ToPixels(double Millimetres, int PixelsPerInch) {
    return static_cast<int>(std::nearbyint(Millimetres * PixelsPerInch / kMillimetresPerInch));
}

// Not rounded, so a pixel value converted back rarely gives the stored millimetres; SetBounds
// therefore converts only the edges that changed.
double ToMillimetres(int Pixels, int PixelsPerInch) { return Pixels * kMillimetresPerInch / PixelsPerInch; }

// Removes every occurrence of Item and leaves the list unchanged when Item is absent.
template <typename T>
void Erase(std::vector<T*>& List, T* Item) {
    List.erase(std::remove(List.begin(), List.end(), Item), List.end());
}

// The band's name as it appears in error messages; a value outside the listed cases gives "".
const char* BandName(TQRBandType Type) {
    switch (Type) {
        case TQRBandType::rbTitle: return "title";
        case TQRBandType::rbPageHeader: return "page header";
        case TQRBandType::rbColumnHeader: return "column header";
        case TQRBandType::rbDetail: return "detail";
        case TQRBandType::rbPageFooter: return "page footer";
        case TQRBandType::rbSummary: return "summary";
    }
    return "";
}

// The least height of a band that prints: about one dot at 254 dpi.
constexpr double kMinimumBandHeight = 0.1;

// Unnamed components are called by their class name in messages.
std::string ComponentName(const TComponent& C) {
    return C.Name().empty() ? std::string(C.ClassType().ClassName) : C.Name();
}

// Four significant digits: 63.5 gives "63.5 mm", 1234.56 gives "1235 mm".
std::string Millimetres(double Value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.4g mm", Value);
    return text;
}

// Millimetres of rounding in stored forms: positions closer than this meet.
constexpr double kTolerance = 0.05;

// Describes an area by its top-left corner and size, the form in which a maintainer enters it.
std::string AreaText(const TQRPrintArea& A) {
    return "left " + Millimetres(A.Left) + ", top " + Millimetres(A.Top) + ", " + Millimetres(A.Right - A.Left) +
           " x " + Millimetres(A.Bottom - A.Top) + (A.KeepClear ? " with its quiet zones" : "");
}

}  // namespace

// ---- TQRPrinter

int TQRPrinter::XPos(double Millimetres) const { return ToPixels(Millimetres, FPixelsPerInch); }

// Both axes use the one resolution the printer was built with.
int TQRPrinter::YPos(double Millimetres) const { return ToPixels(Millimetres, FPixelsPerInch); }

// ---- TQRPrintable

TQRPrintable::TQRPrintable(TComponent* AOwner) : TCustomControl(AOwner) {
    // Edits through Size's setters redraw the control at the new pixel bounds.
    FSize.OnChange = [this](TObject*) { SizeChanged(); };
}

// Unlinking here removes this printable from its band's list, so the band never prints a freed
// printable.
TQRPrintable::~TQRPrintable() { SetBand(nullptr); }

// An unchanged value returns early, so setting a property to its own value neither fires OnChange
// nor re-rounds the pixel bounds.
void TQRPrintableSize::Set(double& Field, double Value) {
    if (Field == Value) return;
    Field = Value;
    if (OnChange) OnChange(this);
}

// Writes the fields directly rather than through Set, so four changes cause one SizeChanged and
// not four.
void TQRPrintable::SetSize(double Left, double Top, double Width, double Height) {
    FSize.FLeft = Left;
    FSize.FTop = Top;
    FSize.FWidth = Width;
    FSize.FHeight = Height;
    SizeChanged();
}

// FSizing tells SetBounds that these pixels come from the millimetres, so it must not convert them
// back and overwrite Size with rounded values.
void TQRPrintable::SizeChanged() {
    const int ppi = Screen.PixelsPerInch;
    FSizing = true;
    TCustomControl::SetBounds(ToPixels(FSize.Left(), ppi), ToPixels(FSize.Top(), ppi), ToPixels(FSize.Width(), ppi),
                              ToPixels(FSize.Height(), ppi));
    FSizing = false;
}

// Changes only the width on screen; Size, and with it the printed width, stays as it is.
void TQRPrintable::SetShownWidth(int AWidth) {
    FSizing = true;
    TCustomControl::SetBounds(Left(), Top(), AWidth, Height());
    FSizing = false;
}

// Pixel edits made in a designer flow back into Size, except while FSizing marks a change that
// started from Size.
void TQRPrintable::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    const int left = Left(), top = Top(), width = Width(), height = Height();
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (FSizing) return;
    // Only what changed in pixels takes the pixel measure: a paint that sets
    // the height it already has must not round the stored millimetres.
    const int ppi = Screen.PixelsPerInch;
    if (Left() != left) FSize.FLeft = ToMillimetres(Left(), ppi);
    if (Top() != top) FSize.FTop = ToMillimetres(Top(), ppi);
    if (Width() != width) FSize.FWidth = ToMillimetres(Width(), ppi);
    if (Height() != height) FSize.FHeight = ToMillimetres(Height(), ppi);
}

// Detaches from the old band's list and notifications before attaching to the new one; returning
// early for the same band keeps the list free of duplicates.
void TQRPrintable::SetBand(TQRBand* Value) {
    if (Value == FBand) return;
    if (FBand) {
        Erase(FBand->FPrintables, this);
        FBand->RemoveFreeNotification(this);
    }
    FBand = Value;
    // The band is also the control's parent, so a null band removes the control from any parent.
    SetParent(Value);
    if (Value) {
        Value->FPrintables.push_back(this);
        Value->FreeNotification(this);
    }
}

// Form streaming sees the band as this printable's parent.
TComponent* TQRPrintable::GetParentComponent() const { return FBand; }

// Only a band or null may become the parent; anything else throws std::invalid_argument, and null
// detaches.
void TQRPrintable::SetParentComponent(TComponent* Value) {
    auto* band = dynamic_cast<TQRBand*>(Value);
    if (Value && !band) throw std::invalid_argument(ClassType().ClassName.data() + std::string(" must stand on a band"));
    SetBand(band);
}

// Null when the printable has no band or the band has no report.
TQuickRep* TQRPrintable::ParentReport() const { return FBand ? FBand->Report() : nullptr; }

// The base area is Size itself, ignoring the resolution, and is not kept clear; subclasses may
// override it to report quiet zones.
TQRPrintArea TQRPrintable::PrintArea(int) const {
    return {FSize.Left(), FSize.Top(), FSize.Left() + FSize.Width(), FSize.Top() + FSize.Height(), false};
}

void TQRPrintable::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    Invalidate();
}

// Dereferences both the report and its printer, so it may be called only during a run and only on
// a printable that stands in a report.
TQRPrinter& TQRPrintable::QRPrinter() const { return *ParentReport()->QRPrinter(); }

// The band is being freed: the link is dropped here without calling back into that band's
// notification list.
void TQRPrintable::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == FBand) {
        Erase(FBand->FPrintables, this);
        FBand = nullptr;
        SetParent(nullptr);
    }
}

// ---- TQRBand

TQRBand::TQRBand(TComponent* AOwner) : TWindowHost(AOwner) {}

// Copying FPrintables is needed because SetBand erases from that list while the loop runs.
TQRBand::~TQRBand() {
    SetReport(nullptr);
    // Printables outlive their band when someone else owns them.
    for (TQRPrintable* p : std::vector<TQRPrintable*>(FPrintables)) p->SetBand(nullptr);
}

// Negative heights are clamped: -3 gives 0.
void TQRBand::SetHeight(double Value) { FHeight = std::max(0.0, Value); }

// Mirrors TQRPrintable::SetBand one level up: the band leaves the old report's FBands and joins
// the end of the new one's.
void TQRBand::SetReport(TQuickRep* Value) {
    if (Value == FReport) return;
    if (FReport) {
        Erase(FReport->FBands, this);
        FReport->RemoveFreeNotification(this);
    }
    FReport = Value;
    if (Value) {
        Value->FBands.push_back(this);
        Value->FreeNotification(this);
    }
}

// Printables print in list order, so a later one draws over an earlier one; BeforePrint may set
// printIt to false to skip a single printable.
void TQRBand::Print(double Left, double Top) {
    for (TQRPrintable* p : FPrintables) {
        bool printIt = true;
        if (p->BeforePrint) p->BeforePrint(p, printIt);
        if (printIt) p->Print(Left, Top);
    }
}

// Checks each pair once (i before j) and reports every overlapping pair in which at least one area
// must keep clear.
std::vector<std::string> TQRBand::Overlaps(int PixelsPerInch) const {
    std::vector<TQRPrintArea> areas;
    for (const TQRPrintable* p : FPrintables) areas.push_back(p->PrintArea(PixelsPerInch));
    std::vector<std::string> found;
    for (size_t i = 0; i < areas.size(); ++i)
        for (size_t j = i + 1; j < areas.size(); ++j) {
            const TQRPrintArea& a = areas[i];
            const TQRPrintArea& b = areas[j];
            if (!a.KeepClear && !b.KeepClear) continue;
            // Overlap of at most kTolerance on either axis counts as touching: a right edge at 50
            // and a left edge at 49.97 overlap by 0.03 and pass.
            if (std::min(a.Right, b.Right) - std::max(a.Left, b.Left) <= kTolerance ||
                std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top) <= kTolerance)
                continue;
            const std::string first = ComponentName(*FPrintables[i]), second = ComponentName(*FPrintables[j]);
            found.push_back(first + " overlaps " + second + " (" + first + ": " + AreaText(a) + "; " + second + ": " +
                            AreaText(b) + ")");
        }
    return found;
}

// Form writing lists the printables as the band's children, in print order.
void TQRBand::GetChildren(const TGetChildProc& Proc, TComponent*) {
    for (TQRPrintable* p : FPrintables) Proc(p);
}

TComponent* TQRBand::GetParentComponent() const { return FReport; }

// Only a report or null may become the band's parent, in the same way a printable accepts only a
// band.
void TQRBand::SetParentComponent(TComponent* Value) {
    auto* report = dynamic_cast<TQuickRep*>(Value);
    if (Value && !report) throw std::invalid_argument("TQRBand must stand inside a report");
    SetReport(report);
}

// ---- TQuickRep

TQuickRep::TQuickRep(TComponent* AOwner) : TComponent(AOwner) {}

// Copies FBands because SetReport erases from it; the bands themselves survive, detached.
TQuickRep::~TQuickRep() {
    for (TQRBand* b : std::vector<TQRBand*>(FBands)) b->SetReport(nullptr);
    SetDataSet(nullptr);
}

// The free notification lets Notification clear FDataSet when the data set is freed.
void TQuickRep::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet) return;
    if (FDataSet) FDataSet->RemoveFreeNotification(this);
    FDataSet = Value;
    if (Value) Value->FreeNotification(this);
}

// Replaces the data set called Name in the report's form with DataSet. A name that was already
// replaced is found in FAssociated, so a second call replaces the previous replacement. The data
// sources are handed over, the report's own DataSet follows if it was the one replaced, and the
// mapping is dropped when DataSet is freed. An unknown name throws EDatabaseError.
void TQuickRep::AssociateDataSet(const std::string& Name, TDataSet& DataSet) {
    TDataSet* current = nullptr;
    if (const auto it = FAssociated.find(Name); it != FAssociated.end()) {
        current = it->second;
    } else {
        // The form is the report's top owner, which owns its components.
        TComponent* form = this;
        while (form->Owner()) form = form->Owner();
        // Without an owner the report is its own top owner; the second lookup finds data sets that
        // the report owns itself when the form is another component.
        current = dynamic_cast<TDataSet*>(form == this ? FindComponent(Name) : form->FindComponent(Name));
        if (!current) current = dynamic_cast<TDataSet*>(FindComponent(Name));
    }
    if (!current)
        throw EDatabaseError((this->Name().empty() ? std::string("the report") : this->Name()) + ": no data set '" +
                             Name + "' in the report's form");
    current->HandOverDataSources(DataSet);
    if (FDataSet == current) SetDataSet(&DataSet);
    FAssociated[Name] = &DataSet;
    DataSet.FreeNotification(this);
}

// Clears FDataSet and every association that points at a component being freed.
void TQuickRep::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != TOperation::opRemove) return;
    if (AComponent == FDataSet) FDataSet = nullptr;
    std::erase_if(FAssociated, [&](const auto& Entry) { return Entry.second == AComponent; });
}

// When the report is itself the root being written, its owned components are its children; under a
// form, its bands are.
void TQuickRep::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
    if (this == Root) {
        TComponent::GetChildren(Proc, Root);
        return;
    }
    for (TQRBand* b : FBands) Proc(b);
}

// For example, Letter in landscape gives 279.4; an override replaces both sides but still follows
// the orientation.
double TQuickRep::PaperWidth() const {
    const bool a4 = PaperSize == TQRPaperSize::A4;
    double w = a4 ? kA4Width : kLetterWidth, h = a4 ? kA4Height : kLetterHeight;
    if (FOverrideWidth > 0) w = FOverrideWidth, h = FOverrideHeight;
    return Orientation == TQROrientation::poPortrait ? w : h;
}

double TQuickRep::PaperHeight() const {
    const bool a4 = PaperSize == TQRPaperSize::A4;
    double w = a4 ? kA4Width : kLetterWidth, h = a4 ? kA4Height : kLetterHeight;
    if (FOverrideWidth > 0) w = FOverrideWidth, h = FOverrideHeight;
    return Orientation == TQROrientation::poPortrait ? h : w;
}

// A4 portrait with margins of 10 and 10, 3 columns and 2.5 apart: (210 - 20 - 5) / 3 = 61.67 mm.
// Columns below 1 count as 1 here.
double TQuickRep::ColumnWidth() const {
    const int columns = std::max(1, Columns);
    return (PaperWidth() - LeftMargin - RightMargin - (columns - 1) * ColumnSpace) / columns;
}

// Both sides must be positive to set an override; (100, 0) clears it and restores the stock paper.
void TQuickRep::SetPaperOverride(double WidthMm, double HeightMm) {
    const bool set = WidthMm > 0 && HeightMm > 0;
    FOverrideWidth = set ? WidthMm : 0;
    FOverrideHeight = set ? HeightMm : 0;
}

// The first band of that type, or null; LayoutProblem refuses reports that have two of a kind.
TQRBand* TQuickRep::BandOf(TQRBandType Type) const {
    for (TQRBand* b : FBands)
        if (b->BandType() == Type) return b;
    return nullptr;
}

// Returns the first problem found, in the order margins, columns, duplicate bands, heights and
// positions, page fit, empty report; "" means Run may start.
std::string TQuickRep::LayoutProblem() const {
    // The height between the top and bottom margins that every page offers its bands.
    const double content = PaperHeight() - TopMargin - BottomMargin;
    if (LeftMargin < 0 || TopMargin < 0 || RightMargin < 0 || BottomMargin < 0 || content <= 0 ||
        PaperWidth() - LeftMargin - RightMargin <= 0)
        return "the page margins leave no room on the paper";
    if (Columns < 1) return "the report has " + std::to_string(Columns) + " columns; it needs at least one";
    if (ColumnSpace < 0 || ColumnWidth() <= 0)
        return "the " + std::to_string(Columns) + " columns, " + Millimetres(ColumnSpace) +
               " apart, leave no room between the page margins";
    for (TQRBandType t : {TQRBandType::rbTitle, TQRBandType::rbPageHeader, TQRBandType::rbColumnHeader,
                          TQRBandType::rbDetail, TQRBandType::rbPageFooter, TQRBandType::rbSummary}) {
        int count = 0;
        for (TQRBand* b : FBands) count += b->BandType() == t ? 1 : 0;
        if (count > 1) return std::string("the report has ") + std::to_string(count) + " " + BandName(t) + " bands";
    }
    // A band that prints something needs height, and what it prints must
    // stand on it: a detail band without height would print every record on
    // the one before, a printable off its band on another band or off the page.
    // The detail band is one column wide.
    size_t printables = 0;
    for (const TQRBand* b : FBands) {
        // A detail band is one column wide; every other band spans the page between the margins.
        const double width =
            b->BandType() == TQRBandType::rbDetail ? ColumnWidth() : PaperWidth() - LeftMargin - RightMargin;
        // A detail band with a data set counts as printing even without printables, since it
        // advances once per record.
        const bool prints = !b->Printables().empty() || (b->BandType() == TQRBandType::rbDetail && FDataSet);
        printables += b->Printables().size();
        if (prints && b->Height() < kMinimumBandHeight)
            return ComponentName(*b) + ": the " + BandName(b->BandType()) + " band has no height (" +
                   Millimetres(b->Height()) + "); give it the height of what it prints";
        for (const TQRPrintable* p : b->Printables()) {
            const TQRPrintableSize& z = p->Size();
            // Edges may stray by kTolerance, matching the rounding tolerance Overlaps uses.
            if (z.Left() < -kTolerance || z.Top() < -kTolerance || z.Left() + z.Width() > width + kTolerance ||
                z.Top() + z.Height() > b->Height() + kTolerance || z.Width() < 0 || z.Height() < 0)
                return ComponentName(*p) + ": it stands outside its band " + ComponentName(*b) + " (left " +
                       Millimetres(z.Left()) + ", top " + Millimetres(z.Top()) + ", " + Millimetres(z.Width()) +
                       " x " + Millimetres(z.Height()) + "; the band is " + Millimetres(width) + " x " +
                       Millimetres(b->Height()) + " between the page margins)";
        }
    }
    // Every band must fit on a page between the bands that come on every page.
    auto height = [&](TQRBandType t) {
        const TQRBand* b = BandOf(t);
        return b ? b->Height() : 0.0;
    };
    // The bands that appear on every page. For example, header 20, column header 10 and footer 15
    // on a 277 mm content height leave 232 mm for the title, detail or summary band.
    const double fixed = height(TQRBandType::rbPageHeader) + height(TQRBandType::rbColumnHeader) +
                         height(TQRBandType::rbPageFooter);
    for (TQRBandType t : {TQRBandType::rbTitle, TQRBandType::rbDetail, TQRBandType::rbSummary}) {
        if (fixed + height(t) > content) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "the %s band does not fit on a page: with the page header, column header and page footer "
                          "it needs %.1f mm, the page has %.1f mm between its margins",
                          BandName(t), fixed + height(t), content);
            return text;
        }
    }
    // Pages without anything on them would look like a report that ran.
    if (printables == 0) return "the report prints nothing: none of its bands holds a printable";
    return {};
}

// Reports only the first overlap found, unless the band allows overlapping.
std::string TQuickRep::OverlapProblem(const TQRBand& Band, int PixelsPerInch) const {
    if (Band.AllowOverlap) return {};
    const std::vector<std::string> overlaps = Band.Overlaps(PixelsPerInch);
    if (overlaps.empty()) return {};
    return ComponentName(Band) + ": " + overlaps.front() +
           "; move them apart, or set AllowOverlap of the band when they are meant to overlap";
}

// Validates the layout, opens the data set, prepares the printables and checks them for overlaps,
// then prints the title, column header, detail band (once per record, or once without a data set)
// and summary, starting a page whenever a band no longer fits above the footer. Returns false with
// Error set on the first failure.
bool TQuickRep::Run(TQRPrinter& Printer, PageSink& Pages, std::string& Error) {
    Error = LayoutProblem();
    if (!Error.empty()) return false;
    // A non-null FPrinter means a run is in progress; a nested Run is refused.
    if (FPrinter) {
        Error = "the report is already running";
        return false;
    }

    // The data set is open before the printables prepare, so that they can
    // look at its fields.
    if (FDataSet && BandOf(TQRBandType::rbDetail) && !FDataSet->Active()) {
        try {
            // Opened only when there is a detail band to iterate; the data set stays open after
            // the run.
            FDataSet->Open();
        } catch (const EDatabaseError& e) {
            Error = e.what();
            return false;
        }
    }
    // The printables are collected once, so that RunEnd unprepares exactly the ones Prepare saw.
    std::vector<TQRPrintable*> printables;
    for (TQRBand* b : FBands) printables.insert(printables.end(), b->Printables().begin(), b->Printables().end());
    FPrinter = &Printer;
    FPageCount = 0;
    FRecordNumber = 0;
    // Its destructor runs on every return and on exceptions, so printables are unprepared and
    // FPrinter is cleared even after a failure.
    struct RunEnd {  // the run ends the same way on every path
        TQuickRep& Report;
        std::vector<TQRPrintable*>& Printables;
        ~RunEnd() {
            for (TQRPrintable* p : Printables) p->Unprepare();
            Report.FPrinter = nullptr;
            Report.FRecordNumber = 0;
        }
    } runEnd{*this, printables};
    // Preparing first lets the overlap checks below measure areas as they will print.
    for (TQRPrintable* p : printables) p->Prepare();
    // Printables that would print over one another (a barcode that could
    // not be read) are refused before anything is output, as they stand
    // now, and again each time their band prints (bound data changes a
    // symbol's length).
    for (const TQRBand* b : FBands) {
        Error = OverlapProblem(*b, Printer.PixelsPerInch());
        if (!Error.empty()) return false;
    }
    // Takes Top before Left, the reverse of TQRBand::Print. During a detail record, the record
    // number prefixes any overlap error.
    auto print = [&](TQRBand* Band, double Top, double Left) {
        Error = OverlapProblem(*Band, Printer.PixelsPerInch());
        if (!Error.empty()) {
            if (FRecordNumber > 0) Error = "record " + std::to_string(FRecordNumber) + ": " + Error;
            return false;
        }
        Band->Print(Left, Top);
        return true;
    };

    TQRBand* const header = BandOf(TQRBandType::rbPageHeader);
    TQRBand* const columns = BandOf(TQRBandType::rbColumnHeader);
    TQRBand* const footer = BandOf(TQRBandType::rbPageFooter);
    // The footer sits at the bottom of the content area, not under the last band: A4 portrait with
    // a bottom margin of 10 and a 15 mm footer gives 272.
    const double footerTop = PaperHeight() - BottomMargin - (footer ? footer->Height() : 0.0);
    double y = 0;
    bool pageOpen = false;
    // The detail band's column on the current row; 0: the row is full or
    // none has begun.
    int column = 0;
    // The distance between the left edges of neighbouring columns: with the 61.67 mm example and
    // 2.5 apart, column 2 starts 128.33 mm right of the left margin.
    const double columnStep = ColumnWidth() + ColumnSpace;

    // Prints the footer, then passes the page to the sink; pageOpen is cleared first, so a failing
    // EndPage is not retried at the end.
    auto endPage = [&] {
        if (footer && !print(footer, footerTop, LeftMargin)) return false;
        pageOpen = false;
        return Pages.EndPage(FPageCount, Error);
    };
    // The canvas is taken after BeginPage, once the sink has made it ready for this page; the page
    // header opens each page at the top margin.
    auto beginPage = [&] {
        ++FPageCount;
        Printer.FPageNumber = FPageCount;
        if (!Pages.BeginPage(FPageCount, Error)) return false;
        Printer.FCanvas = &Pages.Canvas();
        pageOpen = true;
        y = TopMargin;
        if (header) {
            if (!print(header, y, LeftMargin)) return false;
            y += header->Height();
        }
        return true;
    };
    // Prints Band below what the page holds, on a new page when it does not
    // fit; a record of the detail band beside the one before while the row
    // has columns left.
    auto place = [&](TQRBand* Band) {
        if (!Band) return true;
        const bool detail = Band->BandType() == TQRBandType::rbDetail;
        // The row's height is added here because a partly filled row never advanced y.
        if (column > 0 && !detail) {
            // Another band after a row of records that is not full.
            y += BandOf(TQRBandType::rbDetail)->Height();
            column = 0;
        }
        // A new page is only considered at the start of a row, and 1e-9 absorbs floating-point
        // sums. For example, y 260 with a 15 mm band against a footer top of 272 gives 275, so a
        // new page begins.
        if (column == 0 && y + Band->Height() > footerTop + 1e-9) {
            if (!endPage() || !beginPage()) return false;
            // beginPage prints only the page header; the column header is repeated here on every
            // page after the first.
            if (columns) {
                if (!print(columns, y, LeftMargin)) return false;
                y += columns->Height();
            }
        }
        // Printables of the detail band learn which record they print.
        FRecordNumber = detail && FDataSet ? FDataSet->RecNo() : 0;
        const bool printed = print(Band, y, LeftMargin + column * columnStep);
        FRecordNumber = 0;
        if (!printed) return false;
        // With Columns 3, records 1 and 2 leave y unchanged and move to columns 1 and 2; record 3
        // fills the row, so column returns to 0 and y advances by one band height.
        if (detail && ++column < Columns) return true;
        column = 0;
        y += Band->Height();
        return true;
    };

    // A data set that reads as it moves may fail on the way, and a bound
    // text may refuse its record's text, on any band.
    try {
        // The first page opens even when no band is there to fill it.
        if (!beginPage()) return false;
        if (!place(BandOf(TQRBandType::rbTitle))) return false;
        // On the first page the title comes before the column header.
        if (columns) {
            if (!print(columns, y, LeftMargin)) return false;
            y += columns->Height();
        }
        if (TQRBand* detail = BandOf(TQRBandType::rbDetail); detail && FDataSet) {
            for (FDataSet->First(); !FDataSet->Eof(); FDataSet->Next()) {
                if (!place(detail)) return false;
                // Called after each record is placed and before the data set moves to the next
                // one.
                if (AfterDetail) AfterDetail(this, FDataSet->RecNo());
            }
        } else if (detail && !place(detail)) {
            // Without a data set the detail band prints once, with what its
            // printables hold themselves.
            return false;
        }
        if (!place(BandOf(TQRBandType::rbSummary))) return false;
        // Closes the last page with its footer unless no page is open.
        return !pageOpen || endPage();
    } catch (const EDatabaseError& e) {
        Error = e.what();
        return false;
    }
}

// Points the printer at Path with the given resolution, then prints as usual.
bool TQuickRep::Print(const std::string& Path, int DotsPerInch, std::string& Error) {
    Printer().Configure(Path, static_cast<int16_t>(DotsPerInch));
    return Print(Error);
}

// Sets the printer's paper to the report's size, then runs onto the printer: page 1 begins the
// document, later pages call NewPage, and EndPage has nothing to do.
bool TQuickRep::Print(std::string& Error) {
    TPrinter& printer = Printer();
    printer.SetPaperSize(PaperWidth() * kPointsPerInch / kMillimetresPerInch,
                         PaperHeight() * kPointsPerInch / kMillimetresPerInch);
    struct PdfPages : PageSink {
        TPrinter& P;
        explicit PdfPages(TPrinter& Printer) : P(Printer) {}
        bool BeginPage(int Page, std::string& Error) override {
            if (Page > 1) {
                P.NewPage();
                return true;
            }
            if (P.BeginDoc()) return true;
            Error = P.Error();
            return false;
        }
        bool EndPage(int, std::string&) override { return true; }
        TCanvas& Canvas() override { return P.Canvas(); }
    } pages(printer);
    // Built with the printer's resolution, so XPos and YPos give device pixels.
    TQRPrinter qrPrinter(printer.Resolution(), 0);
    // Runs after Run returns, whatever the path: a successful run ends the document and any other
    // outcome aborts it; when no document was begun, it does nothing.
    struct DocumentEnd {  // a run that stops leaves no document behind
        TPrinter& P;
        bool Keep = false;
        std::string* Error;
        ~DocumentEnd() {
            if (!P.Printing()) return;
            if (Keep) {
                if (!P.EndDoc()) *Error = P.Error();
            } else {
                P.Abort();
            }
        }
    } end{printer, false, &Error};
    if (!Run(qrPrinter, pages, Error)) return false;
    end.Keep = true;
    return true;
}

// Writes each finished page as a PNG file at the path PagePath gives for its number.
bool TQuickRep::Preview(const std::function<std::string(int Page)>& PagePath, std::string& Error) {
    return PreviewPages(
        [&](int Page, const RasterCanvas& Canvas, std::string& PageError) {
            return Canvas.SavePng(PagePath(Page), &PageError);
        },
        Error);
}

// One canvas serves every page and is cleared to white at each BeginPage, so PageDone must save or
// copy the page before it returns.
bool TQuickRep::PreviewPages(
    const std::function<bool(int Page, const RasterCanvas& Canvas, std::string& Error)>& PageDone,
    std::string& Error) {
    const int ppi = Screen.PixelsPerInch;
    // The pages are drawn at the screen's resolution, the same one the designer shows.
    RasterCanvas canvas(ToPixels(PaperWidth(), ppi), ToPixels(PaperHeight(), ppi), clWhite);
    struct RasterPages : PageSink {
        RasterCanvas& C;
        const std::function<bool(int, const RasterCanvas&, std::string&)>& Done;
        RasterPages(RasterCanvas& Canvas, const std::function<bool(int, const RasterCanvas&, std::string&)>& PageDone)
            : C(Canvas), Done(PageDone) {}
        bool BeginPage(int, std::string&) override {
            C.Clear(clWhite);
            return true;
        }
        bool EndPage(int Page, std::string& Error) override { return Done(Page, C, Error); }
        TCanvas& Canvas() override { return C; }
    } pages(canvas, PageDone);
    TQRPrinter qrPrinter(ppi, 1);
    return Run(qrPrinter, pages, Error);
}

// ---- Text printables

TQRLabel::TQRLabel(TComponent* AOwner) : TQRPrintable(AOwner) {
    // Arial 10 unless the form stores another font.
    FFont.SetName("Arial");
    FFont.SetSize(10);
}

// The copy gets the target's resolution before its size is set, so one point size gives matching
// text on screen and on a printer. Centred, an 80-pixel text in a 200-pixel width starts 60 pixels
// in; text wider than Width starts left of X when right-aligned or centred.
void TQRLabel::PrintText(TCanvas& Canvas, int X, int Y, int Width, int PixelsPerInch, const std::string& AText) {
    TFont font;
    font.Assign(FFont);
    font.SetPixelsPerInch(PixelsPerInch);
    font.SetSize(FFont.Size());
    Canvas.Font.Assign(font);
    // With the top-left reference point, Y is the top of the text, and the transparent mode leaves
    // the background unpainted.
    SetTextAlign(Canvas.Handle(), TA_LEFT | TA_TOP);
    SetBkMode(Canvas.Handle(), TRANSPARENT);
    const int w = Canvas.TextWidth(AText);
    switch (Alignment) {
        case TQRTextAlignment::taLeftJustify: break;
        case TQRTextAlignment::taRightJustify: X += Width - w; break;
        case TQRTextAlignment::taCenter: X += (Width - w) / 2; break;
    }
    Canvas.TextOut(X, Y, AText);
}

// The width is the difference of the rounded right and left edges rather than the rounded width,
// so the pixel edges agree with those of neighbours.
void TQRLabel::Print(double OffsetX, double OffsetY) {
    TQRPrinter& printer = QRPrinter();
    const int x = printer.XPos(OffsetX + Size().Left());
    const int y = printer.YPos(OffsetY + Size().Top());
    const int width = printer.XPos(OffsetX + Size().Left() + Size().Width()) - x;
    PrintText(printer.Canvas(), x, y, width, printer.PixelsPerInch(), Text());
}

// The designer shows DesignText on the control's colour, not the printed text.
void TQRLabel::Paint() {
    Canvas().Brush.SetColor(Color());
    Canvas().FillRect(Rect(0, 0, Width(), Height()));
    PrintText(Canvas(), 0, 0, Width(), Screen.PixelsPerInch, DesignText());
}

TQRDBText::TQRDBText(TComponent* AOwner) : TQRLabel(AOwner) {}

// The free notification lets Notification clear the source when it is freed.
void TQRDBText::SetDataSource(TDataSource* Value) {
    if (Value == FDataSource) return;
    if (FDataSource) FDataSource->RemoveFreeNotification(this);
    FDataSource = Value;
    if (Value) Value->FreeNotification(this);
}

void TQRDBText::Notification(TComponent* AComponent, TOperation Operation) {
    TQRLabel::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == FDataSource) FDataSource = nullptr;
}

// Null when there is no source, no data set, an inactive data set or no field of that name.
const TField* TQRDBText::Field() const {
    const TDataSet* data = FDataSource ? FDataSource->DataSet() : nullptr;
    return data && data->Active() ? data->FindField(DataField) : nullptr;
}

// Characters with no Windows-1252 form are replaced; Print has already refused such a text by
// then.
std::string TQRDBText::Text() const {
    const TField* field = Field();
    return field ? Utf8ToCp1252Lossy(field->DisplayText()) : std::string();
}

std::string TQRDBText::DesignText() const { return "[" + (DataField.empty() ? Name() : DataField) + "]"; }

// Converts the current record's text once with checking and throws EDatabaseError naming the
// record and field if any character is lost; Run turns that into its Error. When the check passes,
// the lossy conversion in Text gives the same text.
void TQRDBText::Print(double OffsetX, double OffsetY) {
    // A '?' in place of a character would print other text than the record's.
    if (const TField* field = Field()) {
        std::string text;
        const std::string problem = Utf8ToCp1252Checked(field->DisplayText(), text, "field '" + field->FieldName() + "'");
        if (!problem.empty()) {
            const TQuickRep* report = ParentReport();
            const int record = report ? report->RecordNumber() : 0;
            throw EDatabaseError((record > 0 ? "record " + std::to_string(record) + ": " : std::string()) +
                                 (Name().empty() ? std::string("TQRDBText") : Name()) + ": " + problem);
        }
    }
    TQRLabel::Print(OffsetX, OffsetY);
}

TQRSysData::TQRSysData(TComponent* AOwner) : TQRLabel(AOwner) {}

// The caption followed by the page number, or by 1 outside a run.
std::string TQRSysData::Text() const {
    const TQuickRep* report = ParentReport();
    const TQRPrinter* printer = report ? report->QRPrinter() : nullptr;
    return Caption + std::to_string(printer ? printer->PageNumber() : 1);
}

// ---- Published properties

namespace {

// The names a form uses for the values of each published enumeration.
constexpr std::string_view kBandTypeNames[] = {"rbTitle",      "rbPageHeader", "rbColumnHeader",
                                               "rbDetail",     "rbPageFooter", "rbSummary"};
constexpr TTypeInfo kBandTypeInfo{TTypeKind::tkEnumeration, "TQRBandType", kBandTypeNames};
constexpr std::string_view kPaperNames[] = {"A4", "Letter"};
constexpr TTypeInfo kPaperInfo{TTypeKind::tkEnumeration, "TQRPaperSize", kPaperNames};
constexpr std::string_view kOrientationNames[] = {"poPortrait", "poLandscape"};
constexpr TTypeInfo kOrientationInfo{TTypeKind::tkEnumeration, "TQROrientation", kOrientationNames};
constexpr std::string_view kAlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
constexpr TTypeInfo kAlignmentInfo{TTypeKind::tkEnumeration, "TQRTextAlignment", kAlignmentNames};

// The sizes and positions a report form gives in millimetres (a printable's
// Size, a band's Height, the margins): at the highest print quality (the
// device mode's 16-bit dots per inch) they stay within the drawing's pixel
// bound, so that no conversion to printer pixels overflows.
constexpr double kMaxFormMillimetres = 800;
// 800 mm at the largest value the device mode's 16-bit print quality field can hold must stay
// within kMaxDrawingPixels; raising kMaxFormMillimetres past that stops the build.
static_assert(kMaxFormMillimetres * std::numeric_limits<decltype(DEVMODE::dmPrintQuality)>::max() /
                  kMillimetresPerInch <=
              kMaxDrawingPixels);
// Every millimetre property a form sets is held to plus or minus kMaxFormMillimetres.
constexpr TTypeInfo kMillimetresInfo{.Kind = TTypeKind::tkFloat,
                                     .Name = "Double",
                                     .MinFloat = -kMaxFormMillimetres,
                                     .MaxFloat = kMaxFormMillimetres};
// The same bound for a printable's pixel bounds at the screen's resolution.
constexpr int64_t kMaxFormPixels =
    static_cast<int64_t>(kMaxFormMillimetres * TScreen::DefaultPixelsPerInch / kMillimetresPerInch);
// Pixel bounds are held to the same span at the default screen resolution.
constexpr TTypeInfo kPixelsInfo{TTypeKind::tkInteger, "Integer", {}, {}, -kMaxFormPixels, kMaxFormPixels};

// Columns of a label sheet: more than any sheet has.
constexpr int64_t kMaxColumns = 100;
// Columns below 1 cannot be stored, which matches the check in LayoutProblem.
constexpr TTypeInfo kColumnsInfo{TTypeKind::tkInteger, "Integer", {}, {}, 1, kMaxColumns};

// These four are what a form stores for a printable's position and size.
constinit const TPropInfo kSizeProperties[] = {
    Published<&TQRPrintableSize::Left, &TQRPrintableSize::SetLeft>("Left", kMillimetresInfo),
    Published<&TQRPrintableSize::Top, &TQRPrintableSize::SetTop>("Top", kMillimetresInfo),
    Published<&TQRPrintableSize::Width, &TQRPrintableSize::SetWidth>("Width", kMillimetresInfo),
    Published<&TQRPrintableSize::Height, &TQRPrintableSize::SetHeight>("Height", kMillimetresInfo),
};

// The pixel bounds follow Size (millimetres), which is what a form stores.
constinit const TPropInfo kPrintableProperties[] = {
    NotStored(Published<&TControl::Left, &TControl::SetLeft>("Left", kPixelsInfo)),
    NotStored(Published<&TControl::Top, &TControl::SetTop>("Top", kPixelsInfo)),
    NotStored(Published<&TControl::Width, &TControl::SetWidth>("Width", kPixelsInfo)),
    NotStored(Published<&TControl::Height, &TControl::SetHeight>("Height", kPixelsInfo)),
    PublishedObject("Size", TQRPrintableSize::ClassInfo,
                    [](TPersistent& o) -> TPersistent* { return &static_cast<TQRPrintable&>(o).Size(); }),
    Published<&TQRPrintable::Color, &TQRPrintable::SetColor>("Color", ColorTypeInfo, clWhite),
};

// Height shares the millimetre bound; AllowOverlap lets OverlapProblem pass the band.
constinit const TPropInfo kBandProperties[] = {
    Published<&TQRBand::BandType, &TQRBand::SetBandType>("BandType", kBandTypeInfo, TQRBandType::rbDetail),
    Published<&TQRBand::Height, &TQRBand::SetHeight>("Height", kMillimetresInfo),
    Published<&TQRBand::AllowOverlap, &TQRBand::AllowOverlap>("AllowOverlap", BooleanTypeInfo, false),
};

// The report's data set, paper, orientation, margins and columns, with their defaults.
constinit const TPropInfo kReportProperties[] = {
    PublishedComponent<&TQuickRep::DataSet, &TQuickRep::SetDataSet>("DataSet", TDataSet::ClassInfo),
    Published<&TQuickRep::PaperSize, &TQuickRep::PaperSize>("PaperSize", kPaperInfo, TQRPaperSize::A4),
    Published<&TQuickRep::Orientation, &TQuickRep::Orientation>("Orientation", kOrientationInfo,
                                                                TQROrientation::poPortrait),
    Published<&TQuickRep::LeftMargin, &TQuickRep::LeftMargin>("LeftMargin", kMillimetresInfo),
    Published<&TQuickRep::TopMargin, &TQuickRep::TopMargin>("TopMargin", kMillimetresInfo),
    Published<&TQuickRep::RightMargin, &TQuickRep::RightMargin>("RightMargin", kMillimetresInfo),
    Published<&TQuickRep::BottomMargin, &TQuickRep::BottomMargin>("BottomMargin", kMillimetresInfo),
    Published<&TQuickRep::Columns, &TQuickRep::Columns>("Columns", kColumnsInfo, 1),
    Published<&TQuickRep::ColumnSpace, &TQuickRep::ColumnSpace>("ColumnSpace", kMillimetresInfo, 0),
};

// The caption, alignment and font a label prints with.
constinit const TPropInfo kLabelProperties[] = {
    Published<&TQRLabel::Caption, &TQRLabel::Caption>("Caption", StringTypeInfo),
    Published<&TQRLabel::Alignment, &TQRLabel::Alignment>("Alignment", kAlignmentInfo,
                                                          TQRTextAlignment::taLeftJustify),
    PublishedObject("Font", TFont::ClassInfo,
                    [](TPersistent& o) -> TPersistent* { return &static_cast<TQRLabel&>(o).Font(); }),
};

// Where a data-bound text finds its field.
constinit const TPropInfo kDBTextProperties[] = {
    PublishedComponent<&TQRDBText::DataSource, &TQRDBText::SetDataSource>("DataSource", TDataSource::ClassInfo),
    Published<&TQRDBText::DataField, &TQRDBText::DataField>("DataField", StringTypeInfo),
};

}  // namespace

// Each class info ties a streamed class name to its base class and property table.
constinit const TClassInfo TQRPrintableSize::ClassInfo =
    PersistentClassInfo<TQRPrintableSize>("TQRPrintableSize", TPersistent::ClassInfo, kSizeProperties);
constinit const TClassInfo TQRPrintable::ClassInfo =
    PersistentClassInfo<TQRPrintable>("TQRPrintable", TCustomControl::ClassInfo, kPrintableProperties);
constinit const TClassInfo TQRBand::ClassInfo =
    ComponentClassInfo<TQRBand>("TQRBand", TComponent::ClassInfo, kBandProperties);
constinit const TClassInfo TQuickRep::ClassInfo =
    ComponentClassInfo<TQuickRep>("TQuickRep", TComponent::ClassInfo, kReportProperties);
constinit const TClassInfo TQRLabel::ClassInfo =
    ComponentClassInfo<TQRLabel>("TQRLabel", TQRPrintable::ClassInfo, kLabelProperties);
constinit const TClassInfo TQRDBText::ClassInfo =
    ComponentClassInfo<TQRDBText>("TQRDBText", TQRLabel::ClassInfo, kDBTextProperties);
constinit const TClassInfo TQRSysData::ClassInfo =
    ComponentClassInfo<TQRSysData>("TQRSysData", TQRLabel::ClassInfo, {});

// Registers the classes a form may name, so that reading a form can create them.
void RegisterReportClasses() {
    RegisterClasses({&TQuickRep::ClassInfo, &TQRBand::ClassInfo, &TQRLabel::ClassInfo, &TQRDBText::ClassInfo,
                     &TQRSysData::ClassInfo});
}

}  // namespace kdx
