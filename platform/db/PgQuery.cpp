// TPgQuery: runs one SQL query on a PostgreSQL server through libpq, reading
// its rows through a cursor in chunks.

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/classes/TypInfo.h"
#include "platform/db/DataSets.h"
#include "platform/db/TypeNames.h"

namespace kdx {

namespace {

struct FinishConnection {
    void operator()(PGconn* Conn) const { PQfinish(Conn); }
};
struct ClearResult {
    void operator()(PGresult* Result) const { PQclear(Result); }
};
using ConnectionPtr = std::unique_ptr<PGconn, FinishConnection>;
using ResultPtr = std::unique_ptr<PGresult, ClearResult>;

constexpr const char* kCursorName = "kdx_cursor";
constexpr const char* kConnectTimeoutSeconds = "10";

// The session settings that make values come out in the forms described in
// the header, whatever the server's configuration says.
constexpr const char* kBeginTransaction =
    "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; "
    "SET LOCAL DateStyle = 'ISO, YMD'; SET LOCAL bytea_output = 'hex'; SET LOCAL extra_float_digits = 1";

// Type OIDs of the built-in types (fixed in the server's catalog).
enum : Oid {
    kBoolOid = 16,
    kByteaOid = 17,
    kInt8Oid = 20,
    kInt2Oid = 21,
    kInt4Oid = 23,
    kOidOid = 26,
    kFloat4Oid = 700,
    kFloat8Oid = 701,
    kMoneyOid = 790,
    kDateOid = 1082,
    kTimeOid = 1083,
    kTimestampOid = 1114,
    kTimestampTzOid = 1184,
    kTimeTzOid = 1266,
    kNumericOid = 1700,
};

// How a column's text from the server becomes the field's value.
enum class Decode : uint8_t { Text, Float, Boolean, Bytea };

struct Column {
    Decode How = Decode::Text;
};

TFieldType PlainTypeOf(Oid Type) {
    switch (Type) {
        case kInt2Oid: return TFieldType::ftSmallint;
        case kInt4Oid:
        case kInt8Oid:
        case kOidOid: return TFieldType::ftInteger;
        case kFloat4Oid:
        case kFloat8Oid: return TFieldType::ftFloat;
        case kNumericOid: return TFieldType::ftBCD;
        case kMoneyOid: return TFieldType::ftCurrency;
        case kBoolOid: return TFieldType::ftBoolean;
        case kDateOid: return TFieldType::ftDate;
        case kTimeOid:
        case kTimeTzOid: return TFieldType::ftTime;
        case kTimestampOid:
        case kTimestampTzOid: return TFieldType::ftDateTime;
        default: return TFieldType::ftString;
    }
}

// A message of libpq or the server on one line: line breaks and the tabs
// that indent continuation lines become single spaces.
std::string OneLine(const char* Text) {
    std::string out;
    bool space = false;
    for (const char* p = Text ? Text : ""; *p; ++p) {
        if (*p == '\n' || *p == '\r' || *p == '\t' || *p == ' ') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += *p;
    }
    return out;
}

// The server's primary message of a failed result, or libpq's message.
std::string MessageOf(const PGresult* Result, PGconn* Conn) {
    const char* primary = Result ? PQresultErrorField(Result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary && *primary) return OneLine(primary);
    const char* message = Result ? PQresultErrorMessage(Result) : nullptr;
    if (message && *message) return OneLine(message);
    return OneLine(PQerrorMessage(Conn));
}

bool Succeeded(const PGresult* Result, ExecStatusType Expected) {
    return Result && PQresultStatus(Result) == Expected;
}

// A REAL as SQLite writes it: 15 significant digits, and a ".0" wherever
// the digits alone would read as an integer ("1.0", "1.0e+20").
std::string SqliteRealText(const std::string& ServerText) {
    if (ServerText == "NaN") return "NaN";
    const double v = std::strtod(ServerText.c_str(), nullptr);
    if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    std::string text = buffer;
    const size_t e = text.find('e');
    const std::string digits = text.substr(0, e);
    if (digits.find('.') == std::string::npos) text.insert(e == std::string::npos ? text.size() : e, ".0");
    return text;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of a bytea value in hex output ("\x0041ff").
bool UnhexBytea(const char* Text, int Length, std::string& Out) {
    Out.clear();
    if (Length < 2 || Text[0] != '\\' || Text[1] != 'x' || Length % 2 != 0) return false;
    Out.reserve(static_cast<size_t>(Length - 2) / 2);
    for (int i = 2; i < Length; i += 2) {
        const int hi = HexValue(Text[i]), lo = HexValue(Text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        Out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// "{1,2,3}": an array literal for a query parameter.
template <typename T>
std::string ArrayLiteral(const std::vector<T>& Items) {
    std::string text = "{";
    for (size_t i = 0; i < Items.size(); ++i) text += (i ? "," : "") + std::to_string(Items[i]);
    return text + "}";
}

std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> lines;
    if (Text.empty()) return lines;
    for (size_t start = 0;;) {
        const size_t end = Text.find('\n', start);
        lines.push_back(Text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& Lines) {
    std::string text;
    for (size_t i = 0; i < Lines.size(); ++i) text += (i ? "\n" : "") + Lines[i];
    return text;
}

constinit const TPropInfo kPgQueryProperties[] = {
    Published<&TPgQuery::DatabaseName, &TPgQuery::SetDatabaseName>("DatabaseName", StringTypeInfo),
    Published<&TPgQuery::SQLLines, &TPgQuery::SetSQLLines>("SQL", StringsTypeInfo),
    Published<&TPgQuery::FetchSize, &TPgQuery::SetFetchSize>("FetchSize", IntegerTypeInfo, 1000),
};

}  // namespace

constinit const TClassInfo TPgQuery::ClassInfo =
    ComponentClassInfo<TPgQuery>("TPgQuery", TDataSet::ClassInfo, kPgQueryProperties);

struct TPgQuery::Connection {
    ConnectionPtr Conn;
    std::vector<Column> Columns;
    ResultPtr Chunk;   // the rows of the last FETCH
    int ChunkRow = 0;  // the next row of Chunk to hand out
    bool Done = false;  // the cursor gave its last row (or failed): nothing more until a rewind
    long long Read = 0;  // rows handed out since the cursor was declared
};

TPgQuery::TPgQuery(TComponent* AOwner) : TDataSet(AOwner) {}

TPgQuery::~TPgQuery() { Close(); }

void TPgQuery::SetDatabaseName(const std::string& Value) {
    if (Value == FDatabaseName) return;
    CheckInactive();
    FDatabaseName = Value;
}

void TPgQuery::SetSQL(const std::string& Value) {
    if (Value == FSQL) return;
    Close();
    FSQL = Value;
}

std::vector<std::string> TPgQuery::SQLLines() const { return SplitLines(FSQL); }

void TPgQuery::SetSQLLines(const std::vector<std::string>& Value) { SetSQL(JoinLines(Value)); }

void TPgQuery::SetFetchSize(int Value) {
    if (Value == FFetchSize) return;
    CheckInactive();
    if (Value < 1) throw EDatabaseError(Secretless("FetchSize must be at least 1, not " + std::to_string(Value)));
    FFetchSize = Value;
}

namespace {

// Runs Sql, which must end in Expected; throws with the server's message.
ResultPtr Run(PGconn* Conn, const std::string& Sql, ExecStatusType Expected,
              const std::function<EDatabaseError(const std::string&)>& Error) {
    ResultPtr result(PQexec(Conn, Sql.c_str()));
    if (!Succeeded(result.get(), Expected)) throw Error(MessageOf(result.get(), Conn));
    return result;
}

// Declares the cursor over the query. The extended protocol takes exactly
// one statement, so a second one after the query is refused, not run.
void DeclareCursor(PGconn* Conn, const std::string& Sql,
                   const std::function<EDatabaseError(const std::string&)>& Error) {
    const std::string declare = std::string("DECLARE ") + kCursorName + " NO SCROLL CURSOR FOR " + Sql;
    ResultPtr result(PQexecParams(Conn, declare.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    if (!Succeeded(result.get(), PGRES_COMMAND_OK)) throw Error(MessageOf(result.get(), Conn));
}

// The type name of each column: for a column read from a table the type
// it was declared with there (a domain keeps its own name), otherwise the
// name of the type the server reports.
std::vector<std::string> TypeNames(PGconn* Conn, const PGresult* Description,
                                   const std::function<EDatabaseError(const std::string&)>& Error) {
    const int columns = PQnfields(Description);
    std::vector<unsigned> tables, types;
    std::vector<int> numbers;
    for (int i = 0; i < columns; ++i) {
        tables.push_back(PQftable(Description, i));
        numbers.push_back(PQftablecol(Description, i));
        types.push_back(PQftype(Description, i));
    }
    const std::string tableList = ArrayLiteral(tables), numberList = ArrayLiteral(numbers),
                      typeList = ArrayLiteral(types);
    const char* const params[] = {tableList.c_str(), numberList.c_str(), typeList.c_str()};
    ResultPtr result(PQexecParams(
        Conn,
        "SELECT coalesce(ta.typname, tb.typname, '') FROM unnest($1::oid[], $2::int4[], $3::oid[]) "
        "WITH ORDINALITY AS c(rel, num, typ, i) "
        "LEFT JOIN pg_attribute a ON a.attrelid = c.rel AND a.attnum = c.num AND c.num > 0 "
        "LEFT JOIN pg_type ta ON ta.oid = a.atttypid LEFT JOIN pg_type tb ON tb.oid = c.typ ORDER BY c.i",
        3, nullptr, params, nullptr, nullptr, 0));
    if (!Succeeded(result.get(), PGRES_TUPLES_OK) || PQntuples(result.get()) != columns)
        throw Error(MessageOf(result.get(), Conn));
    std::vector<std::string> names;
    for (int i = 0; i < columns; ++i) names.push_back(PQgetvalue(result.get(), i, 0));
    return names;
}

}  // namespace

std::string TPgQuery::Secretless(const std::string& Text) const {
    return HideSecrets(ErrorText(Text), FDatabaseName);
}

void TPgQuery::InternalOpen() {
    if (FDatabaseName.empty()) throw EDatabaseError(Secretless("No connection string given"));
    const std::string where = MaskPassword(FDatabaseName);
    const auto sqlError = [&](const std::string& What) {
        return EDatabaseError(Secretless(What + " in SQL \"" + FSQL + "\" on database '" + where + "'"));
    };

    // The connection string is expanded from dbname, and overrides the
    // connect timeout before it (a server that never answers fails a batch
    // in seconds, not after TCP's minutes); text is asked for in UTF-8, the
    // encoding SQLite hands out, whatever the string says.
    const char* const keywords[] = {"connect_timeout", "dbname", "client_encoding", "fallback_application_name",
                                    nullptr};
    const char* const values[] = {kConnectTimeoutSeconds, FDatabaseName.c_str(), "UTF8", "kdx", nullptr};
    ConnectionPtr conn(PQconnectdbParams(keywords, values, 1));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK)
        throw EDatabaseError(Secretless("Cannot connect to PostgreSQL database '" + where +
                                       "': " + OneLine(conn ? PQerrorMessage(conn.get()) : "out of memory")));

    Run(conn.get(), kBeginTransaction, PGRES_COMMAND_OK, sqlError);
    DeclareCursor(conn.get(), FSQL, sqlError);
    ResultPtr description(PQdescribePortal(conn.get(), kCursorName));
    if (!Succeeded(description.get(), PGRES_COMMAND_OK)) throw sqlError(MessageOf(description.get(), conn.get()));
    const int columns = PQnfields(description.get());
    if (columns == 0) throw sqlError("The statement returns no result set");
    const std::vector<std::string> typeNames = TypeNames(conn.get(), description.get(), sqlError);

    auto state = std::make_unique<Connection>();
    for (int i = 0; i < columns; ++i) {
        std::string name = PQfname(description.get(), i);
        const Oid type = PQftype(description.get(), i);
        Column column;
        column.How = type == kByteaOid                          ? Decode::Bytea
                     : type == kFloat4Oid || type == kFloat8Oid ? Decode::Float
                     : type == kBoolOid                         ? Decode::Boolean
                                                                : Decode::Text;
        db::FieldClass kind = db::ClassOf(db::Upper(typeNames[static_cast<size_t>(i)].c_str()));
        if (kind == db::FieldClass::Plain && type == kByteaOid) kind = db::FieldClass::Blob;
        switch (kind) {
            case db::FieldClass::Blob: AddField(std::make_unique<TBlobField>(std::move(name))); break;
            case db::FieldClass::Memo: AddField(std::make_unique<TMemoField>(std::move(name))); break;
            case db::FieldClass::Plain: AddField(std::make_unique<TField>(std::move(name), PlainTypeOf(type))); break;
        }
        state->Columns.push_back(column);
    }
    state->Conn = std::move(conn);
    FConnection = std::move(state);

    if (IsUniDirectional()) return;  // the records are read as the data set moves
    for (;;) {
        std::vector<TFieldValue> values(static_cast<size_t>(columns));
        if (!InternalFetch(values)) break;
        AppendRecord(std::move(values));
    }
}

void TPgQuery::InternalClose() {
    // Ending the connection ends its transaction and cursor.
    FConnection.reset();
}

bool TPgQuery::InternalFetch(std::vector<TFieldValue>& Values) {
    Connection* c = FConnection.get();
    if (!c || c->Done) return false;
    if (!c->Chunk || c->ChunkRow >= PQntuples(c->Chunk.get())) {
        c->Chunk.reset();
        c->ChunkRow = 0;
        const std::string fetch = "FETCH FORWARD " + std::to_string(FFetchSize) + " FROM " + kCursorName;
        ResultPtr chunk(PQexec(c->Conn.get(), fetch.c_str()));
        if (!Succeeded(chunk.get(), PGRES_TUPLES_OK)) {
            c->Done = true;
            const std::string message = MessageOf(chunk.get(), c->Conn.get());
            const std::string record = "record " + std::to_string(c->Read + 1) + " (after " +
                                       std::to_string(c->Read) + " records)";
            if (PQstatus(c->Conn.get()) != CONNECTION_OK)
                throw EDatabaseError(Secretless("Connection to PostgreSQL database '" + MaskPassword(FDatabaseName) +
                                               "' lost while reading " + record + ": " + message));
            throw EDatabaseError(Secretless(message + " while reading " + record + " in SQL \"" + FSQL +
                                           "\" on database '" + MaskPassword(FDatabaseName) + "'"));
        }
        if (PQntuples(chunk.get()) == 0) {
            c->Done = true;
            return false;
        }
        c->Chunk = std::move(chunk);
    }
    const PGresult* rows = c->Chunk.get();
    const int row = c->ChunkRow++;
    for (size_t i = 0; i < Values.size() && i < c->Columns.size(); ++i) {
        const int column = static_cast<int>(i);
        TFieldValue& v = Values[i];
        v.Null = PQgetisnull(rows, row, column);
        v.Data.clear();
        if (v.Null) continue;
        const char* text = PQgetvalue(rows, row, column);
        const int length = PQgetlength(rows, row, column);
        switch (c->Columns[i].How) {
            case Decode::Text: v.Data.assign(text, static_cast<size_t>(length)); break;
            case Decode::Float: v.Data = SqliteRealText(text); break;
            case Decode::Boolean: v.Data = text[0] == 't' ? "True" : "False"; break;
            case Decode::Bytea:
                if (!UnhexBytea(text, length, v.Data))
                    throw EDatabaseError(Secretless("Unreadable bytea value in record " + std::to_string(c->Read + 1)));
                break;
        }
    }
    ++c->Read;
    return true;
}

void TPgQuery::InternalRewind() {
    Connection* c = FConnection.get();
    if (!c) return;
    const auto sqlError = [&](const std::string& What) {
        return EDatabaseError(Secretless(What + " in SQL \"" + FSQL + "\" on database '" +
                                        MaskPassword(FDatabaseName) + "'"));
    };
    c->Chunk.reset();
    c->ChunkRow = 0;
    c->Read = 0;
    c->Done = true;  // until the cursor is declared again
    // The transaction's snapshot stays, so the rows read again are the same;
    // only a transaction that an error ended is begun anew.
    if (PQtransactionStatus(c->Conn.get()) == PQTRANS_INERROR) {
        Run(c->Conn.get(), "ROLLBACK", PGRES_COMMAND_OK, sqlError);
        Run(c->Conn.get(), kBeginTransaction, PGRES_COMMAND_OK, sqlError);
    } else {
        Run(c->Conn.get(), std::string("CLOSE ") + kCursorName, PGRES_COMMAND_OK, sqlError);
    }
    DeclareCursor(c->Conn.get(), FSQL, sqlError);
    c->Done = false;
}

// ---------------------------------------------------------------- passwords

namespace {

bool IsUriConnectionString(const std::string& S) {
    return S.rfind("postgresql://", 0) == 0 || S.rfind("postgres://", 0) == 0;
}

// Where the password values of a connection string stand: the user
// information of a URI (user:password@), and the value of every "password"
// parameter or keyword (password=..., password = '...'), whether or not
// libpq would accept the string. Spans are [first, last) in order.
std::vector<std::pair<size_t, size_t>> PasswordSpans(const std::string& S) {
    std::vector<std::pair<size_t, size_t>> spans;
    size_t searchFrom = 0;
    const bool uri = IsUriConnectionString(S);
    if (uri) {
        const size_t authority = S.find("://") + 3;
        // As libpq reads it: the user information ends at the first '@'
        // before the first '/', whatever other characters it holds.
        const size_t pathStart = S.find('/', authority);
        const size_t end = pathStart == std::string::npos ? S.size() : pathStart;
        // libpq ends the user information at the first '@'; a password may
        // hold one written raw, so the span runs to the last.
        const size_t first = S.find('@', authority), last = S.rfind('@', end);
        if (last != std::string::npos && last >= authority && first < end) {
            const size_t colon = S.find(':', authority);
            if (colon != std::string::npos && colon < first) spans.emplace_back(colon + 1, first);
            if (colon != std::string::npos && colon < last && last != first) spans.emplace_back(colon + 1, last);
            searchFrom = last + 1;
        }
    }
    const auto lower = [&](size_t I) { return static_cast<char>(std::tolower(static_cast<unsigned char>(S[I]))); };
    for (size_t p = searchFrom; p + 8 <= S.size(); ++p) {
        bool word = true;
        for (size_t i = 0; i < 8 && word; ++i) word = lower(p + i) == "password"[i];
        if (!word) continue;
        size_t q = p + 8;
        while (q < S.size() && std::isspace(static_cast<unsigned char>(S[q]))) ++q;
        if (q >= S.size() || S[q] != '=') continue;
        ++q;
        while (q < S.size() && std::isspace(static_cast<unsigned char>(S[q]))) ++q;
        size_t end = q;
        if (uri) {
            // A URI's parameter runs to the next '&'; quotes and backslashes
            // are plain characters there.
            end = std::min(S.find('&', q), S.size());
        } else if (q < S.size() && S[q] == '\'') {
            end = q + 1;
            while (end < S.size() && S[end] != '\'') end += S[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, S.size());
        } else {
            // A keyword value ends at a blank.
            while (end < S.size() && !std::isspace(static_cast<unsigned char>(S[end])))
                end += S[end] == '\\' && end + 1 < S.size() ? 2 : 1;
        }
        spans.emplace_back(q, end);
        // Where libpq reads a keyword (at the start, after a blank, or as a
        // URI's parameter), the value is the password and the search goes on
        // after it; "password" inside another value is masked all the same,
        // but a real keyword after it must still be found.
        const bool keyword = uri ? p > 0 && (S[p - 1] == '?' || S[p - 1] == '&')
                                 : p == 0 || std::isspace(static_cast<unsigned char>(S[p - 1]));
        if (keyword) p = end > p ? end - 1 : p;
    }
    return spans;
}

std::string PercentDecoded(const std::string& Text) {
    std::string out;
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '%' && i + 2 < Text.size() && std::isxdigit(static_cast<unsigned char>(Text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(Text[i + 2]))) {
            out += static_cast<char>(std::stoi(Text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += Text[i];
        }
    }
    return out;
}

// In one pass, so that a text with many occurrences costs its length.
void ReplaceEvery(std::string& Text, const std::string& What, const std::string& With) {
    if (What.empty() || Text.find(What) == std::string::npos) return;
    std::string out;
    size_t from = 0;
    for (size_t p = Text.find(What); p != std::string::npos; p = Text.find(What, from)) {
        out.append(Text, from, p - from);
        out += With;
        from = p + What.size();
    }
    out.append(Text, from, std::string::npos);
    Text.swap(out);
}


// The forms in which a password value written at a span may reach a
// message: as written, percent-decoded, without its quotes, unescaped.
void AddForms(const std::string& Value, std::vector<std::string>& Forms) {
    Forms.push_back(Value);
    Forms.push_back(PercentDecoded(Value));
    std::string inner = Value;
    if (!Value.empty() && Value.front() == '\'') {
        inner = Value.substr(1, Value.size() >= 2 && Value.back() == '\'' ? Value.size() - 2 : Value.size() - 1);
        Forms.push_back(inner);
    }
    // libpq takes a backslash as an escape in keyword values, quoted or not.
    std::string unescaped;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && ++i == inner.size()) break;  // a last backslash escapes nothing
        unescaped += inner[i];
    }
    Forms.push_back(std::move(unescaped));
}

// The password libpq itself reads from the string, "" when none or when it
// does not parse. Our own reading of the spans covers strings libpq refuses;
// libpq's covers whatever our reading gets wrong.
std::string LibpqPassword(const std::string& ConnectionString) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(ConnectionString.c_str(), &error);
    PQfreemem(error);
    if (!options) return {};
    std::string password;
    for (const PQconninfoOption* o = options; o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val) password = o->val;
    PQconninfoFree(options);
    return password;
}

// Every form of every password in the string, longest first, without "" and
// the mask itself.
std::vector<std::string> PasswordForms(const std::string& ConnectionString) {
    std::vector<std::string> forms;
    for (const auto& [first, last] : PasswordSpans(ConnectionString))
        AddForms(ConnectionString.substr(first, last - first), forms);
    forms.push_back(LibpqPassword(ConnectionString));
    // Longest first, so that a shorter form inside a longer one leaves no tail.
    std::sort(forms.begin(), forms.end(),
              [](const auto& A, const auto& B) { return A.size() != B.size() ? A.size() > B.size() : A < B; });
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    std::erase_if(forms, [](const std::string& F) { return F.empty() || F == "***"; });
    return forms;
}

}  // namespace

std::string MaskPassword(const std::string& ConnectionString) {
    std::string s = ConnectionString;
    auto spans = PasswordSpans(s);
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<size_t, size_t>> merged;  // overlapping readings as one
    std::vector<std::string> forms;
    for (const auto& span : spans) {
        AddForms(s.substr(span.first, span.second - span.first), forms);
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    for (auto span = merged.rbegin(); span != merged.rend(); ++span)
        s.replace(span->first, span->second - span->first, "***");
    // Where libpq reads a password that our reading of the string missed,
    // every occurrence of it is masked.
    const std::string password = LibpqPassword(ConnectionString);
    if (!password.empty() && std::find(forms.begin(), forms.end(), password) == forms.end())
        ReplaceEvery(s, password, "***");
    return s;
}

std::string HideSecrets(std::string Message, const std::string& ConnectionString) {
    if (ConnectionString.empty()) return Message;
    // The string itself first, so that its quotation reads as ours does.
    const std::string masked = MaskPassword(ConnectionString);
    if (masked != ConnectionString) ReplaceEvery(Message, ConnectionString, masked);
    const std::vector<std::string> forms = PasswordForms(ConnectionString);
    if (forms.empty()) return Message;
    // One pass: what has been hidden is not looked at again, so the text
    // grows at most threefold however many forms there are.
    std::string out;
    for (size_t at = 0; at < Message.size();) {
        const auto hit = std::find_if(forms.begin(), forms.end(),
                                      [&](const std::string& F) { return Message.compare(at, F.size(), F) == 0; });
        if (hit == forms.end()) {
            out += Message[at++];
        } else {
            out += "***";
            at += hit->size();
        }
    }
    return out;
}

}  // namespace kdx
