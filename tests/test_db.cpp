// Data access: the SQLite query data set (navigation, fields of each kind,
// errors), data sources and field data links (notifications), and
// destruction of data sets, sources and links in every order.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Db.h"

using namespace kdx;
namespace fs = std::filesystem;

namespace {

// Runs one or more statements and reports SQLite's message and the SQL on failure. An ASSERT
// inside a void helper only returns from the helper, so the calling set-up carries on after it.
void Exec(sqlite3* Db, const char* Sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(Db, Sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << "\n" << Sql;
}

// A database file in a fresh temporary directory, built once per program.
class DbFile : public ::testing::Test {
protected:
    // gtest runs this before the first test of each suite derived from DbFile, and
    // TearDownTestSuite removes the directory after that suite's last test. mkdtemp rewrites the
    // XXXXXX in place, so pattern then holds the created directory. Rows cover 8-bit text cast
    // from bytes, NULLs, an empty memo, a zero-length blob, the largest 64-bit integer and 1e20;
    // kinds has one column per declared type.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "kdx-db-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Dir = pattern;
        Path = (fs::path(Dir) / "items.db").string();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        Exec(db,
             "CREATE TABLE items(id INTEGER, price REAL, name TEXT, code VARCHAR(20), note CLOB, remark MEMO,"
             "                   body LONGTEXT, image BLOB);"
             "INSERT INTO items VALUES (1, 2.5, 'Alpha', 'A-1', 'first note', 'memo one', 'long', X'00FF41');"
             // 8-bit text bytes, an empty memo, a zero-length blob.
             "INSERT INTO items VALUES (2, 1.0, CAST(X'4772FCDF65' AS TEXT), NULL, '', NULL, NULL, X'');"
             "INSERT INTO items VALUES (3, NULL, NULL, '0042', NULL, 'm', '', NULL);"
             "INSERT INTO items VALUES (9223372036854775807, 1e20, 'Delta', '', 'n', NULL, NULL, X'01');"
             "CREATE TABLE empty(id INTEGER);"
             "CREATE TABLE kinds(a BLOB, b LONGBLOB, c MEMO, d CLOB, e NCLOB, f LONGTEXT, g LONG VARCHAR,"
             "                   h TEXT, i VARCHAR(20), j INTEGER, k REAL, l NUMERIC, m, n LONG);"
             "INSERT INTO kinds VALUES (X'01', X'02', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 7, 1.5, 3, 'm', 5);");
        sqlite3_close(db);
    }
    static void TearDownTestSuite() { fs::remove_all(Dir); }

    // Returns the query unopened on the suite's file; each test opens it when its checks need it.
    static std::unique_ptr<TSQLiteQuery> Query(const std::string& Sql, TComponent* Owner = nullptr) {
        auto q = std::make_unique<TSQLiteQuery>(Owner);
        q->SetDatabaseName(Path);
        q->SetSQL(Sql);
        return q;
    }

    // Inline statics let the set-up and the Query helper share the directory and file name without
    // out-of-class definitions.
    static inline std::string Dir;
    static inline std::string Path;
};

// Empty subclasses only group the tests into suites; each one gets the set-up above.
class DbNavigation : public DbFile {};
class DbFields : public DbFile {};
class DbErrors : public DbFile {};
class DbLinks : public DbFile {};
class DbLifetime : public DbFile {};

// A field data link that records the field's display text at each data
// change ("<none>" when the link has no field).
struct Recorder {
    // The handler captures this and checks that the sender is the link itself, so each entry in
    // Seen is one data change the link received.
    TFieldDataLink Link;
    std::vector<std::string> Seen;
    explicit Recorder(const std::string& FieldName = "name") {
        Link.SetFieldName(FieldName);
        Link.OnDataChange = [this](TObject* Sender) {
            EXPECT_EQ(Sender, &Link);
            Seen.push_back(Link.Field() ? Link.Field()->DisplayText() : "<none>");
        };
    }
};

// ---------------------------------------------------------------- navigation

TEST_F(DbNavigation, MovesBothWaysAndNotifiesOnlyWhenTheRecordChanges) {
    // A table of steps: each one performs an action, then checks the position, Bof, Eof, the id
    // and how many data changes the link received. Next at the end and Prior at the start move
    // nothing and notify nothing. First and Last always notify, even on the record they already
    // hold.
    auto q = Query("SELECT id FROM items ORDER BY id");
    TDataSource src(nullptr);
    src.SetDataSet(q.get());
    Recorder r("ID");
    r.Link.SetDataSource(&src);
    q->Open();
    ASSERT_EQ(q->RecordCount(), 4);
    EXPECT_FALSE(q->IsEmpty());

    const char* const big = "9223372036854775807";
    struct Step {
        const char* Action;
        int RecNo;
        bool Bof, Eof;
        std::string Id;
        size_t Notified;  // data changes the step causes
    };
    // Bof follows the last move, not the position: Prior from 2 to 1 leaves Bof false, and only
    // the next Prior, which stays on 1, sets it. Last sets Eof at once, and Prior from 4 clears
    // it.
    const Step steps[] = {
        {"Open", 1, true, false, "1", 1},     {"Next", 2, false, false, "2", 1}, {"Next", 3, false, false, "3", 1},
        {"Next", 4, false, false, big, 1},    {"Next", 4, false, true, big, 0},  {"Next", 4, false, true, big, 0},
        {"Prior", 3, false, false, "3", 1},   {"First", 1, true, false, "1", 1}, {"Prior", 1, true, false, "1", 0},
        {"Next", 2, false, false, "2", 1},    {"Last", 4, false, true, big, 1},  {"Last", 4, false, true, big, 1},
        {"Prior", 3, false, false, "3", 1},   {"Prior", 2, false, false, "2", 1}, {"Prior", 1, false, false, "1", 1},
        {"Prior", 1, true, false, "1", 0},    {"First", 1, true, false, "1", 1},
    };
    // Open does nothing here because the query was opened above; the first step checks the state
    // that Open left.
    const std::map<std::string, std::function<void()>> actions = {
        {"Open", [] {}},
        {"Next", [&] { q->Next(); }},
        {"Prior", [&] { q->Prior(); }},
        {"First", [&] { q->First(); }},
        {"Last", [&] { q->Last(); }},
    };
    size_t seen = 0;
    int index = 0;
    for (const Step& s : steps) {
        actions.at(s.Action)();
        SCOPED_TRACE(std::to_string(index++) + ": " + s.Action);
        EXPECT_EQ(q->RecNo(), s.RecNo);
        EXPECT_EQ(q->Bof(), s.Bof);
        EXPECT_EQ(q->Eof(), s.Eof);
        EXPECT_EQ(q->FieldByName("id")->DisplayText(), s.Id);
        // Counts only the data changes this step caused, as the difference from the count after
        // the previous step.
        EXPECT_EQ(r.Seen.size() - seen, s.Notified);
        if (s.Notified) {
            EXPECT_EQ(r.Seen.back(), s.Id);
        }
        seen = r.Seen.size();
    }
}

// Both loops end because Next past the last record sets Eof without moving, and Prior before the
// first sets Bof; each record is seen once. id < 10 leaves ids 1, 2 and 3.
TEST_F(DbNavigation, LoopsVisitEveryRecordOnceInEachDirection) {
    auto q = Query("SELECT id FROM items WHERE id < 10 ORDER BY id");
    q->Open();
    std::string forward, backward;
    for (q->First(); !q->Eof(); q->Next()) forward += q->Fields(0)->AsString();
    for (q->Last(); !q->Bof(); q->Prior()) backward += q->Fields(0)->AsString();
    EXPECT_EQ(forward, "123");
    EXPECT_EQ(backward, "321");
}

// An opened empty result still has its field list. Every move leaves RecNo 0 with Bof and Eof both
// true, and the field reads as NULL with empty text.
TEST_F(DbNavigation, EmptyResult) {
    auto q = Query("SELECT id FROM empty");
    q->Open();
    EXPECT_TRUE(q->Active());
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_EQ(q->RecordCount(), 0);
    EXPECT_EQ(q->FieldCount(), 1);
    // A pointer to each TDataSet move, so all four are checked the same way.
    for (auto move : {&TDataSet::First, &TDataSet::Next, &TDataSet::Prior, &TDataSet::Last}) {
        (q.get()->*move)();
        EXPECT_TRUE(q->Bof() && q->Eof());
        EXPECT_EQ(q->RecNo(), 0);
        EXPECT_TRUE(q->Fields(0)->IsNull());
        EXPECT_EQ(q->Fields(0)->DisplayText(), "");
    }
}

// The round before any Open and the round after Open and Close must give the same empty answers.
// Every move throws EDatabaseError with the fixed message, and SetActive(true) opens the query in
// dsBrowse at record 1.
TEST_F(DbNavigation, ClosedDataSetAnswersEmptyAndRefusesToMove) {
    auto q = Query("SELECT id FROM items");
    for (int round = 0; round < 2; ++round) {  // never opened, then opened and closed
        EXPECT_FALSE(q->Active());
        EXPECT_EQ(q->State(), TDataSetState::dsInactive);
        EXPECT_TRUE(q->Bof() && q->Eof() && q->IsEmpty());
        EXPECT_EQ(q->RecNo(), 0);
        EXPECT_EQ(q->RecordCount(), 0);
        EXPECT_EQ(q->FieldCount(), 0);
        EXPECT_EQ(q->FindField("id"), nullptr);
        for (auto move : {&TDataSet::First, &TDataSet::Next, &TDataSet::Prior, &TDataSet::Last}) {
            try {
                (q.get()->*move)();
                // Reached only when the move did not throw.
                ADD_FAILURE() << "moved on a closed data set";
            } catch (const EDatabaseError& e) {
                EXPECT_STREQ(e.what(), "Cannot perform this operation on a closed dataset");
            }
        }
        q->SetActive(true);
        EXPECT_EQ(q->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(q->RecNo(), 1);
        q->SetActive(false);
    }
}

// Open on an open query is ignored, so RecNo stays 2. Changing the database name while open throws
// and keeps the old name. Setting new SQL closes the query, and reopening starts at record 1 with
// the new columns only.
TEST_F(DbNavigation, QueryPropertiesAndReopening) {
    auto q = Query("SELECT id FROM items ORDER BY id");
    q->Open();
    q->Next();
    q->Open();  // already open: stays where it is
    EXPECT_EQ(q->RecNo(), 2);
    EXPECT_THROW(q->SetDatabaseName(Path + "x"), EDatabaseError);
    EXPECT_EQ(q->DatabaseName(), Path);
    q->SetSQL("SELECT name FROM items ORDER BY id");  // closes
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->SQL(), "SELECT name FROM items ORDER BY id");
    q->Open();
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_EQ(q->Fields(0)->FieldName(), "name");
    EXPECT_EQ(q->FindField("id"), nullptr);
}

// ---------------------------------------------------------------- reading forward

TEST_F(DbNavigation, UniDirectionalReadsForwardAndStartsOverOnFirst) {
    // Reading forward, RecordCount is -1 while the end is unknown. First reads again from the
    // start and notifies each time, even when already on record 1. The same first four steps as
    // the whole reading behave alike.
    auto q = Query("SELECT id FROM items ORDER BY id");
    q->SetUniDirectional(true);
    TDataSource src(nullptr);
    src.SetDataSet(q.get());
    Recorder r("ID");
    r.Link.SetDataSource(&src);
    q->Open();
    EXPECT_TRUE(q->IsUniDirectional());
    EXPECT_EQ(q->RecordCount(), -1);  // not known before the end
    EXPECT_FALSE(q->IsEmpty());

    const char* const big = "9223372036854775807";
    struct Step {
        const char* Action;
        int RecNo;
        bool Bof, Eof;
        std::string Id;
        size_t Notified;
    };
    const Step steps[] = {
        {"Open", 1, true, false, "1", 1},   {"Next", 2, false, false, "2", 1}, {"Next", 3, false, false, "3", 1},
        {"Next", 4, false, false, big, 1},  {"Next", 4, false, true, big, 0},  {"Next", 4, false, true, big, 0},
        {"First", 1, true, false, "1", 1},  // read again from the start
        {"First", 1, true, false, "1", 1},  {"Next", 2, false, false, "2", 1}, {"First", 1, true, false, "1", 1},
    };
    size_t seen = 0;
    int index = 0;
    for (const Step& s : steps) {
        if (s.Action == std::string("Next")) q->Next();
        if (s.Action == std::string("First")) q->First();
        SCOPED_TRACE(std::to_string(index++) + ": " + s.Action);
        EXPECT_EQ(q->RecNo(), s.RecNo);
        EXPECT_EQ(q->Bof(), s.Bof);
        EXPECT_EQ(q->Eof(), s.Eof);
        EXPECT_EQ(q->FieldByName("id")->DisplayText(), s.Id);
        EXPECT_EQ(r.Seen.size() - seen, s.Notified);
        seen = r.Seen.size();
    }
    // Backwards is refused and moves nothing.
    q->Next();
    // After the last First and the Next above, the query sits on record 2, which both refused
    // moves must leave unchanged.
    for (auto move : {&TDataSet::Prior, &TDataSet::Last}) {
        try {
            (q.get()->*move)();
            ADD_FAILURE() << "moved backwards";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), "Operation not allowed on a unidirectional dataset");
        }
        EXPECT_EQ(q->RecNo(), 2);
    }
    // The direction can change only while closed; after switching back, reading whole counts all 4
    // records.
    EXPECT_THROW(q->SetUniDirectional(false), EDatabaseError);  // only while closed
    q->Close();
    q->SetUniDirectional(false);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 4);
}

