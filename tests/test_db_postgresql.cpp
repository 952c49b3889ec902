// The PostgreSQL query data set against a throwaway server: the same fields,
// values, display texts, moves and link notifications as the SQLite query
// for the same rows; field kinds from column types; errors with the
// server's message; reading forward in chunks, and a connection lost on the
// way.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Database.h"
#include "PgServer.h"
#include "platform/db/DataSets.h"

using namespace kdx;
using namespace kdx::test;

namespace {

// Each test builds TPgQuery objects against one throwaway server that is created once per suite,
// and most compare them against TSQLiteQuery objects over a SQLite file built from the same sample
// script. Query and SqliteQuery build data sets that are not yet open. Dump and Recorder turn what
// a data set shows, and what a data link sees, into text that can be compared. The server, the
// temporary directory and the SQLite path are static and shared by every test. A test that stops
// the server must call Start again before its checks, because SetUp asserts that the server is
// running. The sample script sits two directory levels above KDX_TEST_DATA, in samples/labels.sql.
const std::string kSampleSql =
    (std::filesystem::path(KDX_TEST_DATA).parent_path().parent_path() / "samples" / "labels.sql").string();

// The sample script made fit for PostgreSQL: a REAL there is a double, as
// in SQLite.
std::string SampleForPostgres() {
    // Only the first "price REAL" is replaced; a script without it is returned unchanged.
    std::string sql = ReadWholeFile(kSampleSql);
    const std::string real = "price REAL";
    const size_t at = sql.find(real);
    if (at != std::string::npos) sql.replace(at, real.size(), "price DOUBLE PRECISION");
    return sql;
}

// Rows of both databases: memo and blob columns by their type names, text
// beyond ASCII, NULLs, empty values.
constexpr const char* kItemsSqlite =
    "CREATE TABLE items(id INTEGER, price REAL, name TEXT, code VARCHAR(20), note CLOB, body LONGTEXT, image BLOB);"
    "INSERT INTO items VALUES (1, 2.5, 'Alpha', 'A-1', 'first note', 'long', X'00FF41');"
    "INSERT INTO items VALUES (2, 1.0, 'Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC', NULL, '', NULL, X'');"
    "INSERT INTO items VALUES (3, NULL, NULL, '0042', NULL, '', NULL);"
    "INSERT INTO items VALUES (9223372036854775807, 1e20, 'Delta', '', 'n', NULL, X'01');";
// The domains clob, longtext and blob give the columns those type names, as the SQLite table
// declares them, and the '\\x…' bytea literals hold the same bytes as the SQLite X'…' literals,
// '\\x' being an empty value like X''.
constexpr const char* kItemsPostgres =
    "CREATE DOMAIN clob AS text; CREATE DOMAIN longtext AS text; CREATE DOMAIN blob AS bytea;"
    "CREATE TABLE items(id bigint, price double precision, name text, code varchar(20), note clob,"
    "                   body longtext, image blob);"
    "INSERT INTO items VALUES (1, 2.5, 'Alpha', 'A-1', 'first note', 'long', '\\x00ff41');"
    "INSERT INTO items VALUES (2, 1.0, 'Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC', NULL, '', NULL, '\\x');"
    "INSERT INTO items VALUES (3, NULL, NULL, '0042', NULL, '', NULL);"
    "INSERT INTO items VALUES (9223372036854775807, 1e20, 'Delta', '', 'n', NULL, '\\x01');";

// Fixture whose static members make every test share one server and one SQLite database, set up
// once before the first test and torn down after the last.
class Pg : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Server = std::make_unique<PgServer>();
        // The order matters: the sample tables come first, then items, then the extra objects that
        // later tests rely on.
        Server->Exec(SampleForPostgres());
        Server->Exec(kItemsPostgres);
        // big holds 100000 rows whose ean is the id padded with zeros to 12 digits, e.g. 5 becomes
        // "000000000005". The sequence exists for the read-only check, and the role guard for the
        // password checks.
        Server->Exec(
            "CREATE TABLE big AS SELECT g AS id, lpad(g::text, 12, '0') AS ean FROM generate_series(1, 100000) g;"
            "CREATE SEQUENCE counter;"
            "CREATE ROLE guard LOGIN PASSWORD 'right';");
        Sqlite = std::make_unique<TempDir>();
        // SQLite gets the unmodified sample script plus kItemsSqlite, in a file named same.db
        // inside the temporary directory.
        SqlitePath = MakeDatabase(*Sqlite, ReadWholeFile(kSampleSql) + kItemsSqlite, "same.db");
    }
    static void TearDownTestSuite() {
        Server.reset();
        Sqlite.reset();
    }
    void SetUp() override {
        // A test that stopped the server left it stopped only if it failed.
        ASSERT_TRUE(Server && Server->Running()) << "the server is not running";
    }

    // The query has no owner and is not opened; Forward makes it read in one direction only.
    static std::unique_ptr<TPgQuery> Query(const std::string& Sql, bool Forward = false) {
        auto q = std::make_unique<TPgQuery>(nullptr);
        q->SetDatabaseName(Server->Uri());
        q->SetSQL(Sql);
        q->SetUniDirectional(Forward);
        return q;
    }
    // Same as Query, but over the SQLite file, so both can be fed the same SQL and mode.
    static std::unique_ptr<TSQLiteQuery> SqliteQuery(const std::string& Sql, bool Forward = false) {
        auto q = std::make_unique<TSQLiteQuery>(nullptr);
        q->SetDatabaseName(SqlitePath);
        q->SetSQL(Sql);
        q->SetUniDirectional(Forward);
        return q;
    }
    // The message of the EDatabaseError that Do throws, or "no error".
    static std::string ErrorOf(const std::function<void()>& Do) {
        try {
            Do();
        } catch (const EDatabaseError& e) {
            return e.what();
        }
        return "no error";
    }

    static inline std::unique_ptr<PgServer> Server;
    static inline std::unique_ptr<TempDir> Sqlite;
    static inline std::string SqlitePath;
};

