// kdx render, print and report over other data than an SQLite file: a
// PostgreSQL server (a throwaway one, tests/PgServer.h), CSV files, lines
// of text from a file or a pipe; and batches split into shards.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Database.h"
#include "PgServer.h"
#include "Process.h"

using kdx::test::PgServer;
using kdx::test::ProcessResult;
using kdx::test::ReadWholeFile;
using kdx::test::RunProcess;
using kdx::test::TempDir;

namespace {

namespace fs = std::filesystem;

const std::string kKdx = std::string(KDX_BIN_DIR) + "/kdx";
const fs::path kSamples = fs::path(KDX_TEST_DATA).parent_path().parent_path() / "samples";

ProcessResult Kdx(std::vector<std::string> Args, const std::string* Input = nullptr) {
    Args.insert(Args.begin(), kKdx);
    return RunProcess(Args, Input);
}

// The files of a directory tree by their path inside it, with their bytes.
std::map<std::string, std::string> FilesOf(const fs::path& Dir) {
    std::map<std::string, std::string> files;
    if (!fs::exists(Dir)) return files;
    for (const auto& e : fs::recursive_directory_iterator(Dir))
        if (e.is_regular_file()) files[fs::relative(e.path(), Dir).string()] = ReadWholeFile(e.path());
    return files;
}

// Names only, for readable failures; the bytes are compared as well.
void ExpectSameFiles(const std::map<std::string, std::string>& Expected,
                     const std::map<std::string, std::string>& Got) {
    std::vector<std::string> a, b;
    for (const auto& [name, bytes] : Expected) a.push_back(name);
    for (const auto& [name, bytes] : Got) b.push_back(name);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(Expected == Got) << "same names, different bytes";
}

// The sample script made fit for PostgreSQL: a REAL there is a double.
std::string SampleForPostgres() {
    std::string sql = ReadWholeFile(kSamples / "labels.sql");
    const std::string real = "price REAL";
    if (const size_t at = sql.find(real); at != std::string::npos)
        sql.replace(at, real.size(), "price DOUBLE PRECISION");
    return sql;
}

// 2,500 numbers, more than the 1,000 rows a PostgreSQL query fetches at a time.
constexpr int kBigRows = 2500;
const std::string kBigPostgres =
    "CREATE TABLE big AS SELECT g AS id, lpad(g::text, 6, '0') AS code FROM generate_series(1, 2500) g;";

class Data : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Files = std::make_unique<TempDir>();
        Server = std::make_unique<PgServer>();
        Server->Exec(SampleForPostgres() + kBigPostgres);
        Sqlite = kdx::test::MakeDatabase(*Files, ReadWholeFile(kSamples / "labels.sql"), "labels.db");
        // The products as CSV (quoted names with commas) and as lines of EANs.
        const ProcessResult csv =
            RunProcess({"sqlite3", "-header", "-csv", Sqlite, "SELECT * FROM products ORDER BY id"});
        ASSERT_EQ(csv.Status, 0) << csv.Err;
        Csv = *Files / "products.csv";
        std::ofstream(Csv, std::ios::binary) << csv.Out;
        std::ofstream(*Files / "products.txt", std::ios::binary) << csv.Out;
        const ProcessResult eans = RunProcess({"sqlite3", Sqlite, "SELECT ean FROM products ORDER BY id"});
        ASSERT_EQ(eans.Status, 0) << eans.Err;
        Lines = *Files / "eans.txt";
        std::ofstream(Lines, std::ios::binary) << eans.Out;
    }
    static void TearDownTestSuite() {
        Server.reset();
        Files.reset();
    }

    static inline std::unique_ptr<TempDir> Files;
    static inline std::unique_ptr<PgServer> Server;
    static inline std::string Sqlite, Csv, Lines;
};

