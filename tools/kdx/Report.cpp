// kdx report: the report of a stored form, printed into PDF (a file, or a job
// at a CUPS destination) and previewed as PNG pages.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/classes/Filer.h"
#include "platform/controls/Printers.h"
#include "platform/db/DataSets.h"
#include "platform/db/Db.h"
#include "platform/db/Shard.h"
#include "platform/surfaces/AtomicFile.h"
#include "runtime/FieldData.h"
#include "runtime/QRKdx.h"
#include "tools/kdx/Commands.h"
#include "tools/kdx/Output.h"
#include "tools/kdx/Printing.h"

namespace kdx::cli {

namespace {

// Every component of the form: the root and what it owns.
std::vector<TComponent*> FormComponents(TComponent& Root) {
    std::vector<TComponent*> all = {&Root};
    for (int i = 0; i < Root.ComponentCount(); ++i) all.push_back(Root.Components(i));
    return all;
}

// A component's name for messages ("Barcode1", or its class when unnamed).
std::string NameOf(const TComponent& C) {
    return C.Name().empty() ? std::string(C.ClassType().ClassName) : C.Name();
}

// The field a printable is bound to, or nullptr; throws EDatabaseError when
// the field names nothing in its open data set.
const TField* BoundField(const TComponent& Printable, TDataSource* Source, const std::string& FieldName) {
    if (FieldName.empty() || !Source || !Source->DataSet() || !Source->DataSet()->Active()) return nullptr;
    const TDataSet& data = *Source->DataSet();
    if (const TField* f = data.FindField(FieldName)) return f;
    std::string fields;
    for (int i = 0; i < data.FieldCount(); ++i) fields += (i ? ", " : "") + data.Fields(i)->FieldName();
    throw EDatabaseError(NameOf(Printable) + ": no field '" + FieldName + "' in the data set " + NameOf(data) +
                         " (its fields: " + fields + ")");
}

// Refuses a binding that cannot give each record its data: a printable bound
// to a data source without a field or with a field but no data source, a data
// source without a data set, and a data source name that names nothing. Each
// would print the design-time text (or nothing) on every record.
void CheckBinding(const TComponent& Printable, const TDataSource* Source, const std::string& SourceName,
                  const std::string& FieldName) {
    const std::string who = NameOf(Printable) + ": ";
    if (!Source && !SourceName.empty())
        throw EDatabaseError(who + "its DataSource '" + SourceName + "' names no data source of the form");
    if (!Source && !FieldName.empty())
        throw EDatabaseError(who + "it names the field '" + FieldName +
                             "' but no data source; set its DataSource, or clear DataField to print its own text");
    if (!Source) return;
    if (FieldName.empty())
        throw EDatabaseError(who + "it is bound to the data source " + NameOf(*Source) +
                             " but names no field; set its DataField");
    if (!Source->DataSet())
        throw EDatabaseError(who + "its data source " + NameOf(*Source) + " has no data set; set the DataSet of " +
                             NameOf(*Source));
}

void CheckBindings(TComponent& Root) {
    for (TComponent* c : FormComponents(Root)) {
        if (auto* text = dynamic_cast<TQRDBText*>(c)) CheckBinding(*text, text->DataSource(), {}, text->DataField);
        if (auto* barcode = dynamic_cast<TQRKordix*>(c)) {
            // A report barcode starts on a data source of its own, which no data set feeds.
            const TDataSource* source = barcode->DataSource();
            if (source && source->Owner() == barcode) source = nullptr;
            CheckBinding(*barcode, source, barcode->DataSourceName(), barcode->DataField());
        }
    }
}

// What the run reads in place of the form's own queries; destroyed before
// the form (declared after it), the shard before the data set it reads.
struct ReportData {
    std::vector<std::unique_ptr<TDataSet>> Queries;  // on PostgreSQL or a CSV file
    std::unique_ptr<TDataSet> Part;                  // the report's records of the shard
    ~ReportData() { Part.reset(); }
};

// Opens the form's queries (on Database, or on their own databases, files
// found relative to the form's directory) and checks every binding of a
// barcode or a text to a field. A query whose database is not SQLite is
// replaced by the data set it calls for (the form's SQL on a PostgreSQL
// server; a CSV file given with --db in place of the query's result), and
// with a shard the report's data set by its shard. Throws EDatabaseError.
void PrepareForm(TComponent& Root, TQuickRep& Report, const ReportOptions& O, ReportData& Data) {
    CheckBindings(Root);
    const std::filesystem::path formDir = std::filesystem::path(O.Form).parent_path();
    for (TComponent* c : FormComponents(Root)) {
        auto* query = dynamic_cast<TSQLiteQuery*>(c);
        if (!query) continue;
        query->Close();
        DataSetOptions options;
        // The report reads each record once, forward: one record in memory
        // at a time, however many the query returns.
        options.UniDirectional = true;
        options.MaxRecordBytes = O.MaxRecordBytes;
        std::string database = query->DatabaseName();
        if (!O.Database.empty()) {
            database = O.Database;
            options.Format = O.DataFormat;
        }
        const TDataSetKind kind = DataSetKindOf(database, options);
        if (O.Database.empty() && kind != TDataSetKind::PostgreSQL && std::filesystem::path(database).is_relative())
            database = (formDir / database).string();
        if (kind == TDataSetKind::SQLite) {
            query->SetUniDirectional(true);
            query->SetDatabaseName(database);
            query->Open();  // its errors name the query
            continue;
        }
        if (kind == TDataSetKind::Lines)
            throw EDatabaseError(NameOf(*query) + ": lines of text are not a query's data");
        const bool csvInPlace = kind == TDataSetKind::Csv && !O.Database.empty();
        std::unique_ptr<TDataSet> data;
        try {
            data = MakeDataSet(nullptr, database, csvInPlace ? std::string() : query->SQL(), options);
        } catch (const EDatabaseError& e) {
            throw EDatabaseError(NameOf(*query) + ": " + e.what());
        }
        data->SetName(query->Name());
        data->Open();  // its errors name the query
        Report.AssociateDataSet(query->Name(), *data);
        Data.Queries.push_back(std::move(data));
    }
    if (!O.Part.Whole() && !Report.DataSet())
        throw EDatabaseError(NameOf(Report) +
                             ": --shard splits the records of the report's data set, and it has none");
    if (!O.Part.Whole()) {
        TDataSet* whole = Report.DataSet();
        Data.Part = std::make_unique<TShardDataSet>(*whole, O.Part);
        Data.Part->Open();
        Report.AssociateDataSet(whole->Name(), *Data.Part);
    }
    for (TComponent* c : FormComponents(Root)) {
        if (auto* text = dynamic_cast<TQRDBText*>(c)) BoundField(*text, text->DataSource(), text->DataField);
        auto* barcode = dynamic_cast<TQRKordix*>(c);
        if (!barcode) continue;
        const TField* field = BoundField(*barcode, barcode->DataSource(), barcode->DataField());
        if (field && field->IsBlob())
            throw EDatabaseError(NameOf(*barcode) + ": the field '" + field->FieldName() + "' is a " +
                                 (field->DataType() == TFieldType::ftMemo ? "memo" : "blob") +
                                 " field, which a report barcode prints without data");
    }
}

// What a destination's media does to a report's page: a page of another
// size is scaled or cut by the print server, and printables within the
// edges the printer cannot print on are cut off. Media is in points.
std::vector<std::string> MediaDoubts(const TQuickRep& Report, const TMedia& Media, const std::string& Destination) {
    constexpr double kMillimetresPerPoint = kMillimetresPerInch / 72.0;
    constexpr double kTolerance = 0.5;  // millimetres: media sizes are rounded to points or hundredths
    const auto mm = [](double V) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", V);
        return std::string(text);
    };
    std::vector<std::string> doubts;
    const double width = Media.Width * kMillimetresPerPoint, height = Media.Height * kMillimetresPerPoint;
    if (std::fabs(Report.PaperWidth() - width) > kTolerance || std::fabs(Report.PaperHeight() - height) > kTolerance)
        doubts.push_back("its page (" + mm(Report.PaperWidth()) + " x " + mm(Report.PaperHeight()) +
                         " mm) is not the media of '" + Destination + "' (" + mm(width) + " x " + mm(height) +
                         " mm), which the print server may scale or cut; --media or --paper prints it on the media");
    const struct {
        const char* Side;
        double Margin, Edge;
    } sides[] = {{"left", Report.LeftMargin, Media.Left},
                 {"top", Report.TopMargin, Media.Top},
                 {"right", Report.RightMargin, Media.Right},
                 {"bottom", Report.BottomMargin, Media.Bottom}};
    std::string within;
    for (const auto& side : sides) {
        const double edge = side.Edge * kMillimetresPerPoint;
        if (side.Margin + 0.05 >= edge) continue;
        within += (within.empty() ? "" : ", ") + std::string(side.Side) + " " + mm(side.Margin) + " mm of " +
                  mm(edge) + " mm";
    }
    if (!within.empty())
        doubts.push_back("its margins lie within the edges that '" + Destination + "' cannot print on (" + within +
                         "): what is printed there is cut off");
    return doubts;
}

}  // namespace

