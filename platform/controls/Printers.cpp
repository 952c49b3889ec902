/*
 * Implements TPrinter, which keeps the paper in points, the resolution and the output (a file path
 * or a print-server destination), and at BeginDoc makes a PDF VectorCanvas whose bytes go to the
 * file or stream into a printserver job. FCanvas is set only while a document is open; FJob holds
 * the server job from BeginDoc until EndDoc or Abort, and FJobId outlives it for WaitForJob. Calls
 * go: Configure or ConfigureDestination, paper, copies and title, BeginDoc, NewPage per extra
 * page, then EndDoc or Abort. MediaByName turns paper names into sizes, and Printer() hands out
 * one shared instance.
 */
#include "platform/controls/Printers.h"

#include <array>
#include <charconv>
#include <cmath>

#include "platform/controls/PrintServer.h"

namespace kdx {

namespace {
// Used when no printer is configured, the print quality is a code, or a destination names no
// resolution.
constexpr int kDefaultResolution = 300;
constexpr double kPointsPerInch = 72.0;
constexpr double kMillimetresPerInch = 25.4;

// The printer's canvas outside a document: it measures text but draws nothing.
class IdleCanvas : public TCanvas {
protected:
    void DoFillRect(const TRect&, TColor) override {}
};

bool EqualsIgnoreCase(std::string_view A, std::string_view B) {
    // ASCII letters only; other bytes are compared as they are.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (lower(A[i]) != lower(B[i])) return false;
    return true;
}

// The paper sizes known by their common names, in millimetres (Letter and
// Legal exactly in inches).
struct NamedSize {
    std::string_view Name;
    double Width, Height;
};
// Letter comes to 215.9 × 279.4 mm and Legal to 215.9 × 355.6 mm.
constexpr std::array<NamedSize, 6> kNamedSizes = {{
    {"A3", 297, 420},
    {"A4", 210, 297},
    {"A5", 148, 210},
    {"A6", 105, 148},
    {"Letter", 8.5 * kMillimetresPerInch, 11 * kMillimetresPerInch},
    {"Legal", 8.5 * kMillimetresPerInch, 14 * kMillimetresPerInch},
}};

// A number above 0 (digits with an optional fraction), or -1.
double Positive(std::string_view Text) {
    double v = 0;
    // The fixed format takes digits with an optional fraction and no exponent; "4.5" gives 4.5,
    // while "", "4x", "-2" and "0" all give -1.
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v, std::chars_format::fixed);
    if (Text.empty() || ec != std::errc() || end != Text.data() + Text.size() || !std::isfinite(v) || v <= 0)
        return -1;
    return v;
}

// "WxHmm" or "WxHin" in millimetres; false when Text is no size.
bool ParseSize(std::string_view Text, double& Width, double& Height) {
    double unit = 0;
    if (Text.ends_with("mm")) unit = 1;
    else if (Text.ends_with("in")) unit = kMillimetresPerInch;
    else return false;
    // "4x6in" becomes "4x6" with a unit of 25.4.
    Text.remove_suffix(2);
    const size_t x = Text.find('x');
    if (x == std::string_view::npos) return false;
    // A failed side stays negative after scaling, so the check below rejects it; "4x6in" gives
    // 101.6 × 152.4 mm, and "4x6x2mm" fails because "6x2" is no number.
    Width = Positive(Text.substr(0, x)) * unit;
    Height = Positive(Text.substr(x + 1)) * unit;
    return Width > 0 && Height > 0;
}

// 210 mm becomes 210 × 72 / 25.4 ≈ 595.28 pt.
double Points(double Millimetres) { return Millimetres * kPointsPerInch / kMillimetresPerInch; }
}  // namespace

std::optional<TMedia> MediaByName(std::string_view Text) {
    double width = 0, height = 0;
    bool found = false;
    // The names differ even ignoring case, so at most one entry matches.
    for (const NamedSize& s : kNamedSizes)
        if (EqualsIgnoreCase(s.Name, Text)) {
            width = s.Width, height = s.Height;
            found = true;
        }
    if (!found) {
        // A PWG name ends in its size: class_name_size, or class_size.
        const size_t underscore = Text.find_last_of('_');
        const std::string_view size = underscore == std::string_view::npos ? Text : Text.substr(underscore + 1);
        // A leading underscore ("_4x6in") is rejected; a trailing one leaves an empty size, which
        // ParseSize refuses.
        if (underscore == 0 || !ParseSize(size, width, height)) return std::nullopt;
    }
    if (width > kMaxMediaMillimetres || height > kMaxMediaMillimetres) return std::nullopt;
    TMedia media;
    // The name keeps the caller's spelling and case, so "a4" stays "a4".
    media.Name = Text;
    media.Width = Points(width);
    media.Height = Points(height);
    return media;
}

