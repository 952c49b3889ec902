// kdx report: the report of a stored form, printed into PDF and previewed as
// PNG pages.

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/classes/Filer.h"
#include "platform/db/Db.h"
#include "platform/graphics/Cp1252.h"
#include "runtime/QRKdx.h"
#include "tools/kdx/Commands.h"
#include "tools/kdx/Output.h"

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

// Opens the form's queries (on Database, or on their own files, found
// relative to the form's directory) and checks every binding of a barcode
// or a text to a field. Throws EDatabaseError.
void PrepareForm(TComponent& Root, const ReportOptions& O) {
    const std::filesystem::path formDir = std::filesystem::path(O.Form).parent_path();
    for (TComponent* c : FormComponents(Root)) {
        auto* query = dynamic_cast<TSQLiteQuery*>(c);
        if (!query) continue;
        query->Close();
        // The report reads each record once, forward: one record in memory
        // at a time, however many the query returns.
        query->SetUniDirectional(true);
        if (!O.Database.empty())
            query->SetDatabaseName(O.Database);
        else if (std::filesystem::path(query->DatabaseName()).is_relative())
            query->SetDatabaseName((formDir / query->DatabaseName()).string());
        query->Open();  // its errors name the query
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

}  // namespace

int RunReport(const ReportOptions& O, std::ostream& Out, std::ostream& Err) {
    Messages msg(Err);
    RegisterReportClasses();
    RegisterQRKdxClasses();
    RegisterClasses({&TSQLiteQuery::ClassInfo, &TDataSource::ClassInfo});

    std::unique_ptr<TComponent> root;
    TQuickRep* report = nullptr;
    try {
        root = ReadComponentFile(O.Form);
        for (TComponent* c : FormComponents(*root))
            if ((report = dynamic_cast<TQuickRep*>(c))) break;
        if (!report) throw EFilerError(O.Form + ": the form holds no report (TQuickRep)");
        PrepareForm(*root, O);
    } catch (const std::exception& e) {
        msg.Error(e.what());
        return msg.Status();
    }

    // What goes wrong with one barcode is reported with its record and name;
    // the first run reports, a second one (the preview after the PDF) not.
    bool reporting = true;
    std::string printing;  // the name of the barcode being printed
    auto complain = [&](const std::string& What) {
        if (reporting)
            msg.RecordError(report->RecordNumber(), printing + ": " + What);
        else
            msg.Fail();
    };
    MessageCapture capture([&](const std::string& Text, const std::string&, int) {
        complain(Text);
        return IDOK;
    });
    const RenderOptions checks;  // the program's checks with their defaults
    for (TComponent* c : FormComponents(*root)) {
        auto* barcode = dynamic_cast<TQRKordix*>(c);
        if (!barcode) continue;
        barcode->BeforePrint = [&, barcode](TQRPrintable*, bool& PrintIt) {
            printing = NameOf(*barcode);
            TKordix* k = barcode->Barcode();
            if (!k) return;
            std::string problem;
            // A bound barcode's data is the field's text, UTF-8 in the database.
            if (const TField* f = BoundField(*barcode, barcode->DataSource(), barcode->DataField())) {
                if (f->IsNull()) {
                    problem = "the field '" + f->FieldName() + "' is NULL: there is nothing to encode";
                } else {
                    try {
                        k->Code().SetCaption(Utf8ToCp1252(f->DisplayText(), "field '" + f->FieldName() + "'"));
                    } catch (const UsageError& e) {
                        problem = e.what();
                    }
                }
            }
            if (problem.empty()) problem = DataProblem(*k, checks);
            if (!problem.empty()) {
                complain(problem);
                PrintIt = false;
            } else if (const std::string doubt = DataWarning(*k); !doubt.empty() && reporting) {
                msg.Warning(report->RecordNumber(), printing + ": " + doubt);
            }
        };
    }

    // The report form is shown once before it runs, as in its designer: a
    // barcode's paint gives its control the printable's height.
    reporting = false;
    for (TQRBand* band : report->Bands())
        for (TQRPrintable* p : band->Printables()) band->PaintControl(p);
    reporting = true;

    std::string error;
    if (!O.Output.empty()) {
        if (!report->Print(O.Output, O.Quality, error)) {
            msg.Error(error);
            return msg.Status();
        }
        reporting = false;
        if (O.Verbose)
            Out << "wrote " << O.Output << " (" << report->PageCount()
                << (report->PageCount() == 1 ? " page" : " pages") << ")\n";
    }
    if (!O.Preview.empty()) {
        std::vector<std::string> written;
        const auto pagePath = [&](int Page) {
            written.push_back(ReplaceAll(O.Preview, "{page}", std::to_string(Page)));
            return written.back();
        };
        std::error_code ec;
        const auto dir = std::filesystem::path(O.Preview).parent_path();
        if (!dir.empty()) std::filesystem::create_directories(dir, ec);
        if (!report->Preview(pagePath, error)) {
            // Pages of an unfinished preview are not left behind.
            for (const auto& page : written) std::filesystem::remove(page, ec);
            msg.Error(error);
            return msg.Status();
        }
        if (O.Verbose)
            for (const auto& page : written) Out << "wrote " << page << "\n";
    }
    return msg.Status();
}

}  // namespace kdx::cli