TEST_F(DbNavigation, UniDirectionalGivesTheSameFieldsAndValues) {
    // Each query read whole and read forward: the same fields, classes,
    // types and values. "later" is NULL in the first record and typed by
    // the value of the second.
    const char* const queries[] = {
        "SELECT * FROM items ORDER BY id",
        "SELECT * FROM kinds",
        "SELECT 1+1 AS two, 2.5*2 AS f, 'x'||'y' AS s, NULL AS n, X'4142' AS b",
        "SELECT id, CASE WHEN id > 1 THEN price END AS later FROM items ORDER BY id",
        "SELECT id FROM empty",
    };
    // Each pair runs the same SQL. Field names, types and blob flags must match before any record
    // is compared.
    for (const char* sql : queries) {
        SCOPED_TRACE(sql);
        auto whole = Query(sql), forward = Query(sql);
        forward->SetUniDirectional(true);
        whole->Open();
        forward->Open();
        ASSERT_EQ(forward->FieldCount(), whole->FieldCount());
        for (int i = 0; i < whole->FieldCount(); ++i) {
            const TField* a = whole->Fields(i);
            const TField* b = forward->Fields(i);
            EXPECT_EQ(b->FieldName(), a->FieldName());
            EXPECT_EQ(b->DataType(), a->DataType()) << a->FieldName();
            EXPECT_EQ(b->IsBlob(), a->IsBlob());
        }
        EXPECT_EQ(forward->IsEmpty(), whole->IsEmpty());
        // Both move in step, driven by the whole reader's Eof; the forward reader must not reach
        // Eof early. For the empty result, First sets Eof at once and the body never runs.
        for (whole->First(), forward->First(); !whole->Eof(); whole->Next(), forward->Next()) {
            ASSERT_FALSE(forward->Eof());
            EXPECT_EQ(forward->RecNo(), whole->RecNo());
            for (int i = 0; i < whole->FieldCount(); ++i) {
                EXPECT_EQ(forward->Fields(i)->IsNull(), whole->Fields(i)->IsNull());
                EXPECT_EQ(forward->Fields(i)->AsString(), whole->Fields(i)->AsString());
                EXPECT_EQ(forward->Fields(i)->DisplayText(), whole->Fields(i)->DisplayText());
            }
        }
        EXPECT_TRUE(forward->Eof());
    }
}

