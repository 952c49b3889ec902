#pragma once
// Command line of the kdx program: the subcommands, their options and the
// help texts. Parsing is kept apart from the drawing so that it can be tested
// without running the program.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Shard.h"
#include "platform/db/TextInput.h"
#include "runtime/Kdx.h"

namespace kdx::cli {

// A command line the program cannot act on; main prints "kdx: <what>" and
// exits with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class OutputKind { PNG, SVG, PDF };
// The progress line of long runs: on a terminal (Auto), always, or never.
enum class ProgressMode { Auto, Always, Never };

// One of N parts of a batch (see TShard).
using Shard = kdx::TShard;

// Everything `kdx render` and `kdx print` need. The defaults of the settings
// are those the barcode control starts with, so that an option left out
// keeps the control's own value.
struct RenderOptions {
    kdx::TBarCodeType Symbology = kdx::TBarCodeType::Codabar;
    std::string Data;  // Windows-1252
    std::string Output;
    OutputKind Kind = OutputKind::PNG;
    kdx::TDensity Density = kdx::TDensity::High;
    kdx::TDirection Direction = kdx::TDirection::Horizontal;
    kdx::TAlignment Alignment = kdx::TAlignment::txLeft;
    bool AutoSize = true;
    bool TextAutosize = false;
    bool Border = false;
    bool ControlChars = true;
    bool ShowCtrlsChars = false;
    bool Transparent = false;
    bool TextOn = true;
    int Width = 100;
    int Height = 50;
    double Factor = 1.0;
    kdx::TColor BarColor = kdx::clBlack;
    kdx::TColor BackColor = kdx::clWhite;
    std::string FontName = "Arial";
    std::optional<int> FontSize;  // points; unset: 8 (kdx print: 8 points on paper)
    // Code 128: characters of codes 128 to 134 are taken for the function and
    // code-set characters they draw (FNC1 = 134); otherwise they are refused.
    bool FunctionChars = false;
    bool Verbose = false;
    ProgressMode Progress = ProgressMode::Auto;

    // Physical sizes, 0 when not given: the module width (X-dimension) and
    // the bar length in millimetres at Dpi dots per inch (kdx print: at the
    // print quality). Dpi alone only records the resolution in the file.
    double XDim = 0;
    double BarHeight = 0;
    int Dpi = 0;
    // `kdx render`: print the symbol's modules on standard output (Output may
    // then be empty). Output "-" writes the image to standard output in the
    // format --format names (PNG by default).
    bool Dump = false;
    std::optional<OutputKind> Format;
    // `kdx render` PNG: text without antialiasing, so that black on white
    // gives a 1-bit image (thermal label printers).
    bool Mono = false;
    // The output's bar widths: --bar-reduce and --ratio.
    kdx::TBarWidths BarWidths;

    // With a database the data comes from one field of each record of the
    // query (Database empty: from Data), and Output of `kdx render` is a
    // pattern with {recno} and {field}. Database is an SQLite file, a
    // PostgreSQL connection string, a CSV file, or with DataFormat "lines"
    // (--lines) a text file or "-"; DataFormat "" chooses by the name.
    std::string Database;
    std::string DataFormat;
    std::string Sql;
    std::string FieldName;
    kdx::cli::Shard Part;
    int Jobs = 1;  // threads of a PNG batch; 0: one per core
    size_t MaxRecordBytes = kdx::kDefaultMaxRecordBytes;  // of a CSV file or lines

    // `kdx print` only.
    int Quality = 600;     // dots per inch, or a negative quality code
    bool QualityGiven = false;  // --quality: it wins over a destination's resolution
    int AtX = 0, AtY = 0;  // printer pixels
    std::string Paper;     // --paper: a media name MediaByName knows; empty: A4 or the destination's media
    // Printing to a destination of the print server (CUPS) in place of -o:
    // Printer holds its name, "" for the default destination.
    std::optional<std::string> Printer;
    std::string Media;  // --media: a media name the destination knows
    int Copies = 1;
    bool Wait = false;  // follow the job to its end
};

struct SheetOptions {
    std::string Directory;
    bool Verbose = false;
};

// `kdx report`: a report read from a stored form, printed into a PDF and/or
// previewed as PNG pages.
struct ReportOptions {
    std::string Form;
    std::string Output;    // the PDF document; empty: none
    std::string Preview;   // PNG pages: a pattern with {page}; empty: none
    std::string Database;  // replaces the database of the form's queries
    std::string DataFormat;  // of Database: "" (by its name), "sqlite", "postgresql" or "csv"
    kdx::cli::Shard Part;
    int Quality = 600;     // dots per inch of the PDF pages, or a quality code
    bool Verbose = false;
    ProgressMode Progress = ProgressMode::Auto;
    size_t MaxRecordBytes = kdx::kDefaultMaxRecordBytes;  // of a CSV or lines --db
    // As for kdx print; Paper or Media given: the pages' size in place of the form's.
    bool QualityGiven = false;
    std::string Paper;
    std::optional<std::string> Printer;
    std::string Media;
    int Copies = 1;
    bool Wait = false;
    kdx::TBarWidths BarWidths;  // for every barcode of the report
};

enum class Command { Help, Version, Render, Print, Symbologies, Sheet, Report, Printers };

struct Invocation {
    Command Cmd = Command::Help;
    Command HelpFor = Command::Help;  // with Cmd == Help: which text to show
    RenderOptions Render;             // render and print
    SheetOptions Sheet;
    ReportOptions Report;
};

// Parses the arguments after the program name. Throws UsageError.
Invocation ParseCommandLine(const std::vector<std::string>& Args);

// Help texts: the program's overview and one text per subcommand.
std::string HelpText(Command For);
std::string VersionText();

// Name lookups, ignoring letter case. Throw UsageError naming the option.
kdx::TBarCodeType ParseSymbology(std::string_view Text);
kdx::TColor ParseColor(std::string_view Text, std::string_view Option);

// Converts UTF-8 text to Windows-1252. Throws UsageError naming the first
// character that has no 8-bit form, or the first malformed byte.
std::string Utf8ToCp1252(std::string_view Text, std::string_view Option);

// The output kind for a file name's extension (any letter case).
std::optional<OutputKind> OutputKindFor(std::string_view Path);

}  // namespace kdx::cli
