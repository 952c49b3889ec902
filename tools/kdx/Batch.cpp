#include "tools/kdx/Batch.h"

#include "runtime/FieldData.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/db/DataSets.h"
#include "runtime/FieldData.h"
#include "tools/kdx/Output.h"

namespace kdx::cli {

// ---- The query and the control bound to it

std::unique_ptr<TDataSet> OpenQuery(const RenderOptions& O, bool Forward, std::istream* Input) {
    DataSetOptions options;
    options.Format = O.DataFormat;
    options.UniDirectional = Forward;
    options.Input = Input;
    options.MaxRecordBytes = O.MaxRecordBytes;
    auto query = OpenDataSet(nullptr, O.Database, O.Sql, options);
    const TField* field = query->FindField(O.FieldName);
    if (!field) {
        // A CSV file names itself and its columns.
        if (!TakesSql(DataSetKindOf(O.Database, options))) query->FieldByName(O.FieldName);
        std::string fields;
        for (int i = 0; i < query->FieldCount(); ++i) fields += (i ? ", " : "") + query->Fields(i)->FieldName();
        throw EDatabaseError("no field '" + O.FieldName + "' in the result of the query (its fields: " + fields + ")");
    }
    if (const std::string problem = BlobFieldProblem(*field); !problem.empty()) throw EDatabaseError(problem);
    return query;
}

BarcodeControl::BarcodeControl(const RenderOptions& O, TDataSet* Query) : FFieldName(O.FieldName), FQuery(Query) {
    ApplySettings(FControl, O);
    if (!Query) return;
    FSource.SetDataSet(Query);
    FControl.SetDataField(O.FieldName);
    FControl.SetDataSource(&FSource);
}

std::string BarcodeControl::TakeFieldText() {
    const TField* field = FQuery ? FQuery->FindField(FFieldName) : nullptr;
    if (!field) return {};
    std::string data;
    std::string problem = FieldBarcodeData(*field, data);
    if (problem.empty()) FControl.Code().SetCaption(data);
    return problem;
}

std::unique_ptr<std::istream> SpoolStandardInput(size_t MaxLineBytes) {
    const TextSpool spool(STDIN_FILENO, "standard input", MaxLineBytes);
    // The stream opens the copy anew, which keeps it while the stream lives.
    auto in = std::make_unique<std::ifstream>(spool.Path(), std::ios::binary);
    if (!*in) throw EDatabaseError(std::string("cannot read back standard input: ") + std::strerror(errno));
    return in;
}

// ---- Output names

bool HasPlaceholder(std::string_view Pattern) {
    return Pattern.find("{recno}") != std::string_view::npos || Pattern.find("{field}") != std::string_view::npos;
}

std::string SafeFileNamePart(std::string_view Text) {
    constexpr size_t kMaxLength = 100;
    std::string name;
    for (size_t i = 0; i < Text.size() && name.size() < kMaxLength; ++i) {
        const auto c = static_cast<unsigned char>(Text[i]);
        const bool continuation = (c & 0xC0) == 0x80 && i > 0 && static_cast<unsigned char>(Text[i - 1]) >= 0x80;
        if (continuation) continue;
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        name += keep ? static_cast<char>(c) : '_';
    }
    if (name.empty()) name = "_";
    if (name[0] == '.') name[0] = '_';
    return name;
}

std::string ExpandPattern(const std::string& Pattern, int RecNo, std::string_view FieldText) {
    return ReplaceAll(ReplaceAll(Pattern, "{recno}", std::to_string(RecNo)), "{field}", SafeFileNamePart(FieldText));
}

// ---- Sharing out

bool ShareOut::MayHandOut(const std::string& Path) const { return FSlots.size() < FWindow && !Writing(Path); }

bool ShareOut::Writing(const std::string& Path) const {
    return std::any_of(FSlots.begin(), FSlots.end(), [&](const Slot& s) { return !s.Done && s.Path == Path; });
}

size_t ShareOut::Reportable() const {
    size_t n = 0;
    while (n < FSlots.size() && FSlots[n].Done) ++n;
    return n;
}

void ShareOut::HandOut(int RecNo, const std::string& Path) { FSlots.push_back(Slot{RecNo, Path, false, {}}); }

void ShareOut::Done(int RecNo, RecordOutcome Outcome) {
    for (Slot& s : FSlots)
        if (s.RecNo == RecNo) {
            s.Done = true;
            s.Outcome = std::move(Outcome);
            return;
        }
}

std::optional<ShareOut::Finished> ShareOut::NextInOrder() {
    if (FSlots.empty() || !FSlots.front().Done) return std::nullopt;
    Slot& s = FSlots.front();
    Finished next{s.RecNo, std::move(s.Path), std::move(s.Outcome)};
    FSlots.pop_front();
    return next;
}

// ---- The batch

namespace {

// Records each drawing thread may have between handing out and reporting.
constexpr size_t kWindowPerJob = 8;

// One record as the reading thread hands it on: the field's data for the
// control (or why there is none), and the file it goes to.
struct Job {
    int RecNo = 0;
    std::string Data;
    std::string Problem;
    std::string Path;
};

// The control and the drawing of one thread.
class RecordDrawer {
public:
    explicit RecordDrawer(const RenderOptions& O) : FOptions(O) { ApplySettings(FControl, O); }

