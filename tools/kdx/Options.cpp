/*
 * Parses the kdx command line into an Invocation. The first argument picks the command, and that
 * command's options are matched against a table of OptionSpec rows whose Apply functions parse
 * each value and write it into a RenderOptions. ParseOptions only applies options and records
 * which long names appeared. ParseCommandLine then checks the rules between them (required
 * options, options that exclude or need each other) and copies the sheet and report fields into
 * their own structures. Refusals are thrown as UsageError carrying the user's message. The same
 * tables build the option lists of the help texts.
 */
#include "tools/kdx/Options.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <span>

#include "platform/controls/Printers.h"
#include "platform/db/DataSets.h"
#include "runtime/Symbologies.h"

#ifndef KDX_VERSION
// The version line falls back to "unknown" when the build defines no KDX_VERSION.
#define KDX_VERSION "unknown"
#endif

namespace kdx::cli {

namespace {

// Folds only ASCII A to Z, so "CODE_39" equals "code_39" while every other byte, UTF-8 letters
// included, must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string Quoted(std::string_view Text) { return "'" + std::string(Text) + "'"; }

// "A, B or C" for error messages.
template <size_t N>
std::string OneOf(const std::array<std::string_view, N>& Names) {
    // Three names give "png, svg or pdf", two give "a or b", and one gives the name alone.
    std::string s;
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) s += (i + 1 == N) ? " or " : ", ";
        s += Names[i];
    }
    return s;
}

// Index of Text among Names (any letter case), or -1.
template <size_t N>
int IndexOf(const std::array<std::string_view, N>& Names, std::string_view Text) {
    // Returns the first match, so the array's order decides between names that differ only in
    // letter case.
    for (size_t i = 0; i < N; ++i)
        if (EqualsIgnoreCase(Names[i], Text)) return int(i);
    return -1;
}

// Returns the index for the caller to cast to its enum, which relies on Names listing the
// enumerators in their order; an unknown value throws with every accepted name listed.
template <size_t N>
int ParseChoice(const std::array<std::string_view, N>& Names, std::string_view Text, std::string_view Option) {
    const int i = IndexOf(Names, Text);
    if (i < 0)
        throw UsageError("bad value " + Quoted(Text) + " for " + std::string(Option) + " (expected " + OneOf(Names) +
                         ")");
    return i;
}

// std::from_chars takes no leading whitespace or plus sign and reports a number past int as out of
// range, and the end test refuses trailing text. So "12" passes while "12x", " 12", "+12" and ""
// do not, and a value outside Min to Max is refused with the range named.
int ParseInt(std::string_view Text, std::string_view Option, int Min, int Max) {
    int v = 0;
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v);
    if (Text.empty() || ec != std::errc() || end != Text.data() + Text.size() || v < Min || v > Max)
        throw UsageError("bad value " + Quoted(Text) + " for " + std::string(Option) +
                         " (expected a whole number from " + std::to_string(Min) + " to " + std::to_string(Max) + ")");
    return v;
}

// The value must be finite, above 0 and at most 100: "2.5" and "1e2" pass, while "0", "101",
// "inf", "nan" and "2x" are refused.
double ParseFactor(std::string_view Text, std::string_view Option) {
    constexpr double kMaxFactor = 100.0;
    double v = 0;
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v);
    if (Text.empty() || ec != std::errc() || end != Text.data() + Text.size() || !std::isfinite(v) || v <= 0 ||
        v > kMaxFactor)
        throw UsageError("bad value " + Quoted(Text) + " for " + std::string(Option) +
                         " (expected a number above 0 and at most 100)");
    return v;
}

// A length in millimetres above 0 and at most a metre.
double ParseMillimetres(std::string_view Text, std::string_view Option) {
    // The same checks as ParseFactor with the bound at 1000 millimetres, so "0.33" passes and
    // "1000.5" does not.
    double v = 0;
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v);
    if (Text.empty() || ec != std::errc() || end != Text.data() + Text.size() || !std::isfinite(v) || v <= 0 ||
        v > 1000)
        throw UsageError("bad value " + Quoted(Text) + " for " + std::string(Option) +
                         " (expected millimetres above 0 and at most 1000)");
    return v;
}

// A wide-to-narrow ratio of the two-width symbologies.
double ParseRatio(std::string_view Text) {
    // The bounds are written as negated comparisons so that a NaN, for which both comparisons are
    // false, is refused as well.
    double v = 0;
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v);
    if (Text.empty() || ec != std::errc() || end != Text.data() + Text.size() || !(v >= kMinWideRatio) ||
        !(v <= kMaxWideRatio))
        throw UsageError("bad value " + Quoted(Text) + " for --ratio (expected a number from 2 to 3)");
    return v;
}

// The largest control side accepted; the image grows with it times the factor.
constexpr int kMaxControlSide = 10000;
// Upper bound of --font-size in points.
constexpr int kMaxFontPoints = 500;

// ---- Option tables: one row per option, with what it does to the settings.

// The commands an option belongs to (a set).
enum OptionUse : unsigned { kRender = 1, kPrint = 2, kBoth = kRender | kPrint };

// One row of an option table: it drives parsing by long and short name, and the listing
// OptionsHelp builds.
struct OptionSpec {
    char Short;  // 0: long form only
    std::string_view Long;
    std::string_view Value;  // name of the value in the help; empty: a flag
    std::string_view Help;
    // Parses the value and writes it into the options, throwing UsageError when it is refused;
    // flags receive an empty string.
    std::function<void(RenderOptions&, std::string_view Value)> Apply;
    // Only SpecsFor reads Use; the rows of the other tables keep the default.
    unsigned Use = kBoth;
    // Only with an optional value does ParseOptions leave a following argument that starts with a
    // dash alone.
    bool OptionalValue = false;  // the value may be left out (then "")
};

// The position of each word is the TAlignment value that --align stores.
const std::array<std::string_view, 2> kAlignmentWords = {"left", "density"};
const std::array<std::string_view, 3> kFormatNames = {"png", "svg", "pdf"};  // in OutputKind's order
// Only the name is copied into DataFormat; the position is not used as an enum.
const std::array<std::string_view, 3> kDataFormatNames = {"csv", "sqlite", "postgresql"};  // of --db

// --format names the output format (Output: png, svg or pdf) or the data
// format of --db (csv, sqlite or postgresql); each at most once.
void ApplyFormat(RenderOptions& O, std::string_view Text, bool Output) {
    // Data formats are tried first, so csv, sqlite and postgresql always name the --db format. A
    // repeat of either kind throws, while "--format png --format csv" sets one of each.
    if (const int i = IndexOf(kDataFormatNames, Text); i >= 0) {
        if (!O.DataFormat.empty())
            throw UsageError("--format gives the data format twice ('" + O.DataFormat + "' and " + Quoted(Text) + ")");
        O.DataFormat = kDataFormatNames[size_t(i)];
        return;
    }
    // With Output false (kdx print and kdx report), png, svg and pdf fall through to the error,
    // whose message then lists only the data formats.
    if (const int i = IndexOf(kFormatNames, Text); Output && i >= 0) {
        if (O.Format)
            throw UsageError("--format gives the output format twice ('" + std::string(kFormatNames[size_t(*O.Format)]) +
                             "' and " + Quoted(Text) + ")");
        O.Format = OutputKind(i);
        return;
    }
    throw UsageError("bad value " + Quoted(Text) + " for --format (expected " +
                     (Output ? "png, svg or pdf for the output, or " : std::string()) +
                     "csv, sqlite or postgresql for the data of --db)");
}

constexpr std::string_view kMaxRecordHelp =
    "with a CSV file or --lines: the longest line or record taken, in bytes (default 1048576, 1 MiB; at most "
    "1073741824); a longer one is refused with its line number";

// 1 << 30 is 1073741824, the upper bound the help text names.
size_t ParseRecordLimit(std::string_view Text) {
    return static_cast<size_t>(ParseInt(Text, "--max-record", 1, 1 << 30));
}