bool PrintServerAvailable() { return printserver::Available(); }

bool ListPrinters(std::vector<TPrinterInfo>& Printers, std::string& Error) {
    return printserver::List(Printers, Error);
}

TPrinter& Printer() {
    // Built on first use and shared by every caller for the rest of the program.
    static TPrinter printer;
    return printer;
}

struct TPrinter::Job {
    std::unique_ptr<printserver::Job> Server;
};

// A4 is about 595.28 × 841.89 pt with zero margins; FJobMedia stays empty, so a job asks for no
// media until one is chosen.
TPrinter::TPrinter() { FMedia = *MediaByName("A4"); }

TPrinter::~TPrinter() = default;

void TPrinter::Configure(const std::string& Path, int16_t PrintQuality) {
    FConfigured = true;
    FPath = Path;
    // Switching to a file drops any destination and job media but keeps the current paper.
    FDestination.reset();
    FJobMedia.clear();
    FDevMode.dmPrintQuality = PrintQuality;
}

bool TPrinter::ConfigureDestination(const std::string& Name, std::string& Error) {
    TPrinterInfo info;
    // On failure nothing changes, so the previous output stays selected.
    if (!printserver::Find(Name, info, Error)) return false;
    FConfigured = true;
    FPath.clear();
    // A destination with no default resolution gets 300 dpi.
    FDevMode.dmPrintQuality = static_cast<int16_t>(info.Resolution > 0 ? info.Resolution : kDefaultResolution);
    FJobMedia.clear();
    // Only a default media with a known size replaces the paper; otherwise the current paper stays
    // and the job asks for no media.
    if (info.Media.Width > 0) SetMedia(info.Media);
    FDestination = std::move(info);
    return true;
}

void TPrinter::Unconfigure() {
    // The path, paper and quality are kept for a later Configure.
    FConfigured = false;
    FDestination.reset();
}

void TPrinter::SetPaperSize(double WidthPt, double HeightPt) {
    // The same paper keeps its name for the job.
    constexpr double kSamePt = 0.01;
    // Sizes within 0.01 pt count as the same, so repeating the current A4 size keeps the name "A4"
    // and the job media.
    const bool same = std::abs(WidthPt - FMedia.Width) < kSamePt && std::abs(HeightPt - FMedia.Height) < kSamePt;
    const std::string name = same ? FMedia.Name : std::string();
    // The margins are reset either way, making the page printable to its edges.
    FMedia = TMedia{};
    FMedia.Name = name;
    FMedia.Width = WidthPt;
    FMedia.Height = HeightPt;
    // A different size drops the job media so the destination is not asked for paper that no
    // longer matches.
    if (!same) FJobMedia.clear();
}

void TPrinter::SetMedia(const TMedia& Media) {
    FMedia = Media;
    // An empty name makes the job ask for no media.
    FJobMedia = Media.Name;
}

bool TPrinter::SelectMedia(const std::string& Name) {
    TMedia media;
    // The destination's answer wins because it brings margins; without a destination, or when it
    // knows no such media, MediaByName supplies the size with zero margins.
    if (FDestination && printserver::FindMedia(FDestination->Name, Name, media)) {
        SetMedia(media);
        return true;
    }
    const auto own = MediaByName(Name);
    if (!own) return false;
    SetMedia(*own);
    return true;
}

// The page is laid out in device pixels; a quality code instead of a
// resolution lays it out at the default resolution.
int TPrinter::Resolution() const {
    // Zero and the negative quality codes fall back to 300, as does an unconfigured printer
    // whatever its quality.
    if (!FConfigured || FDevMode.dmPrintQuality <= 0) return kDefaultResolution;
    return FDevMode.dmPrintQuality;
}

namespace {
int Pixels(double Points, int Resolution) {
    // 595.28 pt at 300 dpi is 595.28 × 300 / 72 = 2480.3, rounded to 2480.
    return static_cast<int>(std::lround(Points * Resolution / kPointsPerInch));
}
}  // namespace