// Read whole, all rows are fetched at Open, so the error in record 3 fails the Open itself. Read
// forward, records 1 and 2 arrive, and the Next into 3 throws SQLite's message with the SQL
// quoted. The query stays on record 2 with its values, the next Next finds the result ended, and
// First restarts from record 1.
TEST_F(DbNavigation, UniDirectionalErrorOnTheWayKeepsTheRecordItHas) {
    // abs() of the smallest integer overflows: an error in record 3 (rowid
    // order, no sorting, so the earlier records come first).
    const std::string sql = "SELECT CASE WHEN id = 3 THEN abs(-9223372036854775807 - 1) ELSE id END AS v FROM items";
    auto q = Query(sql);
    EXPECT_THROW(q->Open(), EDatabaseError);  // read whole, the error comes at once
    q->SetUniDirectional(true);
    q->Open();
    q->Next();
    EXPECT_EQ(q->RecNo(), 2);
    try {
        q->Next();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("integer overflow in SQL \"" + sql + "\""), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(q->RecNo(), 2);
    EXPECT_EQ(q->Fields(0)->AsString(), "2");
    q->Next();  // the result ended with the error
    EXPECT_TRUE(q->Eof());
    q->First();
    EXPECT_EQ(q->Fields(0)->AsString(), "1");
}

// ---------------------------------------------------------------- fields

TEST_F(DbFields, DisplayTextAndValuesOfEveryKind) {
    // Steps to each case's record with First, then Next until RecNo matches. Memo and blob fields
    // show the upper-case label only when they hold bytes, and the title-case one when empty or
    // NULL, while AsString gives the content. Reals use SQLite's text form: 1.0 and 1.0e+20.
    auto q = Query("SELECT * FROM items ORDER BY id");
    q->Open();
    // Three bytes including a zero byte, so the length is given explicitly; the char* constructor
    // alone would stop at the zero.
    const std::string bytes("\0\xFF" "A", 3);
    struct Case {
        int RecNo;
        const char* Field;
        std::string Display, Value;
        bool Null;
    };
    const Case cases[] = {
        {1, "id", "1", "1", false},
        {4, "id", "9223372036854775807", "9223372036854775807", false},
        {1, "price", "2.5", "2.5", false},
        {2, "price", "1.0", "1.0", false},  // SQLite's text form of a real
        {4, "price", "1.0e+20", "1.0e+20", false},
        {3, "price", "", "", true},
        {1, "name", "Alpha", "Alpha", false},
        {2, "name", "Gr\xFC\xDF" "e", "Gr\xFC\xDF" "e", false},  // 8-bit bytes as stored
        {3, "name", "", "", true},
        {3, "code", "0042", "0042", false},  // text stays text
        {4, "code", "", "", false},          // empty, not NULL
        {1, "note", "(MEMO)", "first note", false},
        {2, "note", "(Memo)", "", false},
        {3, "note", "(Memo)", "", true},
        {1, "remark", "(MEMO)", "memo one", false},
        {2, "remark", "(Memo)", "", true},
        {1, "body", "(MEMO)", "long", false},
        {1, "image", "(BLOB)", bytes, false},
        {2, "image", "(Blob)", "", false},  // zero-length blob
        {3, "image", "(Blob)", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " in record " + std::to_string(c.RecNo));
        q->First();
        while (q->RecNo() < c.RecNo) q->Next();
        TField* f = q->FieldByName(c.Field);
        EXPECT_EQ(f->DisplayText(), c.Display);
        EXPECT_EQ(f->AsString(), c.Value);
        EXPECT_EQ(f->IsNull(), c.Null);
    }
}

// The declared column type chooses the field class. BLOB and LONGBLOB give blob fields; MEMO,
// CLOB, NCLOB, LONGTEXT and LONG VARCHAR give memo fields. TEXT and VARCHAR give strings, INTEGER
// and NUMERIC integers, and REAL floats. A column without a type is typed by its value, and LONG
// alone is an integer. Each field also knows its data set and its index.
TEST_F(DbFields, DeclaredTypeChoosesTheFieldClass) {
    auto q = Query("SELECT * FROM kinds");
    q->Open();
    enum Kind { Plain, Memo, Blob };
    struct Case {
        const char* Field;
        Kind Class;
        TFieldType Type;
    };
    const Case cases[] = {
        {"a", Blob, TFieldType::ftBlob},       {"b", Blob, TFieldType::ftBlob},       // BLOB, LONGBLOB
        {"c", Memo, TFieldType::ftMemo},       {"d", Memo, TFieldType::ftMemo},       // MEMO, CLOB
        {"e", Memo, TFieldType::ftMemo},       {"f", Memo, TFieldType::ftMemo},       // NCLOB, LONGTEXT
        {"g", Memo, TFieldType::ftMemo},                                              // LONG VARCHAR
        {"h", Plain, TFieldType::ftString},    {"i", Plain, TFieldType::ftString},    // TEXT, VARCHAR(20)
        {"j", Plain, TFieldType::ftInteger},   {"k", Plain, TFieldType::ftFloat},     // INTEGER, REAL
        {"l", Plain, TFieldType::ftInteger},   {"m", Plain, TFieldType::ftString},    // NUMERIC, none: by value
        {"n", Plain, TFieldType::ftInteger},                                          // LONG alone is no memo
    };
    // The table must cover every column of kinds, so no column goes unchecked.
    ASSERT_EQ(q->FieldCount(), static_cast<int>(std::size(cases)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field);
        TField* f = q->FieldByName(c.Field);
        // Memo fields derive from blob fields, so a memo field passes both casts and Memo counts
        // as non-plain below.
        const bool memo = dynamic_cast<TMemoField*>(f) != nullptr;
        const bool blob = dynamic_cast<TBlobField*>(f) != nullptr;  // memo fields are blob fields too
        EXPECT_EQ(memo, c.Class == Memo);
        EXPECT_EQ(blob, c.Class != Plain);
        EXPECT_EQ(f->IsBlob(), c.Class != Plain);
        EXPECT_EQ(f->DataType(), c.Type);
        EXPECT_EQ(f->DataSet(), q.get());
        EXPECT_EQ(q->Fields(f->Index()), f);
    }
}

// Expression columns have no declared type, so they are typed by their values and never become
// blob or memo fields. NULL gives ftUnknown with empty text, and a blob value gives ftBytes shown
// as its bytes; 2.5*2 displays 5.0.
TEST_F(DbFields, ExpressionColumnsArePlainFieldsTypedByValue) {
    auto q = Query("SELECT 1+1 AS two, 2.5*2 AS f, 'x'||'y' AS s, NULL AS n, X'4142' AS b");
    q->Open();
    struct Case {
        const char* Field;
        TFieldType Type;
        const char* Display;
    };
    const Case cases[] = {{"two", TFieldType::ftInteger, "2"}, {"f", TFieldType::ftFloat, "5.0"},
                          {"s", TFieldType::ftString, "xy"},   {"n", TFieldType::ftUnknown, ""},
                          {"b", TFieldType::ftBytes, "AB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field);
        TField* f = q->FieldByName(c.Field);
        EXPECT_EQ(dynamic_cast<TBlobField*>(f), nullptr);
        EXPECT_EQ(f->DataType(), c.Type);
        EXPECT_EQ(f->DisplayText(), c.Display);
    }
}

// Name lookups ignore letter case. FindField returns null for an unknown or empty name, while
// FieldByName throws; once the data set has a name, the message starts with it, as in Query1:
// Field 'nope' not found. An index outside 0 to FieldCount-1 throws.
TEST_F(DbFields, FindFieldAndFieldByName) {
    auto q = Query("SELECT id, name FROM items");
    q->Open();
    EXPECT_EQ(q->FindField("NAME"), q->Fields(1));
    EXPECT_EQ(q->FindField("Id"), q->Fields(0));
    EXPECT_EQ(q->FieldByName("nAmE"), q->Fields(1));
    EXPECT_EQ(q->FindField("nope"), nullptr);
    EXPECT_EQ(q->FindField(""), nullptr);
    // Returns the exception's text, or "no error" when FieldByName found the field.
    const auto message = [&](std::string_view Name) {
        try {
            q->FieldByName(Name);
        } catch (const EDatabaseError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message("nope"), "Field 'nope' not found");
    q->SetName("Query1");
    EXPECT_EQ(message("nope"), "Query1: Field 'nope' not found");
    EXPECT_THROW(q->Fields(2), EDatabaseError);
    EXPECT_THROW(q->Fields(-1), EDatabaseError);
}

// A data set of two fixed records whose field values can be announced as
// changed: the path of a single-field change.
class TwoRecords : public TDataSet {
public:
    using TDataSet::TDataSet;
    // Closes while the TwoRecords part still exists; by the time the base destructor runs, only
    // the base class is left.
    ~TwoRecords() override { Close(); }
    // Raises a field change; a null field stands for the whole record, which
    // FieldChangeReachesLinksOfThatFieldOnly relies on.
    void Changed(TField* Field) { DataEvent(TDataEvent::deFieldChange, Field); }
    // AddField is accepted only inside InternalOpen; calling it closed or open throws.
    void AddFieldNow() { AddField(std::make_unique<TField>("late", TFieldType::ftString)); }
    bool BadRecord = false;

protected:
    // Called by Open: declares two string fields, then appends records as (is-null, text) pairs in
    // field order. Record 2's b is NULL.
    void InternalOpen() override {
        AddField(std::make_unique<TField>("a", TFieldType::ftString));
        AddField(std::make_unique<TField>("b", TFieldType::ftString));
        AppendRecord({{false, "a1"}, {false, "b1"}});
        AppendRecord({{false, "a2"}, {true, ""}});
        // A record with one value for two fields, which makes Open fail.
        if (BadRecord) AppendRecord({{false, "only one"}});
    }
};

// After the failed Open the data set stays inactive and keeps no fields from the attempt.
TEST_F(DbFields, AbstractDataSetFilledByItsSubclass) {
    TwoRecords ds(nullptr);
    EXPECT_THROW(ds.AddFieldNow(), EDatabaseError);  // only while opening
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.Last();
    EXPECT_EQ(ds.FieldByName("A")->AsString(), "a2");
    EXPECT_TRUE(ds.FieldByName("b")->IsNull());
    EXPECT_THROW(ds.AddFieldNow(), EDatabaseError);
    ds.Close();
    ds.BadRecord = true;  // a record with too few values fails the Open
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 0);
}

// ---------------------------------------------------------------- errors

// What SQLite itself says about running Sql on the file at DbPath.
std::string SqliteSays(const std::string& DbPath, const std::string& Sql) {
    // Opens the file read-only, then prepares and steps the SQL, returning sqlite3_errmsg from the
    // first stage that fails. It returns an empty string when a row comes back. finalize and close
    // accept the null handles left by an earlier failure, and a read-only open never creates a
    // missing file.
    sqlite3* db = nullptr;
    std::string message;
    if (sqlite3_open_v2(DbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        message = sqlite3_errmsg(db);
    } else {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, Sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            message = sqlite3_errmsg(db);
        else if (sqlite3_step(stmt) != SQLITE_ROW)
            message = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return message;
}

// Every case runs twice, reading whole and forward. Each Open must throw with all the listed parts
// (cause, SQL, file), leave the query inactive without fields, and send no data change to the
// linked Recorder. The cases not marked FromSqlite are refused by the query itself: several
// statements, trailing text that is not a statement, no result set, only a comment, and no file
// name.
TEST_F(DbErrors, OpenFailuresCarryTheCauseAndTheContext) {
    const std::string missing = (fs::path(Dir) / "missing.db").string();
    const std::string text = (fs::path(Dir) / "plain.txt").string();
    // Plain text, so SQLite rejects the file as not a database.
    std::ofstream(text) << "this is not a database file, just some text long enough to fill a header page\n";
    struct Case {
        std::string File, Sql;
        bool FromSqlite;  // the message includes SQLite's own error message
        std::vector<std::string> Parts;
    };
    const Case cases[] = {
        {missing, "SELECT 1", true, {"unable to open database file", missing}},
        {text, "SELECT * FROM items", true, {"file is not a database", text}},
        {Path, "SELEC id FROM items", true, {"syntax error", "SELEC id FROM items", Path}},
        {Path, "SELECT * FROM nothere", true, {"no such table: nothere", "SELECT * FROM nothere"}},
        {Path, "SELECT nocol FROM items", true, {"no such column: nocol"}},
        {Path, "INSERT INTO items(id) VALUES (5) RETURNING id", true, {"readonly database"}},
        {Path, "SELECT 1; SELECT 2", false, {"More than one statement", "SELECT 1; SELECT 2"}},
        {Path, "SELECT 1; nonsense", false, {"syntax error", "SELECT 1; nonsense"}},
        {Path, "CREATE TABLE t(x)", false, {"returns no result set"}},
        {Path, " -- nothing", false, {"No statement"}},
        {"", "SELECT 1", false, {"No database file name given"}},
    };
    for (const bool forward : {false, true}) {  // read whole, and forward
        for (const Case& c : cases) {
            SCOPED_TRACE(c.File + ": " + c.Sql + (forward ? " (unidirectional)" : ""));
            TSQLiteQuery q(nullptr);
            q.SetUniDirectional(forward);
            q.SetDatabaseName(c.File);
            q.SetSQL(c.Sql);
            TDataSource src(nullptr);
            src.SetDataSet(&q);
            Recorder r;
            r.Link.SetDataSource(&src);
            std::string message;
            try {
                q.Open();
            } catch (const EDatabaseError& e) {
                message = e.what();
            }
            ASSERT_FALSE(message.empty()) << "no error";
            for (const std::string& part : c.Parts) EXPECT_NE(message.find(part), std::string::npos) << message;
            if (c.FromSqlite) {
                // SQLite's own text for the same file and SQL must appear whole inside the query's
                // message.
                EXPECT_NE(message.find(SqliteSays(c.File, c.Sql)), std::string::npos) << message;
            }
            EXPECT_FALSE(q.Active());
            EXPECT_EQ(q.FieldCount(), 0);
            EXPECT_TRUE(r.Seen.empty());
            EXPECT_FALSE(r.Link.Active());
        }
    }
    // Neither the failed Opens nor SqliteSays may create the missing file.
    EXPECT_FALSE(fs::exists(missing));  // never created
    // After a failure the same data set opens once the cause is gone.
    TSQLiteQuery q(nullptr);
    q.SetDatabaseName(Path);
    q.SetSQL("SELECT * FROM nothere");
    // The failed Open leaves the query closed with its settings, so new SQL alone is enough to
    // open it next.
    EXPECT_THROW(q.Open(), EDatabaseError);
    q.SetSQL("SELECT name FROM items ORDER BY id");
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsString(), "Alpha");
}

// ---------------------------------------------------------------- links

TEST_F(DbLinks, DataChangeOnEveryRecordAndFieldChangeOnlyWhileAttached) {
    auto q = Query("SELECT id, name FROM items ORDER BY id");
    TDataSource src(nullptr);
    Recorder r("name");
    struct Step {
        const char* What;
        std::function<void()> Do;
        std::vector<std::string> Adds;
        bool Active;
    };
    const std::string gruesse = "Gr\xFC\xDF" "e";
    const Step steps[] = {
        {"field name without source", [&] { r.Link.SetFieldName("id"); }, {}, false},
        {"source without data set", [&] { r.Link.SetDataSource(&src); }, {}, false},
        {"closed data set", [&] { src.SetDataSet(q.get()); }, {}, false},
        {"field name while inactive", [&] { r.Link.SetFieldName("name"); }, {}, false},
        {"open", [&] { q->Open(); }, {"Alpha"}, true},
        {"next", [&] { q->Next(); }, {gruesse}, true},
        {"other field", [&] { r.Link.SetFieldName("ID"); }, {"2"}, true},
        {"same field name", [&] { r.Link.SetFieldName("ID"); }, {}, true},
        {"missing field", [&] { r.Link.SetFieldName("nope"); }, {"<none>"}, true},
        {"back to name", [&] { r.Link.SetFieldName("name"); }, {gruesse}, true},
        {"last", [&] { q->Last(); }, {"Delta"}, true},
        {"next at the end", [&] { q->Next(); }, {}, true},
        {"prior", [&] { q->Prior(); }, {""}, true},
        {"first", [&] { q->First(); }, {"Alpha"}, true},
        {"close", [&] { q->Close(); }, {"<none>"}, false},
        {"reopen", [&] { q->Open(); }, {"Alpha"}, true},
        {"data set taken away", [&] { src.SetDataSet(nullptr); }, {"<none>"}, false},
        {"data set given back", [&] { src.SetDataSet(q.get()); }, {"Alpha"}, true},
        {"new query text closes", [&] { q->SetSQL("SELECT 'x' AS name"); }, {"<none>"}, false},
        {"open the new query", [&] { q->Open(); }, {"x"}, true},
        {"detach", [&] { r.Link.SetDataSource(nullptr); }, {"<none>"}, false},
        {"move after detaching", [&] { q->First(); }, {}, false},
        {"close after detaching", [&] { q->Close(); }, {}, false},
        {"open after detaching", [&] { q->Open(); }, {}, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.What);
        const size_t before = r.Seen.size();
        s.Do();
        // Only the texts this step added are compared.
        EXPECT_EQ(std::vector<std::string>(r.Seen.begin() + static_cast<long>(before), r.Seen.end()), s.Adds);
        EXPECT_EQ(r.Link.Active(), s.Active);
        // The link has a field exactly while it is active and the name exists in the query.
        EXPECT_EQ(r.Link.Field() != nullptr, s.Active && r.Link.FieldName() != "nope");
    }
    EXPECT_EQ(r.Link.DataSource(), nullptr);
    EXPECT_EQ(r.Link.DataSet(), nullptr);
    EXPECT_EQ(src.DataLinkCount(), 0);
}

// The source reports whole-record changes with a null field. Open, Next and Last count; Next at
// the end moves nothing and Close is no event of the source, so three in all. Links are listed in
// the order they joined, and each hears the Open once.
TEST_F(DbLinks, DataSourceEventAndLinkList) {
    auto q = Query("SELECT id FROM items ORDER BY id");
    TDataSource src(nullptr);
    std::vector<TField*> fields;
    src.OnDataChange = [&](TObject* Sender, TField* Field) {
        EXPECT_EQ(Sender, &src);
        fields.push_back(Field);
    };
    src.SetDataSet(q.get());
    EXPECT_EQ(q->DataSourceCount(), 1);
    EXPECT_EQ(src.State(), TDataSetState::dsInactive);
    q->Open();  // becoming active
    EXPECT_EQ(src.State(), TDataSetState::dsBrowse);
    q->Next();
    q->Last();
    q->Next();  // no move
    q->Close();
    EXPECT_EQ(fields, (std::vector<TField*>{nullptr, nullptr, nullptr}));

    Recorder a("id"), b("id");
    a.Link.SetDataSource(&src);
    b.Link.SetDataSource(&src);
    ASSERT_EQ(src.DataLinkCount(), 2);
    EXPECT_EQ(src.DataLinks(0), &a.Link);
    EXPECT_EQ(src.DataLinks(1), &b.Link);
    q->Open();
    EXPECT_EQ(a.Seen, std::vector<std::string>{"1"});
    EXPECT_EQ(b.Seen, std::vector<std::string>{"1"});
}

TEST_F(DbLinks, FieldChangeReachesLinksOfThatFieldOnly) {
    TwoRecords ds(nullptr);
    TDataSource src(nullptr);
    src.SetDataSet(&ds);
    std::vector<TField*> fields;
    src.OnDataChange = [&](TObject*, TField* Field) { fields.push_back(Field); };
    Recorder a("a"), b("b");
    a.Link.SetDataSource(&src);
    b.Link.SetDataSource(&src);
    // While closed, the data set reports no change to the source or its links.
    ds.Changed(nullptr);  // closed: nobody hears it
    EXPECT_TRUE(fields.empty());
    ds.Open();
    fields.clear();
    a.Seen.clear();
    b.Seen.clear();
    // A change of one field reaches only the links bound to it, and the source hears it with that
    // field.
    ds.Changed(ds.FieldByName("a"));
    EXPECT_EQ(a.Seen, std::vector<std::string>{"a1"});
    EXPECT_TRUE(b.Seen.empty());
    EXPECT_EQ(fields, std::vector<TField*>{ds.FieldByName("a")});
    // A null field is a change of the whole record and reaches every link.
    ds.Changed(nullptr);  // the whole record
    EXPECT_EQ(a.Seen.size(), 2u);
    EXPECT_EQ(b.Seen, std::vector<std::string>{"b1"});
}

// Leaving an active source is one data change with no field, and joining the open q2 is another,
// bound by a name that differs only in case. A source without a data set leaves the link inactive.
// Setting the same source again changes nothing, so Seen stays at 4.
TEST_F(DbLinks, MovingToAnotherSourceFollowsItsDataSet) {
    auto q1 = Query("SELECT name FROM items ORDER BY id");
    auto q2 = Query("SELECT 'other' AS NAME");
    TDataSource s1(nullptr), s2(nullptr), idle(nullptr);
    s1.SetDataSet(q1.get());
    s2.SetDataSet(q2.get());
    q1->Open();
    q2->Open();
    Recorder r;
    r.Link.SetDataSource(&s1);
    EXPECT_EQ(r.Seen, std::vector<std::string>{"Alpha"});
    r.Link.SetDataSource(&s2);  // leaves one active source, joins another
    EXPECT_EQ(r.Seen, (std::vector<std::string>{"Alpha", "<none>", "other"}));
    EXPECT_EQ(r.Link.Field()->DataSet(), q2.get());
    EXPECT_EQ(s1.DataLinkCount(), 0);
    r.Link.SetDataSource(&idle);  // a source without data set
    EXPECT_EQ(r.Seen.back(), "<none>");
    r.Link.SetDataSource(&idle);
    EXPECT_EQ(r.Seen.size(), 4u);
}

TEST_F(DbLinks, HandlerMayDestroyAnotherLink) {
    auto q = Query("SELECT id FROM items ORDER BY id");
    TDataSource src(nullptr);
    src.SetDataSet(q.get());
    auto first = std::make_unique<Recorder>("id");
    auto second = std::make_unique<Recorder>("id");
    first->Link.SetDataSource(&src);
    second->Link.SetDataSource(&src);
    // Replaces the Recorder's handler: the first link's notification destroys the second link in
    // the middle of the source's walk.
    first->Link.OnDataChange = [&](TObject*) { second.reset(); };
    q->Open();
    // The walk must skip the destroyed link, leaving one link, and later moves must still work.
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(src.DataLinkCount(), 1);
    q->Next();
    EXPECT_EQ(q->RecNo(), 2);
}

TEST_F(DbLinks, LinksComingAndGoingDuringANotificationKeepTheirOrder) {
    // A handler destroys two later links and adds one: the walk skips the
    // destroyed, does not visit the new one, and the list keeps its order.
    auto q = Query("SELECT id FROM items ORDER BY id");
    TDataSource src(nullptr);
    src.SetDataSet(q.get());
    std::vector<std::unique_ptr<Recorder>> r;
    for (int i = 0; i < 5; ++i) {
        r.push_back(std::make_unique<Recorder>("id"));
        r.back()->Link.SetDataSource(&src);
    }
    q->Open();
    std::unique_ptr<Recorder> added;
    // Runs on the first Next after Open: it destroys r[2] and r[3], adds a link, then clears its
    // own handler so it acts once.
    r[1]->Link.OnDataChange = [&](TObject*) {
        r[2].reset();
        r[3].reset();
        added = std::make_unique<Recorder>("id");
        added->Link.SetDataSource(&src);
        r[1]->Link.OnDataChange = nullptr;
    };
    q->Next();
    EXPECT_EQ(r[4]->Seen, (std::vector<std::string>{"1", "2"}));
    // The added link hears record 2 once, on joining the open source, and not again from the walk
    // that was under way.
    EXPECT_EQ(added->Seen, std::vector<std::string>{"2"}) << "once, as it joined the open source";
    ASSERT_EQ(src.DataLinkCount(), 4);
    const std::vector<TDataLink*> order = {&r[0]->Link, &r[1]->Link, &r[4]->Link, &added->Link};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(src.DataLinks(i), order[size_t(i)]);
    q->Next();
    EXPECT_EQ(r[0]->Seen.back(), "3");
    EXPECT_EQ(added->Seen, (std::vector<std::string>{"2", "3"}));
}

// ---------------------------------------------------------------- lifetime

// Data set, source and link, destroyed in all six orders; after each
// destruction the survivors hold no pointer to what went.
TEST_F(DbLifetime, AnyDestructionOrderLeavesNoDanglingPointer) {
    // The enum values 0, 1 and 2 start sorted, so next_permutation goes through all six orders
    // before returning false; the trace shows them as, for example, 012.
    enum Part { DataSet, Source, Link };
    std::array<int, 3> order = {DataSet, Source, Link};
    do {
        SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
        auto q = Query("SELECT name FROM items ORDER BY id");
        auto src = std::make_unique<TDataSource>(nullptr);
        auto r = std::make_unique<Recorder>();
        int sourceEvents = 0;
        src->OnDataChange = [&](TObject*, TField*) { ++sourceEvents; };
        src->SetDataSet(q.get());
        r->Link.SetDataSource(src.get());
        q->Open();
        ASSERT_EQ(r->Seen, std::vector<std::string>{"Alpha"});
        ASSERT_EQ(sourceEvents, 1);
        for (int part : order) {
            switch (part) {
                case DataSet: q.reset(); break;
                case Source: src.reset(); break;
                case Link: r.reset(); break;
            }
            if (src) {
                EXPECT_EQ(src->DataSet(), q.get());
                EXPECT_EQ(src->DataLinkCount(), r ? 1 : 0);
            }
            if (q) {
                EXPECT_EQ(q->DataSourceCount(), src ? 1 : 0);
            }
            if (r) {
                EXPECT_EQ(r->Link.DataSource(), src.get());
                EXPECT_EQ(r->Link.Active(), q && src);
                EXPECT_EQ(r->Link.Field() != nullptr, q && src);
                // Losing the data set or the source is a data change for the link.
                EXPECT_EQ(r->Seen.back(), q && src ? "Alpha" : "<none>");
                EXPECT_LE(r->Seen.size(), 2u);
            }
            // The source's only event stays the Open; destroying an open data set does not raise
            // another.
            EXPECT_EQ(sourceEvents, 1);  // closing is no event of the source
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(DbLifetime, OwnerTreeAndFreeNotification) {
    // Data set and source on one form, the link outside it.
    {
        auto form = std::make_unique<TComponent>(nullptr);
        auto* q = new TSQLiteQuery(form.get());
        q->SetDatabaseName(Path);
        q->SetSQL("SELECT name FROM items");
        auto* src = new TDataSource(form.get());
        src->SetDataSet(q);
        Recorder r;
        r.Link.SetDataSource(src);
        q->Open();
        form.reset();
        EXPECT_EQ(r.Link.DataSource(), nullptr);
        EXPECT_FALSE(r.Link.Active());
        EXPECT_EQ(r.Seen.back(), "<none>");
    }
    // Data set on another form than its source: the source hears of its end.
    {
        auto dataModule = std::make_unique<TComponent>(nullptr);
        auto form = std::make_unique<TComponent>(nullptr);
        auto* q = new TSQLiteQuery(dataModule.get());
        auto* src = new TDataSource(form.get());
        src->SetDataSet(q);
        // Destroying the data module destroys the query, and the source on the other form must
        // clear its pointer to it.
        dataModule.reset();
        EXPECT_EQ(src->DataSet(), nullptr);
    }
    // Removing the data set from the source's owner drops it as well.
    {
        TComponent form(nullptr);
        auto* src = new TDataSource(&form);
        auto* q = new TSQLiteQuery(&form);
        src->SetDataSet(q);
        // RemoveComponent takes the query out of the form without destroying it. The source still
        // drops it and the query keeps no sources, so it must be deleted by hand, since the form
        // no longer owns it.
        form.RemoveComponent(q);
        EXPECT_EQ(src->DataSet(), nullptr);
        EXPECT_EQ(q->DataSourceCount(), 0);
        delete q;
    }
}

}  // namespace
