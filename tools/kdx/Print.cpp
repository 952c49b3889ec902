// kdx print: barcodes through the control's PrintBarCode on a printer that
// writes a PDF document, one page per record of a query.

#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/controls/Printers.h"
#include "tools/kdx/Batch.h"
#include "tools/kdx/Commands.h"
#include "tools/kdx/Output.h"
#include "tools/kdx/Physical.h"

namespace kdx::cli {

namespace {

// Makes record RecNo (from 1) current: forward with Next, from First when it
// lies behind. Each move reaches the bound controls through their links.
void MoveTo(TDataSet& Query, int RecNo) {
    if (Query.RecNo() > RecNo) Query.First();
    while (Query.RecNo() < RecNo && !Query.Eof()) Query.Next();
}

}  // namespace

int RunPrint(const RenderOptions& Given, std::ostream& Out, std::ostream& Err) {
    TPrinter& printer = Printer();
    printer.Configure(OutputFile(Given.Output), static_cast<int16_t>(Given.Quality));
    Messages msg(Err);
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
    if (O.PaperSize == Paper::Letter)
        printer.SetPaperSize(612.0, 792.0);
    else
        printer.SetPaperSize(595.276, 841.89);

    std::unique_ptr<TDataSet> query;
    int records = 1;  // without a database: the --data barcode
    if (!O.Database.empty()) {
        try {
            query = OpenQuery(O, false);
        } catch (const EDatabaseError& e) {
            msg.Error(e.what());
            return msg.Status();
        }
        records = query->RecordCount();
        if (records == 0) {
            msg.Error("the query returned no records; nothing written");
            return msg.Status();
        }
        if (records < O.Part.RecordOf(1)) {
            msg.Warning(0, "shard " + O.Part.Text() + " holds none of the query's " + std::to_string(records) +
                               " records; nothing written");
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

    // Messages name the record when there is a query.
    const auto recordOf = [&](int RecNo) { return query ? RecNo : 0; };
    const auto refuse = [&](int RecNo, const std::string& Message) { msg.RecordError(recordOf(RecNo), Message); };
    // Makes the record current with its data in the control; false if
    // refused. Warn: report a doubt about data that is still printed.
    const auto take = [&](int RecNo, bool Warn) {
        std::string problem;
        if (query) {
            MoveTo(*query, RecNo);
            problem = bound.TakeFieldText();
        }
        if (problem.empty()) problem = DataProblem(bound.Control(), O);
        if (!problem.empty()) {
            refuse(RecNo, problem);
            return false;
        }
        if (const std::string doubt = DataWarning(bound.Control()); Warn && !doubt.empty())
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

    // First every record is drawn while no document is open: the printer's
    // canvas then only measures, so refusals and sizes are known before the
    // document is started.
    std::vector<int> accepted;
    for (int r = 1; r <= records; ++r) {
        if (!O.Part.Contains(r) || !take(r, true)) continue;
        const Drawing d = print();
        if (!d.Drawn) {
            refuse(r, d.Message);
        } else if (O.AtX + d.Width > printer.PageWidth() || O.AtY + d.Height > printer.PageHeight()) {
            refuse(r, "the barcode (" + std::to_string(d.Width) + " x " + std::to_string(d.Height) +
                          " printer pixels at " + std::to_string(O.AtX) + "," + std::to_string(O.AtY) +
                          ") does not fit on the page (" + std::to_string(printer.PageWidth()) + " x " +
                          std::to_string(printer.PageHeight()) + ")");
        } else {
            accepted.push_back(r);
        }
    }
    if (accepted.empty()) {
        if (query) msg.Error("no record could be printed; nothing written");
        return 1;
    }

    if (!printer.BeginDoc()) {
        msg.Error(printer.Error());
        return msg.Status();
    }
    for (size_t i = 0; i < accepted.size(); ++i) {
        if (i > 0) printer.NewPage();
        if (!take(accepted[i], false)) continue;
        const Drawing d = print();
        if (!d.Drawn) refuse(accepted[i], d.Message);
    }
    if (!printer.EndDoc()) {
        msg.Error(printer.Error());
        return msg.Status();
    }
    if (O.Verbose)
        Out << "wrote " << O.Output << " (" << accepted.size() << (accepted.size() == 1 ? " page" : " pages") << ")\n";
    return msg.Status();
}

}  // namespace kdx::cli