// A field data link that records the field's display text at each change.
struct Recorder {
    TFieldDataLink Link;
    std::vector<std::string> Seen;
    explicit Recorder(const std::string& FieldName) {
        Link.SetFieldName(FieldName);
        Link.OnDataChange = [this](TObject*) { Seen.push_back(Link.Field() ? Link.Field()->DisplayText() : "<none>"); };
    }
};

// Everything a data set shows of its records, one line per record and field.
std::string Dump(TDataSet& Data) {
    std::string out;
    for (int i = 0; i < Data.FieldCount(); ++i) {
        const TField* f = Data.Fields(i);
        out += f->FieldName() + " type " + std::to_string(static_cast<int>(f->DataType())) +
               (f->IsBlob() ? " blob" : "") + (dynamic_cast<const TMemoField*>(f) ? " memo" : "") + "\n";
    }
    for (Data.First(); !Data.Eof(); Data.Next()) {
        for (int i = 0; i < Data.FieldCount(); ++i) {
            const TField* f = Data.Fields(i);
            out += std::to_string(Data.RecNo()) + " " + f->FieldName() + (f->IsNull() ? " NULL" : "") + " [" +
                   f->AsString() + "] shown [" + f->DisplayText() + "]\n";
        }
    }
    return out;
}

// ---------------------------------------------------------------- same as SQLite

TEST_F(Pg, SameFieldsValuesAndDisplayTextsAsSQLite) {
    // The last query returns no rows, so empty results are compared too.
    const char* const queries[] = {
        "SELECT * FROM products ORDER BY id",
        "SELECT ean, part FROM products WHERE id > 8 ORDER BY id",
        "SELECT * FROM items ORDER BY id",
        "SELECT id FROM products WHERE id > 100",
    };
    for (const char* sql : queries) {
        for (const bool forward : {false, true}) {
            SCOPED_TRACE(std::string(sql) + (forward ? " (forward)" : ""));
            auto pg = Query(sql, forward);
            auto lite = SqliteQuery(sql, forward);
            pg->Open();
            lite->Open();
            // The dumps compare field types, null flags, AsString and DisplayText record by
            // record, in both reading modes.
            EXPECT_EQ(Dump(*pg), Dump(*lite));
        }
    }
    // The keyword form of the connection string reaches the same rows.
    auto q = Query("SELECT name FROM products WHERE id = 10");
    // The keyword form replaces the URI before Open, so only the connection string differs.
    q->SetDatabaseName(Server->Keywords());
    q->Open();
    EXPECT_EQ(q->Fields(0)->DisplayText(), "Caf\xC3\xA9 table leg 71 cm");  // UTF-8, as from SQLite
}

