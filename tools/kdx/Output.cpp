/*
 * Reports the program's messages and a progress line on standard error, and turns a barcode
 * control's settings into checked image files. Messages prints each line and, when a Progress line
 * is on screen, erases it first. A Progress that is shown registers itself with Messages and
 * unregisters when destroyed. Capture swaps in a message sink and clears the extent variables
 * around one DrawBarCode, so that a refusal, a silent stop and a completed drawing can be told
 * apart. FileRenderer::Render checks the data, draws or measures, checks the drawn size and the
 * image bounds, then writes a PNG itself or an SVG or PDF through WriteImage.
 */
#include "tools/kdx/Output.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>

#include "platform/surfaces/RasterCanvas.h"
#include "platform/surfaces/RecordingCanvas.h"
#include "platform/surfaces/VectorCanvas.h"
#include "runtime/Barcode.h"
#include "runtime/Check.h"
#include "runtime/Encoders.h"
#include "runtime/KdxData.h"
#include "runtime/Layout.h"

namespace kdx::cli {

// ---- Messages

void Messages::Line(int RecNo, std::string_view Kind, std::string_view Text) {
    // Erases a progress line first so the message starts at the left edge instead of after the
    // partial line; the next Step draws the line again.
    if (FProgress) FProgress->Hide();
    FErr << "kdx: ";
    if (RecNo > 0) FErr << "record " << RecNo << ": ";
    // OneLine turns line breaks into spaces, so a message quoting a multi-line SQL text still
    // gives one "kdx:" line.
    FErr << Kind << OneLine(std::string(Text)) << "\n";
}

// RecNo 0 leaves out the "record N:" part, so this is a record error without a record.
void Messages::Error(std::string_view Text) { RecordError(0, Text); }

void Messages::RecordError(int RecNo, std::string_view Text) {
    Line(RecNo, "", Text);
    FFailed = true;
}

// Warnings leave FFailed alone, so they do not change the exit status.
void Messages::Warning(int RecNo, std::string_view Text) { Line(RecNo, "warning: ", Text); }

std::string OneLine(std::string Text) {
    for (char& c : Text)
        if (c == '\n' || c == '\r') c = ' ';
    return Text;
}

std::string ReplaceAll(std::string Text, std::string_view What, std::string_view With) {
    // The search resumes after the inserted text, so a With that contains What is not replaced
    // again; ReplaceAll("{recno}-{recno}", "{recno}", "7") gives "7-7".
    for (size_t at = 0; (at = Text.find(What, at)) != std::string::npos; at += With.size())
        Text.replace(at, What.size(), With);
    return Text;
}

// ---- Progress

namespace {

double Now() {
    // A steady clock cannot jump with changes to the system time; only differences of these values
    // are used.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "0:07", "12:40", "1:02:03".
std::string Duration(double Seconds) {
    // Negative inputs count as 0, and the rest is rounded to whole seconds: 75.4 gives "1:15" and
    // 3723 gives "1:02:03".
    const long long s = std::llround(std::max(0.0, Seconds));
    char text[48];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

// The line is redrawn at most this often.
constexpr double kRedrawSeconds = 0.2;

}  // namespace

Progress::Progress(Messages& Msg, ProgressMode Mode, size_t Total) : FMsg(Msg), FTotal(Total), FStart(Now()) {
    // In Auto mode the line shows only when the messages go to std::cerr and file descriptor 2 is
    // a terminal; messages on any other stream never get it automatically.
    FShown = Mode == ProgressMode::Always ||
             (Mode == ProgressMode::Auto && &Msg.Stream() == &std::cerr && isatty(STDERR_FILENO) == 1);
    if (FShown) FMsg.SetProgress(this);
}

Progress::~Progress() {
    // A line that was never shown never registered, so there is nothing to erase or unregister.
    if (!FShown) return;
    Hide();
    FMsg.SetProgress(nullptr);
}

void Progress::Step(size_t Done) {
    // Done is stored even when nothing is shown.
    FDone = Done;
    if (!FShown) return;
    const double now = Now();
    // The step that reaches the known total is drawn even inside the redraw interval, so the line
    // ends on the full count.
    const bool last = FTotal > 0 && Done >= FTotal;
    // FLastDraw starts at -1, so the first step always draws; after that at most one redraw per
    // kRedrawSeconds.
    if (FLastDraw >= 0 && now - FLastDraw < kRedrawSeconds && !last) return;
    FLastDraw = now;
    const double elapsed = now - FStart;
    std::string line = "kdx: " + std::to_string(Done);
    if (FTotal > 0) line += " of " + std::to_string(FTotal);
    // "record" is singular only when no total is known and one record is done; with a total it
    // reads "1 of 1 records".
    line += FTotal == 0 && Done == 1 ? " record" : " records";
    if (elapsed > 0 && Done > 0) {
        // For 500 of 2000 records after 10 seconds: rate 50, so the line reads "kdx: 500 of 2000
        // records, 50/s, 0:30 left".
        const double rate = Done / elapsed;
        char figure[64];
        std::snprintf(figure, sizeof figure, ", %.0f/s", rate);
        line += figure;
        // The time left is only shown while records remain, which also keeps the unsigned
        // subtraction from wrapping.
        if (FTotal > Done) line += ", " + Duration((FTotal - Done) / rate) + " left";
    }
    // "\r" returns to the start of the line and "\x1b[K" clears to its end, so a shorter line
    // leaves nothing of a longer one behind.
    FMsg.Stream() << "\r" << line << "\x1b[K" << std::flush;
    FOnScreen = true;
}

void Progress::Hide() {
    if (!FOnScreen) return;
    FMsg.Stream() << "\r\x1b[K" << std::flush;
    FOnScreen = false;
}

// ---- Drawing with the message boxes captured

MessageCapture::MessageCapture(TApplication::TMessageSink Sink) {
    // Without a sink, each message box's text is collected and answered with IDOK, as though it
    // had been dismissed, so the drawing goes on.
    if (!Sink)
        Sink = [this](const std::string& Text, const std::string&, int) {
            Messages.push_back(Text);
            return IDOK;
        };
    // The previous sink is kept and put back by the destructor.
    FOld = Application.SetMessageSink(std::move(Sink));
}

MessageCapture::~MessageCapture() { Application.SetMessageSink(std::move(FOld)); }

// The extent variables change only when a drawing completes, so they are
// cleared first to tell a drawing that stopped silently from one that
// completed.
Drawing Capture(const std::function<void()>& Paint) {
    MessageCapture capture;
    CodeWidth = -1;
    CodeHeight = -1;
    Paint();
    Drawing d;
    // The first captured message is the reason; a message means a refusal even when the extent was
    // set.
    if (!capture.Messages.empty()) {
        d.Message = capture.Messages.front();
    } else if (CodeWidth < 0 || CodeHeight < 0) {
        d.Message = "nothing was drawn";
    } else {
        d.Drawn = true;
        d.Width = CodeWidth;
        d.Height = CodeHeight;
    }
    return d;
}

Drawing Draw(TKordix& Control, TCanvas& Canvas, int X, int Y, double Factor) {
    return Capture([&] { Control.DrawBarCode(Canvas, X, Y, Factor); });
}

Drawing Measure(TKordix& Control, double Factor) {
    RecordingCanvas canvas;
    return Draw(Control, canvas, 0, 0, Factor);
}

namespace {

// Bounds on the image, so that a large factor cannot exhaust memory.
constexpr int kMaxImageSide = 30000;
constexpr long long kMaxImagePixels = 100'000'000;

}  // namespace

// ---- What the program refuses although the library would draw it: a file
// written with status 0 must carry the data, readable. The rules are the
// library's (CheckBarCodeData, CheckBarCodeSize); the program adds the
// options that mend what they find.

namespace {

// A check's message with the options that mend what it found.
std::string WithHint(const TBarCodeCheck& C, const TKordix& Control) {
    // The direction decides which side the DoesNotFit hint names: a vertical symbol needs more
    // height, a horizontal one more width.
    const bool vertical = Control.Code().Direction() == TDirection::Vertical;
    switch (C.Issue) {
        case TBarCodeIssue::FunctionCharacter:
            return C.Message + "; give --function-chars if that is meant";
        case TBarCodeIssue::ZeroModuleWidth:
            return C.Message + "; use a larger --factor or a lower density";
        case TBarCodeIssue::DoesNotFit:
            // With NeededSide 240 on a horizontal symbol this adds " (give --width 240 or leave
            // out --no-autosize)".
            return C.Message + " (give --" + (vertical ? "height " : "width ") + std::to_string(C.NeededSide) +
                   " or leave out --no-autosize)";
        default:
            return C.Message;
    }
}

}  // namespace

std::string DataProblem(const TKordix& Control, const RenderOptions& O) {
    // The --function-chars option goes into the check; without it, Code 128 characters of codes
    // 128 to 134 are refused.
    return WithHint(CheckBarCodeData(Control, TCheckOptions{O.FunctionChars}), Control);
}

// Runs the data check with default options and keeps only its warning; the refusal itself is
// DataProblem's.
std::string DataWarning(const TKordix& Control) { return CheckBarCodeData(Control).Warning; }

std::string DrawingProblem(const TKordix& Control, const Drawing& D, double Factor) {
    // ModulWidth is read from the drawing just made, so this must run before the next drawing.
    return WithHint(CheckBarCodeSize(Control, Factor, ModulWidth, D.Width, D.Height), Control);
}

std::string Problem(const BarcodeError& Error, const TKordix& Control, const RenderOptions& O) {
    switch (Error.Code()) {
        case BarcodeErrc::FunctionCharacter:
        case BarcodeErrc::ZeroModuleWidth:
        case BarcodeErrc::DoesNotFit:
            // For these three codes the whole check is run again to get a message that carries its
            // hint; any other error keeps its own text.
            return WithHint(CheckBarCode(Control, O.Factor, TCheckOptions{O.FunctionChars}), Control);
        default:
            return Error.what();
    }
}

namespace {

// Why an image of that size is not made, or "" when it may be.
std::string ImageSizeProblem(int Width, int Height) {
    // Each side bound is checked together with the total: 20000 x 6000 is within both side bounds
    // but is 120 million pixels, and is refused.
    if (Width > kMaxImageSide || Height > kMaxImageSide || (long long)Width * Height > kMaxImagePixels)
        return "the image would be " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels, more than " +
               std::to_string(kMaxImageSide) + " a side or 100 million in all (lower --factor, --width or --height)";
    return {};
}

}  // namespace

void ApplySettings(TKordix& K, const RenderOptions& O) {
    TCode& c = K.Code();
    c.SetCode(O.Symbology);
    c.SetCaption(O.Data);
    c.SetAutoSize(O.AutoSize);
    c.SetTextAutoSize(O.TextAutosize);
    c.SetDensity(O.Density);
    c.SetBorder(O.Border);
    c.SetCtrlChar(O.ControlChars);
    c.SetTransparent(O.Transparent);
    c.SetDirection(O.Direction);
    c.SetAlignment(O.Alignment);
    c.SetShowCtrlsChars(O.ShowCtrlsChars);
    K.SetWidth(O.Width);
    K.SetHeight(O.Height);
    K.SetBackColor(O.BackColor);
    K.SetBarColor(O.BarColor);
    c.SetTextOn(O.TextOn);
    K.Font().SetName(O.FontName);
    // With no font size given, the control keeps its own.
    if (O.FontSize) K.Font().SetSize(*O.FontSize);
    K.SetBarWidths(O.BarWidths);
}

void CheckImageSize(int Width, int Height) {
    if (auto problem = ImageSizeProblem(Width, Height); !problem.empty()) throw UsageError(problem);
}

// "-" becomes /dev/stdout so the writers can reach standard output by path.
std::string OutputFile(const std::string& Path) { return Path == "-" ? "/dev/stdout" : Path; }

bool WriteImage(const std::string& Path, OutputKind Kind, int Width, int Height, int Dpi,
                const std::function<bool(TCanvas&, std::string&)>& Paint, std::string& Error) {
    if (Kind == OutputKind::PNG) {
        RasterCanvas canvas(Width, Height, clWhite);
        canvas.SetResolution(Dpi);
        // The && means a failed Paint writes no PNG and leaves its reason in Error.
        return Paint(canvas, Error) && canvas.SavePng(OutputFile(Path), &Error);
    }
    // Both surfaces write through AtomicFile: the file appears under Path only
    // when complete, and a canvas destroyed without Finish leaves nothing.
    VectorCanvas canvas(Kind == OutputKind::PDF ? VectorCanvas::Format::PDF : VectorCanvas::Format::SVG,
                        OutputFile(Path), Width, Height, Dpi > 0 ? 72.0 / Dpi : 1.0);
    if (!canvas.Ok()) {
        Error = canvas.Error();
        return false;
    }
    // Returning before Finish leaves no file behind.
    if (!Paint(canvas, Error)) return false;
    if (!canvas.Finish()) {
        Error = canvas.Error();
        return false;
    }
    return true;
}

FileResult FileRenderer::Render(TKordix& Control, const RenderOptions& O, const std::string& Path) {
    FileResult r;
    // Refused data stops before any drawing, so no file is made.
    r.Error = DataProblem(Control, O);
    if (!r.Error.empty()) return r;
    r.Warning = DataWarning(Control);
    // Checks what a drawing gave; false with r.Error set when no file is made.
    auto accept = [&](const Drawing& D) {
        r.Error = D.Drawn ? DrawingProblem(Control, D, O.Factor) : D.Message;
        if (!r.Error.empty()) return false;
        // At least 1 x 1, so an extent of 0 still gives a valid image size.
        r.Width = std::max(1, D.Width);
        r.Height = std::max(1, D.Height);
        r.Error = ImageSizeProblem(r.Width, r.Height);
        // TooLarge tells the caller that the size bounds, not the data, stopped the file.
        r.TooLarge = !r.Error.empty();
        return !r.TooLarge;
    };
    if (O.Kind == OutputKind::PNG) {
        // A drawing on a smaller image is clipped, one on a larger image is
        // not the file's; either way it gave the size for the one that is.
        auto canvas = std::make_unique<RasterCanvas>(FWidth, FHeight, clWhite);
        canvas->SetMonochrome(O.Mono);
        if (!accept(Draw(Control, *canvas, 0, 0, O.Factor))) return r;
        if (r.Width != FWidth || r.Height != FHeight) {
            FWidth = r.Width;
            FHeight = r.Height;
            canvas = std::make_unique<RasterCanvas>(FWidth, FHeight, clWhite);
            canvas->SetMonochrome(O.Mono);
            if (!accept(Draw(Control, *canvas, 0, 0, O.Factor))) return r;
        }
        // The resolution goes onto the final canvas, after any replacement.
        canvas->SetResolution(O.Dpi);
        r.Written = canvas->SavePng(OutputFile(Path), &r.Error);
        return r;
    }
    // A vector surface needs its size when it is built, so the symbol is measured before the real
    // drawing.
    if (!accept(Measure(Control, O.Factor))) return r;
    r.Written = WriteImage(
        Path, O.Kind, r.Width, r.Height, O.Dpi,
        [&](TCanvas& canvas, std::string& why) {
            const Drawing d = Draw(Control, canvas, 0, 0, O.Factor);
            // A refusal of the real drawing becomes the file's error through why.
            if (!d.Drawn) why = d.Message;
            return d.Drawn;
        },
        r.Error);
    return r;
}

}  // namespace kdx::cli
