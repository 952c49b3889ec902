#pragma once
// The printer of kdx print and kdx report: a PDF file, or a CUPS destination
// whose resolution and media decide the layout; and the job's end.

#include <iosfwd>
#include <optional>
#include <string>

#include "tools/kdx/Output.h"

namespace kdx::cli {

// What the command line says about the printer.
struct PrinterChoice {
    std::string Output;                  // the PDF file, when Printer is not set
    std::optional<std::string> Printer;  // the destination ("": the default one)
    std::string Paper, Media;            // --paper, --media
    int Quality = 600;
    bool QualityGiven = false;
    int Copies = 1;
};

// Configures Printer() for the choice; false after reporting why not.
bool ConfigurePrinter(const PrinterChoice& Choice, Messages& Msg);

// After a document went to a destination: prints the job ("sent job 12 to
// zebra (1 page)"), and with Wait follows it to its end; a job that does not
// complete is an error.
void ReportJob(size_t Pages, bool Wait, std::ostream& Out, Messages& Msg);

// kdx printers: the destinations, one line each.
int RunPrinters(std::ostream& Out, std::ostream& Err);

}  // namespace kdx::cli
