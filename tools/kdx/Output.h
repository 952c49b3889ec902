#pragma once
// What the subcommands share: the program's messages, the settings put on a
// control, the checks that refuse what would not carry the data, and the
// drawing of one barcode into a file.

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls/Application.h"
#include "runtime/Barcode.h"
#include "runtime/Kdx.h"
#include "tools/kdx/Options.h"

namespace kdx {
class RasterCanvas;
}

namespace kdx::cli {

class Progress;

// The program's messages on stderr, each on one line and prefixed "kdx: ";
// remembers whether one was an error, for the exit status.
class Messages {
public:
    explicit Messages(std::ostream& Err) : FErr(Err) {}

    std::ostream& Stream() const { return FErr; }
    // A progress line the messages erase before they print (nullptr: none).
    void SetProgress(Progress* P) { FProgress = P; }

    // "kdx: Text"; an error.
    void Error(std::string_view Text);
    // "kdx: record N: Text" (without the record when RecNo is 0); an error.
    void RecordError(int RecNo, std::string_view Text);
    // "kdx: [record N: ]warning: Text"; not an error.
    void Warning(int RecNo, std::string_view Text);
    // Records an error that was reported otherwise.
    void Fail() { FFailed = true; }

    bool Failed() const { return FFailed; }
    int Status() const { return FFailed ? 1 : 0; }

private:
    void Line(int RecNo, std::string_view Kind, std::string_view Text);

    std::ostream& FErr;
    Progress* FProgress = nullptr;
    bool FFailed = false;
};

// The progress line of a long run on standard error: records done (of the
// total when it is known), the rate and the time left, rewritten in place a
// few times a second and erased at the end. Messages printed meanwhile
// erase it first, so they stay whole lines. Shown where Mode says: on a
// terminal (Auto: when the messages go to the process's standard error and
// that is a terminal), always, or never.
class Progress {
public:
    Progress(Messages& Msg, ProgressMode Mode, size_t Total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    bool Shown() const { return FShown; }
    // Done records so far; draws the line when it is due.
    void Step(size_t Done);
    // Erases the line until the next step.
    void Hide();

private:
    Messages& FMsg;
    bool FShown = false;
    size_t FTotal = 0;
    size_t FDone = 0;
    bool FOnScreen = false;
    double FStart = 0;    // seconds on a steady clock
    double FLastDraw = -1;
};

// A message on one line (an SQL text in it may span several).
std::string OneLine(std::string Text);
std::string ReplaceAll(std::string Text, std::string_view What, std::string_view With);

// Collects the message boxes of the calling thread while it lives, or hands
// them to Sink.
class MessageCapture {
public:
    explicit MessageCapture(TApplication::TMessageSink Sink = nullptr);
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    std::vector<std::string> Messages;

private:
    TApplication::TMessageSink FOld;
};

// The outcome of one DrawBarCode: refused (with the message) or drawn with
// the extent it left in CodeWidth and CodeHeight.
struct Drawing {
    bool Drawn = false;
    std::string Message;
    int Width = 0;
    int Height = 0;
};

// Paint (one DrawBarCode, directly or through PrintBarCode) with its message
// boxes captured.
Drawing Capture(const std::function<void()>& Paint);
Drawing Draw(TKordix& Control, TCanvas& Canvas, int X, int Y, double Factor);
// Learns the extent of the symbol without drawing anything real.
Drawing Measure(TKordix& Control, double Factor);

// Settings go through the setters in the order the control's constructor
// uses, so that the values a symbology forces apply as they would there.
void ApplySettings(TKordix& Control, const RenderOptions& Options);

// Why the control's data and colours would give a symbol that does not carry
// the data, or "". Checked before anything is drawn.
std::string DataProblem(const TKordix& Control, const RenderOptions& Options);
// A doubt about data the program still draws, or "".
std::string DataWarning(const TKordix& Control);
// Why a drawing would not give a readable image of its box, or "". Called
// right after the drawing, whose ModulWidth and extent are still in place.
std::string DrawingProblem(const TKordix& Control, const Drawing& D, double Factor);

// The message of an error of the barcode API about Control, with the options
// that mend it.
std::string Problem(const BarcodeError& Error, const TKordix& Control, const RenderOptions& Options);

// Throws UsageError when an image of that size is not made.
void CheckImageSize(int Width, int Height);

// Creates the surface for Kind, lets Paint draw on it and writes the file.
// Paint returns false to abandon the file; Error then holds its reason.
// Dpi, when above 0, is recorded in a PNG and sizes SVG and PDF pages at
// that resolution. The path "-" is standard output.
bool WriteImage(const std::string& Path, OutputKind Kind, int Width, int Height, int Dpi,
                const std::function<bool(TCanvas&, std::string&)>& Paint, std::string& Error);

// The file a path names: "-" is standard output.
std::string OutputFile(const std::string& Path);

// The outcome of drawing one file.
struct FileResult {
    bool Written = false;
    bool TooLarge = false;  // the image would exceed the size bounds
    std::string Error;
    std::string Warning;  // a doubt about data that was still drawn
    int Width = 0;
    int Height = 0;
};

// Draws a control's barcode into files of the symbol area's size. A PNG is
// drawn once, on an image of the size the previous file had; only when the
// symbol's size differs is it drawn again at its own. SVG and PDF carry their
// size in their header: the symbol is measured first.
class FileRenderer {
public:
    FileResult Render(TKordix& Control, const RenderOptions& Options, const std::string& Path);

private:
    int FWidth = 0;  // of the last PNG
    int FHeight = 0;
};

}  // namespace kdx::cli