// Standard output by its name, or an existing device, FIFO or socket
// (/dev/null): written in place, whatever the name's extension.
bool IsDevice(std::string_view Path) {
    // /dev/stdout counts without a stat call. Otherwise the path must exist and be neither a
    // regular file nor a directory, so a character device, FIFO or socket qualifies, while a
    // missing path or an empty string does not. stat follows symbolic links.
    if (Path == "/dev/stdout") return true;
    struct stat st {};
    return !Path.empty() && stat(std::string(Path).c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
           !S_ISDIR(st.st_mode);
}

// "K/N": shard K of N, 0 <= K < N.
Shard ParseShard(std::string_view Text) {
    // Each part must be a whole int with nothing after it: "1/4" gives Index 1 and Count 4, while
    // "4/4", "-1/4", "/4", "1/" and "1/0" are refused.
    const auto whole = [](std::string_view Part, int& Value) {
        const auto [end, ec] = std::from_chars(Part.data(), Part.data() + Part.size(), Value);
        return !Part.empty() && ec == std::errc() && end == Part.data() + Part.size();
    };
    const size_t slash = Text.find('/');
    Shard s;
    if (slash == std::string_view::npos || !whole(Text.substr(0, slash), s.Index) ||
        !whole(Text.substr(slash + 1), s.Count) || s.Count < 1 || s.Index < 0 || s.Index >= s.Count)
        throw UsageError("bad value " + Quoted(Text) + " for --shard (expected K/N with 0 <= K < N)");
    return s;
}

// Upper bound of --copies.
constexpr int kMaxCopies = 999;

// A paper or label size (see MediaByName).
std::string ParsePaper(std::string_view Text) {
    // Only checks that MediaByName knows the text; the text itself is kept, not the size it names.
    if (!MediaByName(Text))
        throw UsageError("bad value " + Quoted(Text) +
                         " for --paper (expected A3, A4, A5, A6, Letter, Legal, a PWG name such as "
                         "oe_4x2-label_4x2in, or a size such as 100x50mm or 4x2in, each side at most " +
                         std::to_string(int(kMaxMediaMillimetres)) + " mm)");
    return std::string(Text);
}

// The options of printing to a printer, the same for kdx print and kdx report.
constexpr std::string_view kPrintPaperHelp =
    "size of the pages: A3, A4, A5, A6, Letter, Legal, a PWG media name (na_index-4x6_4x6in, oe_4x2-label_4x2in, "
    "om_62x29mm) or a size (100x50mm, 4x2in) (default A4)";
constexpr std::string_view kReportPaperHelp =
    "size of the pages in place of the form's paper: A3, A4, A5, A6, Letter, Legal, a PWG media name "
    "(na_index-4x6_4x6in, oe_4x2-label_4x2in, om_62x29mm) or a size (100x50mm, 4x2in)";
constexpr std::string_view kPrinterHelp =
    "print on the CUPS destination NAME (without NAME: the default destination) in place of -o: its default "
    "resolution becomes the print quality unless --quality is given, and its default media the page";
constexpr std::string_view kPrintMediaHelp =
    "with --printer: the destination's media NAME (a name it lists, a PWG name or a size) in place of its default "
    "media";
constexpr std::string_view kReportMediaHelp =
    "with --printer: the destination's media NAME (a name it lists, a PWG name or a size) in place of the form's "
    "paper";
// Upper bound of --bar-reduce in dots.
constexpr int kMaxBarReduce = 100;
constexpr std::string_view kBarReduceHelp =
    "narrow every bar by DOTS whole dots of the output, the spaces growing by as much (default 0): inkjet and "
    "thermal printers spread ink or heat. At most a third of the narrow bar";
constexpr std::string_view kRatioHelp =
    "wide-to-narrow ratio of Code 39, Interleaved, Industrial and IATA 2 of 5 and Codabar, from 2 to 3 (default: "
    "3 for Code 39, 2 for the others); the wide elements become R narrow ones to the nearest whole dot";
constexpr std::string_view kCopiesHelp = "with --printer: copies of the document (default 1)";
constexpr std::string_view kWaitHelp =
    "with --printer: follow the job to its end and report its final state; a job that does not complete "
    "exits 1 with the printer's reasons";

// The largest printer position accepted, in printer pixels.
constexpr int kMaxPosition = 1'000'000;
// Upper bound of --jobs; 0 is allowed and, per the help text, means one thread per core.
constexpr int kMaxJobs = 256;
constexpr int kMaxQuality = 32767;  // the device mode holds a 16-bit value
// The lowest negative quality code; accepted codes run from here to -1.
constexpr int kMinQualityCode = -4;

// Refuses only the empty string; any other text, spaces included, is kept unchanged.
std::string NonEmpty(std::string_view Text, std::string_view Option, std::string_view Expected) {
    if (Text.empty())
        throw UsageError("bad value '' for " + std::string(Option) + " (expected " + std::string(Expected) + ")");
    return std::string(Text);
}

// "X,Y": two whole numbers from 0 to kMaxPosition.
void ParsePosition(std::string_view Text, RenderOptions& O) {
    // The text is split at the first comma: "600,600" sets AtX and AtY to 600, while "1,2,3" fails
    // because "2,3" is no whole number. A failure of either half is replaced by one message that
    // quotes the whole value.
    const size_t comma = Text.find(',');
    const auto fail = [&] {
        return UsageError("bad value " + Quoted(Text) + " for --at (expected X,Y: two whole numbers from 0 to " +
                          std::to_string(kMaxPosition) + ")");
    };
    if (comma == std::string_view::npos) throw fail();
    try {
        O.AtX = ParseInt(Text.substr(0, comma), "--at", 0, kMaxPosition);
        O.AtY = ParseInt(Text.substr(comma + 1), "--at", 0, kMaxPosition);
    } catch (const UsageError&) {
        throw fail();
    }
}

// A resolution the barcode scales to by whole factors (at least the screen's
// 96 pixels per inch), or one of the negative quality codes.
int ParseQuality(std::string_view Text) {
    // v stays 0 when from_chars fails, and 0 is neither a code nor a resolution, so a failed parse
    // is always refused. 600 and -2 pass; 0 and values below Screen.PixelsPerInch do not.
    int v = 0;
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v);
    const bool code = v >= kMinQualityCode && v < 0;
    const bool dpi = v >= Screen.PixelsPerInch && v <= kMaxQuality;
    if (Text.empty() || ec != std::errc() || end != Text.data() + Text.size() || !(code || dpi))
        throw UsageError("bad value " + Quoted(Text) + " for --quality (expected dots per inch from " +
                         std::to_string(Screen.PixelsPerInch) + " to " + std::to_string(kMaxQuality) +
                         ", or a quality code from -4 to -1)");
    return v;
}

