// The kdx command line: option parsing (called directly) and the program's
// behaviour as a user sees it (exit status, messages, files written).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Database.h"
#include "Process.h"
#include "runtime/Symbologies.h"
#include "tools/kdx/Options.h"

using namespace kdx;
using namespace kdx::cli;
using kdx::test::RunProcess;
using kdx::test::MakeDatabase;
using kdx::test::TempDir;

namespace {

// The built kdx program, found through KDX_BIN_DIR. The CliProgram tests run it as a separate
// process and judge only its status, output streams and files.
const std::string kKdx = std::string(KDX_BIN_DIR) + "/kdx";

// The required options come first and Extra is appended after them, so an extra option can
// override a base one. In row 1, "-s posTNET" replaces Code_39 because the later option wins.
std::vector<std::string> RenderArgs(std::vector<std::string> Extra) {
    std::vector<std::string> args = {"render", "-s", "Code_39", "-d", "CODE39", "-o", "a.png"};
    args.insert(args.end(), Extra.begin(), Extra.end());
    return args;
}

// Width and height from a PNG's header.
std::pair<int, int> PngSize(const std::string& Path) {
    // Checks "PNG" at bytes 1 to 3 of the signature. Anything shorter than 24 bytes or not a PNG
    // gives {0, 0}, so the size comparison fails instead of reading past the end.
    const std::string bytes = kdx::test::ReadWholeFile(Path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    // Reads four bytes most significant first, each cast to unsigned char so bytes of 0x80 or more
    // do not sign-extend. Bytes 00 00 00 A4 give 164.
    auto be32 = [&](size_t at) {
        int v = 0;
        for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    // The IHDR chunk follows the 8-byte signature, its 4-byte length and 4-byte type, so width
    // sits at offset 16 and height at 20.
    return {be32(16), be32(20)};
}

// Counts '\n' characters, so a final line without one is not counted; the tests use it to hold
// messages to a single line.
size_t CountLines(const std::string& Text) { return size_t(std::count(Text.begin(), Text.end(), '\n')); }

}  // namespace

// ---- Parsing

TEST(CliParse, OptionsReachTheSettings) {
    struct Case {
        std::vector<std::string> Extra;
        // A predicate over the parsed options, so each row checks only the fields it is about.
        std::function<bool(const RenderOptions&)> Holds;
        const char* Note;
    };
    const Case cases[] = {
        // 0
        {{},
         [](const RenderOptions& o) {
             // With no extras the parse carries the three required values, and the kind PNG comes
             // from the ".png" suffix of "a.png".
             return o.Symbology == TBarCodeType::Code_39 && o.Kind == OutputKind::PNG && o.Data == "CODE39";
         },
         "required options"},
        // 1
        {{"-s", "posTNET"},
         [](const RenderOptions& o) { return o.Symbology == TBarCodeType::POSTNET; },
         "symbology names in any letter case; a later option wins"},
        // 2
        {{"--density=low"}, [](const RenderOptions& o) { return o.Density == TDensity::Low; }, "--opt=value form"},
        // 3
        {{"--direction", "VERTICAL"}, [](const RenderOptions& o) { return o.Direction == TDirection::Vertical; }, ""},
        // 4
        {{"--align", "density"}, [](const RenderOptions& o) { return o.Alignment == TAlignment::txDensity; }, ""},
        // 5
        {{"--no-check", "--show-check", "--no-text"},
         [](const RenderOptions& o) { return !o.ControlChars && o.ShowCtrlsChars && !o.TextOn; },
         "flags"},
        // 6
        {{"--border", "--transparent", "--text-autosize", "--no-autosize"},
         [](const RenderOptions& o) { return o.Border && o.Transparent && o.TextAutosize && !o.AutoSize; },
         "flags"},
        // 7
        {{"--width", "300", "--height", "80", "--factor", "2.5"},
         [](const RenderOptions& o) { return o.Width == 300 && o.Height == 80 && o.Factor == 2.5; },
         ""},
        // 8
        {{"--bar-color", "#000080", "--back-color", "fFf8dC"},
         [](const RenderOptions& o) { return o.BarColor == clNavy && o.BackColor == RGB(0xFF, 0xF8, 0xDC); },
         "#RRGGBB is red first; the # may be left out"},
        // 9
        {{"--font", "DejaVu Serif", "--font-size", "12"},
         [](const RenderOptions& o) { return o.FontName == "DejaVu Serif" && o.FontSize == 12; },
         ""},
        // 10
        {{"-o", "x.SVG"}, [](const RenderOptions& o) { return o.Kind == OutputKind::SVG && o.Output == "x.SVG"; }, ""},
        // 11
        {{"-ox.pdf"},
         [](const RenderOptions& o) { return o.Kind == OutputKind::PDF; },
         "short option with attached value"},
        // 12
        {{"-d", "-s"}, [](const RenderOptions& o) { return o.Data == "-s"; }, "a value may start with a dash"},
        // 13
        {{"-d", "caf\xC3\xA9 \xE2\x82\xAC"},
         [](const RenderOptions& o) { return o.Data == "caf\xE9 \x80"; },
         "UTF-8 data becomes Windows-1252"},
        // 14
        {{"--", "-h"}, [](const RenderOptions& o) { return o.Data == "-h"; }, "-- ends the options: the data follows"},
        // 15
        {{"--function-chars"}, [](const RenderOptions& o) { return o.FunctionChars; }, ""},
    };
    // Every row must parse as Render. A UsageError escaping here fails the test outright, which is
    // the point for these accepted command lines.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + cases[i].Note);
        const Invocation inv = ParseCommandLine(RenderArgs(cases[i].Extra));
        ASSERT_EQ(inv.Cmd, Command::Render);
        EXPECT_TRUE(cases[i].Holds(inv.Render));
    }
}

// The defaults checked match the control's own: High density, width 100, height 50, factor 1,
// Arial, black on white, with auto size, check character and text on.
TEST(CliParse, DefaultsAreTheControlsOwn) {
    const RenderOptions o = ParseCommandLine(RenderArgs({})).Render;
    EXPECT_EQ(o.Density, TDensity::High);
    EXPECT_TRUE(o.AutoSize && o.ControlChars && o.TextOn);
    EXPECT_FALSE(o.Border || o.Transparent || o.TextAutosize || o.ShowCtrlsChars);
    EXPECT_EQ(o.Width, 100);
    EXPECT_EQ(o.Height, 50);
    EXPECT_EQ(o.Factor, 1.0);
    EXPECT_EQ(o.FontName, "Arial");
    EXPECT_EQ(o.BarColor, clBlack);
    EXPECT_EQ(o.BackColor, clWhite);
}

TEST(CliParse, BadCommandLinesNameTheProblem) {
    struct Case {
        std::vector<std::string> Args;
        const char* Error;
    };
    // Each row gives a fragment the error must contain. Rows 34, 43 and 44 show that --quality
    // belongs to print only, while --factor and --jobs belong to render only. Rows 45 and 46 show
    // that after -- a single data argument is taken, and a second one is a stray argument.
    const Case cases[] = {
        /* 0 */ {{}, "no command given"},
        /* 1 */ {{"frobnicate"}, "unknown command 'frobnicate'"},
        /* 2 */ {{"--foo"}, "unknown option '--foo' (see kdx --help)"},
        /* 3 */ {RenderArgs({"--foo"}), "unknown option '--foo' (see kdx render --help)"},
        /* 4 */ {RenderArgs({"-x"}), "unknown option '-x'"},
        /* 5 */ {RenderArgs({"--density", "Foo"}), "bad value 'Foo' for --density (expected High, Medium or Low)"},
        /* 6 */ {RenderArgs({"--direction", "up"}), "bad value 'up' for --direction"},
        /* 7 */ {RenderArgs({"--align", "right"}), "bad value 'right' for --align"},
        /* 8 */ {RenderArgs({"-s", "Code39"}), "unknown symbology 'Code39'"},
        /* 9 */ {RenderArgs({"--width", "0"}), "bad value '0' for --width"},
        /* 10 */ {RenderArgs({"--height", "12px"}), "bad value '12px' for --height"},
        /* 11 */ {RenderArgs({"--factor", "0"}), "bad value '0' for --factor"},
        /* 12 */ {RenderArgs({"--factor", "nan"}), "bad value 'nan' for --factor"},
        /* 13 */ {RenderArgs({"--bar-color", "#12345"}), "bad value '#12345' for --bar-color (expected #RRGGBB)"},
        /* 14 */ {RenderArgs({"--back-color", "#12345G"}), "bad value '#12345G' for --back-color"},
        /* 15 */ {RenderArgs({"--font-size", "-3"}), "bad value '-3' for --font-size"},
        /* 16 */ {RenderArgs({"--no-text=1"}), "option --no-text takes no value"},
        /* 17 */ {RenderArgs({"--font"}), "option --font needs a value NAME"},
        /* 18 */ {RenderArgs({"stray"}), "unexpected argument 'stray'"},
        /* 19 */ {RenderArgs({"-o", "a.jpg"}), "unsupported output file 'a.jpg'"},
        /* 20 */ {{"render", "-s", "Code_39", "-d", "X"}, "missing --output FILE"},
        /* 21 */ {{"render", "-d", "X", "-o", "a.png"}, "missing --symbology NAME"},
        /* 22 */ {{"render", "-s", "Code_39", "-o", "a.png"}, "missing --data TEXT"},
        // 23
        {RenderArgs({"-d", "\xE4\xB8\xAD"}), "--data: character 1 '\xE4\xB8\xAD' (U+4E2D) has no Windows-1252 form"},
        /* 24 */ {RenderArgs({"-d", "ab\xC3"}), "--data: malformed UTF-8 at byte 3"},
        /* 25 */ {RenderArgs({"-d", "\xC0\xAF"}), "--data: malformed UTF-8 at byte 1"},
        /* 26 */ {{"sheet"}, "missing --output DIR"},
        /* 27 */ {{"symbologies", "extra"}, "unexpected argument 'extra'"},
        // 28: database and print options
        {{"render", "-s", "Code_39", "--db", "a.db", "--sql", "SELECT 1", "-o", "{recno}.png"}, "missing --field NAME"},
        /* 29 */ {{"render", "-s", "Code_39", "--db", "a.db", "--field", "f", "-o", "a.png"}, "missing --sql QUERY"},
        /* 30 */ {RenderArgs({"--db", "a.db", "--sql", "S", "--field", "f"}), "--data and --db exclude each other"},
        /* 31 */ {RenderArgs({"--field", "f"}), "--field needs --db DATABASE"},
        /* 32 */ {RenderArgs({"--db", ""}), "bad value '' for --db"},
        /* 33 */ {RenderArgs({"--jobs", "-1"}), "bad value '-1' for --jobs"},
        /* 34 */ {RenderArgs({"--quality", "600"}), "unknown option '--quality'"},
        /* 35 */ {{"print", "-s", "Code_39", "-d", "X", "-o", "a.png"}, "unsupported output file 'a.png'"},
        /* 36 */ {{"print", "-s", "Code_39", "-d", "X"}, "missing --output FILE.pdf"},
        /* 37 */
        {{"print", "-s", "Code_39", "-d", "X", "-o", "a.pdf", "--quality", "0"}, "bad value '0' for --quality"},
        /* 38 */ {{"print", "-s", "Code_39", "-d", "X", "-o", "a.pdf", "--quality", "95"}, "from 96 to 32767"},
        /* 39 */ {{"print", "-s", "Code_39", "-d", "X", "-o", "a.pdf", "--quality", "-5"}, "code from -4 to -1"},
        /* 40 */ {{"print", "-s", "Code_39", "-d", "X", "-o", "a.pdf", "--at", "10"}, "bad value '10' for --at"},
        /* 41 */ {{"print", "-s", "Code_39", "-d", "X", "-o", "a.pdf", "--at", "1,-2"}, "bad value '1,-2' for --at"},
        /* 42 */ {{"print", "-s", "Code_39", "-d", "X", "-o", "a.pdf", "--paper", "B9"}, "bad value 'B9' for --paper"},
        /* 43 */ {{"print", "-s", "Code_39", "-d", "X", "-o", "a.pdf", "--factor", "2"}, "unknown option '--factor'"},
        /* 44 */ {{"print", "-s", "Code_39", "-d", "X", "-o", "a.pdf", "--jobs", "2"}, "unknown option '--jobs'"},
        /* 45 */ {RenderArgs({"--", "A", "B"}), "unexpected argument 'B'"},
        /* 46 */ {{"symbologies", "--", "x"}, "unexpected argument 'x'"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        // Each row must throw UsageError. Reaching ADD_FAILURE means the parser accepted a bad
        // command line.
        try {
            ParseCommandLine(cases[i].Args);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(cases[i].Error), std::string::npos) << e.what();
            // The message must be a single line, because the program prints it after "kdx: " as
            // one line on stderr.
            EXPECT_EQ(std::strchr(e.what(), '\n'), nullptr) << "one line";
        }
    }
}

// Byte 0 is left out; bytes 1 to 255 go through a Unicode round trip. For example 0x80 becomes
// U+20AC, is written as E2 82 AC, and must come back as 0x80.
TEST(CliParse, EveryWindows1252CharacterConvertsBack) {
    // Each byte's Unicode form, written as UTF-8, must come back as that byte.
    for (int b = 1; b < 256; ++b) {
        const char32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(b));
        std::string utf8;
        AppendUtf8(utf8, cp);
        SCOPED_TRACE("byte " + std::to_string(b));
        EXPECT_EQ(Utf8ToCp1252(utf8, "--data"), std::string(1, char(b)));
    }
}