// The SQLite batch of the same rows is the reference, file for file, and
// message for message: Code 128 refuses record 10's "Café table leg 71 cm" by
// its é (Windows-1252 code 233) at position 4, whatever the text came from.
TEST_F(Data, BatchesEqualTheSqliteBatch) {
    struct Case {
        const char* Note;
        const char* Symbology;
        const char* Field;  // of the SQLite reference
        std::vector<std::string> Source;
    };
    const std::string sql = "SELECT id, ean, name FROM products ORDER BY id";
    const Case cases[] = {
        /* 0 */ {"PostgreSQL URI; text beyond ASCII", "Code_128", "name",
                 {"--db", Server->Uri(), "--sql", sql, "--field", "name"}},
        /* 1 */ {"PostgreSQL keyword string, two jobs", "EAN_13", "ean",
                 {"--db", Server->Keywords(), "--sql", sql, "--field", "ean", "--jobs", "2"}},
        /* 2 */ {"CSV by its extension", "Code_128", "name", {"--db", Csv, "--field", "name"}},
        /* 3 */ {"CSV by --format, two jobs", "Code_128", "name",
                 {"--db", *Files / "products.txt", "--format", "csv", "--field", "name", "--jobs", "2"}},
        /* 4 */ {"lines of a file", "EAN_13", "ean", {"--lines", Lines}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + c.Note);
        TempDir out;
        const ProcessResult ref = Kdx({"render", "-s", c.Symbology, "--db", Sqlite, "--sql", sql, "--field", c.Field,
                                       "-o", out / "ref/{recno}-{field}.png"});
        const bool name = std::string(c.Field) == "name";
        ASSERT_EQ(ref.Status, name ? 1 : 0) << ref.Err;
        if (name) {
            ASSERT_EQ(ref.Err,
                      "kdx: record 10: Code 128 cannot encode the character \"\xC3\xA9\" (code 233) at position 4\n");
        }
        std::vector<std::string> args = {"render", "-s", c.Symbology, "-o", out / "got/{recno}-{field}.png"};
        args.insert(args.end(), c.Source.begin(), c.Source.end());
        const ProcessResult got = Kdx(args);
        EXPECT_EQ(got.Status, ref.Status);
        EXPECT_EQ(got.Err, ref.Err);
        const auto files = FilesOf(out.Path() / "ref");
        EXPECT_EQ(files.size(), name ? 9u : 10u);
        ExpectSameFiles(files, FilesOf(out.Path() / "got"));
    }
}

// Standard input is read once and kept, so the batch's two readings (the
// survey, then the drawing) see the same lines, on one or more threads.
TEST_F(Data, LinesFromAPipeEqualLinesFromAFile) {
    const std::string text = "2001234000017\n\n2001234000031\r\n400638133393";  // an empty line, CRLF, no last LF
    TempDir out;
    std::ofstream(out / "list.txt", std::ios::binary) << text;
    const ProcessResult file =
        Kdx({"render", "-s", "EAN_13", "--lines", out / "list.txt", "-o", out / "file/{recno}.png"});
    EXPECT_EQ(file.Status, 1);
    EXPECT_EQ(file.Err, "kdx: record 2: the field 'data' is empty: there is nothing to encode\n");
    const auto expected = FilesOf(out.Path() / "file");
    EXPECT_EQ(expected.size(), 3u);
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        const std::string dir = std::string("pipe") + jobs;
        const ProcessResult pipe =
            Kdx({"render", "-s", "EAN_13", "--lines", "-", "--jobs", jobs, "-o", out / (dir + "/{recno}.png")}, &text);
        EXPECT_EQ(pipe.Status, 1);
        EXPECT_EQ(pipe.Err, file.Err);
        ExpectSameFiles(expected, FilesOf(out.Path() / dir));
    }
}

// N runs with K = 0 ... N-1 write exactly the files of one run, none twice.
TEST_F(Data, ShardsUnionToOneRun) {
    struct Case {
        const char* Note;
        std::vector<std::string> Source;
        const char* Jobs;
    };
    const Case cases[] = {
        /* 0 */ {"SQLite", {"--db", Sqlite, "--sql", "SELECT ean FROM products", "--field", "ean"}, "1"},
        /* 1 */ {"PostgreSQL, 2,500 rows",
                 {"--db", Server->Uri(), "--sql", "SELECT code FROM big ORDER BY id", "--field", "code"}, "2"},
        /* 2 */ {"lines", {"--lines", Lines}, "2"},
    };
    constexpr int kShards = 3;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + c.Note);
        TempDir out;
        auto run = [&](const std::string& Dir, std::vector<std::string> Extra) {
            std::vector<std::string> args = {"render", "-s", "Code_128", "--jobs", c.Jobs,
                                             "-o", out / (Dir + "/{recno}-{field}.png")};
            args.insert(args.end(), c.Source.begin(), c.Source.end());
            args.insert(args.end(), Extra.begin(), Extra.end());
            const ProcessResult r = Kdx(args);
            EXPECT_EQ(r.Status, 0) << r.Err;
            return FilesOf(out.Path() / Dir);
        };
        const auto whole = run("whole", {});
        std::map<std::string, std::string> united;
        size_t written = 0;
        for (int k = 0; k < kShards; ++k) {
            const std::string shard = std::to_string(k) + "/" + std::to_string(kShards);
            const auto part = run("part" + std::to_string(k), {"--shard", shard});
            EXPECT_GT(part.size(), 0u);
            written += part.size();
            united.insert(part.begin(), part.end());
        }
        EXPECT_EQ(written, united.size()) << "a file written by two shards";
        ExpectSameFiles(whole, united);
    }
}