// A function-local static, built once on first use; the row order is the order of the help
// listing. The output and format options each have one row for render and one for print, told
// apart by Use, so each filtered table holds a single row of each name.
const std::vector<OptionSpec>& AllSpecs() {
    static const std::vector<OptionSpec> specs = {
        {'s', "symbology", "NAME", "symbology, one of the names `kdx symbologies` lists (any letter case)",
         [](RenderOptions& o, std::string_view v) { o.Symbology = ParseSymbology(v); }},
        {'d', "data", "TEXT", "the data to encode, UTF-8 text whose characters have a Windows-1252 form",
         [](RenderOptions& o, std::string_view v) { o.Data = Utf8ToCp1252(v, "--data"); }},
        {'o', "output", "FILE",
         "output file; its extension picks the format: .png, .svg or .pdf; - writes to standard output. With --db a "
         "pattern: {recno} becomes the record number (from 1), {field} the field's text made safe for a file name",
         [](RenderOptions& o, std::string_view v) {
             // Standard output or a device keeps the name but sets no Kind; CheckOutputAndSizes
             // later takes the kind from --format, png when none is given.
             if (v == "-" || IsDevice(v)) {  // standard output or a device; the format comes from --format
                 o.Output = v;
                 return;
             }
             // A --db pattern such as "labels/{recno}.png" is judged by its extension like any
             // other file name.
             const auto kind = OutputKindFor(v);
             if (!kind)
                 throw UsageError("unsupported output file " + Quoted(v) + " for --output (use .png, .svg or .pdf)");
             o.Output = v;
             o.Kind = *kind;
         },
         kRender},
        {'o', "output", "FILE.pdf", "the PDF document to write; - writes it to standard output",
         [](RenderOptions& o, std::string_view v) {
             // Standard output and devices are accepted too, and the kind is always PDF.
             if (v != "-" && !IsDevice(v) && OutputKindFor(v) != OutputKind::PDF)
                 throw UsageError("unsupported output file " + Quoted(v) + " for --output (kdx print writes .pdf)");
             o.Output = v;
             o.Kind = OutputKind::PDF;
         },
         kPrint},
        {0, "db", "DATABASE",
         "take the data from a database, one barcode per record, read-only: an SQLite file, a PostgreSQL "
         "connection string (postgresql://... or host=... dbname=...) or a CSV file (.csv or .tsv, header row; or "
         "--format csv)",
         [](RenderOptions& o, std::string_view v) { o.Database = NonEmpty(v, "--db", "a database"); }},
        {0, "sql", "QUERY",
         "with --db (SQLite, PostgreSQL): the query whose records are drawn, in the order it returns them; not "
         "with a CSV file",
         [](RenderOptions& o, std::string_view v) { o.Sql = NonEmpty(v, "--sql", "an SQL query"); }},
        {0, "field", "NAME", "with --db: the field of the query, or the CSV column, whose text is the data",
         [](RenderOptions& o, std::string_view v) { o.FieldName = NonEmpty(v, "--field", "a field name"); }},
        {0, "lines", "FILE",
         "take the data from a text file, one item per line (- : standard input), one barcode per line; the "
         "field is named data, {recno} counts lines from 1; an empty line is refused as empty data",
         [](RenderOptions& o, std::string_view v) {
             // The file name goes into Database; ParseCommandLine then sets DataFormat to "lines"
             // and the field name to "data".
             o.Database = NonEmpty(v, "--lines", "a file, or - for standard input");
         }},
        {0, "shard", "K/N",
         "with --db or --lines: draw only the records whose number r (from 1) has r mod N = K, keeping their "
         "numbers; N runs with K = 0 ... N-1 together draw every record once",
         [](RenderOptions& o, std::string_view v) { o.Part = ParseShard(v); }},
        {0, "max-record", "BYTES", kMaxRecordHelp,
         [](RenderOptions& o, std::string_view v) { o.MaxRecordBytes = ParseRecordLimit(v); }},
        {'j', "jobs", "N", "with --db or --lines and PNG output: draw on N threads (default 1; 0: one per core)",
         [](RenderOptions& o, std::string_view v) { o.Jobs = ParseInt(v, "--jobs", 0, kMaxJobs); }, kRender},
        {0, "quality", "DPI",
         "print quality in dots per inch (default 600); the barcode scales by DPI div 96. A quality code -4 to -1 "
         "prints at 300",
         [](RenderOptions& o, std::string_view v) {
             // QualityGiven records that --quality was used, whatever its value.
             o.Quality = ParseQuality(v);
             o.QualityGiven = true;
         },
         kPrint},
        {0, "at", "X,Y", "top-left corner of the barcode on the page, in printer pixels (default 0,0)",
         [](RenderOptions& o, std::string_view v) { ParsePosition(v, o); }, kPrint},
        {0, "paper", "NAME", kPrintPaperHelp,
         [](RenderOptions& o, std::string_view v) { o.Paper = ParsePaper(v); }, kPrint},
        {0, "printer", "[NAME]", kPrinterHelp, [](RenderOptions& o, std::string_view v) { o.Printer = v; }, kPrint,
         true},
        {0, "media", "NAME", kPrintMediaHelp,
         [](RenderOptions& o, std::string_view v) { o.Media = NonEmpty(v, "--media", "a media name"); }, kPrint},
        {0, "copies", "N", kCopiesHelp,
         [](RenderOptions& o, std::string_view v) { o.Copies = ParseInt(v, "--copies", 1, kMaxCopies); }, kPrint},
        {0, "wait", "", kWaitHelp, [](RenderOptions& o, std::string_view) { o.Wait = true; }, kPrint},
        {0, "density", "High|Medium|Low", "module width: 1, 2 or 3 pixels times the factor (default High)",
         [](RenderOptions& o, std::string_view v) { o.Density = TDensity(ParseChoice(DensityNames, v, "--density")); }},
        {0, "direction", "Horizontal|Vertical",
         "Horizontal: left to right; Vertical: bottom to top, text rotated (default Horizontal)",
         [](RenderOptions& o, std::string_view v) {
             o.Direction = TDirection(ParseChoice(DirectionNames, v, "--direction"));
         }},
        {0, "align", "left|density",
         "text as one string from the left end, or each character under its own symbol character (default left)",
         [](RenderOptions& o, std::string_view v) {
             // The AlignmentNames form is tried first, then the plain words; both give the same
             // index.
             int i = IndexOf(AlignmentNames, v);  // txLeft, txDensity are accepted too
             if (i < 0) i = ParseChoice(kAlignmentWords, v, "--align");
             o.Alignment = TAlignment(i);
         }},
        {0, "no-check", "", "leave out the check character (Code 39 and Interleaved 2 of 5 only)",
         [](RenderOptions& o, std::string_view) { o.ControlChars = false; }},
        {0, "show-check", "", "show the check character in the human-readable text",
         [](RenderOptions& o, std::string_view) { o.ShowCtrlsChars = true; }},
        {0, "no-text", "", "draw no human-readable text", [](RenderOptions& o, std::string_view) { o.TextOn = false; }},
        {0, "border", "", "outline the symbol area in black",
         [](RenderOptions& o, std::string_view) { o.Border = true; }},
        {0, "transparent", "", "paint neither the background nor the spaces between bars",
         [](RenderOptions& o, std::string_view) { o.Transparent = true; }},
        {0, "text-autosize", "", "font height one eighth of the symbol's extent across the bars",
         [](RenderOptions& o, std::string_view) { o.TextAutosize = true; }},
        {0, "no-autosize", "",
         "the symbol area takes the control's width (height when vertical) instead of the length the data needs",
         [](RenderOptions& o, std::string_view) { o.AutoSize = false; }},
        {0, "width", "PX", "control width in screen pixels (default 100)",
         [](RenderOptions& o, std::string_view v) { o.Width = ParseInt(v, "--width", 1, kMaxControlSide); }},
        {0, "height", "PX", "control height in screen pixels (default 50)",
         [](RenderOptions& o, std::string_view v) { o.Height = ParseInt(v, "--height", 1, kMaxControlSide); }},
        {0, "factor", "F", "output pixels per screen pixel, as for a printer (default 1.0)",
         [](RenderOptions& o, std::string_view v) { o.Factor = ParseFactor(v, "--factor"); }, kRender},
        {0, "format", "FORMAT",
         "png, svg or pdf: format of the output; needed only with -o - (standard output, default png). csv, "
         "sqlite or postgresql: format of --db, when its name does not tell. Each kind at most once",
         [](RenderOptions& o, std::string_view v) { ApplyFormat(o, v, true); }, kRender},
        {0, "format", "FORMAT",
         "csv, sqlite or postgresql: format of --db, when its name does not tell",
         [](RenderOptions& o, std::string_view v) { ApplyFormat(o, v, false); }, kPrint},
        {0, "xdim", "MM",
         "module width (X-dimension) in millimetres: the nearest whole number of dots at --dpi (kdx print: at the "
         "print quality); replaces --density and --factor",
         [](RenderOptions& o, std::string_view v) { o.XDim = ParseMillimetres(v, "--xdim"); }},
        {0, "bar-height", "MM", "length of the bars in millimetres (the control's height is chosen to give it)",
         [](RenderOptions& o, std::string_view v) { o.BarHeight = ParseMillimetres(v, "--bar-height"); }},
        {0, "dpi", "N",
         "resolution of the output in dots per inch, for --xdim and --bar-height; also written into the PNG (pHYs) "
         "and sizes SVG and PDF in physical units",
         [](RenderOptions& o, std::string_view v) { o.Dpi = ParseInt(v, "--dpi", 1, kMaxQuality); }, kRender},
        {0, "mono", "",
         "PNG: text without antialiasing, so that black bars and text on white make a 1-bit image (thermal label "
         "printers)",
         [](RenderOptions& o, std::string_view) { o.Mono = true; }, kRender},
        {0, "dump", "",
         "print the symbol's modules on standard output: a line of 1 (bar) and 0 (space) per module; POSTNET two "
         "lines (full bars; all bars). -o is then optional",
         [](RenderOptions& o, std::string_view) { o.Dump = true; }, kRender},
        {0, "bar-reduce", "DOTS", kBarReduceHelp,
         [](RenderOptions& o, std::string_view v) {
             o.BarWidths.Reduce = ParseInt(v, "--bar-reduce", 0, kMaxBarReduce);
         }},
        {0, "ratio", "R", kRatioHelp, [](RenderOptions& o, std::string_view v) { o.BarWidths.Ratio = ParseRatio(v); }},
        {0, "bar-color", "#RRGGBB", "bar colour (default #000000; the # may be left out)",
         [](RenderOptions& o, std::string_view v) { o.BarColor = ParseColor(v, "--bar-color"); }},
        {0, "back-color", "#RRGGBB", "background and space colour (default #FFFFFF)",
         [](RenderOptions& o, std::string_view v) { o.BackColor = ParseColor(v, "--back-color"); }},
        {0, "font", "NAME", "font of the text (default Arial; unknown names fall back to a sans face)",
         [](RenderOptions& o, std::string_view v) {
             // LF_FACESIZE counts the terminating NUL, so a name may have at most LF_FACESIZE - 1
             // characters; the empty name is refused as well.
             if (v.empty() || v.size() >= size_t(LF_FACESIZE))
                 throw UsageError("bad value " + Quoted(v) + " for --font (expected 1 to " +
                                  std::to_string(LF_FACESIZE - 1) + " characters)");
             o.FontName = v;
         }},
        {0, "font-size", "PT",
         "font size in points of the control's font (default 8; kdx print: 8 x DPI / 96, which is 8 points on paper)",
         [](RenderOptions& o, std::string_view v) { o.FontSize = ParseInt(v, "--font-size", 1, kMaxFontPoints); }},
        {0, "function-chars", "",
         "Code 128: draw the characters of codes 128 to 134 (Windows-1252) as the symbol characters FNC3, FNC2, "
         "Shift, Code C, FNC4, Code A and FNC1 (code 134, typed as U+2020, the dagger; for GS1); without it they are "
         "refused",
         [](RenderOptions& o, std::string_view) { o.FunctionChars = true; }},
        {0, "progress", "", "show the progress line on standard error even when it is not a terminal",
         [](RenderOptions& o, std::string_view) { o.Progress = ProgressMode::Always; }},
        {'q', "quiet", "", "no progress line (shown by default while standard error is a terminal)",
         [](RenderOptions& o, std::string_view) { o.Progress = ProgressMode::Never; }},
        {'v', "verbose", "", "print what was written", [](RenderOptions& o, std::string_view) { o.Verbose = true; }},
    };
    return specs;
}