// ---- The program

TEST(CliProgram, UsageErrorsExitTwoWithOneLine) {
    struct Case {
        std::vector<std::string> Args;
        const char* Stderr;
    };
    // The expected stderr is the whole text, including the "kdx: " prefix, the hint naming the
    // right help, and one newline.
    const Case cases[] = {
        /* 0 */ {{"render", "--foo"}, "kdx: unknown option '--foo' (see kdx render --help)\n"},
        // 1
        {RenderArgs({"--density", "Foo"}), "kdx: bad value 'Foo' for --density (expected High, Medium or Low)\n"},
        /* 2 */ {{"bogus"}, "kdx: unknown command 'bogus' (see kdx --help)\n"},
        // 3
        {RenderArgs({"-d", "\xE2\x98\x83"}),
         "kdx: --data: character 1 '\xE2\x98\x83' (U+2603) has no Windows-1252 form\n"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        TempDir dir;
        std::vector<std::string> args = {kKdx};
        // The "a.png" from RenderArgs is moved into the temporary directory, so a file written by
        // mistake shows up in dir.Entries().
        for (auto a : cases[i].Args) args.push_back(a == "a.png" ? dir / "a.png" : a);
        const auto r = RunProcess(args);
        // Usage errors exit 2, refused data exits 1, and success exits 0.
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Err, cases[i].Stderr);
        EXPECT_EQ(r.Out, "");
        EXPECT_TRUE(dir.Entries().empty());
    }
}

