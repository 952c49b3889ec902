// kdx print: barcodes through the control's PrintBarCode on a printer that
// writes a PDF document (a file, or a job at a CUPS destination), one page
// per record of a query.

#include <cmath>
#include <memory>
#include <ostream>

#include "platform/controls/Printers.h"
#include "tools/kdx/Batch.h"
#include "tools/kdx/Commands.h"
#include "tools/kdx/Output.h"
#include "tools/kdx/Physical.h"
#include "tools/kdx/Printing.h"

namespace kdx::cli {

int RunPrint(const RenderOptions& Given, std::ostream& Out, std::ostream& Err) {
    TPrinter& printer = Printer();
    Messages msg(Err);
    if (!ConfigurePrinter({Given.Output, Given.Printer, Given.Paper, Given.Media, Given.Quality, Given.QualityGiven,
                           Given.Copies},
                          msg))
        return msg.Status();
    // Physical sizes are at the printer's resolution; without --xdim the
    // factor stays the one PrintBarCode uses, the whole quality div 96.
    const bool physical = Given.XDim > 0 || Given.BarHeight > 0;
    RenderOptions O = Given;
    if (physical) {
        O.Factor = printer.Resolution() / Screen.PixelsPerInch;
        std::string warning;
        O = PhysicalSettings(O, printer.Resolution(), warning);
        if (!warning.empty()) msg.Warning(0, warning);
    }

    std::unique_ptr<TDataSet> query;
    if (!O.Database.empty()) {
        try {
            query = OpenQuery(O, true);
            query->First();
        } catch (const EDatabaseError& e) {
            msg.Error(e.what());
            return msg.Status();
        }
        if (query->Eof()) {
            msg.Error("the query returned no records; nothing written");
            return msg.Status();
        }
    }
    BarcodeControl bound(O, query.get());
    // The control's font is not scaled with the barcode: by default it is
    // made 8 points on paper at the printer's resolution.
    if (!O.FontSize) {
        constexpr int kPaperPoints = 8;
        const double points = double(kPaperPoints) * printer.Resolution() / Screen.PixelsPerInch;
        bound.Control().Font().SetSize(static_cast<int>(std::lround(points)));
    }
    // PrintBarCode scales by the whole quality div 96.
    const double factor = physical ? O.Factor : double(printer.Resolution() / Screen.PixelsPerInch);

    // Messages name the record when there is a query.
    const auto recordOf = [&](int RecNo) { return query ? RecNo : 0; };
    const auto refuse = [&](int RecNo, const std::string& Message) { msg.RecordError(recordOf(RecNo), Message); };
    // Takes the current record's data into the control; false if refused.
    const auto take = [&](int RecNo) {
        std::string problem;
        if (query) problem = bound.TakeFieldText();
        if (problem.empty()) problem = DataProblem(bound.Control(), O);
        if (!problem.empty()) {
            refuse(RecNo, problem);
            return false;
        }
        if (const std::string doubt = DataWarning(bound.Control()); !doubt.empty())
            msg.Warning(recordOf(RecNo), doubt);
        return true;
    };
    const auto print = [&] {
        return Capture([&] {
            if (physical)
                bound.Control().DrawBarCode(printer.Canvas(), O.AtX, O.AtY, O.Factor);
            else
                bound.Control().PrintBarCode(O.AtX, O.AtY);
        });
    };

    // One pass over the records, as they are read: each is measured first,
    // so that a refused record leaves no page, and printed on a page of its
    // own. The document is begun with the first page, and appears whole at
    // the end or not at all.
    Progress progress(msg, O.Progress, query ? 0 : 1);
    size_t pages = 0;
    int recNo = 0, inShard = 0;
    try {
        for (;;) {
            if (query && query->Eof()) break;
            if (O.Part.Contains(++recNo) && take(recNo)) {
                ++inShard;
                const Drawing m = Measure(bound.Control(), factor);
                if (!m.Drawn) {
                    refuse(recNo, m.Message);
                } else if (O.AtX + m.Width > printer.PageWidth() || O.AtY + m.Height > printer.PageHeight()) {
                    refuse(recNo, "the barcode (" + std::to_string(m.Width) + " x " + std::to_string(m.Height) +
                                      " printer pixels at " + std::to_string(O.AtX) + "," + std::to_string(O.AtY) +
                                      ") does not fit on the page (" + std::to_string(printer.PageWidth()) + " x " +
                                      std::to_string(printer.PageHeight()) + ")");
                } else {
                    if (pages == 0) {
                        if (!printer.BeginDoc()) {
                            msg.Error(printer.Error());
                            return msg.Status();
                        }
                    } else {
                        printer.NewPage();
                    }
                    ++pages;
                    if (const Drawing d = print(); !d.Drawn) refuse(recNo, d.Message);
                }
            } else if (O.Part.Contains(recNo)) {
                ++inShard;
            }
            progress.Step(static_cast<size_t>(inShard));
            if (!query) break;
            query->Next();
        }
    } catch (const EDatabaseError& e) {
        if (pages > 0) printer.Abort();
        msg.Error(e.what() + std::string("; nothing written"));
        return msg.Status();
    }
    if (inShard == 0) {
        msg.Warning(0, "shard " + O.Part.Text() + " holds none of the query's " + std::to_string(recNo) +
                           " records; nothing written");
        return msg.Status();
    }
    if (pages == 0) {
        if (query) msg.Error("no record could be printed; nothing written");
        return 1;
    }
    if (!printer.EndDoc()) {
        msg.Error(printer.Error());
        return msg.Status();
    }
    if (O.Verbose || O.Printer) progress.Hide();
    if (O.Verbose && !O.Printer)
        Out << "wrote " << O.Output << " (" << pages << (pages == 1 ? " page" : " pages") << ")\n";
    ReportJob(pages, O.Wait, Out, msg);
    return msg.Status();
}

}  // namespace kdx::cli
