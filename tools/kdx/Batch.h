#pragma once
// Records of a database as barcodes: the query, the control bound to its
// field, the output names made from a pattern, and the batch that draws one
// file per record, reading the query as the files are drawn.

#include <deque>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/Db.h"
#include "runtime/Kdx.h"
#include "tools/kdx/Options.h"

namespace kdx::cli {

// Opens the data set of Options (OpenDataSet: an SQLite or PostgreSQL query,
// a CSV file, lines of text), read-only, and checks that it has the field,
// as something a barcode can show. Forward: the records are read as the data
// set moves on, one in memory at a time (First reads from the start again);
// otherwise all are held. Input: what lines from "-" are read from instead
// of standard input. Throws EDatabaseError with the database's message.
std::unique_ptr<TDataSet> OpenQuery(const RenderOptions& Options, bool Forward, std::istream* Input = nullptr);

// Standard input copied into an unnamed temporary file (in TMPDIR, else
// /tmp), as a stream that can be read again from its start: a batch reads
// its records twice. A line longer than MaxLineBytes ends the copy with an
// error naming it. Throws EDatabaseError.
std::unique_ptr<std::istream> SpoolStandardInput(size_t MaxLineBytes);

// A barcode control with the command's settings. Given a query, it is bound
// to the field through a data source and its data link, so that every record
// change writes the field's text into its Caption.
class BarcodeControl {
public:
    BarcodeControl(const RenderOptions& Options, TDataSet* Query);
    BarcodeControl(const BarcodeControl&) = delete;
    BarcodeControl& operator=(const BarcodeControl&) = delete;

    TKordix& Control() { return FControl; }
    // The current record's data into the control (FieldBarcodeData); returns
    // why there is none, or "".
    std::string TakeFieldText();

private:
    TDataSource FSource{nullptr};  // declared first: outlives the control bound to it
    TKordix FControl;
    std::string FFieldName;
    TDataSet* FQuery;
};

// Whether an output name has a placeholder, {recno} or {field}.
bool HasPlaceholder(std::string_view Pattern);
// The field's text as part of a file name: A-Z, a-z, 0-9, '.', '_' and '-'
// are kept, any other character (a UTF-8 sequence counts as one) becomes
// '_'; at most 100 characters, never empty, no leading '.' (hidden file).
std::string SafeFileNamePart(std::string_view Text);
// The output file of record RecNo (from 1) whose field has FieldText.
std::string ExpandPattern(const std::string& Pattern, int RecNo, std::string_view FieldText);

// What became of one record of a batch.
struct RecordOutcome {
    bool Written = false;
    std::string Message;  // why it was refused
    std::string Warning;  // a doubt about data that was still drawn
    int Width = 0;
    int Height = 0;
};

// The sharing out of a batch's records to the drawing threads, as
// bookkeeping without threads of its own. Records are handed out in order,
// at most Window of them between handing out and reporting, so memory does
// not grow with the records; a record waits while an earlier one that
// writes the same file is being drawn, so that the later record's file wins
// as on one thread; outcomes come back in record order.
class ShareOut {
public:
    explicit ShareOut(size_t Window) : FWindow(Window) {}

    // Whether a record writing Path may be handed out now: the window has
    // room and no record being drawn writes Path.
    bool MayHandOut(const std::string& Path) const;
    // Whether a record handed out and not yet done writes Path.
    bool Writing(const std::string& Path) const;
    // Records handed out and not yet reported, and how many of them can be
    // reported now (the oldest ones, done).
    size_t InHand() const { return FSlots.size(); }
    size_t Reportable() const;
    size_t Window() const { return FWindow; }
    // Record RecNo, the next one after those handed out, goes to a thread.
    void HandOut(int RecNo, const std::string& Path);
    // Its thread is done with record RecNo.
    void Done(int RecNo, RecordOutcome Outcome);
    // The oldest record not yet reported, once it is done; it is then off
    // the books.
    struct Finished {
        int RecNo;
        std::string Path;
        RecordOutcome Outcome;
    };
    std::optional<Finished> NextInOrder();
    // Whether every record handed out has been reported.
    bool Empty() const { return FSlots.empty(); }

private:
    struct Slot {
        int RecNo;
        std::string Path;
        bool Done = false;
        RecordOutcome Outcome;
    };
    size_t FWindow;
    std::deque<Slot> FSlots;  // in record order
};

// `kdx render` with a database: one file per record of the query.
int RenderBatch(const RenderOptions& Options, std::ostream& Out, std::ostream& Err);

}  // namespace kdx::cli