TEST(CliProgram, RefusedDataWritesNothing) {
    struct Case {
        const char* Symbology;
        const char* Data;
        const char* Message;
    };
    const Case cases[] = {
        /* 0 */ {"Code_39", "abc", "kdx: Code 39 cannot encode the character \"a\" (code 97) at position 1\n"},
        /* 1 */ {"Code_39", "A*B", "kdx: Code 39 cannot encode the character \"*\" (code 42) at position 2\n"},
        // 2
        {"EAN_13", "12345678901X",
         "kdx: Caption should be numeric: EAN 13 cannot encode the character \"X\" (code 88) at position 12\n"},
        /* 3 */ {"EAN_8", "123", "kdx: EAN-8 should be 7 numeric char\n"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each refusal is tried for all three output kinds, and none may leave a file behind.
        for (const char* file : {"a.png", "a.svg", "a.pdf"}) {
            SCOPED_TRACE("row " + std::to_string(i) + " " + file);
            TempDir dir;
            const auto r =
                RunProcess({kKdx, "render", "-s", cases[i].Symbology, "-d", cases[i].Data, "-o", dir / file});
            EXPECT_EQ(r.Status, 1);
            EXPECT_EQ(r.Err, cases[i].Message);
            EXPECT_TRUE(dir.Entries().empty());
        }
    }
}

// The program passes on the library's refusal: the character as it was typed
// and its position counted in characters, not in bytes of UTF-8.
TEST(CliProgram, RefusalsNameTheCharacterAsTypedAndItsPosition) {
    struct Case {
        std::vector<std::string> Args;
        const char* Err;
    };
    // Row 1 counts the three-byte euro sign as character 1, so é is at position 2 and is shown as
    // typed in UTF-8 with its Windows-1252 code 233. Row 2 shows that a space is named by its code
    // alone, with no quoted character.
    const Case cases[] = {
        // 0
        {{"-s", "ITF", "-d", "12A4"},
         "kdx: Caption should be numeric: Interleaved 2 of 5 cannot encode the character \"A\" (code 65) at "
         "position 3\n"},
        // 1: the euro sign is one character (FNC3 when asked)
        {{"-s", "Code_128", "-d", "\xE2\x82\xAC\xC3\xA9", "--function-chars"},
         "kdx: Code 128 cannot encode the character \"\xC3\xA9\" (code 233) at position 2\n"},
        // 2
        {{"-s", "EAN_8", "-d", "1234 67"},
         "kdx: Caption should be numeric: EAN 8 cannot encode the character (code 32) at position 5\n"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        TempDir dir;
        std::vector<std::string> args = {kKdx, "render", "-o", dir / "a.png"};
        args.insert(args.end(), cases[i].Args.begin(), cases[i].Args.end());
        const auto r = RunProcess(args);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, cases[i].Err);
        EXPECT_TRUE(dir.Entries().empty());
    }
}

TEST(CliProgram, ImageIsTheSymbolArea) {
    struct Case {
        std::vector<std::string> Extra;
        int Width, Height;
        const char* Note;
    };
    // CODE39 with its check character: 9 characters of 16 modules and 20
    // modules of quiet zone, 164 modules.
    const Case cases[] = {
        /* 0 */ {{}, 164, 50, "High, factor 1, control height 50"},
        /* 1 */ {{"--density", "Medium"}, 328, 50, "2 pixels per module"},
        /* 2 */ {{"--no-check"}, 148, 50, "one character fewer"},
        /* 3 */ {{"--factor", "2"}, 328, 100, "both sides scale"},
        /* 4 */ {{"--direction", "Vertical"}, 100, 164, "the extent runs along the height"},
        /* 5 */ {{"--no-autosize", "--width", "300", "--height", "70"}, 300, 70, "the control's own size"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + cases[i].Note);
        TempDir dir;
        std::vector<std::string> args = {kKdx, "render", "-s", "Code_39", "-d", "CODE39", "-o", dir / "a.png"};
        args.insert(args.end(), cases[i].Extra.begin(), cases[i].Extra.end());
        const auto r = RunProcess(args);
        ASSERT_EQ(r.Status, 0) << r.Err;
        // Without -v a successful render prints nothing on stdout.
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(PngSize(dir / "a.png"), std::make_pair(cases[i].Width, cases[i].Height));
    }
}

// For each kind, a success leaves exactly the named file and no temporary one. A refusal
// (lowercase "z4" is not Code 39) must then leave that file's bytes untouched.
TEST(CliProgram, FilesAreWrittenWhole) {
    for (const char* file : {"a.png", "a.svg", "a.pdf"}) {
        SCOPED_TRACE(file);
        TempDir dir;
        const auto r = RunProcess({kKdx, "render", "-s", "Code_39", "-d", "Z4", "-o", dir / file});
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{file}) << "no temporary file left behind";
        EXPECT_GT(std::filesystem::file_size(dir / file), 100u);

        // A refused drawing leaves the earlier file as it was.
        const std::string before = kdx::test::ReadWholeFile(dir / file);
        const auto refused = RunProcess({kKdx, "render", "-s", "Code_39", "-d", "z4", "-o", dir / file});
        EXPECT_EQ(refused.Status, 1);
        EXPECT_EQ(kdx::test::ReadWholeFile(dir / file), before);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{file});
    }
}

