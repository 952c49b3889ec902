/*
 * Configures the shared Printer() for a PDF file or a CUPS destination, reports the job that a
 * printed document became, and lists the destinations. ConfigurePrinter runs before a document is
 * begun. ReportJob reads the destination and job id left on that same printer, and does nothing
 * when the output was a file.
 */
#include "tools/kdx/Printing.h"

#include <ostream>

#include "platform/controls/Printers.h"

namespace kdx::cli {

bool ConfigurePrinter(const PrinterChoice& Choice, Messages& Msg) {
    TPrinter& printer = Printer();
    // With no destination the output is a PDF file at the given quality, on --paper or else A4;
    // --media is not used on this path.
    if (!Choice.Printer) {
        printer.Configure(OutputFile(Choice.Output), static_cast<int16_t>(Choice.Quality));
        printer.SetMedia(*MediaByName(Choice.Paper.empty() ? "A4" : Choice.Paper));
        return true;
    }
    std::string error;
    if (!printer.ConfigureDestination(*Choice.Printer, error)) {
        Msg.Error(error);
        return false;
    }
    // The destination's resolution is the quality unless --quality says
    // otherwise; one that names none (a raw queue) prints at the default.
    if (Choice.QualityGiven || printer.Destination()->Resolution <= 0)
        printer.SetPrintQuality(static_cast<int16_t>(Choice.Quality));
    // --media wins over --paper; with neither, the destination keeps its own media.
    const std::string& media = Choice.Media.empty() ? Choice.Paper : Choice.Media;
    if (!media.empty() && !printer.SelectMedia(media)) {
        Msg.Error("the printer '" + printer.Destination()->Name + "' knows no media '" + media +
                  "' (kdx printers shows its default; a size such as 100x50mm or 4x2in is always taken)");
        return false;
    }
    // Media with no width falls back to A4, so the page never has zero width.
    if (printer.Media().Width <= 0) printer.SetMedia(*MediaByName("A4"));
    printer.SetCopies(Choice.Copies);
    return true;
}

void ReportJob(size_t Pages, bool Wait, std::ostream& Out, Messages& Msg) {
    TPrinter& printer = Printer();
    // A PDF file has no destination, so there is no job to report.
    if (!printer.Destination()) return;
    const std::string job = "job " + std::to_string(printer.JobId()) + " on " + printer.Destination()->Name;
    Out << "sent " << job << " (" << Pages << (Pages == 1 ? " page" : " pages") << ")\n";
    if (!Wait) return;
    // Flushed so that the "sent" line shows before the wait, which may be long.
    Out.flush();
    std::string state, error;
    if (printer.WaitForJob(state, error)) {
        Out << job << ": " << state << "\n";
    } else if (!error.empty()) {
        Msg.Error(error);
    } else {
        Msg.Error(job + " " + state);
    }
}

int RunPrinters(std::ostream& Out, std::ostream& Err) {
    Messages msg(Err);
    std::vector<TPrinterInfo> printers;
    std::string error;
    if (!ListPrinters(printers, error)) {
        msg.Error(error);
        return msg.Status();
    }
    for (const TPrinterInfo& p : printers) {
        // "* " marks the default destination, and a Reasons value of "none" is left out.
        Out << (p.IsDefault ? "* " : "  ") << p.Name << "  "
            << (p.Resolution > 0 ? std::to_string(p.Resolution) + " dpi" : std::string("no resolution")) << "  "
            << (p.Media.Name.empty() ? std::string("no media") : p.Media.Name) << "  " << p.State
            << (p.Accepting ? "" : ", rejecting jobs") << (p.Reasons == "none" ? "" : " (" + p.Reasons + ")") << "\n";
    }
    return msg.Status();
}

}  // namespace kdx::cli
