// TSQLiteQuery: runs one SQL query on an SQLite database file through the
// SQLite C API and hands the result to TDataSet as fields and records.

#include <sqlite3.h>

#include "platform/classes/TypInfo.h"
#include "platform/db/DataSets.h"
#include "platform/db/TypeNames.h"

namespace kdx {

namespace {

struct CloseDatabase {
    void operator()(sqlite3* Db) const { sqlite3_close(Db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* Stmt) const { sqlite3_finalize(Stmt); }
};
using DatabasePtr = std::unique_ptr<sqlite3, CloseDatabase>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// How long a query waits for another connection's write lock.
constexpr int kBusyTimeoutMs = 2000;
// The page cache of a unidirectional query's connection, in KiB (SQLite's
// default is 2000 KiB).
constexpr const char* kCursorCacheSize = "PRAGMA cache_size = -128";

using db::ClassOf;
using db::FieldClass;
using db::Has;
using db::Upper;

// The data type of a plain field: from the declared type by SQLite's
// affinity rules, or, where that says nothing definite (no declared type,
// NUMERIC affinity), from the storage class of the first non-NULL value.
TFieldType PlainTypeOf(const std::string& Decl, int FirstStorageClass) {
    if (Has(Decl, "INT")) return TFieldType::ftInteger;
    if (Has(Decl, "CHAR") || Has(Decl, "TEXT")) return TFieldType::ftString;
    if (Has(Decl, "REAL") || Has(Decl, "FLOA") || Has(Decl, "DOUB")) return TFieldType::ftFloat;
    switch (FirstStorageClass) {
        case SQLITE_INTEGER: return TFieldType::ftInteger;
        case SQLITE_FLOAT: return TFieldType::ftFloat;
        case SQLITE_TEXT: return TFieldType::ftString;
        case SQLITE_BLOB: return TFieldType::ftBytes;
        default: return TFieldType::ftUnknown;
    }
}

constinit const TPropInfo kSQLiteQueryProperties[] = {
    Published<&TSQLiteQuery::DatabaseName, &TSQLiteQuery::SetDatabaseName>("DatabaseName", StringTypeInfo),
    Published<&TSQLiteQuery::SQLLines, &TSQLiteQuery::SetSQLLines>("SQL", StringsTypeInfo),
};

}  // namespace

constinit const TClassInfo TSQLiteQuery::ClassInfo =
    ComponentClassInfo<TSQLiteQuery>("TSQLiteQuery", TDataSet::ClassInfo, kSQLiteQueryProperties);

TSQLiteQuery::TSQLiteQuery(TComponent* AOwner) : TDataSet(AOwner) {}

void TSQLiteQuery::SetDatabaseName(const std::string& Value) {
    if (Value == FDatabaseName) return;
    CheckInactive();
    FDatabaseName = Value;
}

void TSQLiteQuery::SetSQL(const std::string& Value) {
    if (Value == FSQL) return;
    Close();
    FSQL = Value;
}

std::vector<std::string> TSQLiteQuery::SQLLines() const {
    std::vector<std::string> lines;
    if (FSQL.empty()) return lines;
    for (size_t start = 0;;) {
        const size_t end = FSQL.find('\n', start);
        lines.push_back(FSQL.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

void TSQLiteQuery::SetSQLLines(const std::vector<std::string>& Value) {
    std::string text;
    for (size_t i = 0; i < Value.size(); ++i) text += (i ? "\n" : "") + Value[i];
    SetSQL(text);
}

namespace {

// Copies the statement's current row into Values (one per column).
void ReadRow(sqlite3_stmt* Stmt, std::vector<TFieldValue>& Values) {
    for (int i = 0; i < static_cast<int>(Values.size()); ++i) {
        TFieldValue& v = Values[static_cast<size_t>(i)];
        const int type = sqlite3_column_type(Stmt, i);
        v.Null = type == SQLITE_NULL;
        v.Data.clear();
        if (v.Null) continue;
        // Blobs as their raw bytes; numbers and text as SQLite's text form
        // (the pointer first, then its length, as SQLite requires).
        const void* data = type == SQLITE_BLOB ? sqlite3_column_blob(Stmt, i)
                                               : static_cast<const void*>(sqlite3_column_text(Stmt, i));
        const int bytes = sqlite3_column_bytes(Stmt, i);
        if (data && bytes > 0) v.Data.assign(static_cast<const char*>(data), static_cast<size_t>(bytes));
    }
}

}  // namespace

struct TSQLiteQuery::Cursor {
    DatabasePtr Db;
    StatementPtr Stmt;
    bool Done = false;  // the last step ended the result (or failed): no stepping until a rewind
};

TSQLiteQuery::~TSQLiteQuery() { Close(); }

void TSQLiteQuery::InternalOpen() {
    if (FDatabaseName.empty()) throw EDatabaseError(ErrorText("No database file name given"));

    // Read-only: a missing file is an error, never silently created.
    sqlite3* raw = nullptr;
    const int openRc = sqlite3_open_v2(FDatabaseName.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    DatabasePtr db(raw);
    if (openRc != SQLITE_OK)
        throw EDatabaseError(ErrorText("Cannot open database '" + MaskPassword(FDatabaseName) +
                                       "': " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(openRc))));
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    // A cursor reads each database page about once: a small page cache
    // keeps its memory the same for a small database and a large one.
    if (IsUniDirectional()) sqlite3_exec(db.get(), kCursorCacheSize, nullptr, nullptr, nullptr);

    const auto sqlError = [&](const std::string& What) { return EDatabaseError(SqlErrorText(What)); };

    // Compile the statement, and make sure nothing but blanks and comments
    // follows it: a second statement would otherwise be ignored unseen.
    const char* tail = nullptr;
    sqlite3_stmt* rawStmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), FSQL.data(), static_cast<int>(FSQL.size()), &rawStmt, &tail) != SQLITE_OK)
        throw sqlError(sqlite3_errmsg(db.get()));
    StatementPtr stmt(rawStmt);
    if (!stmt) throw sqlError("No statement");
    const char* const end = FSQL.data() + FSQL.size();
    if (tail && tail < end) {
        sqlite3_stmt* rawRest = nullptr;
        const int rc = sqlite3_prepare_v2(db.get(), tail, static_cast<int>(end - tail), &rawRest, nullptr);
        StatementPtr rest(rawRest);
        if (rc != SQLITE_OK) throw sqlError(sqlite3_errmsg(db.get()));
        if (rest) throw sqlError("More than one statement");
    }

    const int columns = sqlite3_column_count(stmt.get());
    if (columns == 0) throw sqlError("The statement returns no result set");

    // Declared types are known after compiling; read them before stepping.
    std::vector<std::string> decls(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) decls[static_cast<size_t>(i)] = Upper(sqlite3_column_decltype(stmt.get(), i));

    // A plain column without a definite declared type takes the storage
    // class of its first non-NULL value.
    std::vector<bool> byValue(static_cast<size_t>(columns));
    int untyped = 0;
    for (int i = 0; i < columns; ++i) {
        const std::string& decl = decls[static_cast<size_t>(i)];
        byValue[static_cast<size_t>(i)] =
            ClassOf(decl) == FieldClass::Plain && PlainTypeOf(decl, SQLITE_NULL) == TFieldType::ftUnknown;
        untyped += byValue[static_cast<size_t>(i)];
    }
    std::vector<int> firstClass(static_cast<size_t>(columns), SQLITE_NULL);
    const auto noteClasses = [&] {
        for (int i = 0; i < columns && untyped > 0; ++i) {
            int& first = firstClass[static_cast<size_t>(i)];
            if (!byValue[static_cast<size_t>(i)] || first != SQLITE_NULL) continue;
            first = sqlite3_column_type(stmt.get(), i);
            untyped -= first != SQLITE_NULL;
        }
    };

    std::vector<std::vector<TFieldValue>> rows;
    int rc = SQLITE_DONE;
    if (IsUniDirectional()) {
        // Step only as far as the types need, then start over: the records
        // are read as the data set moves.
        while (untyped > 0 && (rc = sqlite3_step(stmt.get())) == SQLITE_ROW) noteClasses();
        if (untyped > 0 && rc != SQLITE_DONE) throw sqlError(sqlite3_errmsg(db.get()));
        sqlite3_reset(stmt.get());
    } else {
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            noteClasses();
            rows.emplace_back(static_cast<size_t>(columns));
            ReadRow(stmt.get(), rows.back());
        }
        if (rc != SQLITE_DONE) throw sqlError(sqlite3_errmsg(db.get()));
    }

    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(stmt.get(), i);
        std::string fieldName = name ? name : "";
        const std::string& decl = decls[static_cast<size_t>(i)];
        switch (ClassOf(decl)) {
            case FieldClass::Blob: AddField(std::make_unique<TBlobField>(std::move(fieldName))); break;
            case FieldClass::Memo: AddField(std::make_unique<TMemoField>(std::move(fieldName))); break;
            case FieldClass::Plain:
                AddField(std::make_unique<TField>(std::move(fieldName),
                                                  PlainTypeOf(decl, firstClass[static_cast<size_t>(i)])));
                break;
        }
    }
    if (IsUniDirectional()) {
        FCursor = std::make_unique<Cursor>();
        FCursor->Db = std::move(db);
        FCursor->Stmt = std::move(stmt);
    }
    for (auto& row : rows) AppendRecord(std::move(row));
}

void TSQLiteQuery::InternalClose() { FCursor.reset(); }

std::string TSQLiteQuery::SqlErrorText(const std::string& What) const {
    return ErrorText(What + " in SQL \"" + FSQL + "\" on database '" + MaskPassword(FDatabaseName) + "'");
}

bool TSQLiteQuery::InternalFetch(std::vector<TFieldValue>& Values) {
    if (!FCursor || FCursor->Done) return false;
    const int rc = sqlite3_step(FCursor->Stmt.get());
    if (rc == SQLITE_ROW) {
        ReadRow(FCursor->Stmt.get(), Values);
        return true;
    }
    // Stepping on after the end or an error would start the query over.
    FCursor->Done = true;
    if (rc == SQLITE_DONE) return false;
    throw EDatabaseError(SqlErrorText(sqlite3_errmsg(FCursor->Db.get())));
}

void TSQLiteQuery::InternalRewind() {
    if (!FCursor) return;
    sqlite3_reset(FCursor->Stmt.get());
    FCursor->Done = false;
}

}  // namespace kdx