// The rows of one command, in the order of the table.
std::vector<OptionSpec> SpecsFor(unsigned Use) {
    // Copies the matching rows in table order, so the two rows named output, or the two named
    // format, never meet in one result.
    std::vector<OptionSpec> specs;
    for (const auto& s : AllSpecs())
        if (s.Use & Use) specs.push_back(s);
    return specs;
}

const std::vector<OptionSpec>& RenderSpecs() {
    // Each filtered table is built once and kept for the rest of the program.
    static const std::vector<OptionSpec> specs = SpecsFor(kRender);
    return specs;
}

const std::vector<OptionSpec>& PrintSpecs() {
    static const std::vector<OptionSpec> specs = SpecsFor(kPrint);
    return specs;
}

// The symbology list's one option: Apply writes into a RenderOptions whose
// Verbose field is then read.
const std::vector<OptionSpec>& SymbologiesSpecs() {
    // kdx symbologies accepts only -v; any other option is unknown.
    static const std::vector<OptionSpec> specs = {
        {'v', "verbose", "", "also show each symbology's characters and lengths, check character and a sample",
         [](RenderOptions& o, std::string_view) { o.Verbose = true; }},
    };
    return specs;
}

// The sheet's options reuse the row shape; Apply writes into a RenderOptions
// whose Output and Verbose fields are then copied.
const std::vector<OptionSpec>& SheetSpecs() {
    static const std::vector<OptionSpec> specs = {
        {'o', "output", "DIR", "directory for sheet.png and sheet.pdf (created if missing)",
         [](RenderOptions& o, std::string_view v) {
             // Only an empty value is refused here; ParseCommandLine refuses "-" and a missing
             // --output.
             if (v.empty()) throw UsageError("bad value '' for --output (expected a directory)");
             o.Output = v;
         }},
        {'v', "verbose", "", "also list the symbologies that are not implemented yet",
         [](RenderOptions& o, std::string_view) { o.Verbose = true; }},
    };
    return specs;
}

// The report's options reuse the row shape: Apply writes into a
// RenderOptions whose fields are then copied (Preview arrives in Data).
const std::vector<OptionSpec>& ReportSpecs() {
    static const std::vector<OptionSpec> specs = {
        {'o', "output", "FILE.pdf", "the PDF document to write; - writes it to standard output",
         [](RenderOptions& o, std::string_view v) {
             // Unlike the print row, this one sets no Kind; the report checks only the name.
             if (v != "-" && !IsDevice(v) && OutputKindFor(v) != OutputKind::PDF)
                 throw UsageError("unsupported output file " + Quoted(v) + " for --output (kdx report writes .pdf)");
             o.Output = v;
         }},
        {0, "preview", "PATTERN",
         "also (or instead) write the pages as PNG images at 96 pixels per inch; {page} in the name becomes the "
         "page number (missing directories are created)",
         [](RenderOptions& o, std::string_view v) {
             // The pattern must contain {page} and end in .png; it travels in the Data field, and
             // ParseCommandLine copies it into the report options.
             if (v.find("{page}") == std::string_view::npos || OutputKindFor(v) != OutputKind::PNG)
                 throw UsageError("bad value " + Quoted(v) + " for --preview (expected a .png name with {page})");
             o.Data = v;
         }},
        {0, "db", "DATABASE",
         "use this database for every query of the form: an SQLite file or a PostgreSQL connection string (the "
         "form's SQL runs there), or a CSV file, whose rows take the place of the query's result",
         [](RenderOptions& o, std::string_view v) { o.Database = NonEmpty(v, "--db", "a database"); }},
        {0, "format", "FORMAT", "csv, sqlite or postgresql: format of --db, when its name does not tell",
         [](RenderOptions& o, std::string_view v) { ApplyFormat(o, v, false); }},
        {0, "shard", "K/N",
         "print only the records of the report's data set whose number r (from 1) has r mod N = K; pages are "
         "numbered within the shard",
         [](RenderOptions& o, std::string_view v) { o.Part = ParseShard(v); }},
        {0, "max-record", "BYTES", kMaxRecordHelp,
         [](RenderOptions& o, std::string_view v) { o.MaxRecordBytes = ParseRecordLimit(v); }},
        {0, "quality", "DPI",
         "print quality of the PDF in dots per inch (default 600, or the resolution of --printer); barcodes scale "
         "by DPI / 96. A quality code -4 to -1 prints at 300",
         [](RenderOptions& o, std::string_view v) {
             o.Quality = ParseQuality(v);
             o.QualityGiven = true;
         }},
        {0, "paper", "NAME", kReportPaperHelp,
         [](RenderOptions& o, std::string_view v) { o.Paper = ParsePaper(v); }},
        {0, "printer", "[NAME]", kPrinterHelp, [](RenderOptions& o, std::string_view v) { o.Printer = v; }, kBoth,
         true},
        {0, "media", "NAME", kReportMediaHelp,
         [](RenderOptions& o, std::string_view v) { o.Media = NonEmpty(v, "--media", "a media name"); }},
        {0, "copies", "N", kCopiesHelp,
         [](RenderOptions& o, std::string_view v) { o.Copies = ParseInt(v, "--copies", 1, kMaxCopies); }},
        {0, "wait", "", kWaitHelp, [](RenderOptions& o, std::string_view) { o.Wait = true; }},
        {0, "bar-reduce", "DOTS", kBarReduceHelp,
         [](RenderOptions& o, std::string_view v) {
             o.BarWidths.Reduce = ParseInt(v, "--bar-reduce", 0, kMaxBarReduce);
         }},
        {0, "ratio", "R", kRatioHelp, [](RenderOptions& o, std::string_view v) { o.BarWidths.Ratio = ParseRatio(v); }},
        {0, "progress", "", "show the progress line on standard error even when it is not a terminal",
         [](RenderOptions& o, std::string_view) { o.Progress = ProgressMode::Always; }},
        {'q', "quiet", "", "no progress line (shown by default while standard error is a terminal)",
         [](RenderOptions& o, std::string_view) { o.Progress = ProgressMode::Never; }},
        {'v', "verbose", "", "print what was written", [](RenderOptions& o, std::string_view) { o.Verbose = true; }},
    };
    return specs;
}