// A missing directory is not created for a plain output name. Both PNG and PDF fail with "cannot
// write" on one line and leave the temporary directory empty.
TEST(CliProgram, UnwritablePlaceIsAnError) {
    TempDir dir;
    for (const char* file : {"missing/a.png", "missing/a.pdf"}) {
        SCOPED_TRACE(file);
        const auto r = RunProcess({kKdx, "render", "-s", "Code_39", "-d", "Z4", "-o", dir / file});
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Err.find("kdx: cannot write"), std::string::npos) << r.Err;
        EXPECT_EQ(CountLines(r.Err), 1u);
    }
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(CliProgram, DoubtfulSymbolsAreRefused) {
    // What the library would draw blank, cut off or as other data than given.
    struct Case {
        std::vector<std::string> Args;
        int Status;
        std::string Err;
        const char* Note;
    };
    // Worked numbers: ABCDEF is (6 + 3) x 16 + 20 = 164 modules, too wide for the default 100
    // pixels. Vertical at factor 2.5 draws 2 pixels per module, giving 328, and 131 x 2.5 rounds
    // to 328, hence 131. Row 6 exits 0 yet still writes its warning to stderr.
    const Case cases[] = {
        /* 0 */ {{"-s", "Code_39", "-d", ""}, 1, "kdx: the data is empty: there is nothing to encode\n", ""},
        // 1
        {{"-s", "Code_39", "-d", "AB", "--factor", "0.5"},
         1,
         "kdx: the module width would be 0 pixels (density High at factor 0.5): no bars would be drawn; use a larger "
         "--factor or a lower density\n",
         "0.5 rounds to the even 0"},
        // 2
        {{"-s", "Code_39", "-d", "ABCDEF", "--no-autosize"},
         1,
         "kdx: the symbol does not fit in the control: with its quiet zones it needs a control 164 pixels wide, not "
         "100 (give --width 164 or leave out --no-autosize)\n",
         "(6 + 3) x 16 + 20 modules"},
        // 3
        {{"-s", "Code_39", "-d", "ABCDEF", "--no-autosize", "--direction", "Vertical", "--factor", "2.5"},
         1,
         "kdx: the symbol does not fit in the control: with its quiet zones it needs a control 131 pixels high, not "
         "50 (give --height 131 or leave out --no-autosize)\n",
         "328 pixels at 2 per module; 131 x 2.5 rounds to 328"},
        /* 4 */ {{"-s", "Code_39", "-d", "ABCDEF", "--no-autosize", "--width", "164"}, 0, "", "just fits"},
        // 5
        {{"-s", "POSTNET", "-d", "12-34"},
         1,
         "kdx: POSTNET cannot encode the character \"-\" (code 45) at position 3: only digits\n",
         "the library's red block is no label"},
        // 6
        {{"-s", "POSTNET", "-d", "1234"},
         0,
         "kdx: warning: POSTNET data of 4 digits; the Postal Service reads 5 (ZIP), 9 (ZIP+4) or 11 (delivery "
         "point) digits\n",
         "drawn, with a warning"},
        /* 7 */ {{"-s", "POSTNET", "-d", "12345678901"}, 0, "", ""},
        // 8
        {{"-s", "Code_128", "-d", "A\xE2\x82\xAC"},
         1,
         "kdx: Code 128 would draw the character \"\xE2\x82\xAC\" (code 128) at position 2 as the symbol character "
         "FNC3, which reads back as something else; give --function-chars if that is meant\n",
         "a typed euro sign"},
        // 9
        {{"-s", "Code_128", "-d", "\xE2\x80\xA0" "01", "--function-chars"}, 0, "", "code 134 (a dagger) is FNC1 when asked"},
        // 10
        {{"-s", "Code_39", "-d", "AB", "--bar-color", "#FFFFFF"},
         1,
         "kdx: the bars would not show: the bar colour is the colour of the background\n",
         ""},
        /* 11 */ {{"-s", "Code_39", "--", "-AB-"}, 0, "", "data after --"},
        // 12
        {{"-s", "Code_39", "-d", "AB", "--font-size", "32"},
         1,
         "kdx: The bars are too short to read: the control must be at least 52 pixels high\n",
         "the text band takes the whole height"},
        /* 13 */ {{"-s", "Code_39", "-d", "AB", "--font-size", "32", "--height", "52"}, 0, "", "the height named"},
        // 14
        {{"-s", "EAN_13_2AddOn", "-d", "40063813339312", "--density", "Low"},
         1,
         "kdx: The bars are too short to read: the control must be at least 62 pixels high\n",
         "add-on bars BarHeight - TextH would be upside down"},
        // 15
        {{"-s", "EAN_13", "-d", "4006381333930"}, 1, "kdx: EAN-13 check digit should be 1, not 0\n", ""},
        // 16
        {{"-s", "EAN_13", "-d", "40063813339310000"},
         1,
         "kdx: EAN-13 should be 12 numeric chars, or 13 with its check digit\n",
         "digits beyond the check digit"},
        /* 17 */ {{"-s", "EAN_13", "-d", "4006381333931"}, 0, "", "a whole GTIN with its check digit"},
        // 18
        {{"-s", "Codabar", "-d", "A12B34"},
         1,
         "kdx: Codabar cannot encode the character \"B\" (code 66) at position 4 inside the data: A to D are "
         "start and stop characters\n",
         ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + cases[i].Note);
        TempDir dir;
        std::vector<std::string> args = {kKdx, "render", "-o", dir / "a.png"};
        args.insert(args.end(), cases[i].Args.begin(), cases[i].Args.end());
        const auto r = RunProcess(args);
        EXPECT_EQ(r.Status, cases[i].Status);
        EXPECT_EQ(r.Err, cases[i].Err);
        // Exactly one file for a success, including the warned POSTNET row, and none for a
        // refusal.
        EXPECT_EQ(dir.Entries(), cases[i].Status == 0 ? std::vector<std::string>{"a.png"} : std::vector<std::string>{});
    }
}

// One line per symbology. Each line holds the identifier, a space and padding, then the display
// name ending the line.
TEST(CliProgram, SymbologiesListsThirteen) {
    const auto r = RunProcess({kKdx, "symbologies"});
    ASSERT_EQ(r.Status, 0);
    EXPECT_EQ(CountLines(r.Out), size_t(kBarCodeTypeCount));
    for (int i = 0; i < kBarCodeTypeCount; ++i) {
        SCOPED_TRACE(FBarCodeNames[i]);
        const std::string line = std::string(BarCodeTypeNames[i]);
        const size_t at = r.Out.find(line + " ");
        ASSERT_NE(at, std::string::npos);
        // find_first_not_of skips the padding after the identifier; the display name and its
        // newline must follow straight after.
        EXPECT_EQ(r.Out.substr(r.Out.find_first_not_of(' ', at + line.size()), FBarCodeNames[i].size() + 1),
                  FBarCodeNames[i] + "\n");
    }
}

