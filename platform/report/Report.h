#pragma once
// A small band report engine: a report (TQuickRep) runs its bands over a data
// set and asks the printables on each band to print themselves, on PDF pages
// at the printer's resolution or on preview pages (PNG) at screen resolution.
//
// Report units are millimetres. A printable has its position and size on its
// band in millimetres; the report printer (TQRPrinter) turns positions on the
// page into canvas coordinates. A run:
//   Prepare on every printable;
//   page header (every page), title (first page), column header (every page);
//   the detail band once per record, from the first record on (moving the
//   data set, so that data links follow), in as many columns as the report
//   has (a label sheet: records left to right, then the next row); once
//   when the report has no data set;
//   the summary band at the end;
//   page footer at the foot of every page; a new page when the next band
//   does not fit above it;
//   Unprepare on every printable.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/TypInfo.h"
#include "platform/controls/Controls.h"
#include "platform/db/Db.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

class TQuickRep;
class TQRBand;
class RasterCanvas;

enum class TQRBandType : uint8_t { rbTitle, rbPageHeader, rbColumnHeader, rbDetail, rbPageFooter, rbSummary };
enum class TQRPaperSize : uint8_t { A4, Letter };
enum class TQROrientation : uint8_t { poPortrait, poLandscape };
// Horizontal alignment of a text printable within its width.
enum class TQRTextAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

constexpr double kMillimetresPerInch = 25.4;

// The page canvas of a run and the conversion of report units into its
// coordinates. Preview is the one yes/no state printables ask for: non-zero
// while the pages are preview pages at screen resolution, zero while they
// go to the printer at its own resolution.
class TQRPrinter {
public:
    TQRPrinter(int PixelsPerInch, uint8_t Preview) : Preview(Preview), FPixelsPerInch(PixelsPerInch) {}

    // The canvas of the page being printed.
    TCanvas& Canvas() { return *FCanvas; }
    int PixelsPerInch() const { return FPixelsPerInch; }
    // The canvas coordinate of a position on the page, in millimetres from
    // the paper's left (top) edge.
    int XPos(double Millimetres) const;
    int YPos(double Millimetres) const;
    int PageNumber() const { return FPageNumber; }

    const uint8_t Preview;

private:
    friend class TQuickRep;
    TCanvas* FCanvas = nullptr;
    int FPixelsPerInch;
    int FPageNumber = 0;
};

// Position and size of a printable on its band, in millimetres.
class TQRPrintableSize : public TPersistent {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    double Left() const { return FLeft; }
    double Top() const { return FTop; }
    double Width() const { return FWidth; }
    double Height() const { return FHeight; }
    void SetLeft(double Value) { Set(FLeft, Value); }
    void SetTop(double Value) { Set(FTop, Value); }
    void SetWidth(double Value) { Set(FWidth, Value); }
    void SetHeight(double Value) { Set(FHeight, Value); }

    TNotifyEvent OnChange;

private:
    friend class TQRPrintable;
    void Set(double& Field, double Value);
    double FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
};

// Where a printable marks its band, in millimetres from the band's left and
// top edges. KeepClear: what it prints is read by a machine (a barcode, its
// quiet zones included), so nothing else on the band may overlap it.
struct TQRPrintArea {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool KeepClear = false;
};

// Something a band prints: placed on a band (its parent), it is prepared
// before a run, printed every time its band prints, and unprepared after.
// As a control it also paints itself for the design-time view, at screen
// resolution; its pixel bounds and its size in millimetres follow each other,
// except for the width a paint gives its view (SetShownWidth).
// Publishes Size and Color (the background of its design-time view, clWhite
// by default).
class TQRPrintable : public TCustomControl {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TQRPrintable(TComponent* AOwner);
    ~TQRPrintable() override;

    TQRPrintableSize& Size() { return FSize; }
    const TQRPrintableSize& Size() const { return FSize; }
    void SetSize(double Left, double Top, double Width, double Height);
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    TQRBand* Band() const { return FBand; }
    // Places the printable on a band (nullptr: takes it off).
    void SetBand(TQRBand* Value);
    TQuickRep* ParentReport() const;