// Commands without a name here, such as Help and Version, give the empty string.
std::string CommandName(Command c) {
    switch (c) {
        case Command::Render:
            return "render";
        case Command::Print:
            return "print";
        case Command::Symbologies:
            return "symbologies";
        case Command::Sheet:
            return "sheet";
        case Command::Report:
            return "report";
        case Command::Printers:
            return "printers";
        default:
            return "";
    }
}

// Render gives " (see kdx render --help)", and an unnamed command gives " (see kdx --help)".
std::string SeeHelp(Command c) {
    const std::string name = CommandName(c);
    return " (see kdx " + (name.empty() ? std::string() : name + " ") + "--help)";
}

// Matches the long name exactly, letter case included, and returns the first matching row.
const OptionSpec* FindLong(std::span<const OptionSpec> Specs, std::string_view Name) {
    for (const auto& s : Specs)
        if (s.Long == Name) return &s;
    return nullptr;
}

// Rows with Short 0 have no short form and are never matched.
const OptionSpec* FindShort(std::span<const OptionSpec> Specs, char Name) {
    for (const auto& s : Specs)
        if (s.Short != 0 && s.Short == Name) return &s;
    return nullptr;
}

// Applies the options of one subcommand and notes the long names of those
// given; returns false when help was asked.
bool ParseOptions(Command Cmd, std::span<const OptionSpec> Specs, std::span<const std::string> Args, RenderOptions& Out,
                  std::vector<std::string_view>& Given) {
    // -h or --help returns false wherever it appears, but the options before it have already been
    // applied and may have thrown.
    for (size_t i = 0; i < Args.size(); ++i) {
        const std::string& arg = Args[i];
        if (arg == "-h" || arg == "--help") return false;
        // "--" ends the options; what follows is the data, even if it starts
        // with a dash.
        if (arg == "--") {
            // At most one argument may follow "--", and it is applied as --data; a table without a
            // data row (symbologies, sheet, report, printers) accepts none. The error quotes the
            // first argument that cannot be data: the second after "--" when a data row exists,
            // otherwise the first.
            const OptionSpec* data = FindLong(Specs, "data");
            const size_t left = Args.size() - i - 1;
            if (left == 0) return true;
            if (!data || left > 1)
                throw UsageError("unexpected argument " + Quoted(Args[i + (data ? 2 : 1)]) + SeeHelp(Cmd));
            data->Apply(Out, Args[i + 1]);
            Given.push_back(data->Long);
            return true;
        }

        const OptionSpec* option = nullptr;
        std::string shown;  // the option as the user wrote it
        std::optional<std::string> value;
        // "--name=value" splits at the first '=', so "--data=a=b" gives "a=b" and "--data=" gives
        // an empty value; without '=' any value comes from the next argument.
        if (arg.starts_with("--")) {
            const size_t eq = arg.find('=');
            shown = arg.substr(0, eq);
            option = FindLong(Specs, std::string_view(shown).substr(2));
            if (eq != std::string::npos) value = arg.substr(eq + 1);
        } else if (arg.size() > 1 && arg[0] == '-') {
            shown = arg.substr(0, 2);
            option = FindShort(Specs, arg[1]);
            if (arg.size() > 2) value = arg.substr(2);
        } else {
            throw UsageError("unexpected argument " + Quoted(arg) + SeeHelp(Cmd));
        }
        // The error quotes the option as the user wrote it, such as "--colour".
        if (!option) throw UsageError("unknown option " + Quoted(shown) + SeeHelp(Cmd));

        const std::string name = "--" + std::string(option->Long);
        if (option->Value.empty()) {
            if (value) throw UsageError("option " + name + " takes no value");
        } else if (!value && option->OptionalValue) {
            // An optional value is taken from the next argument only when that argument does not
            // start with a dash, so "--printer -o x" leaves Printer empty and goes on with -o.
            if (i + 1 < Args.size() && !Args[i + 1].starts_with("-")) value = Args[++i];
        } else if (!value) {
            if (i + 1 >= Args.size())
                throw UsageError("option " + name + " needs a value " + std::string(option->Value));
            // A required value is taken even when it starts with a dash, so "-d -5" encodes "-5".
            value = Args[++i];
        }
        option->Apply(Out, value.value_or(""));
        // An option given twice is applied twice: the later value wins unless its Apply throws on
        // a repeat, as --format does, and Given then lists the name twice.
        Given.push_back(option->Long);
    }
    return true;
}

// The rules between -o, --format, --dump, --db and the physical sizes.
void CheckOutputAndSizes(Command Cmd, RenderOptions& O, const std::function<bool(std::string_view)>& Has) {
    // Standard output and devices take one image, so a batch is refused for them; their kind comes
    // from --format, png by default.
    const bool batch = Has("db") || Has("lines");
    if (O.Output == "-" || IsDevice(O.Output)) {
        if (batch)
            throw UsageError("-o " + O.Output + " writes one image; a --db or --lines batch needs a file name pattern");
        O.Kind = O.Format.value_or(OutputKind::PNG);
    } else if (O.Format && Has("output") && *O.Format != O.Kind) {
        throw UsageError("--format " + std::string(kFormatNames[size_t(*O.Format)]) +
                         " does not match the output file " + Quoted(O.Output));
    }
    if (O.Dump && batch) throw UsageError("--dump shows one symbol; it does not combine with --db or --lines");
    // Both would write to standard output.
    if (O.Dump && O.Output == "-") throw UsageError("--dump and -o - both write to standard output");
    const bool physical = Has("xdim") || Has("bar-height");
    // kdx render needs --dpi to turn millimetres into dots; kdx print uses the print quality
    // instead and does not accept --dpi.
    if (physical && Cmd == Command::Render && !Has("dpi"))
        throw UsageError("--xdim and --bar-height need --dpi N, the resolution the image is printed at");
    if (Has("xdim"))
        for (std::string_view name : {"density", "factor"})
            if (Has(name)) throw UsageError("--xdim sets the module width; leave out --" + std::string(name));
}