// --verbose adds the table's characters, check rule and sample under each name.
TEST(CliProgram, SymbologiesVerboseShowsTheRules) {
    const auto r = RunProcess({kKdx, "symbologies", "--verbose"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // With --verbose each symbology takes four lines: its name line plus characters, check and
    // sample.
    EXPECT_EQ(CountLines(r.Out), size_t(4 * kBarCodeTypeCount));
    for (const SymbologyRules& rules : Symbologies) {
        SCOPED_TRACE(rules.Identifier);
        const size_t at = r.Out.find(std::string(rules.Identifier) + " ");
        ASSERT_NE(at, std::string::npos);
        // The block runs from the identifier to the end of its "sample:" line, so a detail found
        // in a neighbour's block does not count.
        const std::string block = r.Out.substr(at, r.Out.find('\n', r.Out.find("sample: ", at)) - at);
        for (const std::string& detail : {"characters: " + std::string(rules.Characters),
                                          "check: " + std::string(rules.Check.Text),
                                          "sample: " + std::string(rules.Sample)})
            EXPECT_NE(block.find(detail), std::string::npos) << detail;
        // --no-check is mentioned exactly for the symbologies whose check character is optional.
        EXPECT_EQ(block.find("--no-check") != std::string::npos, rules.Check.Optional);
    }
}

TEST(CliProgram, HelpAndVersion) {
    const std::vector<std::string> renderOptions = {
        "--symbology",   "--data",       "--output",  "--density", "--direction",   "--align",
        "--no-check",    "--show-check", "--no-text", "--border",  "--transparent", "--text-autosize",
        "--no-autosize", "--width",      "--height",  "--factor",  "--bar-color",   "--back-color",
        "--font",        "--font-size",  "--verbose", "--help"};
    struct Case {
        std::vector<std::string> Args;
        std::vector<std::string> Mentions;
    };
    // Rows 1 and 2 show that "render --help" and "help render" list the same options. Every row
    // must exit 0 with nothing on stderr.
    const Case cases[] = {
        /* 0 */ {{"--help"}, {"render", "symbologies", "sheet", "--version"}},
        /* 1 */ {{"render", "--help"}, renderOptions},
        /* 2 */ {{"help", "render"}, renderOptions},
        /* 3 */ {{"sheet", "-h"}, {"--output", "sheet.png", "sheet.pdf"}},
        /* 4 */ {{"--version"}, {"kdx 0."}},
        /* 5 */ {{"render", "--help"}, {"--db", "--sql", "--field", "--jobs", "{recno}", "{field}", "replaces"}},
        // 6
        {{"help", "print"},
         {"--quality", "--at", "--paper", "--db", "--sql", "--field", "--density", "--font-size", "PrintBarCode"}},
        /* 7 */ {{"--help"}, {"print", "design", "host"}},
        /* 8 */ {{"help", "host"}, {"--host-version", "--palette-dir", "PACKAGE"}},
        /* 9 */ {{"host", "--help"}, {"--host-version", "--palette-dir", "PACKAGE"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        std::vector<std::string> args = {kKdx};
        args.insert(args.end(), cases[i].Args.begin(), cases[i].Args.end());
        const auto r = RunProcess(args);
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Err, "");
        for (const auto& m : cases[i].Mentions) EXPECT_NE(r.Out.find(m), std::string::npos) << m;
    }
}

TEST(CliProgram, SheetWritesPngAndPdf) {
    TempDir dir;
    // The directory does not exist yet; the sheet command must make it.
    const std::string out = dir / "sheet";  // created by the command
    const auto r = RunProcess({kKdx, "sheet", "-o", out});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "wrote " + out + "/sheet.png\nwrote " + out + "/sheet.pdf\n");
    const auto [w, h] = PngSize(out + "/sheet.png");
    EXPECT_GT(w, 400);
    EXPECT_GT(h, 200);
    EXPECT_EQ(kdx::test::ReadWholeFile(out + "/sheet.pdf").substr(0, 5), "%PDF-");
    // Each sample carries its label, readable from the document's text.
    const auto text = RunProcess({"pdftotext", out + "/sheet.pdf", "-"});
    ASSERT_EQ(text.Status, 0) << text.Err;
    for (const char* label : {"Code 39", "Code 39 (Low)", "Code 39 (vertical)", "Code 39 (transparent)"})
        EXPECT_NE(text.Out.find(label), std::string::npos) << label;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The directory holds only the two files, with no temporary left behind.
    EXPECT_EQ(names, (std::vector<std::string>{"sheet.pdf", "sheet.png"}));
}

// ---- Database batches and printing

namespace {


// Runs kdx with Args after the program name.
kdx::test::ProcessResult Kdx(std::vector<std::string> Args) {
    // Puts the program path in front, so the rows below read like the command a user types.
    Args.insert(Args.begin(), kKdx);
    return RunProcess(Args);
}

// A grey image as pdftoppm -gray writes it (binary PGM).
struct GrayImage {
    int Width = 0, Height = 0;
    std::string Pixels;
    // Pixels are one byte each, row after row. A value below 128 out of 255 counts as a bar.
    bool Dark(int X, int Y) const { return static_cast<unsigned char>(Pixels[size_t(Y) * Width + X]) < 128; }
};

// Reads the header tokens, then the raster after the single whitespace byte that ends the header.
// Anything but an 8-bit P5, or data shorter than Width x Height, gives an empty image of width 0,
// which callers assert against.
GrayImage ReadPgm(const std::string& Path) {
    const std::string bytes = kdx::test::ReadWholeFile(Path);
    std::istringstream header(bytes);
    std::string magic;
    int maxValue = 0;
    GrayImage image;
    header >> magic >> image.Width >> image.Height >> maxValue;
    const size_t start = size_t(header.tellg()) + 1;  // one blank after the header
    if (magic != "P5" || maxValue != 255 || bytes.size() < start + size_t(image.Width) * image.Height) return {};
    image.Pixels = bytes.substr(start);
    return image;
}

// "Pages:" and "Page size:" of pdfinfo.
std::pair<std::string, std::string> PdfPages(const std::string& Path) {
    // Runs pdfinfo and takes the text after "Name:" and its padding up to the line end; "Pages:
    // 2" gives "2". A missing field gives an empty string.
    const auto info = RunProcess({"pdfinfo", Path});
    auto field = [&](const std::string& Name) {
        const size_t at = info.Out.find(Name + ":");
        if (at == std::string::npos) return std::string();
        const size_t value = info.Out.find_first_not_of(' ', at + Name.size() + 1);
        return info.Out.substr(value, info.Out.find('\n', value) - value);
    };
    return {field("Pages"), field("Page size")};
}

}  // namespace

TEST(CliParse, DatabaseAndPrintOptions) {
    // "-j 0" is accepted while row 33 above refuses -1. The {recno}-{field} pattern still ends in
    // .png, which sets the kind.
    const Invocation batch = ParseCommandLine({"render", "-s", "EAN_13", "--db", "l.db", "--sql", "SELECT ean FROM p",
                                               "--field", "ean", "-j", "0", "-o", "out/{recno}-{field}.png"});
    EXPECT_EQ(batch.Cmd, Command::Render);
    EXPECT_EQ(batch.Render.Database, "l.db");
    EXPECT_EQ(batch.Render.Sql, "SELECT ean FROM p");
    EXPECT_EQ(batch.Render.FieldName, "ean");
    EXPECT_EQ(batch.Render.Jobs, 0);
    EXPECT_EQ(batch.Render.Kind, OutputKind::PNG);

    // Print defaults: quality 600, placed at 0,0, no paper named, one job. An upper-case ".PDF"
    // suffix is accepted as well.
    const Invocation plain = ParseCommandLine({"print", "-s", "Code_39", "-d", "X", "-o", "a.pdf"});
    EXPECT_EQ(plain.Cmd, Command::Print);
    EXPECT_EQ(plain.Render.Quality, 600);
    EXPECT_EQ(plain.Render.AtX, 0);
    EXPECT_EQ(plain.Render.AtY, 0);
    EXPECT_EQ(plain.Render.Paper, "");
    EXPECT_EQ(plain.Render.Jobs, 1);

    const Invocation print =
        ParseCommandLine({"print", "-s", "Code_39", "--db", "l.db", "--sql", "S", "--field", "f", "--quality", "-2",
                          "--at", "120,340", "--paper", "letter", "--density", "Low", "-o", "a.PDF"});
    EXPECT_EQ(print.Render.Quality, -2);
    EXPECT_EQ(print.Render.AtX, 120);
    EXPECT_EQ(print.Render.AtY, 340);
    EXPECT_EQ(print.Render.Paper, "letter");
    EXPECT_EQ(print.Render.Density, TDensity::Low);
    EXPECT_EQ(print.Render.FieldName, "f");
}

TEST(CliDatabase, OneFilePerRecordNamedByPattern) {
    TempDir data, out;
    // char(252) is ü, which exists in Windows-1252 but is refused by Code 128. char(20013) is a
    // CJK character with no Windows-1252 form. Empty text is refused too, so records 4, 5 and 6
    // fail and the status is 1.
    const std::string db = MakeDatabase(data,
                                        "CREATE TABLE t(id INTEGER, v TEXT);"
                                        "INSERT INTO t VALUES (1, 'ABC-1'), (2, 'a b/c'), (3, '.hidden'), (4, ''),"
                                        "  (5, 'M' || char(252) || 'ller'), (6, char(20013)), (7, 'x.y');");
    // --field "V" finds column v regardless of letter case, and the messages name it as the query
    // spells it.
    const auto r = Kdx({"render", "-s", "Code_128", "--db", db, "--sql", "SELECT v FROM t ORDER BY id", "--field", "V",
                        "-o", out / "{recno}-{field}.png", "-v"});
    EXPECT_EQ(r.Status, 1) << "three records refused";
    EXPECT_EQ(r.Err,
              "kdx: record 4: the field 'v' is empty: there is nothing to encode\n"
              "kdx: record 5: Code 128 cannot encode the character \"\xC3\xBC\" (code 252) at position 2\n"
              "kdx: record 6: field 'v': character 1 '\xE4\xB8\xAD' (U+4E2D) has no Windows-1252 form\n");
    // Names follow SafeFileNamePart, and refused records get no file.
    EXPECT_EQ(out.Entries(), (std::vector<std::string>{"1-ABC-1.png", "2-a_b_c.png", "3-_hidden.png", "7-x.y.png"}));
    EXPECT_EQ(CountLines(r.Out), 4u);
    EXPECT_NE(r.Out.find("wrote " + out / "2-a_b_c.png ("), std::string::npos) << r.Out;

    // The same messages, in record order, and the same files on several threads.
    const std::vector<std::string> files = out.Entries();
    // With 2 threads and with 0 the status, stderr, stdout and files must equal the
    // single-threaded run. Messages come in record order however the threads finish.
    for (const char* jobs : {"2", "0"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        const auto j = Kdx({"render", "-s", "Code_128", "--db", db, "--sql", "SELECT v FROM t ORDER BY id", "--field",
                            "V", "-o", out / "{recno}-{field}.png", "-v", "--jobs", jobs});
        EXPECT_EQ(j.Status, r.Status);
        EXPECT_EQ(j.Err, r.Err);
        EXPECT_EQ(j.Out, r.Out);
        EXPECT_EQ(out.Entries(), files);
    }

    // One record may go to a plain name; so may SVG and PDF files.
    for (const char* file : {"one.png", "one.svg", "one.pdf"}) {
        SCOPED_TRACE(file);
        // A query of one record may write to a name without placeholders; contrast the two-record
        // case at the end of DatabaseErrorsWriteNothing.
        const auto one = Kdx({"render", "-s", "Code_128", "--db", db, "--sql", "SELECT v FROM t WHERE id = 1",
                              "--field", "v", "-o", out / file});
        EXPECT_EQ(one.Status, 0) << one.Err;
        EXPECT_TRUE(std::filesystem::exists(out / file));
    }
}

TEST(CliDatabase, RecordsWithoutDataGetNoFileOrPage) {
    TempDir data, out;
    const std::string db = MakeDatabase(data,
                                        "CREATE TABLE t(id INTEGER, v TEXT);"
                                        "INSERT INTO t VALUES (1, 'A1'), (2, NULL), (3, ''), (4, 'B2');");
    const std::vector<std::string> query = {"-s", "Code_39", "--db", db, "--sql", "SELECT v FROM t ORDER BY id",
                                            "--field", "v"};
    // NULL and the empty string are told apart in the message, but both are refused and neither
    // gets a file or a page.
    const std::string refusals =
        "kdx: record 2: the field 'v' is NULL: there is nothing to encode\n"
        "kdx: record 3: the field 'v' is empty: there is nothing to encode\n";

    // The pattern's directories are made as needed.
    std::vector<std::string> args = {"render", "-o", out / "new/sub/{recno}.png", "-v"};
    args.insert(args.end(), query.begin(), query.end());
    const auto r = Kdx(args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, refusals);
    // The directories of the pattern are created and announced first on stdout, before any
    // record's line.
    EXPECT_TRUE(r.Out.starts_with("created directory " + out / "new/sub" + "\n")) << r.Out;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(out / "new/sub")) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"1.png", "4.png"}));

    args = {"print", "-o", out / "a.pdf"};
    args.insert(args.end(), query.begin(), query.end());
    const auto p = Kdx(args);
    EXPECT_EQ(p.Status, 1);
    EXPECT_EQ(p.Err, refusals);
    // Only records 1 and 4 print, so the document has two pages.
    EXPECT_EQ(PdfPages(out / "a.pdf").first, "2");
}