    virtual void Prepare() {}
    // Asked each time before the printable prints; clearing PrintIt leaves
    // it out this time.
    std::function<void(TQRPrintable* Sender, bool& PrintIt)> BeforePrint;
    // OffsetX, OffsetY: where the band stands on the page, in millimetres.
    virtual void Print(double /*OffsetX*/, double /*OffsetY*/) {}
    virtual void Unprepare() {}
    // Where the printable marks its band when it prints now on a canvas of
    // PixelsPerInch: its Size by default.
    virtual TQRPrintArea PrintArea(int PixelsPerInch) const;

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    void Notification(TComponent* AComponent, TOperation Operation) override;
    // In a stored form a printable stands inside its band.
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* Value) override;

protected:
    // The printer of the report's run; only valid inside Print.
    TQRPrinter& QRPrinter() const;
    // The width in pixels the view takes to show what the printable draws:
    // its Size keeps the measures it was given (no millimetres rounded from
    // pixels written into a form that nobody edited).
    void SetShownWidth(int AWidth);

private:
    // Takes the size in millimetres over into the pixel bounds.
    void SizeChanged();

    TQRPrintableSize FSize;
    TColor FColor = clWhite;
    TQRBand* FBand = nullptr;
    bool FSizing = false;  // keeps the two representations from echoing
};

// A horizontal strip of the page holding printables.
class TQRBand : public TWindowHost {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TQRBand(TComponent* AOwner);
    ~TQRBand() override;

    TQRBandType BandType() const { return FBandType; }
    void SetBandType(TQRBandType Value) { FBandType = Value; }
    double Height() const { return FHeight; }  // millimetres
    void SetHeight(double Value);
    // Printables may overlap on the band, a barcode's symbol and quiet zones
    // included; when False (the default) a run refuses such a band.
    bool AllowOverlap = false;

    TQuickRep* Report() const { return FReport; }
    // Puts the band into a report (nullptr: takes it out).
    void SetReport(TQuickRep* Value);

    // The printables on the band, in the order they were placed.
    const std::vector<TQRPrintable*>& Printables() const { return FPrintables; }

    // Prints every printable of the band with the band's top at Top mm.
    void Print(double Left, double Top);
    // Each pair of printables whose print areas overlap where one of them
    // must be kept clear, printing now at PixelsPerInch: "A overlaps B (...)".
    std::vector<std::string> Overlaps(int PixelsPerInch) const;

    // In a stored form a band stands inside its report and holds its printables.
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* Value) override;

private:
    friend class TQRPrintable;
    TQRBandType FBandType = TQRBandType::rbDetail;
    double FHeight = 10;
    TQuickRep* FReport = nullptr;
    std::vector<TQRPrintable*> FPrintables;
};

// The report: page settings, bands and the data set its detail band runs over.
class TQuickRep : public TComponent {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TQuickRep(TComponent* AOwner);
    ~TQuickRep() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    // Data sets by name: DataSet takes the place of the form's data set
    // Name (a component of the report's form, or one associated before)
    // for every data source that reads it and, when it is the report's own,
    // for the report. So a host runs a stored form on its own data: a query
    // on another database, a file, a shard of the records. DataSet must
    // outlive the report's use of it. Throws EDatabaseError when the form
    // has no data set of that name.
    void AssociateDataSet(const std::string& Name, TDataSet& DataSet);

    TQRPaperSize PaperSize = TQRPaperSize::A4;
    TQROrientation Orientation = TQROrientation::poPortrait;
    double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 10;  // millimetres

    // Paper width and height in millimetres, turned by the orientation.
    double PaperWidth() const;
    double PaperHeight() const;
    // The host's paper in place of PaperSize (a label, a printer's media),
    // width and height in millimetres, turned by the orientation as well;
    // 0, 0 goes back to PaperSize. Never stored with the form.
    void SetPaperOverride(double WidthMm, double HeightMm);

    // Label sheets: the detail band prints in Columns columns, ColumnSpace
    // millimetres apart, record after record from left to right; the other
    // bands keep the whole width between the margins.
    int Columns = 1;
    double ColumnSpace = 0;
    // The width of one column between the margins, in millimetres.
    double ColumnWidth() const;

    const std::vector<TQRBand*>& Bands() const { return FBands; }