int TPrinter::PageWidth() const {
    // Each term is rounded on its own: A4 at 300 dpi with 12 pt side margins gives 2480 − 50 − 50
    // = 2380.
    return Pixels(FMedia.Width, Resolution()) - Pixels(FMedia.Left, Resolution()) - Pixels(FMedia.Right, Resolution());
}

int TPrinter::PageHeight() const {
    return Pixels(FMedia.Height, Resolution()) - Pixels(FMedia.Top, Resolution()) -
           Pixels(FMedia.Bottom, Resolution());
}

bool TPrinter::BeginDoc() {
    FError.clear();
    // Only one document can be open at a time; a running one is left untouched.
    if (FCanvas) {
        FError = "printing is already in progress";
        return false;
    }
    // The canvas spans the whole sheet; the margins are applied later as an origin shift.
    const int width = Pixels(FMedia.Width, Resolution()), height = Pixels(FMedia.Height, Resolution());
    if (FDestination) {
        // The job is started before the canvas because the canvas writes straight into it.
        FJob = std::make_unique<Job>();
        FJob->Server = printserver::StartJob(FDestination->Name, FTitle, FCopies, FJobMedia, FError);
        if (!FJob->Server) {
            FJob.reset();
            return false;
        }
        FJobId = FJob->Server->Id();
        // The lambda keeps a raw pointer, valid only while FJob lives; EndDoc and Abort destroy
        // the canvas before the job.
        printserver::Job* server = FJob->Server.get();
        // The scale 72 / Resolution maps device pixels to PDF points: at 300 dpi one pixel is 0.24
        // pt.
        FCanvas = std::make_unique<VectorCanvas>(
            VectorCanvas::Format::PDF, [server](const void* Data, size_t Size) { return server->Write(Data, Size); },
            "job " + std::to_string(FJobId) + " on " + FDestination->Name, width, height, 72.0 / Resolution());
    } else {
        if (FPath.empty()) {
            FError = "no printer output file is set";
            return false;
        }
        FCanvas = std::make_unique<VectorCanvas>(VectorCanvas::Format::PDF, FPath, width, height, 72.0 / Resolution());
    }
    if (!FCanvas->Ok()) {
        FError = FCanvas->Error();
        // Abort cancels any job just created and clears FJobId, while FError keeps the canvas's
        // message.
        Abort();
        return false;
    }
    // Drawing coordinates start at the printable area's top-left corner, matching PageWidth and
    // PageHeight.
    FCanvas->SetOrigin(Pixels(FMedia.Left, Resolution()), Pixels(FMedia.Top, Resolution()));
    // Pages go to printers: modules stay whole dots in their raster filters.
    constexpr double kFillInset = 1.0 / 32;
    FCanvas->SetFillInset(kFillInset);
    FPage = 1;
    return true;
}

void TPrinter::NewPage() {
    // Ignored when no document is open.
    if (!FCanvas) return;
    FCanvas->NewPage();
    ++FPage;
}

bool TPrinter::EndDoc() {
    if (!FCanvas) return false;
    // Finishing the PDF flushes its last bytes, through Write for a destination.
    bool ok = FCanvas->Finish();
    if (!ok) FError = FCanvas->Error();
    // Destroyed before the job because its write callback points into the job.
    FCanvas.reset();
    if (FJob) {
        // The job is finished only when the PDF was finished without error; otherwise it is
        // cancelled on the server.
        if (ok) ok = FJob->Server->Finish(FError);
        else FJob->Server->Cancel();
        // A job that did not go through leaves no id, so WaitForJob refuses to follow it.
        if (!ok) FJobId = 0;
        FJob.reset();
    }
    return ok;
}

void TPrinter::Abort() {
    FCanvas.reset();
    if (FJob) FJob->Server->Cancel();
    FJob.reset();
    // Cleared for file output too, so JobId() reads 0 after any abort.
    FJobId = 0;
}

bool TPrinter::WaitForJob(std::string& State, std::string& Error) {
    // The job is followed at the destination still selected; after Configure switches to a file
    // there is nothing to follow.
    if (!FDestination || FJobId <= 0) {
        Error = "no job was sent to a printer";
        return false;
    }
    return printserver::WaitForJob(FDestination->Name, FJobId, State, Error);
}

TCanvas& TPrinter::Canvas() {
    // Outside a document the canvas draws into nothing.
    static IdleCanvas idle;
    return FCanvas ? static_cast<TCanvas&>(*FCanvas) : idle;
}

}  // namespace kdx
