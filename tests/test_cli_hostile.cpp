// The kdx program against careless and hostile input: multi-file outputs
// that must be all or nothing, connection strings whose passwords must never
// show, forms that cannot work, endless and special data streams, standard
// output that cannot be written, and output that must not depend on how the
// run was split.

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Database.h"
#include "Process.h"

using kdx::test::ProcessResult;
using kdx::test::ReadWholeFile;
using kdx::test::RunProcess;
using kdx::test::TempDir;

namespace {

namespace fs = std::filesystem;

const std::string kKdx = std::string(KDX_BIN_DIR) + "/kdx";
const fs::path kSamples = fs::path(KDX_TEST_DATA).parent_path().parent_path() / "samples";
constexpr uid_t kNobody = 65534;

ProcessResult Kdx(std::vector<std::string> Args, const std::string* Input = nullptr) {
    Args.insert(Args.begin(), kKdx);
    return RunProcess(Args, Input);
}

// Args run as an unprivileged user when the tests run as root, so that
// permissions hold.
std::vector<std::string> Unprivileged(std::vector<std::string> Args) {
    // Root ignores permission bits, so a 0444 file would still be writable and the all-or-nothing
    // tests would never see a refused write; only then is the command wrapped.
    if (geteuid() == 0) {
        const std::string id = std::to_string(kNobody);
        // setpriv sets the real and effective user and group ids to kNobody and drops
        // supplementary groups before running Args, e.g. {kKdx, "sheet"} becomes {"setpriv",
        // "--reuid=65534", "--regid=65534", "--clear-groups", kKdx, "sheet"}.
        Args.insert(Args.begin(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
    }
    return Args;
}

// Binary mode keeps the bytes exactly as given, and an existing file is truncated. The stream is a
// temporary, so the file is closed and complete when the statement ends.
void WriteText(const std::string& Path, const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }

// Keeps the permission and special bits (07777) and drops the file type; a path that stat cannot
// reach gives 0. Symbolic links are followed.
mode_t ModeOf(const std::string& Path) {
    struct stat st {};
    return stat(Path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every entry of a tree with its kind, mode and bytes: what "untouched" means.
std::map<std::string, std::string> Snapshot(const fs::path& Dir) {
    // Keys are paths relative to Dir in a sorted map. Two snapshots are equal only when they hold
    // the same entries with the same kinds, modes and contents, so a leftover temporary or a
    // removed file shows as a difference.
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(Dir)) {
        const std::string name = fs::relative(e.path(), Dir).string();
        const std::string mode = std::to_string(ModeOf(e.path()));
        // A directory is recorded by its mode alone and a file by its mode and every byte. A file
        // rewritten with the same bytes but a changed mode therefore still differs.
        entries[name] = e.is_directory() ? "dir " + mode : "file " + mode + " " + ReadWholeFile(e.path());
    }
    return entries;
}

// The sample report with its database beside it, in a directory the
// unprivileged user may write.
class SampleReport {
public:
    // The directory is made writable by everyone so that a run through Unprivileged can create
    // files in it. The form and the database are made readable by all for the same reason.
    SampleReport() {
        chmod(Dir.Path().c_str(), 0777);
        kdx::test::MakeDatabase(Dir, ReadWholeFile(kSamples / "labels.sql"), "labels.db");
        Form = Dir / "labels.kfm";
        WriteText(Form, ReadWholeFile(kSamples / "labels.kfm"));
        // The form was created with the test process's default mode, so it is set explicitly here.
        chmod(Form.c_str(), 0644);
        chmod((Dir / "labels.db").c_str(), 0644);
    }
    // The form with From replaced by To (the first occurrence).
    std::string Variant(const std::string& From, const std::string& To, const std::string& Name = "v.kfm") {
        std::string text = ReadWholeFile(Form);
        const size_t at = text.find(From);
        // This is EXPECT, not ASSERT: a missing From marks the test as failed, but the form is
        // still written unchanged and its path returned.
        EXPECT_NE(at, std::string::npos) << From;
        if (at != std::string::npos) text.replace(at, From.size(), To);
        WriteText(Dir / Name, text);
        // With the default Name every call overwrites v.kfm, so a returned path shows only the
        // latest variant.
        return Dir / Name;
    }

    TempDir Dir;
    std::string Form;
};

// ---- Multi-file outputs

TEST(AllOrNothing, FailedPreviewLeavesEveryFileAsItWas) {
    struct Case {
        const char* Note;
        std::function<void(const TempDir&)> Prepare;  // what stands in the way
    };
    // In each case the second preview page cannot be written while the others can. The failure
    // therefore comes in the middle of the pages, after some of them could already have been
    // written.
    const Case cases[] = {
        {"a read-only page among writable ones",
         [](const TempDir& D) {
             for (const char* n : {"keep-1.png", "keep-2.png", "keep-3.png"}) WriteText(D / n, std::string("old ") + n);
             // 0666 lets the unprivileged user overwrite pages 1 and 3, so only page 2's 0444
             // refuses the write.
             for (const char* n : {"keep-1.png", "keep-3.png"}) chmod((D / n).c_str(), 0666);
             chmod((D / "keep-2.png").c_str(), 0444);
         }},
        {"an empty directory at a page's name",
         [](const TempDir& D) {
             WriteText(D / "keep-1.png", "old");
             chmod((D / "keep-1.png").c_str(), 0666);
             // A file cannot replace a directory. The directory is 0777, so the refusal does not
             // come from its permissions.
             fs::create_directory(D / "keep-2.png");
             chmod((D / "keep-2.png").c_str(), 0777);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Note);
        // Each case gets a fresh directory, so one case's obstacles cannot affect the next.
        SampleReport sample;
        c.Prepare(sample.Dir);
        // The snapshot is taken after Prepare, so the expected state includes the obstacles
        // themselves.
        const auto before = Snapshot(sample.Dir.Path());
        // Besides the preview pages the run also asks for new.pdf, so the PDF must not appear
        // either when a page fails.
        const auto r = RunProcess(Unprivileged({kKdx, "report", sample.Form, "-o", sample.Dir / "new.pdf", "--preview",
                                                sample.Dir / "keep-{page}.png"}));
        EXPECT_EQ(r.Status, 1) << r.Err;
        // The message must name the page that stood in the way.
        EXPECT_NE(r.Err.find("keep-2.png"), std::string::npos) << r.Err;
        EXPECT_EQ(Snapshot(sample.Dir.Path()), before) << "no file written, none removed, no temporary left";
    }
}

TEST(AllOrNothing, PreviewDirectoriesOfAFailedRunAreRemoved) {
    SampleReport sample;
    // pages/2 exists beforehand with an unwritable p.png, but pages/1 does not. The run has to
    // create pages/1 for page 1 and must remove it again when page 2 fails.
    fs::create_directories(sample.Dir / "pages/2");
    WriteText(sample.Dir / "pages/2/p.png", "old");
    chmod((sample.Dir / "pages/2/p.png").c_str(), 0444);
    // Both directories are open to all, so the only refusal comes from the 0444 file.
    for (const char* d : {"pages", "pages/2"}) chmod((sample.Dir / d).c_str(), 0777);
    const auto before = Snapshot(sample.Dir.Path());
    const auto r = RunProcess(Unprivileged({kKdx, "report", sample.Form, "--preview", sample.Dir / "pages/{page}/p.png"}));
    EXPECT_EQ(r.Status, 1);
    // The exact message is the page's full path followed by the system's error text.
    EXPECT_EQ(r.Err, "kdx: cannot write " + sample.Dir / "pages/2/p.png" + ": Permission denied\n");
    EXPECT_EQ(Snapshot(sample.Dir.Path()), before) << "pages/1 made by the run is gone again";
}

TEST(AllOrNothing, SheetFilesAppearTogether) {
    TempDir dir;
    chmod(dir.Path().c_str(), 0777);
    WriteText(dir / "sheet.pdf", "old");
    chmod((dir / "sheet.pdf").c_str(), 0444);
    const auto before = Snapshot(dir.Path());
    // The read-only sheet.pdf already sits in the output directory, so the sheet command fails on
    // it even though sheet.png could be written.
    const auto r = RunProcess(Unprivileged({kKdx, "sheet", "-o", dir.Path().string()}));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "kdx: cannot write " + dir / "sheet.pdf" + ": Permission denied; nothing written\n");
    EXPECT_EQ(Snapshot(dir.Path()), before) << "no sheet.png without its sheet.pdf";
}

// This runs as the current user, so nothing is refused and the replacement succeeds.
TEST(AllOrNothing, SuccessfulPreviewReplacesPagesAndKeepsTheirModes) {
    SampleReport sample;
    WriteText(sample.Dir / "p-1.png", "old");
    // The old page is restricted to 0600; the check below requires the new page to keep that mode.
    chmod((sample.Dir / "p-1.png").c_str(), 0600);
    const auto r = Kdx({"report", sample.Form, "-o", sample.Dir / "r.pdf", "--preview", sample.Dir / "p-{page}.png", "-v"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // Bytes 1 to 3 of a PNG signature read "PNG", which the old text "old" does not.
    EXPECT_EQ(ReadWholeFile(sample.Dir / "p-1.png").substr(1, 3), "PNG");
    EXPECT_EQ(ModeOf(sample.Dir / "p-1.png"), 0600u);
    EXPECT_NE(r.Out.find("wrote " + sample.Dir / "r.pdf ("), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("wrote " + sample.Dir / "p-1.png\n"), std::string::npos) << r.Out;
    // rfind with position 0 is a prefix test: no name starting with ".kdx-" may remain after
    // success.
    for (const auto& name : sample.Dir.Entries()) EXPECT_NE(name.rfind(".kdx-", 0), 0u) << "left behind: " << name;
}

// Interrupted while the preview pages are written (the PDF already made):
// neither the PDF nor any page appears, the old pages stay, nothing staged is
// left.
TEST(AllOrNothing, InterruptedReportLeavesEveryFileAsItWas) {
    // Both signals must interrupt the same way, and the exit status is expected to be 128 plus the
    // signal number, e.g. 143 for SIGTERM.
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        SampleReport sample;
        // Six labels a page: 600 pages of preview.
        kdx::test::MakeDatabase(sample.Dir,
                                ReadWholeFile(kSamples / "labels.sql") +
                                    "WITH RECURSIVE n(i) AS (SELECT 11 UNION ALL SELECT i + 1 FROM n WHERE i < 3600) "
                                    "INSERT INTO products SELECT i, '2001234000017', 'P' || i, 'Item ' || i, 1.0 "
                                    "FROM n;",
                                "labels.db");
        // Outputs go to their own subdirectory, so the snapshot covers only them and not the
        // database or the form.
        fs::create_directory(sample.Dir / "out");
        WriteText(sample.Dir / "out/p-1.png", "old");
        const auto before = Snapshot(sample.Dir / "out");
        // The child's standard output and error are discarded. The test's own descriptor is closed
        // as soon as StartProcess returns.
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t pid = kdx::test::StartProcess({kKdx, "report", sample.Form, "-o", sample.Dir / "out/r.pdf",
                                                   "--preview", sample.Dir / "out/p-{page}.png"},
                                                  devNull, devNull);
        close(devNull);
        // Once some pages are staged: the hidden directory holds the PDF and pages.
        bool staged = false;
        // Polls every 2 ms for at most 30,000 rounds. Staging counts as seen once a ".kdx-"
        // directory holds at least five entries, so the signal lands while pages are being
        // written.
        for (int i = 0; i < 30000 && !staged; ++i) {
            for (const auto& e : fs::directory_iterator(sample.Dir / "out"))
                if (e.path().filename().string().rfind(".kdx-", 0) == 0 &&
                    std::distance(fs::directory_iterator(e.path()), fs::directory_iterator()) >= 5)
                    staged = true;
            if (!staged) usleep(2000);
        }
        EXPECT_TRUE(staged) << "no pages were staged";
        kill(pid, signal);
        EXPECT_EQ(kdx::test::WaitProcess(pid), 128 + signal);
        // Only the old p-1.png may remain: no r.pdf, no new page and no staging directory.
        EXPECT_EQ(Snapshot(sample.Dir / "out"), before);
    }
}

// ---- Secrets

TEST(Secrets, NoMessageShowsAPassword) {
    // Secret is the text that must not appear in any output. One connection string is tried with
    // its password both percent-encoded and decoded.
    struct Case {
        std::string Database;
        std::string Secret;
    };
    // Each string either cannot be parsed or names a server directory where nothing listens, so
    // every run fails and prints an error that could echo the string.
    const Case cases[] = {
        {"postgresql://labels:S3cret-Pw!@[::1/shop", "S3cret-Pw!"},  // malformed IPv6 host
        {"postgresql://labels:S3cret%21Pw@/shop?host=/nonexistent", "S3cret!Pw"},
        {"postgresql://labels:S3cret%21Pw@/shop?host=/nonexistent", "S3cret%21Pw"},
        {"postgresql://labels:S3cret-Pw@/shop?host=/nonexistent&port=x%zz", "S3cret-Pw"},
        {"postgres:///shop?host=/nonexistent&password=S3cret-Pw", "S3cret-Pw"},
        {"host=/run/pg dbnmae=shop user=labels password=S3cret-Pw!", "S3cret-Pw!"},  // unknown keyword
        {"host=/nonexistent dbname=shop password='S3cret Pw' user=labels", "S3cret Pw"},
        {"host=/nonexistent dbname=shop password='S3cret-Pw", "S3cret-Pw"},  // unterminated quote
        {"host=/nonexistent password = S3cret-Pw dbname=shop", "S3cret-Pw"},
        {"host=/nonexistent PASSWORD=S3cret-Pw dbname=shop", "S3cret-Pw"},
        {"host=/nonexistent dbname=shop options='-c password=S3cret-Pw'", "S3cret-Pw"},
        {"password=S3cret-Pw", "S3cret-Pw"},
    };
    // One sample is shared by all cases; each case rewrites v.kfm.
    SampleReport sample;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Database);
        // Puts the connection string in place of the form's quoted 'labels.db', doubling every
        // single quote so that strings holding quotes, such as a quoted password value, stay one
        // form string.
        const std::string form = sample.Variant("'labels.db'", "'" + [&] {
            std::string quoted;
            for (char ch : c.Database) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
            return quoted;
        }() + "'");
        // The four routes a connection string can take into kdx: render and print with --db,
        // report with --db overriding the form, and the form's own database name.
        const std::vector<std::vector<std::string>> runs = {
            {"render", "-s", "Code_39", "--db", c.Database, "--sql", "SELECT 1 AS v", "--field", "v", "-o",
             sample.Dir / "{recno}.png"},
            {"print", "-s", "Code_39", "--db", c.Database, "--sql", "SELECT 1 AS v", "--field", "v", "-o",
             sample.Dir / "p.pdf"},
            {"report", sample.Form, "--db", c.Database, "-o", sample.Dir / "r.pdf"},
            {"report", form, "-o", sample.Dir / "r.pdf"},  // the form's DatabaseName
        };
        for (const auto& run : runs) {
            const auto r = Kdx(run);
            // Every run must fail, explain itself, and keep the secret off both standard error and
            // standard output.
            EXPECT_NE(r.Status, 0) << run[0];
            EXPECT_FALSE(r.Err.empty()) << run[0];
            EXPECT_EQ(r.Err.find(c.Secret), std::string::npos) << run[0] << ": " << r.Err;
            EXPECT_EQ(r.Out.find(c.Secret), std::string::npos) << run[0] << ": " << r.Out;
            EXPECT_EQ(r.Err.find("Cannot open database"), std::string::npos) << "taken for an SQLite file: " << r.Err;
        }
    }
}

// ---- Forms that cannot work

TEST(Forms, RefusedBeforeOutputNamingTheComponent) {
    struct Case {
        const char* From;
        const char* To;
        std::string Message;
    };
    // Each case edits one property of the sample form so that it cannot work. The expected message
    // is exact, prefixed only by "kdx: ".
    const Case cases[] = {
        {"  object Detail: TQRBand\n    Height = 40.0", "  object Detail: TQRBand\n    Height = 0.0",
         "Detail: the detail band has no height (0 mm); give it the height of what it prints"},
        {"  object Detail: TQRBand\n    Height = 40.0", "  object Detail: TQRBand\n    Height = 0.000001",
         "Detail: the detail band has no height (1e-06 mm); give it the height of what it prints"},
        {"      Size.Left = 90.0\n      Size.Top = 8.0", "      Size.Left = 500.0\n      Size.Top = 8.0",
         "Part: it stands outside its band Detail (left 500 mm, top 8 mm, 60 mm x 25 mm; the band is 190 mm x "
         "40 mm between the page margins)"},
        {"      DataSource = ProductsSource\n      DataField = 'ean'", "      DataSource = ProductsSource\n      DataField = ''",
         "Ean: it is bound to the data source ProductsSource but names no field; set its DataField"},
        {"      DataSource = ProductsSource\n      DataField = 'ean'", "      DataSource = NoSuchSource\n      DataField = 'ean'",
         "{form}:91: Ean: its DataSource 'NoSuchSource' names no data source"},
        {"      Size.Left = 90.0\n      Size.Top = 8.0", "      Size.Left = 50.0\n      Size.Top = 8.0",
         "Detail: Ean overlaps Part (Ean: left 0 mm, top 8 mm, 58.42 mm x 24.89 mm with its quiet zones; Part: left "
         "50 mm, top 8 mm, 91.44 mm x 24.89 mm with its quiet zones); move them apart, or set AllowOverlap of the "
         "band when they are meant to overlap"},
        {"      DataSource = ProductsSource\n      DataField = 'ean'", "      DataField = 'ean'",
         "Ean: it names the field 'ean' but no data source; set its DataSource, or clear DataField to print its "
         "own text"},
        {"  object ProductsSource: TDataSource\n    DataSet = Products\n", "  object ProductsSource: TDataSource\n",
         "ProductName: its data source ProductsSource has no data set; set the DataSet of ProductsSource"},
    };
    SampleReport sample;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.To);
        const std::string form = sample.Variant(c.From, c.To);
        // Both a PDF and preview pages are requested, and the checks below require that neither
        // appears.
        const auto r = Kdx({"report", form, "-o", sample.Dir / "r.pdf", "--preview", sample.Dir / "p-{page}.png"});
        EXPECT_EQ(r.Status, 1);
        std::string message = c.Message;
        // The {form} placeholder is replaced by the variant's full path, because that message
        // begins with the form file's location.
        if (const size_t at = message.find("{form}"); at != std::string::npos) message.replace(at, 6, form);
        EXPECT_EQ(r.Err, "kdx: " + message + "\n");
        EXPECT_FALSE(fs::exists(sample.Dir / "r.pdf"));
        EXPECT_FALSE(fs::exists(sample.Dir / "p-1.png"));
    }
}

// The same overlap that the form checks refuse, but this time the band allows it.
TEST(Forms, AnOverlapTheBandAllowsIsDrawnWithAWarning) {
    SampleReport sample;
    const std::string form = sample.Variant("      Size.Left = 90.0\n      Size.Top = 8.0",
                                            "      Size.Left = 50.0\n      Size.Top = 8.0");
    std::string text = ReadWholeFile(form);
    const std::string band = "  object Detail: TQRBand\n    Height = 40.0\n";
    ASSERT_NE(text.find(band), std::string::npos);
    // Inserted directly after the Detail band's Height line, so the property belongs to that band.
    text.insert(text.find(band) + band.size(), "    AllowOverlap = True\n");
    WriteText(form, text);
    const auto r = Kdx({"report", form, "-o", sample.Dir / "r.pdf"});
    EXPECT_EQ(r.Status, 0);
    // The first 44 characters pin the warning's start; the sizes in between are not checked here.
    EXPECT_EQ(r.Err.substr(0, 44), "kdx: warning: Detail: Ean overlaps Part (Ean") << r.Err;
    EXPECT_NE(r.Err.find("), as AllowOverlap of the band allows\n"), std::string::npos) << r.Err;
    EXPECT_TRUE(fs::exists(sample.Dir / "r.pdf"));
}

TEST(Forms, AQueryWithoutRecordsWritesNothing) {
    SampleReport sample;
    // The query's result becomes empty. The run must fail with status 1 and write neither the PDF
    // nor any preview page.
    const std::string form = sample.Variant("FROM products ORDER BY id", "FROM products WHERE id < 0");
    const auto r = Kdx({"report", form, "-o", sample.Dir / "r.pdf", "--preview", sample.Dir / "p-{page}.png"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "kdx: the report's data set Products returned no records; nothing written\n");
    EXPECT_FALSE(fs::exists(sample.Dir / "r.pdf"));
    EXPECT_FALSE(fs::exists(sample.Dir / "p-1.png"));
}

// ---- Streams and devices

TEST(Streams, PipesFifosAndStandardInputAreReadLikeFiles) {
    struct Case {
        const char* Note;
        std::vector<std::string> Data;  // the data options, "IN" standing for the input's name
        std::string Text;
    };
    // "IN" is replaced by /dev/stdin or by a FIFO's path, so each format is read once from each
    // kind of stream.
    const Case cases[] = {
        {"lines", {"--lines", "IN"}, "ABC\nDEF\n"},
        {"csv", {"--db", "IN", "--format", "csv", "--field", "code"}, "id,code\n1,ABC\n2,DEF\n"},
    };
    for (const Case& c : cases) {
        for (const char* how : {"/dev/stdin", "fifo"}) {
            SCOPED_TRACE(std::string(c.Note) + " from " + how);
            TempDir out;
            std::string in = "/dev/stdin";
            std::thread feeder;
            if (std::string(how) == "fifo") {
                in = out / "data.fifo";
                ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
                // Opening a FIFO for writing blocks until a reader opens it, so the writer runs on
                // its own thread while kdx reads.
                feeder = std::thread([&] { std::ofstream(in, std::ios::binary) << c.Text; });
            }
            std::vector<std::string> args = {"render", "-s", "Code_39"};
            for (const auto& a : c.Data) args.push_back(a == "IN" ? in : a);
            // Pushes -o and a placeholder, then replaces the last argument with the absolute path
            // under out.
            for (const auto& a : {"-o", "out/{recno}.png"}) args.push_back(a);
            args.back() = out / "out/{recno}.png";
            // The text is given as standard input only in the /dev/stdin case; a FIFO gets it from
            // the feeder.
            const auto r = Kdx(args, std::string(how) == "fifo" ? nullptr : &c.Text);
            // The thread is joined before any check, so a joinable std::thread is never destroyed
            // at the end of the iteration.
            if (feeder.joinable()) feeder.join();
            EXPECT_EQ(r.Status, 0) << r.Err;
            EXPECT_TRUE(fs::exists(out / "out/1.png"));
            EXPECT_TRUE(fs::exists(out / "out/2.png"));
        }
    }
}

TEST(Streams, EndlessRecordsAreRefusedAtTheLimit) {
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    // The first two cases read /dev/zero as a named file, whose single line never ends. The third
    // reads standard input under a lower --max-record limit.
    const Case cases[] = {
        {{"--lines", "/dev/zero"}, "kdx: /dev/zero:1: the line is longer than 1048576 bytes (1 MiB), the longest "
                                   "record allowed\n"},
        {{"--db", "/dev/zero", "--format", "csv", "--field", "v"},
         "kdx: /dev/zero:1: the line is longer than 1048576 bytes (1 MiB), the longest record allowed\n"},
        {{"--lines", "-", "--max-record", "4096"},
         "kdx: standard input:1: the line is longer than 4096 bytes (4 KiB), the longest record allowed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[1]);
        TempDir out;
        std::vector<std::string> args = {kKdx, "render", "-s", "Code_39", "-o", out / "{recno}.png"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        // Standard input from /dev/zero: endless, with no line feed.
        const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
        // Output and error go to temporary files, so the whole of standard error can be read back
        // after the exit.
        char outName[] = "/tmp/kdx-test-out-XXXXXX", errName[] = "/tmp/kdx-test-err-XXXXXX";
        const int outFd = mkstemp(outName), errFd = mkstemp(errName);
        const int status = kdx::test::WaitProcess(kdx::test::StartProcess(args, outFd, errFd, zero));
        close(zero);
        close(outFd);
        close(errFd);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(ReadWholeFile(errName), c.Message);
        unlink(outName);
        unlink(errName);
        // A refused record must leave the output directory empty.
        EXPECT_TRUE(out.Entries().empty());
    }
}

TEST(Streams, DevicesAreWrittenInPlaceAndDashIsStandardOutput) {
    for (const char* format : {"png", "svg", "pdf"}) {
        SCOPED_TRACE(format);
        // Writing to /dev/null and to /dev/stdout must work for every format; what goes to
        // /dev/stdout lands in out.Out.
        const auto null = Kdx({"render", "-s", "Code_39", "-d", "AB", "--format", format, "-o", "/dev/null"});
        EXPECT_EQ(null.Status, 0) << null.Err;
        const auto out = Kdx({"render", "-s", "Code_39", "-d", "AB", "--format", format, "-o", "/dev/stdout"});
        EXPECT_EQ(out.Status, 0) << out.Err;
        EXPECT_FALSE(out.Out.empty());
    }
    // "-" as print's output means standard output, whose first five bytes must be the PDF header.
    const auto print = Kdx({"print", "-s", "Code_39", "-d", "AB", "-o", "-"});
    EXPECT_EQ(print.Status, 0) << print.Err;
    EXPECT_EQ(print.Out.substr(0, 5), "%PDF-");
    const auto host = Kdx({"host", "--palette-dir", "-", "Kdx4"});
    // Status 2 marks a refused command line rather than a failed run.
    EXPECT_EQ(host.Status, 2);
    EXPECT_NE(host.Err.find("--palette-dir names a directory; - (standard output) is none"), std::string::npos)
        << host.Err;
    // Runs only where kdx-design exists. The offscreen platform lets Qt start without a display.
    if (fs::exists(std::string(KDX_BIN_DIR) + "/kdx-design")) {
        const auto design = RunProcess({"env", "QT_QPA_PLATFORM=offscreen", kKdx, "design",
                                        (kSamples / "barcodes.kfm").string(), "--save-as", "-"});
        EXPECT_EQ(design.Status, 0) << design.Err;
        EXPECT_EQ(design.Out.rfind("object ", 0), 0u) << design.Out.substr(0, 80);
    }
    TempDir dir;
    // The shell first changes into an empty directory, so anything written relative to the current
    // directory would show in dir.Entries.
    const auto sheet = RunProcess({"sh", "-c", "cd " + dir.Path().string() + " && " + kKdx + " sheet -o -"});
    EXPECT_EQ(sheet.Status, 2);
    EXPECT_EQ(sheet.Err.rfind("kdx: kdx sheet writes two files into a directory; - (standard output) names none", 0),
              0u)
        << sheet.Err;
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(Streams, PackageFilesAreCheckedBeforeTheyAreRead) {
    TempDir dir;
    const std::string big = dir / "big.so";
    {
        std::ofstream f(big, std::ios::binary);
        f << "not an ELF file";
    }
    // Extends the file to 3 GiB without writing data. kdx must reject it by checking before
    // reading, not by loading all of it.
    ASSERT_EQ(truncate(big.c_str(), off_t(3) << 30), 0);  // 3 GiB, sparse
    // Nobody writes to the FIFO, so a read would block forever; the refusal must come from the
    // file's type.
    mkfifo((dir / "p.so").c_str(), 0600);
    fs::create_directory(dir / "d.so");
    struct Case {
        std::string Path;
        std::string Why;
    };
    const Case cases[] = {
        {big, big + " is not a package: not a shared library"},
        {dir / "p.so", "cannot load package " + dir / "p.so" + ": not a regular file (a FIFO, a socket or a device)"},
        {dir / "d.so", "cannot load package " + dir / "d.so" + ": it is a directory"},
        {"/dev/zero", "cannot load package /dev/zero: not a regular file (a FIFO, a socket or a device)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // Only the reason is checked; any nonzero status is accepted.
        const auto r = Kdx({"host", c.Path});
        EXPECT_NE(r.Status, 0);
        EXPECT_NE(r.Err.find(c.Why), std::string::npos) << r.Err;
    }
}

// ---- Standard output

TEST(StandardOutput, AFullDeviceIsAnError) {
    // Each of these runs writes its result to standard output, from a dump of a symbol to help
    // text.
    const std::vector<std::vector<std::string>> runs = {
        {"render", "-s", "EAN_13", "-d", "400638133393", "--dump"},
        {"render", "-s", "Code_39", "-d", "AB", "-o", "-"},
        {"symbologies"},
        {"--help"},
        {"render", "--help"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run[0] + " " + run.back());
        std::vector<std::string> args = {kKdx};
        args.insert(args.end(), run.begin(), run.end());
        // /dev/full refuses every write with "No space left on device". kdx must notice the failed
        // write and exit with status 1, not 0.
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        char errName[] = "/tmp/kdx-test-err-XXXXXX";
        const int errFd = mkstemp(errName);
        const int status = kdx::test::WaitProcess(kdx::test::StartProcess(args, full, errFd));
        close(full);
        close(errFd);
        EXPECT_EQ(status, 1);
        const std::string err = ReadWholeFile(errName);
        unlink(errName);
        EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    }
}

// ---- Reproducible output

TEST(Reproducible, WholeShardedAndThreadedRunsGiveTheSameBytes) {
    TempDir dir;
    std::string lines;
    // Twelve records, ITEM-7 to ITEM-84, so three shards hold several records each.
    for (int i = 1; i <= 12; ++i) lines += "ITEM-" + std::to_string(i * 7) + "\n";
    WriteText(dir / "items.txt", lines);
    // Not recursive, and keyed by file name only, so runs writing into different directories can
    // be compared.
    const auto filesOf = [](const fs::path& Dir) {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(Dir)) files[e.path().filename().string()] = ReadWholeFile(e.path());
        return files;
    };
    for (const char* ext : {"png", "svg", "pdf"}) {
        SCOPED_TRACE(ext);
        const auto run = [&](const std::string& Out, std::vector<std::string> Extra) {
            std::vector<std::string> args = {"render", "-s", "Code_128", "--lines", dir / "items.txt", "-o",
                                             dir / (Out + "/{recno}." + ext)};
            args.insert(args.end(), Extra.begin(), Extra.end());
            const auto r = Kdx(args);
            EXPECT_EQ(r.Status, 0) << r.Err;
        };
        run(std::string("whole-") + ext, {});
        // All three shards write into one directory. Because names come from {recno}, they cannot
        // collide, and together they must equal the whole run byte for byte.
        run(std::string("shards-") + ext, {"--shard", "0/3"});
        run(std::string("shards-") + ext, {"--shard", "1/3"});
        run(std::string("shards-") + ext, {"--shard", "2/3"});
        // The threaded run is compared only for PNG.
        if (std::string(ext) == "png") run("jobs-png", {"--jobs", "2"});
        const auto whole = filesOf(dir / (std::string("whole-") + ext));
        EXPECT_EQ(whole.size(), 12u);
        EXPECT_TRUE(whole == filesOf(dir / (std::string("shards-") + ext))) << "sharded run differs";
        if (std::string(ext) == "png") {
            EXPECT_TRUE(whole == filesOf(dir / "jobs-png")) << "threaded run differs";
        }
    }
    // A PDF records no date of its own, and SOURCE_DATE_EPOCH's when it is set.
    const std::string pdf = ReadWholeFile(dir / "whole-pdf/1.pdf");
    // Without SOURCE_DATE_EPOCH no creation date may appear, so two runs give the same bytes.
    EXPECT_EQ(pdf.find("/CreationDate"), std::string::npos);
    const auto dated = RunProcess({"env", "SOURCE_DATE_EPOCH=1577934245", kKdx, "render", "-s", "Code_128", "-d", "A",
                                   "-o", dir / "dated.pdf"});
    ASSERT_EQ(dated.Status, 0) << dated.Err;
    // With the variable set, the PDF's creation date must be the time it gives, written in UTC.
    EXPECT_NE(ReadWholeFile(dir / "dated.pdf").find("/CreationDate (D:20200102030405Z)"), std::string::npos);
}

}  // namespace