// The rules of --printer and the options that go with it.
void CheckPrinting(Command Cmd, const std::optional<std::string>& Printer,
                   const std::function<bool(std::string_view)>& Has) {
    // --printer counts as given even without a name, since Printer then holds an empty string.
    if (Printer && Has("output"))
        throw UsageError("--printer and --output exclude each other (print on a printer or into a file)");
    // These three options are refused without --printer; --paper is not among them.
    if (!Printer)
        for (std::string_view name : {"media", "copies", "wait"})
            if (Has(name)) throw UsageError("--" + std::string(name) + " needs --printer [NAME]" + SeeHelp(Cmd));
    if (Has("paper") && Has("media"))
        throw UsageError("--paper and --media exclude each other (--media names the printer's media)");
}

// One row per option: the option in a column of its own, its text wrapped
// to the terminal's usual 80 columns beside it.
std::string OptionsHelp(std::span<const OptionSpec> Specs) {
    // Wraps each row's help to 80 columns, with the text starting at column 32. An option column
    // of 31 or more characters goes on a line of its own, and its help starts on the next line.
    constexpr size_t kColumn = 32;
    constexpr size_t kWidth = 80;
    std::string text;
    auto row = [&](std::string left, std::string_view help) {
        if (left.size() + 2 > kColumn) {
            text += left + "\n";
            left.clear();
        }
        // left now holds exactly 32 characters, so line.size() > kColumn holds only once a word
        // has been added.
        left.resize(kColumn, ' ');
        std::string line = left;
        size_t start = 0;
        while (start < help.size()) {
            size_t end = help.find(' ', start);
            if (end == std::string_view::npos) end = help.size();
            const std::string_view word = help.substr(start, end - start);
            // A line is broken only after it holds a word, so a word longer than the 48 free
            // columns is placed whole on its own line instead of being cut.
            if (line.size() > kColumn && line.size() + 1 + word.size() > kWidth) {
                text += line + "\n";
                line = std::string(kColumn, ' ');
            }
            if (line.size() > kColumn) line += ' ';
            line += word;
            // The last word ends at help.size(), so start then passes the end and the loop stops.
            start = end + 1;
        }
        text += line + "\n";
    };
    for (const auto& s : Specs) {
        // "  -s, " and six spaces are both six characters, so long names line up whether or not a
        // short form exists.
        std::string left = s.Short ? std::string("  -") + s.Short + ", " : std::string("      ");
        left += "--" + std::string(s.Long);
        if (!s.Value.empty()) left += " " + std::string(s.Value);
        row(left, s.Help);
    }
    // Help has no row in any table, because ParseOptions handles it before the lookup, so it is
    // added last here.
    row("  -h, --help", "show this help");
    return text;
}

}  // namespace

// The index in BarCodeTypeNames is the TBarCodeType value, and any letter case is accepted.
TBarCodeType ParseSymbology(std::string_view Text) {
    const int i = IndexOf(BarCodeTypeNames, Text);
    if (i < 0) throw UsageError("unknown symbology " + Quoted(Text) + " for --symbology (see kdx symbologies)");
    return TBarCodeType(i);
}