    RecordOutcome Draw(const Job& J) {
        RecordOutcome outcome;
        try {
            outcome.Message = J.Problem;
            if (!outcome.Message.empty()) return outcome;
            FControl.Code().SetCaption(J.Data);
            FileResult file = FRenderer.Render(FControl, FOptions, J.Path);
            outcome.Written = file.Written;
            outcome.Message = std::move(file.Error);
            outcome.Warning = std::move(file.Warning);
            outcome.Width = file.Width;
            outcome.Height = file.Height;
        } catch (const std::exception& e) {
            outcome.Written = false;
            outcome.Message = e.what();
        }
        return outcome;
    }

private:
    const RenderOptions& FOptions;
    TKordix FControl;
    FileRenderer FRenderer;
};

// The records' count and the directories of their files, in record order:
// a first reading of the query, so that a pattern that would make several
// records write one file is refused, and the directories made, before
// anything is drawn. Throws EDatabaseError.
struct Survey {
    size_t Total = 0;  // records of the query
    size_t Count = 0;  // records of the shard
    std::vector<std::filesystem::path> Directories;
};

Survey SurveyRecords(TDataSet& Query, const RenderOptions& O) {
    Survey s;
    const TField* field = Query.FindField(O.FieldName);
    std::unordered_set<std::string> seen;
    for (Query.First(); !Query.Eof(); Query.Next()) {
        const int recNo = static_cast<int>(++s.Total);
        if (!O.Part.Contains(recNo)) continue;
        ++s.Count;
        auto dir = std::filesystem::path(ExpandPattern(O.Output, recNo, field->DisplayText())).parent_path();
        if (!dir.empty() && seen.insert(dir.string()).second) s.Directories.push_back(std::move(dir));
    }
    return s;
}

// Creates the missing directories; false (with the message given) when one
// cannot be made.
bool CreateDirectories(const std::vector<std::filesystem::path>& Dirs, bool Verbose, std::ostream& Out,
                       Messages& Msg) {
    for (const auto& dir : Dirs) {
        std::error_code ec;
        const bool created = std::filesystem::create_directories(dir, ec);
        if (ec) {
            Msg.Error("cannot create directory " + dir.string() + ": " + ec.message() + "; nothing written");
            return false;
        }
        if (created && Verbose) Out << "created directory " << dir.string() << "\n";
    }
    return true;
}

// Draws the records of the query on Jobs threads, reading it as they go: the
// calling thread reads and hands each record on, the drawing threads draw,
// and the outcomes are reported in record order as they become known.
class BatchRun {
public:
    BatchRun(const RenderOptions& O, std::ostream& Out, Messages& Msg, Progress& Shown, int Jobs)
        : FOptions(O), FOut(Out), FMsg(Msg), FProgress(Shown), FShare(kWindowPerJob * static_cast<size_t>(Jobs)) {
        for (int i = 0; Jobs > 1 && i < Jobs; ++i) {
            try {
                FThreads.emplace_back([this] { Work(); });
            } catch (const std::system_error& e) {
                Msg.Error(std::string("cannot start a thread: ") + e.what());
                break;
            }
        }
    }
    ~BatchRun() { Finish(); }

    // Hands on one record; waits while it may not go yet (see ShareOut).
    void Add(Job J) {
        std::unique_lock lock(FMutex);
        while (!FShare.MayHandOut(J.Path))
            if (!ReportReady()) WaitForDrawing(lock, &J.Path);
        FShare.HandOut(J.RecNo, J.Path);
        if (FThreads.empty()) {
            // No drawing threads: this one draws.
            lock.unlock();
            RecordOutcome outcome = Own().Draw(J);
            lock.lock();
            FShare.Done(J.RecNo, std::move(outcome));
        } else {
            FQueue.push_back(std::move(J));
            FWork.notify_one();
        }
        ReportReady();
    }

    // Waits for the records in hand and reports them; ends the threads.
    void Finish() {
        std::unique_lock lock(FMutex);
        FClosed = true;
        FWork.notify_all();
        while (!FShare.Empty())
            if (!ReportReady()) WaitForDrawing(lock, nullptr);
        lock.unlock();
        for (auto& t : FThreads) t.join();
        FThreads.clear();
    }

private:
    RecordDrawer& Own() {
        if (!FOwn) FOwn = std::make_unique<RecordDrawer>(FOptions);
        return *FOwn;
    }