// Errors: one line naming the cause (the server's message), nothing written.
TEST_F(Data, ErrorsWriteNothing) {
    TempDir out;
    std::ofstream(out / "unterminated.csv", std::ios::binary) << "ean,name\n1,\"abc\n2,x\n";
    std::ofstream(out / "ragged.csv", std::ios::binary) << "ean,name\n1,abc\n2,x,y\n";
    const std::string down = "postgresql://kdx:secret@/postgres?host=" + out.Path().string();  // no server there
    struct Case {
        const char* Note;
        std::vector<std::string> Args;
        int Status;
        std::string Message;  // contained in the one line of stderr
    };
    const std::string pg = Server->Uri();
    const Case cases[] = {
        /* 0 */ {"bad SQL", {"--db", pg, "--sql", "SELEC ean FROM products", "--field", "ean"}, 1,
                 "syntax error at or near \"SELEC\" in SQL"},
        /* 1 */ {"missing table", {"--db", pg, "--sql", "SELECT ean FROM nope", "--field", "ean"}, 1,
                 "relation \"nope\" does not exist"},
        /* 2 */ {"missing field", {"--db", pg, "--sql", "SELECT ean FROM products", "--field", "eans"}, 1,
                 "no field 'eans' in the result of the query (its fields: ean)"},
        /* 3 */ {"server down; the password masked", {"--db", down, "--sql", "SELECT 1 AS v", "--field", "v"}, 1,
                 "Cannot connect to PostgreSQL database 'postgresql://kdx:***@/postgres?host="},
        /* 4 */ {"missing CSV column", {"--db", Csv, "--field", "eans"}, 1,
                 "products.csv: no column 'eans' (its columns: id, ean, part, name, price)"},
        /* 5 */ {"unterminated quote", {"--db", out / "unterminated.csv", "--field", "ean"}, 1,
                 "unterminated.csv:2: unterminated quoted field (field 2)"},
        /* 6 */ {"a line of more fields", {"--db", out / "ragged.csv", "--field", "ean"}, 1,
                 "ragged.csv:3: 3 fields where the header names 2"},
        /* 7 */ {"--sql with CSV", {"--db", Csv, "--sql", "SELECT 1", "--field", "ean"}, 2,
                 "--sql does not apply to a CSV file"},
        /* 8 */ {"--lines with --db", {"--lines", Lines, "--db", Sqlite}, 2, "--lines and --db exclude each other"},
        /* 9 */ {"a shard beyond N", {"--lines", Lines, "--shard", "3/3"}, 2,
                 "bad value '3/3' for --shard (expected K/N with 0 <= K < N)"},
        /* 10 */ {"--shard without a batch", {"-d", "1", "--shard", "0/2"}, 2, "--shard splits a batch"},
        /* 11 */ {"--format csv without --db", {"-d", "1", "--format", "csv"}, 2, "--format csv needs --db"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + c.Note);
        std::vector<std::string> args = {"render", "-s", "Code_128", "-o", out / "files/{recno}.png"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const ProcessResult r = Kdx(args);
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        EXPECT_EQ(r.Err.find("secret"), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(out.Path() / "files"));
    }
}

// The connection ends in the middle of the drawing: the files drawn so far
// stay, the message names the record where reading stopped. The query
// counts the rows it has produced in a session setting (the survey reads
// 2,500, then the drawing) and ends its own connection at the 1,500th row of
// the second reading, in its second fetch of 1,000.
TEST_F(Data, ConnectionLostMidBatchKeepsTheFilesSoFar) {
    const std::string sql =
        "SELECT code, CASE WHEN set_config('kdx.n', (coalesce(nullif(current_setting('kdx.n', true), ''), '0')::int"
        " + 1)::text, false)::int = " + std::to_string(kBigRows + 1500) +
        " THEN pg_terminate_backend(pg_backend_pid()) END AS ended FROM big ORDER BY id";
    TempDir out;
    const ProcessResult r = Kdx({"render", "-s", "Code_128", "--db", Server->Uri(), "--sql", sql, "--field", "code",
                                 "-o", out / "files/{recno}.png"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("lost while reading record 1001 (after 1000 records)"), std::string::npos) << r.Err;
    EXPECT_EQ(FilesOf(out.Path() / "files").size(), 1000u);
}

// A shard without records writes nothing and is no failure: N may exceed
// the records, as in a job array sized ahead.
TEST_F(Data, AShardWithoutRecordsWritesNothing) {
    TempDir out;
    const ProcessResult r =
        Kdx({"render", "-s", "EAN_13", "--lines", Lines, "--shard", "11/12", "-o", out / "files/{recno}.png"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "kdx: warning: shard 11/12 holds none of the query's 10 records; nothing written\n");
    EXPECT_FALSE(fs::exists(out.Path() / "files"));
    const ProcessResult p =
        Kdx({"print", "-s", "EAN_13", "--db", Csv, "--field", "ean", "--shard", "11/12", "-o", out / "p.pdf"});
    EXPECT_EQ(p.Status, 0);
    EXPECT_FALSE(fs::exists(out / "p.pdf"));
    // One run refuses a name without placeholder for several records; so does every shard.
    const ProcessResult one =
        Kdx({"render", "-s", "EAN_13", "--lines", Lines, "--shard", "11/12", "-o", out / "one.png"});
    EXPECT_EQ(one.Status, 2);
}

// kdx print: a shard's document holds its records' pages; the pages of the
// shards are the pages of one run.
TEST_F(Data, PrintShardsHoldTheirRecordsPages) {
    TempDir out;
    const std::vector<std::string> source = {"--db", Server->Uri(), "--sql", "SELECT part FROM products ORDER BY id",
                                             "--field", "part"};
    const std::pair<const char*, const char*> cases[] = {
        {"", "10 pages"}, {"0/3", "3 pages"}, {"1/3", "4 pages"}, {"2/3", "3 pages"}};
    for (const auto& [shard, pages] : cases) {
        SCOPED_TRACE(shard);
        std::vector<std::string> args = {"print", "-s", "Code_39", "-v", "-o", out / "p.pdf"};
        args.insert(args.end(), source.begin(), source.end());
        if (*shard) args.insert(args.end(), {"--shard", shard});
        const ProcessResult r = Kdx(args);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out, "wrote " + (out / "p.pdf") + " (" + pages + ")\n");
    }
    // Lines from a pipe, sharded: records 1 and 3.
    const std::string parts = "A1\nB2\nC3\n";
    const ProcessResult piped =
        Kdx({"print", "-s", "Code_39", "-v", "--lines", "-", "--shard", "1/2", "-o", out / "l.pdf"}, &parts);
    EXPECT_EQ(piped.Status, 0) << piped.Err;
    EXPECT_EQ(piped.Out, "wrote " + (out / "l.pdf") + " (2 pages)\n");
}

// kdx report over PostgreSQL and over a CSV file prints the pages it prints
// over SQLite; a shard's pages are numbered within the shard.
TEST_F(Data, ReportsOverOtherData) {
    TempDir out;
    const std::string form = (kSamples / "labels.kfm").string();
    struct Case {
        const char* Note;
        std::vector<std::string> Args;
        std::string Out;
    };
    const Case cases[] = {
        /* 0 */ {"SQLite", {"--db", Sqlite}, "2 pages"},
        /* 1 */ {"PostgreSQL: the form's SQL on the server", {"--db", Server->Uri()}, "2 pages"},
        /* 2 */ {"CSV in place of the query's result", {"--db", Csv}, "2 pages"},
        /* 3 */ {"a shard of PostgreSQL", {"--db", Server->Uri(), "--shard", "1/2"}, "1 page"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + c.Note);
        std::vector<std::string> args = {"report", form, "-v", "-o", out / "r.pdf"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const ProcessResult r = Kdx(args);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out, "wrote " + (out / "r.pdf") + " (" + c.Out + ")\n");
    }
    // A refused record of a shard is named by its number in the whole data set.
    std::string rows = ReadWholeFile(Csv);
    rows.replace(rows.find("2001234000048"), 13, "20012340000XX");
    std::ofstream(out / "fourth.csv", std::ios::binary) << rows;
    const ProcessResult fourth =
        Kdx({"report", form, "-o", out / "s.pdf", "--db", out / "fourth.csv", "--shard", "1/3"});
    EXPECT_EQ(fourth.Status, 1);
    EXPECT_EQ(fourth.Err,
              "kdx: record 4: Ean: Caption should be numeric: EAN 13 cannot encode the character \"X\" (code 88) at "
              "position 12\n");
    EXPECT_TRUE(fs::exists(out / "s.pdf"));

    const ProcessResult bad = Kdx({"report", form, "-o", out / "bad.pdf", "--db", Server->Uri("nodb")});
    EXPECT_EQ(bad.Status, 1);
    EXPECT_NE(bad.Err.find("Products: Cannot connect to PostgreSQL database"), std::string::npos) << bad.Err;
    EXPECT_FALSE(fs::exists(out / "bad.pdf"));
}

}  // namespace