    // Runs the report into a PDF document at Path, at DotsPerInch (the
    // printer's print quality; Printer() is configured for it). Returns false
    // with Error when the report cannot run or the document not be written;
    // the document appears at Path only when complete.
    bool Print(const std::string& Path, int DotsPerInch, std::string& Error);
    // Runs the report on Printer() as the host configured it (a file or a
    // destination, at its print quality) on pages of the report's paper.
    bool Print(std::string& Error);
    // Runs the report into one PNG file per page at screen resolution; Page
    // gives each page's file name from its number (from 1).
    bool Preview(const std::function<std::string(int Page)>& PagePath, std::string& Error);
    // The same with each page handed to PageDone when it is complete (a
    // preview window shows them); PageDone returns false with Error to stop.
    bool PreviewPages(const std::function<bool(int Page, const RasterCanvas& Canvas, std::string& Error)>& PageDone,
                      std::string& Error);

    // During a run: the printer, the page number and the number of the
    // record whose detail band is printing (0 outside the detail band).
    TQRPrinter* QRPrinter() const { return FPrinter; }
    int RecordNumber() const { return FRecordNumber; }
    bool Running() const { return FPrinter != nullptr; }
    // Pages of the last run.
    int PageCount() const { return FPageCount; }
    // Called during a run after the detail band printed a record, with the
    // record's number: for the progress of long runs.
    std::function<void(TQuickRep* Sender, int RecordNumber)> AfterDetail;

    void Notification(TComponent* AComponent, TOperation Operation) override;
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;

private:
    friend class TQRBand;

    // The page source of a run: begins and ends pages on its canvas.
    struct PageSink {
        virtual ~PageSink() = default;
        virtual bool BeginPage(int Page, std::string& Error) = 0;
        virtual bool EndPage(int Page, std::string& Error) = 0;
        virtual TCanvas& Canvas() = 0;
    };
    bool Run(TQRPrinter& Printer, PageSink& Pages, std::string& Error);
    // Why the bands cannot be laid out on the page, or "".
    std::string LayoutProblem() const;
    // Why Band cannot print now (printables that overlap), or "".
    std::string OverlapProblem(const TQRBand& Band, int PixelsPerInch) const;
    TQRBand* BandOf(TQRBandType Type) const;

    TDataSet* FDataSet = nullptr;
    std::map<std::string, TDataSet*> FAssociated;  // by the form's names
    std::vector<TQRBand*> FBands;
    TQRPrinter* FPrinter = nullptr;
    double FOverrideWidth = 0, FOverrideHeight = 0;
    int FRecordNumber = 0;
    int FPageCount = 0;
};

// A fixed text on a band.
class TQRLabel : public TQRPrintable {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TQRLabel(TComponent* AOwner);

    std::string Caption;  // Windows-1252
    TQRTextAlignment Alignment = TQRTextAlignment::taLeftJustify;
    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }

    void Print(double OffsetX, double OffsetY) override;

protected:
    void Paint() override;
    // The text printed now; the label's caption.
    virtual std::string Text() const { return Caption; }
    // The text the design-time view shows: what would print now.
    virtual std::string DesignText() const { return Text(); }
    // Draws AText at the printable's place with the font at Canvas's resolution.
    void PrintText(TCanvas& Canvas, int X, int Y, int Width, int PixelsPerInch, const std::string& AText);

private:
    TFont FFont;
};

// The text of one field of the current record of a data source.
class TQRDBText : public TQRLabel {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TQRDBText(TComponent* AOwner);

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value);
    std::string DataField;

    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Prints the field's text; throws EDatabaseError, naming the printable,
    // the record and the character, when the text has a character that
    // Windows-1252 (the text the pages are drawn in) cannot show.
    void Print(double OffsetX, double OffsetY) override;

protected:
    // The field's text; in the designer's view a character without a
    // Windows-1252 form shows as '?'.
    std::string Text() const override;
    // The field's name in brackets ("[price]"): the data set is closed while
    // the form is designed (the printable's name when it names no field).
    std::string DesignText() const override;

private:
    const TField* Field() const;

    TDataSource* FDataSource = nullptr;
};

// The page number (with an optional text before it).
class TQRSysData : public TQRLabel {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TQRSysData(TComponent* AOwner);

protected:
    std::string Text() const override;
};

// Makes the report's classes known to the form reader.
void RegisterReportClasses();

}  // namespace kdx

KDX_PUBLIC_END