// Takes one optional '#' and then exactly six hex digits: "#FF8000" gives v 0xFF8000 and RGB(255,
// 128, 0), while "FFF", "#12345G" and "0x123456" are refused.
TColor ParseColor(std::string_view Text, std::string_view Option) {
    std::string_view hex = Text;
    if (hex.starts_with('#')) hex.remove_prefix(1);
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    if (hex.size() != 6 || ec != std::errc() || end != hex.data() + hex.size())
        throw UsageError("bad value " + Quoted(Text) + " for " + std::string(Option) + " (expected #RRGGBB)");
    return RGB(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
}

std::string Utf8ToCp1252(std::string_view Text, std::string_view Option) {
    std::string out;
    // Utf8ToCp1252Checked returns an empty string on success and otherwise the message, which
    // becomes the UsageError.
    if (std::string problem = Utf8ToCp1252Checked(Text, out, Option); !problem.empty()) throw UsageError(problem);
    return out;
}

// Only the last path component counts, and its extension is compared in any letter case:
// "out.d/a.PNG" gives PNG, while "out.d/a" and ".png" (dot at position 0) give no kind.
std::optional<OutputKind> OutputKindFor(std::string_view Path) {
    const size_t slash = Path.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? Path : Path.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view ext = base.substr(dot);
    if (EqualsIgnoreCase(ext, ".png")) return OutputKind::PNG;
    if (EqualsIgnoreCase(ext, ".svg")) return OutputKind::SVG;
    if (EqualsIgnoreCase(ext, ".pdf")) return OutputKind::PDF;
    return std::nullopt;
}

Invocation ParseCommandLine(const std::vector<std::string>& Args) {
    Invocation inv;
    // An empty argument list is a usage error, not the general help.
    if (Args.empty()) throw UsageError("no command given (see kdx --help)");

    const std::string& first = Args[0];
    const std::span<const std::string> rest(Args.begin() + 1, Args.end());
    if (first == "-h" || first == "--help" || first == "help") {
        inv.Cmd = Command::Help;
        // "help COMMAND" picks the command whose name matches, and any further arguments are
        // ignored. A name matching none leaves HelpFor at Command::Help, which the next check
        // treats as unknown.
        if (first == "help" && !rest.empty()) {
            for (Command c :
                 {Command::Render, Command::Print, Command::Symbologies, Command::Sheet, Command::Report,
                  Command::Printers})
                if (rest[0] == CommandName(c)) inv.HelpFor = c;
            if (inv.HelpFor == Command::Help)
                throw UsageError("unknown command " + Quoted(rest[0]) + SeeHelp(Command::Help));
        }
        return inv;
    }
    if (first == "-V" || first == "--version") {
        inv.Cmd = Command::Version;
        return inv;
    }

    if (first == "render" || first == "print") {
        const Command cmd = first == "render" ? Command::Render : Command::Print;
        inv.Cmd = cmd;
        const auto& specs = cmd == Command::Render ? RenderSpecs() : PrintSpecs();
        std::vector<std::string_view> given;
        // A help request switches the result to Help for this command; options applied before it
        // stay in inv.Render.
        if (!ParseOptions(cmd, specs, rest, inv.Render, given)) {
            inv.HelpFor = cmd;
            inv.Cmd = Command::Help;
            return inv;
        }
        const auto has = [&](std::string_view name) {
            return std::find(given.begin(), given.end(), name) != given.end();
        };
        // The message adds the option's value name from the table, as in "missing --symbology NAME
        // (see kdx render --help)".
        const auto missing = [&](std::string_view name) {
            for (const auto& s : specs)
                if (s.Long == name)
                    return UsageError("missing --" + std::string(name) + " " + std::string(s.Value) + SeeHelp(cmd));
            return UsageError("missing --" + std::string(name));
        };
        // The data comes either from --data or from a database field.
        std::vector<std::string_view> required = {"symbology"};
        RenderOptions& o = inv.Render;
        // --lines stands alone as a data source: it excludes --db, --sql, --field, --data and a
        // data --format. It is passed on as a data set of kind "lines" whose field is named data.
        if (has("lines")) {
            for (std::string_view name : {"db", "sql", "field", "data"})
                if (has(name))
                    throw UsageError("--lines and --" + std::string(name) +
                                     " exclude each other (--lines takes one data item per line)");
            if (!o.DataFormat.empty())
                throw UsageError("--format " + o.DataFormat + " names the format of --db; --lines reads lines of text");
            o.DataFormat = "lines";
            o.FieldName = "data";
        } else if (has("db")) {
            if (has("data")) throw UsageError("--data and --db exclude each other (--db takes the data from --field)");
            // Whether --sql is needed depends on the kind of data set that the name and --format
            // give; a CSV kind refuses --sql and needs only --field.
            if (TakesSql(DataSetKindOf(o.Database, {o.DataFormat})))
                required.push_back("sql");
            else if (has("sql"))
                throw UsageError("--sql does not apply to a CSV file ('" + o.Database +
                                 "'): its columns are the fields; name one with --field");
            required.push_back("field");
        } else {
            // Without --db or --lines the data must come from --data (or after "--"), and every
            // database option is refused.
            for (std::string_view name : {"sql", "field"})
                if (has(name)) throw UsageError("--" + std::string(name) + " needs --db DATABASE" + SeeHelp(cmd));
            if (!o.DataFormat.empty()) throw UsageError("--format " + o.DataFormat + " needs --db DATABASE");
            if (has("shard")) throw UsageError("--shard splits a batch: it needs --db or --lines" + SeeHelp(cmd));
            required.push_back("data");
        }
        // -o is required unless --dump is given without it or --printer is set; kdx render has no
        // --printer, so there only --dump can waive it.
        if ((!o.Dump || has("output")) && !o.Printer) required.push_back("output");
        for (std::string_view name : required)
            if (!has(name)) throw missing(name);
        // These checks run after the required ones, so a missing option is reported before any
        // conflict among those given.
        CheckOutputAndSizes(cmd, o, has);
        if (cmd == Command::Print) CheckPrinting(cmd, o.Printer, has);
        // A WideModules of 0 marks a symbology without wide elements, for which --ratio is
        // refused.
        if (has("ratio") && RulesOf(o.Symbology).WideModules == 0)
            throw UsageError("--ratio applies to Code 39, Interleaved, Industrial and IATA 2 of 5 and Codabar, not " +
                             std::string(RulesOf(o.Symbology).DisplayName));
        return inv;
    }
    if (first == "symbologies") {
        inv.Cmd = Command::Symbologies;
        // No rules between options apply here; the -v flag lands in inv.Render.Verbose.
        std::vector<std::string_view> given;
        if (!ParseOptions(Command::Symbologies, SymbologiesSpecs(), rest, inv.Render, given)) {
            inv.HelpFor = Command::Symbologies;
            inv.Cmd = Command::Help;
        }
        return inv;
    }
    if (first == "sheet") {
        inv.Cmd = Command::Sheet;
        RenderOptions o;
        std::vector<std::string_view> given;
        if (!ParseOptions(Command::Sheet, SheetSpecs(), rest, o, given)) {
            inv.HelpFor = Command::Sheet;
            inv.Cmd = Command::Help;
            return inv;
        }
        // Presence is read from given, the long names that ParseOptions recorded.
        if (std::find(given.begin(), given.end(), "output") == given.end())
            throw UsageError("missing --output DIR" + SeeHelp(Command::Sheet));
        if (o.Output == "-")
            throw UsageError("kdx sheet writes two files into a directory; - (standard output) names none" +
                             SeeHelp(Command::Sheet));
        inv.Sheet.Directory = o.Output;
        inv.Sheet.Verbose = o.Verbose;
        return inv;
    }
    if (first == "report") {
        inv.Cmd = Command::Report;
        // The form comes first: kdx report FORM [options].
        if (!rest.empty() && (rest[0] == "-h" || rest[0] == "--help")) {
            inv.Cmd = Command::Help;
            inv.HelpFor = Command::Report;
            return inv;
        }
        // The form must be the first argument and must not start with a dash; the options follow
        // it.
        if (rest.empty() || rest[0].empty() || rest[0].starts_with("-"))
            throw UsageError("missing the form file: kdx report FORM [options]" + SeeHelp(Command::Report));
        RenderOptions o;
        // An empty Output then means no -o was given, which the destination check below relies on.
        o.Output.clear();
        std::vector<std::string_view> given;
        if (!ParseOptions(Command::Report, ReportSpecs(), rest.subspan(1), o, given)) {
            inv.Cmd = Command::Help;
            inv.HelpFor = Command::Report;
            return inv;
        }
        // At least one of -o, --printer and --preview must be given; Data holds the --preview
        // pattern.
        if (o.Output.empty() && o.Data.empty() && !o.Printer)
            throw UsageError("missing --output FILE.pdf, --printer or --preview PATTERN" + SeeHelp(Command::Report));
        if (!o.DataFormat.empty() && o.Database.empty())
            throw UsageError("--format " + o.DataFormat + " needs --db DATABASE" + SeeHelp(Command::Report));
        CheckPrinting(Command::Report, o.Printer, [&](std::string_view name) {
            return std::find(given.begin(), given.end(), name) != given.end();
        });
        // Aggregate initialization is positional, so the order of these values must follow the
        // declaration order of ReportOptions' members.
        inv.Report = {rest[0],    o.Output,         o.Data,       o.Database, o.DataFormat,
                      o.Part,     o.Quality,        o.Verbose,    o.Progress, o.MaxRecordBytes,
                      o.QualityGiven, o.Paper,      o.Printer,    o.Media,    o.Copies,
                      o.Wait,     o.BarWidths};
        return inv;
    }
    if (first == "printers") {
        inv.Cmd = Command::Printers;
        std::vector<std::string_view> given;
        RenderOptions o;
        // With an empty table, any option but -h or --help is unknown and any other argument is
        // unexpected.
        if (!ParseOptions(Command::Printers, {}, rest, o, given)) {
            inv.Cmd = Command::Help;
            inv.HelpFor = Command::Printers;
        }
        return inv;
    }
    // A leading dash is reported as an unknown option, anything else as an unknown command.
    if (first.starts_with("-")) throw UsageError("unknown option " + Quoted(first) + SeeHelp(Command::Help));
    throw UsageError("unknown command " + Quoted(first) + SeeHelp(Command::Help));
}

std::string VersionText() { return std::string("kdx ") + KDX_VERSION + "\n"; }

// Each command's text embeds OptionsHelp of its own table, so the listed options are those that
// ParseOptions accepts.
std::string HelpText(Command For) {
    switch (For) {
        case Command::Render:
            return "Usage: kdx render -s NAME -d TEXT -o FILE [options]\n"
                   "       kdx render -s NAME -o FILE [options] -- TEXT\n"
                   "       kdx render -s NAME --db DATABASE [--sql QUERY] --field NAME -o PATTERN [options]\n"
                   "       kdx render -s NAME --lines FILE -o PATTERN [options]\n"
                   "\n"
                   "Draws one barcode with the settings of a barcode control and writes it as\n"
                   "PNG, SVG or PDF. The image is as large as the symbol area. Data the\n"
                   "symbology cannot encode is refused with a message on stderr (exit status 1)\n"
                   "and no file is written; so is anything that would give a blank, cut-off or\n"
                   "misread symbol: empty data, bars too short to read, a module width of 0, a\n"
                   "control shorter than the symbol (--no-autosize), bars in the background\n"
                   "colour, POSTNET non-digits, Code 128 function characters (--function-chars).\n"
                   "\n"
                   "With --db, a barcode control bound to --field of the query draws one file\n"
                   "per record; the field's text is read as UTF-8. DATABASE is an SQLite file,\n"
                   "a PostgreSQL connection string (postgresql://user@host/db, or host=...\n"
                   "dbname=...; its password never appears in messages) or a CSV file (.csv or\n"
                   ".tsv, or --format csv: a header row names the columns, --field one of them;\n"
                   "no --sql).\n"
                   "--lines FILE (- for standard input) takes one data item per line, as the\n"
                   "field data. --shard K/N draws only the records whose number r has\n"
                   "r mod N = K, under their own numbers, so N runs (K = 0 ... N-1, on as many\n"
                   "machines) write exactly the files of one run; a shard without records\n"
                   "writes nothing, with a warning, and exits 0. In the output PATTERN,\n"
                   "{recno} becomes the record number (from 1) and {field} the field's text\n"
                   "with every character but A-Z a-z 0-9 . _ - replaced by _ (at most 100\n"
                   "characters, never empty, no leading dot). A pattern without either is\n"
                   "refused unless the query returns one record. Records that give the same\n"
                   "name write the same file: the later record's file replaces the earlier\n"
                   "one. Missing directories are created. A NULL or empty field, or a memo or\n"
                   "blob field, gives no data. A refused record is reported as \"kdx: record\n"
                   "N: ...\" and gets no file; the others are written and the exit status is\n"
                   "1. A database error (file, connection, SQL, field, CSV line) before the\n"
                   "first record writes nothing; one while reading on (a connection lost) ends\n"
                   "the run, the files written stay, and the message names the record. A query\n"
                   "without records is an error.\n"
                   "\n"
                   "Options:\n" +
                   OptionsHelp(RenderSpecs()) +
                   "\n"
                   "Examples:\n"
                   "  kdx render -s Code_39 -d CODE39 -o code39.png\n"
                   "  kdx render -s code_39 -d HELLO-123 --density Low --direction Vertical -o v.svg\n"
                   "  kdx render -s Code_39 -d Z4 --show-check --factor 3 -o print.pdf\n"
                   "  kdx render -s EAN_13 --db labels.db --sql \"SELECT ean FROM products\" \\\n"
                   "      --field ean --jobs 0 -o \"labels/{recno}-{field}.png\"\n"
                   "  kdx render -s EAN_13 --db postgresql://labels@db.example/shop \\\n"
                   "      --sql \"SELECT ean FROM products\" --field ean -o \"labels/{recno}.png\"\n"
                   "  kdx render -s EAN_13 --db products.csv --field ean --shard 0/4 -o \"labels/{recno}.png\"\n"
                   "  cut -d, -f2 list.csv | kdx render -s EAN_13 --lines - -o \"out/{recno}.png\"\n";
        case Command::Print:
            return "Usage: kdx print -s NAME -d TEXT (-o FILE.pdf | --printer [NAME]) [options]\n"
                   "       kdx print -s NAME -o FILE.pdf [options] -- TEXT\n"
                   "       kdx print -s NAME --db DATABASE [--sql QUERY] --field NAME -o FILE.pdf [options]\n"
                   "       kdx print -s NAME --lines FILE -o FILE.pdf [options]\n"
                   "\n"
                   "Prints barcodes through the barcode control's PrintBarCode on a printer that\n"
                   "writes a PDF document, into a file or as one job to a CUPS destination: one\n"
                   "page with the --data barcode, or with --db (an SQLite file, a PostgreSQL\n"
                   "connection string, a CSV file) or --lines one page per record; with --shard\n"
                   "K/N only the records whose number r has r mod N = K. The page is laid out in\n"
                   "printer pixels at the print quality, and the barcode scales by the whole\n"
                   "factor quality div 96 (600 dpi: 6). The document appears only when it is\n"
                   "complete.\n"
                   "\n"
                   "With --printer the destination's default resolution is the print quality\n"
                   "(unless --quality is given), so that modules are whole printer dots, and its\n"
                   "default media (or --media) the page, less the edges it cannot print on. The\n"
                   "job's id is printed with -v; --wait follows the job to its end.\n"
                   "\n"
                   "A barcode whose data is refused, or that does not fit on the page at --at,\n"
                   "gets no page: the message goes to stderr (\"kdx: record N: ...\" with --db),\n"
                   "the other pages are written and the exit status is 1. No page at all: no\n"
                   "document. A database error writes nothing.\n"
                   "\n"
                   "Options:\n" +
                   OptionsHelp(PrintSpecs()) +
                   "\n"
                   "Examples:\n"
                   "  kdx print -s Code_39 -d CODE39 --at 600,600 -o code39.pdf\n"
                   "  kdx print -s EAN_13 --db labels.db --sql \"SELECT ean FROM products\" \\\n"
                   "      --field ean --quality 300 --paper Letter -o labels.pdf\n"
                   "  kdx print -s Code_128 -d KDX-25 --paper 4x2in --quality 203 -o label.pdf\n"
                   "  kdx print -s Code_128 -d KDX-25 --printer zebra --media 4x2in --wait\n";
        case Command::Printers:
            return "Usage: kdx printers\n"
                   "\n"
                   "Lists the destinations of the CUPS server (CUPS_SERVER, or the system's) with\n"
                   "their default resolution, default media and state; * marks the default\n"
                   "destination. kdx print and kdx report print on them with --printer NAME.\n"
                   "\n"
                   "Options:\n" +
                   OptionsHelp({});
        case Command::Symbologies:
            return "Usage: kdx symbologies [--verbose]\n"
                   "\n"
                   "Lists the symbology names that --symbology accepts, with their display names.\n"
                   "\n"
                   "Options:\n" +
                   OptionsHelp(SymbologiesSpecs());
        case Command::Sheet:
            return "Usage: kdx sheet -o DIR [options]\n"
                   "\n"
                   "Draws a sample of every symbology that is implemented, with variants of\n"
                   "Code 39, on one page, and writes DIR/sheet.png and DIR/sheet.pdf. A sample\n"
                   "refused for any reason but \"Not implemented\" is reported on stderr and\n"
                   "makes the exit status 1.\n"
                   "\n"
                   "Options:\n" +
                   OptionsHelp(SheetSpecs());
        case Command::Report:
            return "Usage: kdx report FORM -o FILE.pdf [--preview PATTERN] [options]\n"
                   "       kdx report FORM --printer [NAME] [--preview PATTERN] [options]\n"
                   "\n"
                   "Runs the report of a stored form file (.kfm): its query, data source, report,\n"
                   "bands, texts and barcodes. The detail band prints once per record of the\n"
                   "report's data set (once when it has none); the page header and footer on every\n"
                   "page. A report whose bands hold nothing to print is refused. The PDF pages are\n"
                   "laid out at the print quality, where barcodes draw through the control's DBC\n"
                   "(factor DPI / 96); preview pages are PNG images at 96 pixels per inch, where\n"
                   "barcodes draw at factor 1. A database file named in the form is found relative\n"
                   "to the form's directory unless --db gives another: an SQLite file or a\n"
                   "PostgreSQL connection string, where the form's SQL runs, or a CSV file, whose\n"
                   "rows take the place of each query's result. --shard K/N prints only the records\n"
                   "of the report's data set whose number r has r mod N = K; the pages are numbered\n"
                   "within the shard, messages name records by their number in the whole data set,\n"
                   "and a shard without records writes nothing (exit 0).\n"
                   "\n"
                   "Before the run, a barcode or text bound to a field its query does not return\n"
                   "is an error (nothing is written). A record whose barcode data is refused is\n"
                   "reported as \"kdx: record N: NAME: ...\" and that barcode is left out; the rest\n"
                   "is printed and the exit status is 1. Output appears only when complete.\n"
                   "\n"
                   "--printer prints the PDF pages as one job on a CUPS destination, at its\n"
                   "default resolution unless --quality is given. The pages keep the form's\n"
                   "paper unless --paper or --media gives another.\n"
                   "\n"
                   "Options:\n" +
                   OptionsHelp(ReportSpecs()) +
                   "\n"
                   "Examples:\n"
                   "  kdx report samples/labels.kfm --db out/labels.db -o out/report.pdf\n"
                   "  kdx report samples/labels.kfm --db out/labels.db --preview 'out/report-{page}.png'\n";
        // Help, Version and every other command not named above get the general usage text.
        default:
            return "Usage: kdx COMMAND [options]\n"
                   "\n"
                   "Draws barcodes with the Kdx barcode library.\n"
                   "\n"
                   "Commands:\n"
                   "  render         draw a barcode (or one per database record) into PNG, SVG\n"
                   "                 or PDF files\n"
                   "  print          print barcodes on pages of a PDF document, or on a printer\n"
                   "  report         run a report from a stored form into PDF and PNG pages\n"
                   "  printers       list the CUPS destinations that print and report print on\n"
                   "  symbologies    list the symbology names\n"
                   "  sheet          draw a sample sheet of every implemented symbology\n"
                   "  design         open a stored form in the Qt form designer (kdx-design)\n"
                   "  host           load design packages and list what they register\n"
                   "  help COMMAND   show the options of a command (or: kdx COMMAND --help)\n"
                   "\n"
                   "Options:\n"
                   "  -h, --help     show this help\n"
                   "  -V, --version  show the version\n"
                   "\n"
                   "Exit status: 0 success, 1 data refused, a database error or a file that\n"
                   "could not be written, 2 bad command line.\n";
    }
}

}  // namespace kdx::cli