TEST(CliDatabase, JobsGiveTheSameFiles) {
    TempDir data;
    // 40 records; records 5 and 9 ("a b", "a/b") both make a_b.png.
    std::string sql = "CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('X0')";
    // Forty values X0 to X39, except record 5 "a b" and record 9 "a/b". Both name a_b.png, so 39
    // files result.
    for (int i = 1; i < 40; ++i)
        sql += ", ('" + std::string(i == 5 ? "a b" : i == 9 ? "a/b" : "X" + std::to_string(i)) + "')";
    const std::string db = MakeDatabase(data, sql + ";");

    std::vector<std::vector<std::string>> names;
    std::vector<std::vector<std::string>> contents;
    for (const char* jobs : {"1", "2", "0"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        TempDir out;
        const auto r = Kdx({"render", "-s", "Code_128", "--db", db, "--sql", "SELECT v FROM t", "--field", "v", "-j",
                            jobs, "--direction", "Vertical", "-o", out / "{field}.png"});
        ASSERT_EQ(r.Status, 0) << r.Err;
        names.push_back(out.Entries());
        contents.emplace_back();
        for (const auto& n : names.back()) contents.back().push_back(kdx::test::ReadWholeFile(out / n));
    }
    EXPECT_EQ(names[0].size(), 39u);
    for (size_t i = 1; i < names.size(); ++i) {
        EXPECT_EQ(names[i], names[0]);
        // Each thread count must give the same names and byte-identical files.
        EXPECT_TRUE(contents[i] == contents[0]) << "byte for byte";
    }

    // The later record's file is the one kept.
    TempDir single;
    ASSERT_EQ(
        Kdx({"render", "-s", "Code_128", "-d", "a/b", "--direction", "Vertical", "-o", single / "a_b.png"}).Status, 0);
    const auto at = std::find(names[0].begin(), names[0].end(), "a_b.png") - names[0].begin();
    // a_b.png must equal a lone render of "a/b", record 9, which proves the later record's file is
    // the one kept.
    EXPECT_EQ(contents[0][size_t(at)], kdx::test::ReadWholeFile(single / "a_b.png"));
}

TEST(CliDatabase, DatabaseErrorsWriteNothing) {
    TempDir data, out;
    const std::string db =
        MakeDatabase(data, "CREATE TABLE t(v TEXT, m MEMO); INSERT INTO t VALUES ('A', 'A'), ('B', 'B');");
    struct Case {
        std::string Db, Sql, Field;
        int Status;
        std::string Error;
    };
    // Rows 0 to 2 and 5 pass on SQLite's own message. Row 5 shows that a query spanning lines
    // still gives a one-line error. Row 6 refuses a MEMO column.
    const Case cases[] = {
        /* 0 */ {data / "missing.db", "SELECT v FROM t", "v", 1, "unable to open database file"},
        /* 1 */ {db, "SELEC v FROM t", "v", 1, "near \"SELEC\": syntax error"},
        /* 2 */ {db, "SELECT v FROM nope", "v", 1, "no such table: nope"},
        /* 3 */ {db, "SELECT v FROM t", "w", 1, "no field 'w' in the result of the query (its fields: v)"},
        /* 4 */ {db, "SELECT v FROM t WHERE 0", "v", 1, "the query returned no records"},
        /* 5 */ {db, "SELECT v\nFROM nope", "v", 1, "no such table: nope"},
        // 6: the control would draw "(MEMO)"
        {db, "SELECT m FROM t", "m", 1, "the field 'm' is a memo field, which a barcode control shows by its kind's"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        for (const char* command : {"render", "print"}) {
            SCOPED_TRACE("row " + std::to_string(i) + " " + command);
            // render writes one file per record while print writes one PDF; both must write
            // nothing on these errors.
            const std::string output = out / (std::string(command) == "render" ? "{recno}.png" : "a.pdf");
            const auto r =
                Kdx({command, "-s", "Code_39", "--db", c.Db, "--sql", c.Sql, "--field", c.Field, "-o", output});
            EXPECT_EQ(r.Status, c.Status);
            EXPECT_TRUE(r.Err.starts_with("kdx: ")) << r.Err;
            EXPECT_NE(r.Err.find(c.Error), std::string::npos) << r.Err;
            EXPECT_EQ(CountLines(r.Err), 1u) << r.Err;
            EXPECT_TRUE(out.Entries().empty());
        }
    }

    // Two records, one file name: refused as a usage error.
    const auto r =
        Kdx({"render", "-s", "Code_39", "--db", db, "--sql", "SELECT v FROM t", "--field", "v", "-o", out / "a.png"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("has neither {recno} nor {field}"), std::string::npos) << r.Err;
    EXPECT_TRUE(out.Entries().empty());
}

TEST(CliPrint, OnePagePerPrintedRecord) {
    TempDir data;
    const std::string db = MakeDatabase(data,
                                        "CREATE TABLE t(id INTEGER, v TEXT);"
                                        "INSERT INTO t VALUES (1, 'ONE'), (2, 'two'), (3, 'THREE'), (4, 'FOUR');");
    struct Case {
        std::vector<std::string> Args;
        int Status;
        std::string Pages, PageSize, Err, Out;
    };
    const std::vector<std::string> fromDb = {"--db", db, "--sql", "SELECT v FROM t ORDER BY id", "--field", "v"};
    auto with = [](std::vector<std::string> A, const std::vector<std::string>& B) {
        A.insert(A.end(), B.begin(), B.end());
        return A;
    };
    // At quality 600 one module is 6 printer pixels, so CODE39's 164 modules are 984 wide, and the
    // 50-pixel height gives 300. A4 is 4961 x 7016 printer pixels. 4900 + 984 = 5884 passes the
    // page's 4961.
    const std::string kTooWide =
        "kdx: the barcode (984 x 300 printer pixels at 4900,0) does not fit on the page (4961 x 7016)\n";
    // Row 6 widths are the same arithmetic: ONE is (3 + 3) x 16 + 20 = 116 modules = 696, THREE
    // 148 = 888, FOUR 132 = 792. 7000 + 300 passes 7016, so every record fails and no file is
    // written.
    const Case cases[] = {
        // 0
        {{"-d", "CODE39", "-v"}, 0, "1", "595.32 x 841.92 pts (A4)", "", "wrote OUT (1 page)\n"},
        /* 1 */ {{"-d", "CODE39", "--paper", "Letter"}, 0, "1", "612 x 792 pts (letter)", "", ""},
        /* 2 */ {{"-d", "CODE39", "--quality", "-2"}, 0, "1", "595.2 x 841.92 pts (A4)", "", ""},
        // 3: a refused record gets no page
        {with(fromDb, {"-v"}), 1, "3", "595.32 x 841.92 pts (A4)",
         "kdx: record 2: Code 39 cannot encode the character \"t\" (code 116) at position 1\n",
         "wrote OUT (3 pages)\n"},
        // 4: a barcode that would reach past the page
        {{"-d", "CODE39", "--at", "4900,0"}, 1, "", "", kTooWide, ""},
        // 5
        {{"-d", "code39"}, 1, "", "", "kdx: Code 39 cannot encode the character \"c\" (code 99) at position 1\n", ""},
        // 6
        {with(fromDb, {"--at", "0,7000"}), 1, "", "",
         "kdx: record 1: the barcode (696 x 300 printer pixels at 0,7000) does not fit on the page (4961 x 7016)\n"
         "kdx: record 2: Code 39 cannot encode the character \"t\" (code 116) at position 1\n"
         "kdx: record 3: the barcode (888 x 300 printer pixels at 0,7000) does not fit on the page (4961 x 7016)\n"
         "kdx: record 4: the barcode (792 x 300 printer pixels at 0,7000) does not fit on the page (4961 x 7016)\n"
         "kdx: no record could be printed; nothing written\n",
         ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        TempDir out;
        const std::string pdf = out / "a.pdf";
        const auto r = Kdx(with({"print", "-s", "Code_39", "-o", pdf}, cases[i].Args));
        EXPECT_EQ(r.Status, cases[i].Status);
        EXPECT_EQ(r.Err, cases[i].Err);
        std::string expectedOut = cases[i].Out;
        // "OUT" in the expected stdout stands for the real PDF path, which is only known once the
        // temporary directory exists.
        if (const size_t at = expectedOut.find("OUT"); at != std::string::npos) expectedOut.replace(at, 3, pdf);
        EXPECT_EQ(r.Out, expectedOut);
        // An empty page count marks a row that must write no document at all.
        if (cases[i].Pages.empty()) {
            EXPECT_TRUE(out.Entries().empty()) << "no document without pages";
        } else {
            EXPECT_EQ(out.Entries(), std::vector<std::string>{"a.pdf"}) << "no temporary file left behind";
            EXPECT_EQ(PdfPages(pdf), std::make_pair(cases[i].Pages, cases[i].PageSize));
        }
    }

    TempDir out;
    // A missing directory fails print as it fails render, with nothing created.
    const auto r = Kdx({"print", "-s", "Code_39", "-d", "X", "-o", out / "missing/a.pdf"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("kdx: cannot write"), std::string::npos) << r.Err;
    EXPECT_TRUE(out.Entries().empty());
}

TEST(CliPrint, DefaultTextIsEightPointsOnPaper) {
    // The text's box as pdftotext measures it: about 1.12 times the font size.
    for (const char* quality : {"600", "300", "-2", "96"}) {
        SCOPED_TRACE(std::string("--quality ") + quality);
        TempDir out;
        ASSERT_EQ(Kdx({"print", "-s", "Code_39", "-d", "CODE39", "--quality", quality, "-o", out / "a.pdf"}).Status, 0);
        const auto text = RunProcess({"pdftotext", "-bbox", out / "a.pdf", "-"});
        ASSERT_EQ(text.Status, 0) << text.Err;
        const size_t word = text.Out.find("<word ");
        ASSERT_NE(word, std::string::npos) << text.Out;
        // Reads the number after Name=" within the first word; a missing attribute gives 0, which
        // makes the height check fail.
        auto attribute = [&](const std::string& Name) {
            const size_t at = text.Out.find(Name + "=\"", word);
            return at == std::string::npos ? 0.0 : std::stod(text.Out.substr(at + Name.size() + 2));
        };
        const double height = attribute("yMax") - attribute("yMin");
        EXPECT_GT(height, 8.5);
        EXPECT_LT(height, 9.6);
    }
}

TEST(CliPrint, BarcodeScalesByTheWholeFactor) {
    // A module of Code 39 "*" (its first bar is narrow) is quality div 96
    // printer pixels wide; a quality code prints at 300 dots per inch.
    struct Case {
        const char* Quality;
        int Dpi;
        int Factor;
    };
    // Factor is quality div 96: 600 gives 6, 200 gives 2 and 96 gives 1. The codes -2 and -4 print
    // at 300 dots per inch, factor 3.
    const Case cases[] = {{"600", 600, 6}, {"-2", 300, 3}, {"-4", 300, 3}, {"200", 200, 2}, {"96", 96, 1}};
    int span1 = 0;  // from the first bar to the last at factor 1
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--quality ") + c.Quality);
        TempDir out;
        const auto r = Kdx(
            {"print", "-s", "Code_39", "-d", "CODE39", "--at", "120,120", "--quality", c.Quality, "-o", out / "a.pdf"});
        ASSERT_EQ(r.Status, 0) << r.Err;
        // Rasterizing at the quality's own resolution maps one printer pixel to one image pixel.
        // With antialiasing off, bar edges land on whole pixels.
        const auto raster = RunProcess({"pdftoppm", "-r", std::to_string(c.Dpi), "-gray", "-aa", "no", "-aaVector",
                                        "no", "-singlefile", "-W", "1600", "-H", "400", out / "a.pdf", out / "page"});
        ASSERT_EQ(raster.Status, 0) << raster.Err;
        const GrayImage page = ReadPgm(out / "page.pgm");
        ASSERT_GT(page.Width, 0);
        // Five pixels below the barcode's top edge at y = 120, inside the bars.
        const int y = 120 + 5;
        int first = -1, last = -1;
        for (int x = 0; x < page.Width; ++x)
            if (page.Dark(x, y)) {
                if (first < 0) first = x;
                last = x;
            }
        // The first dark pixel must lie right of x = 120, the left edge the barcode was placed at.
        ASSERT_GT(first, 120);
        int bar = 0;
        while (page.Dark(first + bar, y)) ++bar;
        EXPECT_EQ(bar, c.Factor);
        const int span = last + 1 - first;
        EXPECT_EQ(span % c.Factor, 0);
        if (span1 == 0) span1 = span / c.Factor;
        // The whole span must be the factor-1 span times the factor, so every module scales by the
        // whole factor with no fractional widths.
        EXPECT_EQ(span, span1 * c.Factor);
    }
}

// ---- Reports from stored forms

namespace {

// The sample form lies two directories above KDX_TEST_DATA, under samples.
const std::string kSampleForm =
    (std::filesystem::path(KDX_TEST_DATA).parent_path().parent_path() / "samples" / "labels.kfm").string();

// The sample form with one text replaced, as the file Dir/Name.
std::string SampleFormWith(const TempDir& Dir, const std::string& Name, const std::string& From,
                           const std::string& To) {
    // Replaces only the first occurrence of From. If From is missing, the test is flagged and the
    // form is written unchanged.
    std::string form = kdx::test::ReadWholeFile(kSampleForm);
    const size_t at = form.find(From);
    EXPECT_NE(at, std::string::npos) << From;
    if (at != std::string::npos) form.replace(at, From.size(), To);
    const std::string path = Dir / Name;
    std::ofstream(path) << form;
    return path;
}

// Record 2's EAN ends in 5 where the check digit is 4, record 3's EAN is NULL, and record 4's part
// "p-4" has a lowercase letter that Code 39 refuses.
const char* kProducts =
    "CREATE TABLE products(id INTEGER, name TEXT, ean TEXT, part TEXT, price REAL);"
    "INSERT INTO products VALUES (1, 'One', '2001234000017', 'P-1', 1.5), (2, 'Two', '2001234000025', 'P-2', 2),"
    "  (3, 'Three', NULL, 'P-3', 3), (4, 'Four', '2001234000048', 'p-4', 4);";

}  // namespace

TEST(CliReport, FormAndBindingErrorsWriteNothing) {
    TempDir data, out;
    const std::string db = MakeDatabase(data, kProducts);
    struct Case {
        std::string Form;
        std::string Err;
    };
    // Parse errors give file and line, binding errors give the component name Ean, and query
    // errors give the data set Products. In row 5 the query fails only at record 2, after a label
    // is printed, yet nothing may be written.
    const Case cases[] = {
        // 0
        {data / "missing.kfm", "kdx: " + data / "missing.kfm" + ": cannot open the file: No such file or directory\n"},
        // 1
        {SampleFormWith(data, "1.kfm", "      BarColor = clBlack\n", "      Colr = clBlack\n"),
         "kdx: " + data / "1.kfm" + ":106: unknown property 'Colr' of TQRKordix\n"},
        // 2
        {SampleFormWith(data, "2.kfm", "DataField = 'ean'", "DataField = 'eans'"),
         "kdx: Ean: no field 'eans' in the data set Products (its fields: name, ean, part, price)\n"},
        /* 3 */ {SampleFormWith(data, "3.kfm", "FROM products", "FROM nope"), "kdx: Products: no such table: nope"},
        // 4
        {SampleFormWith(data, "4.kfm", "object LabelReport: TQuickRep", "object LabelReport: TQuickRap"),
         "kdx: " + data / "4.kfm" + ":1: unknown class 'TQuickRap'\n"},
        // 5: the query fails at record 2, after a label is printed
        {SampleFormWith(data, "5.kfm", "price FROM products ORDER BY id",
                        "CASE WHEN id = 2 THEN abs(-9223372036854775807 - 1) ELSE price END AS price FROM products"),
         "kdx: Products: integer overflow in SQL"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const auto r = Kdx({"report", cases[i].Form, "--db", db, "-o", out / "a.pdf", "--preview",
                            out / "p-{page}.png"});
        EXPECT_EQ(r.Status, 1);
        // Only the start of the message is compared, so rows 3 and 5 match whatever SQLite adds
        // after their text.
        EXPECT_TRUE(r.Err.starts_with(cases[i].Err)) << r.Err;
        EXPECT_EQ(CountLines(r.Err), 1u) << r.Err;
        EXPECT_TRUE(out.Entries().empty());
    }
}

TEST(CliReport, RefusedRecordsAreNamedAndTheRestIsPrinted) {
    TempDir data, out;
    const std::string db = MakeDatabase(data, kProducts);
    // The three refused records are named with the component at fault, and the rest are printed on
    // the one page.
    const auto r = Kdx({"report", kSampleForm, "--db", db, "-o", out / "a.pdf", "-v"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err,
              "kdx: record 2: Ean: EAN-13 check digit should be 4, not 5\n"
              "kdx: record 3: Ean: the field 'ean' is NULL: there is nothing to encode\n"
              "kdx: record 4: Part: Code 39 cannot encode the character \"p\" (code 112) at position 1\n");
    EXPECT_EQ(r.Out, "wrote " + out / "a.pdf" + " (1 page)\n");
    const auto text = RunProcess({"pdftotext", out / "a.pdf", "-"});
    // All four product names are found in the PDF text, including those of refused records, whose
    // other fields still print.
    for (const char* name : {"One", "Two", "Three", "Four"}) EXPECT_NE(text.Out.find(name), std::string::npos);
}

TEST(CliReport, CommandLine) {
    struct Case {
        std::vector<std::string> Args;
        const char* Error;
    };
    const Case cases[] = {
        /* 0 */ {{"report"}, "missing the form file"},
        /* 1 */ {{"report", "a.kfm"}, "missing --output FILE.pdf, --printer or --preview PATTERN"},
        /* 2 */ {{"report", "a.kfm", "--preview", "p.png"}, "bad value 'p.png' for --preview"},
        /* 3 */ {{"report", "a.kfm", "-o", "a.png"}, "unsupported output file 'a.png'"},
        /* 4 */ {{"report", "a.kfm", "-o", "a.pdf", "--jobs", "2"}, "unknown option '--jobs'"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        try {
            ParseCommandLine(cases[i].Args);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(cases[i].Error), std::string::npos) << e.what();
        }
    }
    // A report may go to preview images instead of a PDF; the {page} pattern and a quality code
    // are carried into Report.
    const Invocation inv =
        ParseCommandLine({"report", "f.kfm", "--db", "x.db", "--preview", "o/{page}.png", "--quality", "-2", "-v"});
    EXPECT_EQ(inv.Cmd, Command::Report);
    EXPECT_EQ(inv.Report.Form, "f.kfm");
    EXPECT_EQ(inv.Report.Preview, "o/{page}.png");
    EXPECT_EQ(inv.Report.Database, "x.db");
    EXPECT_EQ(inv.Report.Quality, -2);
    EXPECT_TRUE(inv.Report.Verbose);
}