    // A drawing thread: its own control and surfaces; the drawing state and
    // message sinks are per thread.
    void Work() {
        RecordDrawer drawer(FOptions);
        std::unique_lock lock(FMutex);
        for (;;) {
            FWork.wait(lock, [&] { return !FQueue.empty() || FClosed; });
            if (FQueue.empty()) return;
            Job job = std::move(FQueue.front());
            FQueue.pop_front();
            lock.unlock();
            RecordOutcome outcome = drawer.Draw(job);
            lock.lock();
            FShare.Done(job.RecNo, std::move(outcome));
            if (FWaiting && WorthWaking()) FDone.notify_one();
        }
    }

    // The reading thread waits (the lock held) until the drawing threads
    // have done enough for it to go on with a record that writes Path (no
    // record being drawn writes it, and the window has room), or, with no
    // Path, to report more. Enough is half the window, or all records in
    // hand: waking it for each record would cost a wake-up per record.
    void WaitForDrawing(std::unique_lock<std::mutex>& Lock, const std::string* Path) {
        FWaiting = true;
        FWaitPath = Path;
        FDone.wait(Lock, [&] { return WorthWaking(); });
        FWaiting = false;
    }

    bool WorthWaking() const {
        const size_t ready = FShare.Reportable(), inHand = FShare.InHand(), window = FShare.Window();
        const bool plenty = ready * 2 >= window || ready == inHand;
        if (!FWaitPath) return ready > 0 && plenty;
        if (FShare.Writing(*FWaitPath) || inHand - ready >= window) return false;
        return plenty || inHand < window;
    }

    // Reports the outcomes that are next in record order (the lock held);
    // whether there were any.
    bool ReportReady() {
        bool any = false;
        while (auto next = FShare.NextInOrder()) {
            any = true;
            const RecordOutcome& o = next->Outcome;
            if (!o.Warning.empty()) FMsg.Warning(next->RecNo, o.Warning);
            if (!o.Written)
                FMsg.RecordError(next->RecNo, o.Message);
            else if (FOptions.Verbose && (FProgress.Hide(), true))
                FOut << "wrote " << next->Path << " (" << o.Width << " x " << o.Height << ")\n";
            FProgress.Step(++FReported);
        }
        return any;
    }

    const RenderOptions& FOptions;
    std::ostream& FOut;
    Messages& FMsg;
    Progress& FProgress;
    size_t FReported = 0;  // records reported so far
    std::mutex FMutex;
    std::condition_variable FWork;  // a record to draw, or the end
    std::condition_variable FDone;  // enough records drawn for the reading thread
    bool FWaiting = false;          // the reading thread waits on FDone
    const std::string* FWaitPath = nullptr;  // for a record that writes this file
    ShareOut FShare;
    std::deque<Job> FQueue;
    bool FClosed = false;
    std::vector<std::thread> FThreads;
    std::unique_ptr<RecordDrawer> FOwn;
};

}  // namespace

int RenderBatch(const RenderOptions& O, std::ostream& Out, std::ostream& Err) {
    Messages msg(Err);
    std::unique_ptr<std::istream> input;  // standard input, kept to be read twice
    std::unique_ptr<TDataSet> query;
    Survey survey;
    try {
        if (O.DataFormat == "lines" && O.Database == "-") input = SpoolStandardInput(O.MaxRecordBytes);
        query = OpenQuery(O, true, input.get());
        survey = SurveyRecords(*query, O);
    } catch (const EDatabaseError& e) {
        msg.Error(e.what());
        return 1;
    }
    if (survey.Total == 0) {
        msg.Error("the query returned no records; nothing written");
        return 1;
    }
    // Judged on the whole query, so that every shard refuses what one run would.
    if (survey.Total > 1 && !HasPlaceholder(O.Output))
        throw UsageError("the output name '" + O.Output + "' has neither {recno} nor {field}, so the " +
                         std::to_string(survey.Total) + " records would overwrite one file (see kdx render --help)");
    if (survey.Count == 0) {
        msg.Warning(0, "shard " + O.Part.Text() + " holds none of the query's " + std::to_string(survey.Total) +
                           " records; nothing written");
        return 0;
    }
    if (!CreateDirectories(survey.Directories, O.Verbose, Out, msg)) return 1;

    // Drawing threads draw PNG files only: the raster surface keeps its state
    // per thread, the vector surfaces are left to one thread.
    int jobs = O.Jobs == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : O.Jobs;
    if (O.Kind != OutputKind::PNG) jobs = 1;
    Progress progress(msg, O.Progress, survey.Count);
    BatchRun run(O, Out, msg, progress, jobs);
    try {
        const TField* field = query->FindField(O.FieldName);
        int recNo = 0;
        for (query->First(); !query->Eof(); query->Next()) {
            if (!O.Part.Contains(++recNo)) continue;
            Job job{recNo, {}, {}, {}};
            job.Problem = FieldBarcodeData(*field, job.Data);
            job.Path = ExpandPattern(O.Output, recNo, field->DisplayText());
            run.Add(std::move(job));
        }
    } catch (const EDatabaseError& e) {
        msg.Error(e.what());
    }
    run.Finish();
    return msg.Status();
}

}  // namespace kdx::cli