TEST_F(Pg, MovesAndLinksFollowAsForSQLite) {
    const std::string sql = "SELECT ean, name FROM products ORDER BY id";
    // Each step: the move, then RecNo, Bof, Eof and what the link saw.
    const std::vector<std::string> moves = {"Next", "Next", "Last", "Next", "Prior", "First", "Prior", "Next",
                                            "Close", "Open", "Next"};
    // A forward-only data set is given no Last or Prior; First after reading ahead and Close/Open
    // are still compared.
    const std::vector<std::string> forwardMoves = {"Next", "Next", "First", "Next", "Next", "Next", "Close", "Open"};
    for (const bool forward : {false, true}) {
        SCOPED_TRACE(forward ? "forward" : "whole");
        const auto run = [&](TDataSet& Data) {
            TDataSource src(nullptr);
            src.SetDataSet(&Data);
            Recorder r("EAN");
            r.Link.SetDataSource(&src);
            Data.Open();
            std::string trace;
            for (const std::string& m : forward ? forwardMoves : moves) {
                if (m == "Next") Data.Next();
                if (m == "Prior") Data.Prior();
                if (m == "First") Data.First();
                if (m == "Last") Data.Last();
                if (m == "Close") Data.Close();
                if (m == "Open") Data.Open();
                // Each trace line is the move, RecNo, " bof" and/or " eof", a colon, then every
                // display text the link recorded during that step.
                trace += m + " " + std::to_string(Data.RecNo()) + (Data.Bof() ? " bof" : "") +
                         (Data.Eof() ? " eof" : "") + ":";
                for (const std::string& s : r.Seen) trace += " " + s;
                trace += "\n";
                // Clearing after each step makes each line show only that move's notifications.
                r.Seen.clear();
            }
            return trace;
        };
        auto pg = Query(sql, forward);
        auto lite = SqliteQuery(sql, forward);
        const std::string pgTrace = run(*pg);
        EXPECT_EQ(pgTrace, run(*lite));
        // Without this, two traces that were equally empty would still pass the comparison.
        EXPECT_NE(pgTrace.find("2001234000024"), std::string::npos) << pgTrace;  // the link saw records
    }
}

// ---------------------------------------------------------------- field kinds

