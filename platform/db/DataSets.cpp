// Chooses the data set a database name calls for.

#include <libpq-fe.h>
#include <strings.h>

#include <cctype>
#include <cstring>

#include "platform/db/DataSets.h"

namespace kdx {

namespace {

// Matches only at position 0, so the search never scans on into Text; an empty Prefix matches any
// text.
bool StartsWith(const std::string& Text, const char* Prefix) { return Text.rfind(Prefix, 0) == 0; }

bool EndsWithNoCase(const std::string& Text, const char* Suffix) {
    const size_t n = std::strlen(Suffix);
    // Text must be strictly longer than Suffix, so a bare ".csv" is not taken as a CSV name and
    // falls through to SQLite; strcasecmp then compares just the last n characters.
    return Text.size() > n && strcasecmp(Text.c_str() + Text.size() - n, Suffix) == 0;
}

// Whether Text has a keyword and "=" at At (after blanks); moves At past them.
bool KeywordAt(const std::string& Text, size_t& At) {
    // Blanks before the keyword may include line feeds, but only spaces and tabs may sit between
    // it and "=". For " host = x" from 0, the word runs from 1 to 5, "=" is at 6, and At becomes
    // 7.
    size_t i = Text.find_first_not_of(" \t\n", At);
    const size_t word = i;
    while (i < Text.size() && (std::isalnum(static_cast<unsigned char>(Text[i])) || Text[i] == '_')) ++i;
    // word is npos when only blanks remain; i == word means no keyword character was found. In
    // both cases At is left unchanged.
    if (word == std::string::npos || i == word) return false;
    while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
    if (i >= Text.size() || Text[i] != '=') return false;
    At = i + 1;
    return true;
}

// What looks like a keyword connection string: one libpq parses, or one
// that starts "keyword=" and has another "keyword=" after a blank ("host=/run/db
// dbnmae=labels"). Such a string is never taken for a file name, so that a
// mistyped one is refused by libpq (with its password hidden) rather than
// opened, or named in a message, as an SQLite file. A single "a=b.db" that
// names no libpq keyword stays a file name.
bool LooksLikeKeywordConnectionString(const std::string& Text) {
    size_t at = 0;
    // Without a leading "keyword=", nothing counts as a keyword string, so a name such as
    // "labels.db" is never handed to libpq's parser.
    if (!KeywordAt(Text, at)) return false;
    char* error = nullptr;
    // A non-null option list means libpq accepts the string as it stands. Its error text is not
    // needed here and is freed at once.
    PQconninfoOption* options = PQconninfoParse(Text.c_str(), &error);
    PQfreemem(error);
    if (options) {
        PQconninfoFree(options);
        return true;
    }
    // This is reached only when libpq refuses the string. Each blank after the first "=" is tried
    // as the start of a further "keyword=". For "host=/run/db dbnmae=labels", the blank after
    // "/run/db" leads to "dbnmae=", so the string is true; "a=b.db" has no blank, so it is false.
    for (size_t blank = Text.find_first_of(" \t\n", at); blank != std::string::npos;
         blank = Text.find_first_of(" \t\n", blank + 1)) {
        // This is a copy, so KeywordAt moving it past the keyword leaves the loop's own position
        // alone.
        size_t next = blank;
        if (KeywordAt(Text, next)) return true;
    }
    return false;
}

}  // namespace

TDataSetKind DataSetKindOf(const std::string& Database, const DataSetOptions& Options) {
    const std::string& f = Options.Format;
    // A non-empty Format decides alone, and the name is then not looked at; an unrecognised value
    // throws rather than falling back to guessing.
    if (!f.empty()) {
        if (strcasecmp(f.c_str(), "sqlite") == 0) return TDataSetKind::SQLite;
        if (strcasecmp(f.c_str(), "postgresql") == 0 || strcasecmp(f.c_str(), "postgres") == 0)
            return TDataSetKind::PostgreSQL;
        if (strcasecmp(f.c_str(), "csv") == 0) return TDataSetKind::Csv;
        if (strcasecmp(f.c_str(), "lines") == 0) return TDataSetKind::Lines;
        throw EDatabaseError("Unknown data format '" + f + "' (sqlite, postgresql, csv or lines)");
    }
    // PostgreSQL is tested before the .csv and .tsv endings, so "host=x dbname=y.csv" selects
    // PostgreSQL. Anything left over, an empty name included, selects SQLite.
    if (StartsWith(Database, "postgresql://") || StartsWith(Database, "postgres://") ||
        LooksLikeKeywordConnectionString(Database))
        return TDataSetKind::PostgreSQL;
    if (EndsWithNoCase(Database, ".csv") || EndsWithNoCase(Database, ".tsv")) return TDataSetKind::Csv;
    return TDataSetKind::SQLite;
}

const char* DataSetKindName(TDataSetKind Kind) {
    switch (Kind) {
        case TDataSetKind::SQLite: return "SQLite";
        case TDataSetKind::PostgreSQL: return "PostgreSQL";
        case TDataSetKind::Csv: return "CSV";
        case TDataSetKind::Lines: return "lines";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

bool TakesSql(TDataSetKind Kind) { return Kind == TDataSetKind::SQLite || Kind == TDataSetKind::PostgreSQL; }

std::unique_ptr<TDataSet> MakeDataSet(TComponent* Owner, const std::string& Database, const std::string& Sql,
                                      const DataSetOptions& Options) {
    const TDataSetKind kind = DataSetKindOf(Database, Options);
    // Both checks run before anything is built, so a mismatch between kind and query throws
    // without making a data set. Only the SQL kinds' message masks the name, since that name is a
    // connection string.
    if (TakesSql(kind) && Sql.empty())
        throw EDatabaseError(std::string("A query is needed to read the ") + DataSetKindName(kind) + " database '" +
                             MaskPassword(Database) + "'");
    if (!TakesSql(kind) && !Sql.empty())
        throw EDatabaseError(std::string("An SQL query does not apply to ") +
                             (kind == TDataSetKind::Csv ? "a CSV file" : "lines of data") + " ('" + Database + "')");
    switch (kind) {
        case TDataSetKind::SQLite: {
            auto q = std::make_unique<TSQLiteQuery>(Owner);
            q->SetDatabaseName(Database);
            q->SetSQL(Sql);
            q->SetUniDirectional(Options.UniDirectional);
            return q;
        }
        case TDataSetKind::PostgreSQL: {
            auto q = std::make_unique<TPgQuery>(Owner);
            q->SetDatabaseName(Database);
            q->SetSQL(Sql);
            q->SetUniDirectional(Options.UniDirectional);
            return q;
        }
        case TDataSetKind::Csv: {
            auto c = std::make_unique<TCsvDataSet>(Owner);
            c->SetFileName(Database);
            c->SetSeparator(Options.Separator);
            c->SetMaxRecordBytes(Options.MaxRecordBytes);
            c->SetUniDirectional(Options.UniDirectional);
            return c;
        }
        case TDataSetKind::Lines: {
            auto l = std::make_unique<TLinesDataSet>(Owner);
            // "-" reads Options.Input only when one is given; otherwise "-" goes to SetFileName
            // like any other name.
            if (Database == "-" && Options.Input)
                l->SetStream(Options.Input, "-");
            else
                l->SetFileName(Database);
            l->SetMaxRecordBytes(Options.MaxRecordBytes);
            l->SetUniDirectional(Options.UniDirectional);
            return l;
        }
    }
    // Reached only for a kind outside the enumerators.
    throw EDatabaseError("Unknown data set kind");
}

std::unique_ptr<TDataSet> OpenDataSet(TComponent* Owner, const std::string& Database, const std::string& Sql,
                                      const DataSetOptions& Options) {
    // If Open throws, the exception leaves this function and data's unique_ptr destroys the
    // half-made data set.
    auto data = MakeDataSet(Owner, Database, Sql, Options);
    data->Open();
    return data;
}

}  // namespace kdx
