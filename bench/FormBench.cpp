// Reading and writing a stored form of 1,000 and of 10,000 components: a
// query, a data source, and barcode controls bound to the data source, each
// with its own position, symbology and data. No peer: the summary reports
// the times and how they grow from 1,000 to 10,000 components (linear
// growth is 10 x). And the data links of as many controls on one data
// source: added, notified of every record, removed.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks.h"
#include "Summary.h"
#include "platform/classes/Filer.h"
#include "platform/db/DataSets.h"
#include "platform/db/Db.h"
#include "runtime/Kdx.h"

namespace kdx::bench {

namespace {

constexpr int kSmall = 1000;
constexpr int kLarge = 10000;
// Reading or writing ten times the components may take this many times as long.
constexpr double kMaxGrowth = 13.0;

// The form's text, as the writer gives it.
std::string MakeForm(int Components) {
    TComponent root(nullptr);
    root.SetName("Labels");
    auto* query = new TSQLiteQuery(&root);
    query->SetName("Query1");
    query->SetDatabaseName("labels.db");
    query->SetSQL("SELECT ean, part\nFROM products\nORDER BY id");
    auto* source = new TDataSource(&root);
    source->SetName("Source1");
    source->SetDataSet(query);
    for (int i = 0; i < Components - 2; ++i) {
        auto* k = new TKordix(&root);
        k->SetName("Barcode" + std::to_string(i + 1));
        k->SetBounds(8 + (i % 4) * 220, 8 + (i / 4) * 90, 200, 80);
        TCode& c = k->Code();
        const bool ean = i % 2 == 0;
        c.SetCode(ean ? TBarCodeType::EAN_13 : TBarCodeType::Code_39);
        c.SetCaption(ean ? std::to_string(400638133393LL + i) : "PART-" + std::to_string(i));
        c.SetDensity(TDensity(i % 3));
        k->Font().SetStyle(i % 5 == 0 ? fsBold : 0);
        k->SetDataSource(source);
        k->SetDataField(ean ? "ean" : "part");
    }
    return WriteComponentText(root);
}

void RegisterFormClasses() {
    RegisterClasses({&TComponent::ClassInfo, &TSQLiteQuery::ClassInfo, &TDataSource::ClassInfo, &TKordix::ClassInfo});
}

// Reading creates every component, resolves the references and calls
// Loaded; destroying the tree is not timed.
void BM_ReadForm(benchmark::State& State, int Components) {
    RegisterFormClasses();
    const std::string text = MakeForm(Components);
    for (auto _ : State) {
        std::unique_ptr<TComponent> root = ReadComponentText(text, "labels.kfm");
        State.PauseTiming();
        root.reset();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * Components);
    State.SetLabel(std::to_string(text.size() / 1024) + " KiB");
}

void BM_WriteForm(benchmark::State& State, int Components) {
    RegisterFormClasses();
    const std::unique_ptr<TComponent> root = ReadComponentText(MakeForm(Components), "labels.kfm");
    size_t bytes = 0;
    for (auto _ : State) {
        const std::string text = WriteComponentText(*root);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    State.SetItemsProcessed(State.iterations() * Components);
    State.SetLabel(std::to_string(bytes / 1024) + " KiB");
}

// N field links on one data source: each added, told of 10 records, then
// removed from the middle outwards (the order a form's teardown may take).
void BM_DataLinks(benchmark::State& State, std::string Csv, int Links) {
    TComponent root(nullptr);
    std::unique_ptr<TDataSet> data = OpenDataSet(&root, Csv, "", {"", true});
    auto* source = new TDataSource(&root);
    source->SetDataSet(data.get());
    long long changes = 0;
    for (auto _ : State) {
        std::vector<std::unique_ptr<TFieldDataLink>> links(static_cast<size_t>(Links));
        for (auto& l : links) {
            l = std::make_unique<TFieldDataLink>();
            l->SetFieldName("v");
            l->OnDataChange = [&changes](TObject*) { ++changes; };
            l->SetDataSource(source);
        }
        for (data->First(); !data->Eof(); data->Next()) {
        }
        for (size_t i = 0; i < links.size(); ++i) links[(links.size() / 2 + i * 7919) % links.size()].reset();
    }
    benchmark::DoNotOptimize(changes);
    State.SetItemsProcessed(State.iterations() * Links);
}

}  // namespace

void RegisterFormBenchmarks(const BenchSettings& Settings) {
    for (const int n : {kSmall, kLarge}) {
        const std::string size = std::to_string(n);
        for (auto* b : {benchmark::RegisterBenchmark(("form/read/" + size).c_str(), BM_ReadForm, n),
                        benchmark::RegisterBenchmark(("form/write/" + size).c_str(), BM_WriteForm, n)})
            b->Unit(benchmark::kMillisecond)
                ->MinTime(Settings.MinTime)
                ->Repetitions(Settings.Repetitions)
                ->UseRealTime()
                ->ReportAggregatesOnly(true);
    }
    const std::string csv = Settings.WorkDir + "/links.csv";
    std::filesystem::create_directories(Settings.WorkDir);
    {
        std::ofstream out(csv, std::ios::binary);
        out << "v\n";
        for (int i = 1; i <= 10; ++i) out << i << "\n";
    }
    for (const int n : {kSmall, kLarge})
        benchmark::RegisterBenchmark(("links/" + std::to_string(n)).c_str(), BM_DataLinks, csv, n)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(Settings.MinTime)
            ->Repetitions(Settings.Repetitions)
            ->UseRealTime()
            ->ReportAggregatesOnly(true);
    const std::string small = std::to_string(kSmall), large = std::to_string(kLarge);
    AddGoal({Goal::Kind::Time, "reading a form of " + small + " components", "form/read/" + small, "", "", 0});
    AddGoal({Goal::Kind::Time, "writing a form of " + small + " components", "form/write/" + small, "", "", 0});
    AddGoal({Goal::Kind::MaxGrowth, "reading " + large + " components over " + small + " (linear: 10 x)",
             "form/read/" + large, "form/read/" + small, "", kMaxGrowth});
    AddGoal({Goal::Kind::MaxGrowth,
             "data links of " + large + " controls on one source over " + small + " (linear: 10 x)",
             "links/" + large, "links/" + small, "", kMaxGrowth});
    AddGoal({Goal::Kind::MaxGrowth, "writing " + large + " components over " + small + " (linear: 10 x)",
             "form/write/" + large, "form/write/" + small, "", kMaxGrowth});
}

}  // namespace kdx::bench