TEST_F(Pg, FieldKindsFromColumnTypes) {
    auto q = Query(
        "SELECT 7::smallint AS small, 7 AS int4, 7::bigint AS int8, 1.5::real AS f4, 0.1::float8 AS f8,"
        " 1e20::float8 AS huge, 3::float8 AS whole, 12.50::numeric(6,2) AS num, 3.5::money AS cash,"
        " true AS yes, false AS no, DATE '2026-12-31' AS day, TIME '23:59:00' AS at,"
        " TIMESTAMP '2026-12-31 23:59:00' AS stamp, 'x'::varchar(5) AS vc, 'ab'::char(4) AS ch,"
        " 'txt'::text AS t, '\\x4142'::bytea AS bin, '\\x43'::blob AS dom,"
        " '{1,2}'::int[] AS arr, NULL::integer AS nothing, 'NaN'::float8 AS nan, '-Infinity'::float8 AS ninf");
    q->Open();
    // Memo means a TMemoField; Blob means IsBlob without being a memo; Plain means neither. Memo
    // is checked by the items query further down.
    enum Kind { Plain, Memo, Blob };
    struct Case {
        const char* Field;
        Kind Class;
        TFieldType Type;
        std::string Display, Value;
    };
    // smallint keeps its own kind, while both int4 and int8 become ftInteger. The domain blob over
    // bytea is a blob like bytea itself, an array is shown as its text, and a NULL integer shows
    // an empty string.
    const Case cases[] = {
        {"small", Plain, TFieldType::ftSmallint, "7", "7"},
        {"int4", Plain, TFieldType::ftInteger, "7", "7"},
        {"int8", Plain, TFieldType::ftInteger, "7", "7"},
        {"f4", Plain, TFieldType::ftFloat, "1.5", "1.5"},  // as SQLite writes a REAL
        {"f8", Plain, TFieldType::ftFloat, "0.1", "0.1"},
        {"huge", Plain, TFieldType::ftFloat, "1.0e+20", "1.0e+20"},
        {"whole", Plain, TFieldType::ftFloat, "3.0", "3.0"},
        {"num", Plain, TFieldType::ftBCD, "12.50", "12.50"},  // exact, as the server writes it
        {"cash", Plain, TFieldType::ftCurrency, "$3.50", "$3.50"},
        {"yes", Plain, TFieldType::ftBoolean, "True", "True"},
        {"no", Plain, TFieldType::ftBoolean, "False", "False"},
        {"day", Plain, TFieldType::ftDate, "2026-12-31", "2026-12-31"},
        {"at", Plain, TFieldType::ftTime, "23:59:00", "23:59:00"},
        {"stamp", Plain, TFieldType::ftDateTime, "2026-12-31 23:59:00", "2026-12-31 23:59:00"},
        {"vc", Plain, TFieldType::ftString, "x", "x"},
        {"ch", Plain, TFieldType::ftString, "ab  ", "ab  "},  // char(n) is padded
        {"t", Plain, TFieldType::ftString, "txt", "txt"},
        {"bin", Blob, TFieldType::ftBlob, "(BLOB)", "AB"},
        {"dom", Blob, TFieldType::ftBlob, "(BLOB)", "C"},
        {"arr", Plain, TFieldType::ftString, "{1,2}", "{1,2}"},
        {"nothing", Plain, TFieldType::ftInteger, "", ""},
        {"nan", Plain, TFieldType::ftFloat, "NaN", "NaN"},
        {"ninf", Plain, TFieldType::ftFloat, "-Inf", "-Inf"},
    };
    // The count catches columns that were added or lost as well as ones with the wrong kind.
    ASSERT_EQ(q->FieldCount(), static_cast<int>(std::size(cases)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field);
        const TField* f = q->FieldByName(c.Field);
        EXPECT_EQ(dynamic_cast<const TMemoField*>(f) != nullptr, c.Class == Memo);
        EXPECT_EQ(f->IsBlob(), c.Class != Plain);
        EXPECT_EQ(f->DataType(), c.Type);
        EXPECT_EQ(f->DisplayText(), c.Display);
        EXPECT_EQ(f->AsString(), c.Value);
    }
    EXPECT_TRUE(q->FieldByName("nothing")->IsNull());

    // A column of a table keeps the name of its domain: named like a memo,
    // it is a memo field. (An expression has its base type only.)
    auto items = Query("SELECT note, body, name, note || '' AS joined FROM items ORDER BY id");
    items->Open();
    EXPECT_NE(dynamic_cast<TMemoField*>(items->FieldByName("note")), nullptr);
    EXPECT_NE(dynamic_cast<TMemoField*>(items->FieldByName("body")), nullptr);
    EXPECT_EQ(items->FieldByName("note")->DisplayText(), "(MEMO)");
    EXPECT_EQ(items->FieldByName("note")->AsString(), "first note");
    EXPECT_FALSE(items->FieldByName("name")->IsBlob());
    EXPECT_FALSE(items->FieldByName("joined")->IsBlob());
    EXPECT_EQ(items->FieldByName("joined")->DisplayText(), "first note");
}

// ---------------------------------------------------------------- errors