int RunReport(const ReportOptions& O, std::ostream& Out, std::ostream& Err) {
    Messages msg(Err);
    RegisterReportClasses();
    RegisterQRKdxClasses();
    RegisterClasses({&TSQLiteQuery::ClassInfo, &TDataSource::ClassInfo});

    std::unique_ptr<TComponent> root;
    ReportData data;
    TQuickRep* report = nullptr;
    try {
        root = ReadComponentFile(O.Form);
        for (TComponent* c : FormComponents(*root))
            if ((report = dynamic_cast<TQuickRep*>(c))) break;
        if (!report) throw EFilerError(O.Form + ": the form holds no report (TQuickRep)");
        PrepareForm(*root, *report, O, data);
        if (TDataSet* records = report->DataSet(); records && records->Active() && !data.Part) {
            records->First();
            if (records->Eof()) {
                msg.Error("the report's data set " + NameOf(*records) + " returned no records; nothing written");
                return msg.Status();
            }
        }
        if (data.Part) {
            data.Part->First();
            if (data.Part->Eof()) {
                msg.Warning(0, "shard " + O.Part.Text() + " holds none of the records of the report's data set " +
                                   NameOf(*data.Part) + "; nothing written");
                return msg.Status();
            }
        }
    } catch (const std::exception& e) {
        msg.Error(e.what());
        return msg.Status();
    }
    // Messages name a record by its number in the whole data set.
    const auto recordNumber = [&] {
        const int n = report->RecordNumber();
        return n > 0 ? O.Part.RecordOf(n) : 0;
    };

    // What goes wrong with one barcode is reported with its record and name;
    // the first run reports, a second one (the preview after the PDF) not.
    bool reporting = true;
    std::string printing;  // the name of the barcode being printed
    auto complain = [&](const std::string& What) {
        if (reporting)
            msg.RecordError(recordNumber(), printing + ": " + What);
        else
            msg.Fail();
    };
    MessageCapture capture([&](const std::string& Text, const std::string&, int) {
        complain(Text);
        return IDOK;
    });
    for (TComponent* c : FormComponents(*root)) {
        auto* barcode = dynamic_cast<TQRKordix*>(c);
        if (!barcode) continue;
        barcode->BeforePrint = [&, barcode](TQRPrintable*, bool& PrintIt) {
            printing = NameOf(*barcode);
            TKordix* k = barcode->Barcode();
            if (!k) return;
            std::string problem;
            // A bound barcode's data is the field's value (FieldBarcodeData);
            // the report barcode refuses the data no reader would read back.
            if (const TField* f = BoundField(*barcode, barcode->DataSource(), barcode->DataField())) {
                std::string data;
                problem = FieldBarcodeData(*f, data);
                if (problem.empty()) k->Code().SetCaption(data);
            }
            if (!problem.empty()) {
                complain(problem);
                PrintIt = false;
            } else if (const std::string doubt = DataWarning(*k); !doubt.empty() && reporting) {
                msg.Warning(recordNumber(), printing + ": " + doubt);
            }
        };
    }

    // The printer, and the paper that --paper or --media puts in place of the form's.
    const bool printed = !O.Output.empty() || O.Printer;
    if (printed && !ConfigurePrinter({O.Output, O.Printer, O.Paper, O.Media, O.Quality, O.QualityGiven, O.Copies},
                                      msg))
        return msg.Status();
    constexpr double kMillimetresPerPoint = kMillimetresPerInch / 72.0;
    if (!O.Paper.empty() || !O.Media.empty()) {
        const TMedia paper = printed ? Printer().Media() : *MediaByName(O.Paper);
        report->SetPaperOverride(paper.Width * kMillimetresPerPoint, paper.Height * kMillimetresPerPoint);
    }
    if (const TPrinterInfo* destination = Printer().Destination(); printed && destination)
        for (const std::string& doubt : MediaDoubts(*report, Printer().Media(), destination->Name))
            msg.Warning(0, NameOf(*report) + ": " + doubt);

    // Printables that overlap where the form allows it are drawn, with a
    // warning (elsewhere the run refuses them).
    const int quality = printed ? Printer().DeviceMode()->dmPrintQuality : 0;
    const int dpi = quality > 0 ? quality : Screen.PixelsPerInch;
    for (const TQRBand* band : report->Bands())
        if (band->AllowOverlap)
            for (const std::string& overlap : band->Overlaps(dpi))
                msg.Warning(0, NameOf(*band) + ": " + overlap + ", as AllowOverlap of the band allows");

    // The document and the preview pages appear together, once all are
    // whole, or not at all: a failure or an interrupt leaves every file as
    // it was, and removes the directories the run made.
    FileGroup files;
    std::vector<std::string> pages;
    std::string error;
    // The progress counts the records of each run (the PDF, the preview),
    // of a total known where the data set counts its records.
    const TDataSet* records = data.Part ? data.Part.get() : report->DataSet();
    const size_t runs = (printed ? 1 : 0) + (O.Preview.empty() ? 0 : 1);
    const int count = records ? records->RecordCount() : -1;
    Progress progress(msg, O.Progress, count > 0 ? static_cast<size_t>(count) * runs : 0);
    size_t done = 0;
    report->AfterDetail = [&](TQuickRep*, int) { progress.Step(++done); };
    // --bar-reduce and --ratio are the printed document's: the preview pages
    // are drawn at screen scale without them.
    const auto setBarWidths = [&](const TBarWidths& Widths) {
        for (TComponent* c : FormComponents(*root))
            if (auto* barcode = dynamic_cast<TQRKordix*>(c); barcode && barcode->Barcode())
                barcode->Barcode()->SetBarWidths(Widths);
    };
    {
        FileGroup::Activation active(files);
        if (printed) {
            setBarWidths(O.BarWidths);
            if (!report->Print(error)) {
                msg.Error(error);
                return msg.Status();
            }
            reporting = false;
        }
        if (!O.Preview.empty()) {
            setBarWidths({});
            std::string pathError;
            const auto pagePath = [&](int Page) {
                pages.push_back(ReplaceAll(O.Preview, "{page}", std::to_string(Page)));
                if (!files.CreateDirectories(std::filesystem::path(pages.back()).parent_path().string()))
                    pathError = files.Error();
                return pages.back();
            };
            if (!report->Preview(pagePath, error)) {
                msg.Error(pathError.empty() ? error : pathError);
                return msg.Status();
            }
        }
    }
    if (!files.Commit()) {
        msg.Error(files.Error());
        return msg.Status();
    }
    if (O.Printer) ReportJob(static_cast<size_t>(report->PageCount()), O.Wait, Out, msg);
    if (O.Verbose) {
        if (!O.Output.empty())
            Out << "wrote " << O.Output << " (" << report->PageCount()
                << (report->PageCount() == 1 ? " page" : " pages") << ")\n";
        for (const auto& page : pages) Out << "wrote " << page << "\n";
    }
    return msg.Status();
}

}  // namespace kdx::cli
