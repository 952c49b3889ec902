#include "tools/kdx-design/PreviewRun.h"

#include <filesystem>
#include <map>
#include <memory>

#include "platform/classes/Filer.h"
#include "platform/controls/Application.h"
#include "platform/db/Db.h"
#include "platform/report/Report.h"
#include "platform/surfaces/RasterCanvas.h"
#include "runtime/FieldData.h"
#include "runtime/QRKdx.h"
#include "runtime/Symbologies.h"

namespace kdx::design {

namespace {

constexpr int kSampleRecords = 10;

std::string NameOf(const TComponent& C) { return C.Name().empty() ? std::string(C.ClassType().ClassName) : C.Name(); }

std::vector<TComponent*> FormComponents(TComponent& Root) {
    std::vector<TComponent*> all = {&Root};
    for (int i = 0; i < Root.ComponentCount(); ++i) all.push_back(Root.Components(i));
    return all;
}

// Records held in memory: the first records of another data set, or
// sample records made up for the fields a form binds.
class TPreviewRecords : public TDataSet {
public:
    TPreviewRecords(std::string Name, std::vector<std::pair<std::string, TFieldType>> Fields,
                    std::vector<std::vector<TFieldValue>> Records)
        : TDataSet(nullptr), FFields(std::move(Fields)), FRecords(std::move(Records)) {
        SetName(Name);
    }
    ~TPreviewRecords() override { Close(); }

protected:
    void InternalOpen() override {
        for (const auto& [name, type] : FFields) {
            if (type == TFieldType::ftMemo)
                AddField(std::make_unique<TMemoField>(name));
            else if (type == TFieldType::ftBlob)
                AddField(std::make_unique<TBlobField>(name, type));
            else
                AddField(std::make_unique<TField>(name, type));
        }
        for (const auto& r : FRecords) AppendRecord(r);
    }

private:
    std::vector<std::pair<std::string, TFieldType>> FFields;
    std::vector<std::vector<TFieldValue>> FRecords;
};

// The first Count records (0: all) of an open data set; Read: how many there were.
std::unique_ptr<TDataSet> FirstRecords(TDataSet& Data, int Count, int& Read) {
    std::vector<std::pair<std::string, TFieldType>> fields;
    for (int i = 0; i < Data.FieldCount(); ++i)
        fields.emplace_back(Data.Fields(i)->FieldName(), Data.Fields(i)->DataType());
    std::vector<std::vector<TFieldValue>> records;
    for (Data.First(); !Data.Eof() && (Count == 0 || static_cast<int>(records.size()) < Count); Data.Next()) {
        std::vector<TFieldValue> values;
        for (int i = 0; i < Data.FieldCount(); ++i)
            values.push_back({Data.Fields(i)->IsNull(), Data.Fields(i)->AsString()});
        records.push_back(std::move(values));
    }
    Read = static_cast<int>(records.size());
    return std::make_unique<TPreviewRecords>(Data.Name(), std::move(fields), std::move(records));
}

// Count records for the fields the form's printables name: a barcode's
// field holds its symbology's sample data, a text's field its name and the
// record's number.
std::unique_ptr<TDataSet> SampleRecords(TComponent& Root, const std::string& Name, int Count) {
    std::map<std::string, std::string> samples;  // field name: the barcode's sample, or "" for a text
    for (TComponent* c : FormComponents(Root)) {
        if (auto* b = dynamic_cast<TQRKordix*>(c); b && !b->DataField().empty())
            samples[b->DataField()] = std::string(RulesOf(b->Code().Symbology()).Sample);
        if (auto* t = dynamic_cast<TQRDBText*>(c); t && !t->DataField.empty()) samples.try_emplace(t->DataField);
    }
    std::vector<std::pair<std::string, TFieldType>> fields;
    for (const auto& [field, sample] : samples) fields.emplace_back(field, TFieldType::ftString);
    std::vector<std::vector<TFieldValue>> records;
    for (int n = 1; n <= Count; ++n) {
        std::vector<TFieldValue> values;
        for (const auto& [field, sample] : samples)
            values.push_back({false, sample.empty() ? field + " " + std::to_string(n) : sample});
        records.push_back(std::move(values));
    }
    return std::make_unique<TPreviewRecords>(Name, std::move(fields), std::move(records));
}

// Whether a printable of the form reads a field.
bool BindsFields(TComponent& Root) {
    for (TComponent* c : FormComponents(Root)) {
        if (auto* b = dynamic_cast<TQRKordix*>(c); b && !b->DataField().empty()) return true;
        if (auto* t = dynamic_cast<TQRDBText*>(c); t && !t->DataField.empty()) return true;
    }
    return false;
}

}  // namespace

PreviewResult RunPreview(TComponent& Root, const std::string& FormPath, int Records) {
    PreviewResult result;
    // The form as it would be saved, so that the preview neither opens nor
    // moves the designer's own data sets.
    TMethodNames handlers;  // the form's handlers, kept by name as the designer keeps them
    std::unique_ptr<TComponent> form;
    std::unique_ptr<TDataSet> data;  // destroyed before the form
    TQuickRep* report = nullptr;
    try {
        TReader reader(WriteComponentText(Root), FormPath.empty() ? "untitled" : FormPath);
        reader.OnFindMethod = handlers.Finder();
        form.reset(reader.ReadRootComponent(nullptr, nullptr));
        for (TComponent* c : FormComponents(*form))
            if ((report = dynamic_cast<TQuickRep*>(c))) break;
    } catch (const std::exception& e) {
        result.Error = e.what();
        return result;
    }
    if (!report) {
        result.Error = "the form holds no report to preview";
        return result;
    }

    // The report's records: its own data set read as `kdx report` reads it,
    // or sample records.
    TDataSet* own = report->DataSet();
    std::string why;
    if (own) {
        try {
            if (auto* query = dynamic_cast<TSQLiteQuery*>(own)) {
                const std::filesystem::path database = query->DatabaseName();
                if (database.is_relative() && !FormPath.empty())
                    query->SetDatabaseName((std::filesystem::path(FormPath).parent_path() / database).string());
            }
            own->Open();
            int count = 0;
            data = FirstRecords(*own, Records, count);
            own->Close();
            result.Source = std::to_string(count) + " record(s) of " + NameOf(*own);
        } catch (const std::exception& e) {
            why = e.what();
        }
    }
    // A report without a data set whose printables read no field runs as
    // `kdx report` runs it: its detail band once.
    if (!own && !BindsFields(*form)) {
        result.Source = "no data set: the detail band prints once";
    } else if (!data) {
        const int count = Records > 0 ? Records : kSampleRecords;
        data = SampleRecords(*form, own ? own->Name() : "SampleRecords", count);
        result.Source = std::to_string(count) + " sample record(s)" + (why.empty() ? "" : " (" + why + ")");
    }
    try {
        if (own)
            report->AssociateDataSet(own->Name(), *data);
        else
            report->SetDataSet(data.get());
        if (data) data->Open();
    } catch (const std::exception& e) {
        result.Error = e.what();
        return result;
    }

    // A barcode that refuses its record is left out of that record's label.
    std::string printing;
    const auto refuse = [&](const std::string& What) {
        result.Refusals.push_back({report->RecordNumber(), printing + ": " + What});
    };
    struct SinkGuard {  // the window's message boxes come back on every path
        TApplication::TMessageSink Old;
        ~SinkGuard() { Application.SetMessageSink(std::move(Old)); }
    } guard{Application.SetMessageSink([&](const std::string& Text, const std::string&, int) {
        refuse(Text);
        return IDOK;
    })};
    for (TComponent* c : FormComponents(*form)) {
        auto* barcode = dynamic_cast<TQRKordix*>(c);
        if (!barcode) continue;
        barcode->BeforePrint = [&, barcode](TQRPrintable*, bool& PrintIt) {
            printing = NameOf(*barcode);
            TKordix* k = barcode->Barcode();
            const TDataSource* source = barcode->DataSource();
            const TField* field = k && source && source->DataSet() && !barcode->DataField().empty()
                                      ? source->DataSet()->FindField(barcode->DataField())
                                      : nullptr;
            if (!field) return;
            std::string value;
            if (const std::string problem = FieldBarcodeData(*field, value); !problem.empty()) {
                refuse(problem);
                PrintIt = false;
            } else {
                k->Code().SetCaption(value);
            }
        };
    }
    std::string error;
    const bool done = report->PreviewPages(
        [&](int, const RasterCanvas& Canvas, std::string&) {
            const uint8_t* rgb = Canvas.Data();
            result.Pages.push_back(
                {Canvas.Width(), Canvas.Height(),
                 std::vector<uint8_t>(rgb, rgb + static_cast<size_t>(Canvas.Width()) * Canvas.Height() * 3)});
            return true;
        },
        error);
    if (!done) result.Error = error;
    return result;
}

}  // namespace kdx::design