TEST_F(Pg, ErrorsCarryTheServersMessageOnOneLine) {
    const TempDir nowhere;  // no server listens here
    // The empty temporary directory is used as the socket host, so the connection attempt finds no
    // server.
    const std::string down = "postgresql://kdx@/postgres?host=" + nowhere.Path().string();
    // The wrong password must not appear in the message; the user part is expected as
    // "guard:***@".
    const std::string guard = "postgresql://guard:wrong@/postgres?host=" + Server->SocketDir();
    struct Case {
        std::string Database, Sql;
        std::vector<std::string> Parts;  // each in the message
        const char* Note;
    };
    const Case cases[] = {
        {Server->Uri(), "SELEC id FROM products", {"syntax error at or near \"SELEC\"", "SELEC id FROM products"},
         "bad SQL"},
        {Server->Uri(), "SELECT * FROM nothere", {"relation \"nothere\" does not exist"}, "missing table"},
        {Server->Uri(), "SELECT nocol FROM products", {"column \"nocol\" does not exist"}, "missing column"},
        {Server->Uri(), "SELECT 1; SELECT 2", {"cannot insert multiple commands"}, "a second statement"},
        {Server->Uri(), "SELECT nextval('counter')", {"read-only transaction"}, "the query may not write"},
        {Server->Uri(), "", {"syntax error"}, "no query"},
        {Server->Uri("nodb"), "SELECT 1", {"Cannot connect", "database \"nodb\" does not exist"}, "missing database"},
        {guard, "SELECT 1", {"Cannot connect", "password authentication failed for user \"guard\"", "guard:***@"},
         "authentication refused; the password is not shown"},
        {Server->Keywords("postgres", "guard"), "SELECT 1", {"Cannot connect", "no password supplied"},
         "no password"},
        {down, "SELECT 1", {"Cannot connect", "No such file or directory", nowhere.Path().string()}, "server down"},
        {"", "SELECT 1", {"No connection string given"}, "no connection string"},
    };
    // Every case runs in both modes, with a link attached, so a failed Open can be checked for
    // notifications it must not send.
    for (const bool forward : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Note) + (forward ? " (forward)" : ""));
            TPgQuery q(nullptr);
            q.SetDatabaseName(c.Database);
            q.SetSQL(c.Sql);
            q.SetUniDirectional(forward);
            TDataSource src(nullptr);
            src.SetDataSet(&q);
            Recorder r("id");
            r.Link.SetDataSource(&src);
            const std::string message = ErrorOf([&] { q.Open(); });
            for (const std::string& part : c.Parts) EXPECT_NE(message.find(part), std::string::npos) << message;
            // A failed Open leaves the query closed with no fields, and the link never saw a
            // change.
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            EXPECT_EQ(message.find("wrong"), std::string::npos) << message;
            EXPECT_FALSE(q.Active());
            EXPECT_EQ(q.FieldCount(), 0);
            EXPECT_TRUE(r.Seen.empty());
        }
    }
    // A missing field is the data set's own error, as for SQLite.
    auto q = Query("SELECT id FROM products");
    q->Open();
    // FieldByName throws an EDatabaseError with exactly this text.
    EXPECT_EQ(ErrorOf([&] { q->FieldByName("nope"); }), "Field 'nope' not found");
    // The right password opens.
    TPgQuery ok(nullptr);
    // The same role and password that the error cases refuse, but with the correct password,
    // connects as guard.
    ok.SetDatabaseName("postgresql://guard:right@/postgres?host=" + Server->SocketDir());
    ok.SetSQL("SELECT current_user AS who");
    ok.Open();
    EXPECT_EQ(ok.Fields(0)->AsString(), "guard");
}

