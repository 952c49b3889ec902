#pragma once
// The printer: pages of a PDF document at the printer's resolution, written to
// a file or sent to a destination of the print server (CUPS) as one job. The
// application chooses the output, the paper and the print quality (dots per
// inch); a printer that is not configured has no device mode.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/surfaces/VectorCanvas.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// The printer's device mode: the print quality is its resolution in dots per
// inch (negative values are the quality codes draft, low, medium, high).
struct DEVMODE {
    int16_t dmPrintQuality = 300;
};

// A paper or label size in points, with the edges the printer cannot print
// on (0 for a file).
struct TMedia {
    std::string Name;
    double Width = 0, Height = 0;
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The largest side of a media size accepted, in millimetres.
constexpr double kMaxMediaMillimetres = 2000;

// The size a media name gives (any letter case): A3, A4, A5, A6, Letter,
// Legal; a PWG self-describing name, whose last part is the size
// (na_index-4x6_4x6in, oe_4x2-label_4x2in, iso_a4_210x297mm, om_62x29mm);
// or a size alone, WxHmm or WxHin (100x50mm, 4x2in). Nothing when Text
// names no size, or a side is 0 or above kMaxMediaMillimetres.
std::optional<TMedia> MediaByName(std::string_view Text);

// A destination of the print server, as it describes itself.
struct TPrinterInfo {
    std::string Name;
    bool IsDefault = false;
    int Resolution = 0;  // its default resolution in dots per inch; 0: it names none
    TMedia Media;        // its default media; no name: it names none
    std::string State;   // idle, processing or stopped
    bool Accepting = true;
    std::string Reasons;  // its printer-state-reasons, "none" when all is well
    std::string Model;
};

// Whether this build prints to destinations (it was built with libcups).
bool PrintServerAvailable();
// The destinations of the print server; false with Error when it cannot be
// reached (or the build has no libcups).
bool ListPrinters(std::vector<TPrinterInfo>& Printers, std::string& Error);

class TPrinter {
public:
    TPrinter();
    ~TPrinter();

    // Selects a printer that writes to Path with the given quality.
    void Configure(const std::string& Path, int16_t PrintQuality);
    // Selects the destination Name of the print server (empty: its default
    // destination) and reads its default resolution and media: the print
    // quality becomes that resolution (300 when it names none), the paper
    // its media with the margins of its printable area. False with Error
    // for an unknown destination, a stopped queue or one that rejects jobs,
    // a server that cannot be reached, or a build without libcups.
    bool ConfigureDestination(const std::string& Name, std::string& Error);
    // No printer configured: no device mode.
    void Unconfigure();
    const DEVMODE* DeviceMode() const { return FConfigured ? &FDevMode : nullptr; }
    void SetPrintQuality(int16_t PrintQuality) { FDevMode.dmPrintQuality = PrintQuality; }
    // The selected destination, or nullptr when the printer writes a file.
    const TPrinterInfo* Destination() const { return FDestination ? &*FDestination : nullptr; }

    // Paper size in points (A4 by default), printable to its edges; the
    // media's size keeps its name for a destination.
    void SetPaperSize(double WidthPt, double HeightPt);
    // The paper and the edges the printer cannot print on: the canvas then
    // covers the printable area only.
    void SetMedia(const TMedia& Media);
    // With a destination: a size the destination knows by Name (with its
    // margins), else the size Name gives; false when neither knows it.
    bool SelectMedia(const std::string& Name);
    const TMedia& Media() const { return FMedia; }
    // Copies of each document a destination prints (1 by default).
    void SetCopies(int Copies) { FCopies = Copies; }
    // The job's title at the destination.
    void SetTitle(const std::string& Title) { FTitle = Title; }

    // Starts a document; false (with Error) when the file cannot be made or
    // the destination takes no job.
    bool BeginDoc();
    void NewPage();
    // Finishes the document; false (with Error) when it cannot be written or
    // the destination refuses it.
    bool EndDoc();
    // Ends the document without writing it (a job is cancelled).
    void Abort();
    bool Printing() const { return FCanvas != nullptr; }
    int PageNumber() const { return FPage; }
    const std::string& Error() const { return FError; }
    // The id of the job the last document became at a destination (0: none).
    int JobId() const { return FJobId; }
    // Follows the last job until it ends. True when it completed; State is
    // its final state ("completed", "aborted", "canceled"), with the
    // printer's reasons when it did not complete. False with Error when the
    // server cannot tell.
    bool WaitForJob(std::string& State, std::string& Error);

    // The page canvas while printing, in device pixels of the printable area.
    TCanvas& Canvas();
    int PageWidth() const;
    int PageHeight() const;

    // Dots per inch of the pages: the print quality, or 300 for a quality code.
    int Resolution() const;

private:
    struct Job;

    bool FConfigured = false;
    DEVMODE FDevMode;
    std::string FPath;
    std::optional<TPrinterInfo> FDestination;
    TMedia FMedia;
    std::string FJobMedia;  // the media the job asks the destination for
    int FCopies = 1;
    std::string FTitle = "kdx";
    std::unique_ptr<Job> FJob;
    int FJobId = 0;
    std::unique_ptr<VectorCanvas> FCanvas;
    int FPage = 0;
    std::string FError;
};

TPrinter& Printer();

}  // namespace kdx

KDX_PUBLIC_END