TEST_F(Pg, ConnectionLostInTheMiddleNamesTheRecord) {
    // Chunks of 5 records: the first chunk is in memory, the sixth record is
    // read from a connection that is gone.
    const std::function<void()> losses[] = {
        [] {
            // Ends every session named kdx except the one Exec itself uses, which cuts the query's
            // connection while the server stays up.
            Server->Exec(
                "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                "WHERE application_name = 'kdx' AND pid <> pg_backend_pid()");
        },
        [] { Server->StopServer(); },
    };
    const char* const notes[] = {"backend terminated", "server stopped"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(notes[i]);
        auto q = Query("SELECT id FROM big ORDER BY id", true);
        q->SetFetchSize(5);
        q->Open();
        while (q->RecNo() < 5) q->Next();
        losses[i]();
        const std::string message = ErrorOf([&] { q->Next(); });
        // The server is restarted before the checks, so a failing expectation cannot leave it
        // stopped for later tests.
        Server->Start();
        EXPECT_NE(message.find("lost while reading record 6 (after 5 records)"), std::string::npos) << message;
        EXPECT_NE(message.find("server closed the connection unexpectedly"), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        // The last record read stays; the reading has ended.
        EXPECT_EQ(q->RecNo(), 5);
        EXPECT_EQ(q->Fields(0)->AsString(), "5");
        q->Next();
        EXPECT_TRUE(q->Eof());
    }
}

TEST_F(Pg, ErrorOnTheWayKeepsTheRecordItHas) {
    // Division by zero in record 6, in the second chunk of 5.
    const std::string sql = "SELECT CASE WHEN g = 6 THEN 1 / (g - 6) ELSE g END AS v FROM generate_series(1, 9) g";
    // Reading the whole result fails at Open itself, since every row is fetched then.
    EXPECT_NE(ErrorOf([&] { Query(sql)->Open(); }).find("division by zero"), std::string::npos);  // read whole
    auto q = Query(sql, true);
    q->SetFetchSize(5);
    q->Open();
    while (q->RecNo() < 5) q->Next();
    // The message names the server's error, the record number, the records read so far, the SQL
    // and the connection string.
    EXPECT_EQ(ErrorOf([&] { q->Next(); }),
              "division by zero while reading record 6 (after 5 records) in SQL \"" + sql + "\" on database '" +
                  Server->Uri() + "'");
    EXPECT_EQ(q->RecNo(), 5);
    EXPECT_EQ(q->Fields(0)->AsString(), "5");
    q->Next();  // the reading ended with the error
    EXPECT_TRUE(q->Eof());
    // First reads again from the start, after the error ended the reading.
    q->First();  // a new transaction, from the start
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_EQ(q->Fields(0)->AsString(), "1");
}

// ---------------------------------------------------------------- reading forward

TEST_F(Pg, ReadsAHundredThousandRowsForwardInChunks) {
    auto q = Query("SELECT id, ean FROM big ORDER BY id", true);
    q->SetFetchSize(1000);
    q->Open();
    // A forward-only query reports −1 as its record count while open.
    EXPECT_EQ(q->RecordCount(), -1);
    long long sum = 0;
    int count = 0;
    bool inOrder = true;
    for (; !q->Eof(); q->Next()) {
        ++count;
        // inOrder stays true only if RecNo and the id column both equal the running count for
        // every row.
        inOrder = inOrder && q->RecNo() == count && std::stoi(q->Fields(0)->AsString()) == count;
        sum += std::stoll(q->Fields(1)->AsString());
    }
    EXPECT_EQ(count, 100000);
    EXPECT_TRUE(inOrder);
    // The padded eans parse as 1 to 100000, whose sum is 100000 × 100001 / 2 = 5000050000.
    EXPECT_EQ(sum, 100000LL * 100001 / 2);
    // First reads again from the start, the same rows (one snapshot).
    Server->Exec("DELETE FROM big WHERE id = 1");
    q->First();
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_EQ(q->Fields(1)->AsString(), "000000000001");
    // Restores the deleted row so the table again holds 100000 rows for any later use.
    Server->Exec("INSERT INTO big VALUES (1, '000000000001')");
}

TEST_F(Pg, PropertiesAndTheChoiceByName) {
    auto q = Query("SELECT id FROM products ORDER BY id");
    q->Open();
    // While open, neither the connection string nor the fetch size may change.
    EXPECT_THROW(q->SetDatabaseName("x"), EDatabaseError);
    EXPECT_THROW(q->SetFetchSize(10), EDatabaseError);
    // SetSQL on an open query closes it instead of throwing.
    q->SetSQL("SELECT part FROM products ORDER BY id");  // closes
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->SQLLines(), std::vector<std::string>{"SELECT part FROM products ORDER BY id"});
    // A fetch size of 0 is refused even on a closed query.
    EXPECT_THROW(q->SetFetchSize(0), EDatabaseError);

    for (const std::string& name : {Server->Uri(), Server->Keywords(),
                                    "postgres://kdx@/postgres?host=" + Server->SocketDir()}) {
        SCOPED_TRACE(name);
        // The returned data set is already open, and the second option makes it read forward only,
        // as the next checks expect.
        auto data = OpenDataSet(nullptr, name, "SELECT part FROM products ORDER BY id", {"", true});
        ASSERT_NE(dynamic_cast<TPgQuery*>(data.get()), nullptr);
        EXPECT_TRUE(data->IsUniDirectional());
        EXPECT_EQ(data->FieldByName("part")->DisplayText(), "HB-M8-40");
    }
    // An empty query is refused by OpenDataSet before any connection.
    EXPECT_NE(ErrorOf([] { OpenDataSet(nullptr, Server->Uri(), ""); }).find("A query is needed"), std::string::npos);

    // A query as typed into a file: closing semicolon, comments, lines.
    for (const char* sql : {"SELECT part FROM products ORDER BY id;", "SELECT part -- the part number\nFROM products\n"
                                                                       "ORDER BY id ;  \n-- end\n"}) {
        SCOPED_TRACE(sql);
        auto typed = Query(sql);
        typed->Open();
        EXPECT_EQ(typed->RecordCount(), 10);
        EXPECT_EQ(typed->Fields(0)->AsString(), "HB-M8-40");
    }
}

}  // namespace
