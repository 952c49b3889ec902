#pragma once
// Data sets beyond the embedded SQLite database: a query on a PostgreSQL
// server, a CSV file, and a text of one data item per line; and the one
// function that chooses among them (and SQLite) by the database's name.
//
// All of them are read-only. Text comes out as the source stores it, UTF-8,
// exactly as from an SQLite query; whoever draws it converts it to
// Windows-1252 (a control's caption, a report's text).

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Db.h"
#include "platform/db/TextInput.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// A data set that runs one SQL query on a PostgreSQL server through libpq.
// DatabaseName is a libpq connection string: a URI (postgresql://...) or
// keywords (host=... dbname=...); a connection attempt gives up after 10
// seconds unless the string sets connect_timeout. The query runs in a
// read-only transaction through a cursor, read FetchSize rows at a time: a
// unidirectional query keeps one chunk in memory however many rows it
// returns; one read whole reads every chunk when it opens.
//
// Field kinds come from the column types: smallint -> ftSmallint; integer,
// bigint, oid -> ftInteger; real, double precision -> ftFloat, shown as
// SQLite shows a REAL (15 significant digits, "1.0", "1.0e+20"); numeric ->
// ftBCD and money -> ftCurrency, shown as the server writes them; boolean
// -> ftBoolean, shown "True" / "False"; date, time and timestamp -> ftDate,
// ftTime, ftDateTime, shown in ISO form ("2026-12-31", "23:59:00",
// "2026-12-31 23:59:00") as the server writes them with DateStyle ISO;
// bytea -> TBlobField with the raw bytes. A type whose name SQLite would
// take for a memo or a blob (containing MEMO or CLOB, LONG with TEXT or
// CHAR, or BLOB), such as a domain "clob" over text that a table column is
// declared with, gives a TMemoField or TBlobField (the server reports an
// expression's type as the domain's base type, so only a table's column
// keeps that name); text, varchar, char and every other type give ftString
// with the server's text.
class TPgQuery : public TDataSet {
public:
    static const TClassInfo ClassInfo;  // publishes DatabaseName, SQL (as a list of lines)
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TPgQuery(TComponent* AOwner);
    ~TPgQuery() override;

    const std::string& DatabaseName() const { return FDatabaseName; }
    // Throws EDatabaseError while the query is open.
    void SetDatabaseName(const std::string& Value);
    const std::string& SQL() const { return FSQL; }
    // Closes the query first when the text differs.
    void SetSQL(const std::string& Value);
    std::vector<std::string> SQLLines() const;
    void SetSQLLines(const std::vector<std::string>& Value);
    // Rows read from the server at a time (at least 1); only while closed.
    int FetchSize() const { return FFetchSize; }
    void SetFetchSize(int Value);

    using TDataSet::SetUniDirectional;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool InternalFetch(std::vector<TFieldValue>& Values) override;
    void InternalRewind() override;

private:
    struct Connection;  // the server connection, its transaction and cursor
    std::string FDatabaseName;
    std::string FSQL;
    int FFetchSize = 1000;
    std::unique_ptr<Connection> FConnection;

    // An error text, with any secret of the connection string hidden.
    std::string Secretless(const std::string& Text) const;
};

// A data set over a CSV file (RFC 4180): a header row naming the fields,
// then one record per row; fields may be quoted ("..."), a quote inside one
// doubled, and a quoted field may hold separators and line breaks. The file
// is UTF-8, with or without a byte-order mark; lines end in LF or CRLF;
// blank lines are skipped. The separator is ',' ';' or a tab, the one of
// them found most often in the header line unless one is given. Every field
// is an ftString field holding the text as it stands in the file; an empty
// field is empty text, not NULL.
//
// Unidirectional, the file is read as the data set moves, one record at a
// time; otherwise every record is read when it opens. A pipe, a FIFO or a
// device is copied once into a temporary file and read from there. Errors name the file
// and the line: "products.csv:17: unterminated quoted field".
class TCsvDataSet : public TDataSet {
public:
    explicit TCsvDataSet(TComponent* AOwner);
    ~TCsvDataSet() override;

    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& Value);  // only while closed
    // The separator, or '\0' to take it from the header line.
    char Separator() const { return FSeparator; }
    void SetSeparator(char Value);  // only while closed; ',' ';' '\t' or '\0'
    // The separator in use while open (the one found, or the one given).
    char ActiveSeparator() const { return FActiveSeparator; }
    // The longest line, and record, taken (kDefaultMaxRecordBytes, 1 MiB,
    // unless set); a longer one is refused with its line, without reading
    // the rest of it.
    size_t MaxRecordBytes() const { return FMaxRecordBytes; }
    void SetMaxRecordBytes(size_t Value);  // only while closed

    using TDataSet::SetUniDirectional;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool InternalFetch(std::vector<TFieldValue>& Values) override;
    void InternalRewind() override;
    std::string MissingFieldText(std::string_view FieldName) const override;

private:
    class Reader;  // the open file and its parser
    // The file to read: a pipe, a FIFO or a device is copied into FSpool first.
    std::string ReadablePath();
    std::unique_ptr<TextSpool> FSpool;
    size_t FMaxRecordBytes = kDefaultMaxRecordBytes;
    std::string FFileName;
    char FSeparator = '\0';
    char FActiveSeparator = '\0';
    std::unique_ptr<Reader> FReader;
};

// A data set of one data item per line of a text: one ftString field named
// "data", one record per line (an empty line is a record with empty data).
// The text is UTF-8 (a leading byte-order mark is dropped); lines end in LF
// or CRLF, and a last line without its line feed still counts. The text is a
// file, standard input (the name "-"), or a given stream; the last two can
// be read only once (First after reading on, and opening again, are
// refused), unless the stream can seek (a file behind it): then it is read
// again from where it stood when it was given.
// Errors name the line: "list.txt:3: invalid UTF-8".
class TLinesDataSet : public TDataSet {
public:
    explicit TLinesDataSet(TComponent* AOwner);
    ~TLinesDataSet() override;

    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& Value);  // only while closed
    // Reads the stream (not owned; it must outlive the data set's reading)
    // instead of a file; Name is what errors call it ("-" names standard input).
    void SetStream(std::istream* Stream, const std::string& Name = "-");
    // The longest line taken (kDefaultMaxRecordBytes, 1 MiB, unless set); a
    // longer one is refused with its number, without reading the rest of it.
    size_t MaxRecordBytes() const { return FMaxRecordBytes; }
    void SetMaxRecordBytes(size_t Value);  // only while closed

    using TDataSet::SetUniDirectional;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool InternalFetch(std::vector<TFieldValue>& Values) override;
    void InternalRewind() override;

private:
    // What errors call the text: the file name, or "standard input" for "-".
    std::string StreamName() const;
    std::unique_ptr<std::istream> OpenFile();

    std::unique_ptr<TextSpool> FSpool;  // the copy of a file that can be read once
    size_t FMaxRecordBytes = kDefaultMaxRecordBytes;
    std::string FFileName;
    std::istream* FStream = nullptr;
    std::unique_ptr<std::istream> FFile;  // the open file, when reading one
    std::istream* FInput = nullptr;        // what is being read while open
    int FLine = 0;                         // lines read so far
    bool FStreamStarted = false;           // a stream (or standard input) was read from
    long long FStreamStart = -1;           // where a seekable stream began; -1: it cannot seek
};

// ---------------------------------------------------------------- choosing

// The kinds of data set a database name can select.
enum class TDataSetKind : uint8_t { SQLite, PostgreSQL, Csv, Lines };

struct DataSetOptions {
    // "" chooses by the name; otherwise "sqlite", "postgresql", "csv" or
    // "lines" (letter case ignored).
    std::string Format;
    // Read forward only, one record in memory at a time.
    bool UniDirectional = false;
    // CSV: the separator, or '\0' to detect it from the header line.
    char Separator = '\0';
    // Lines: the stream read for the name "-" instead of standard input.
    std::istream* Input = nullptr;
    // CSV and lines: the longest record taken.
    size_t MaxRecordBytes = kDefaultMaxRecordBytes;
};

// The kind Database selects: Format when given; otherwise a postgresql:// or
// postgres:// URI, or what looks like a keyword connection string (one libpq
// parses, or "word=..." followed by another "word=..." as in host=...
// dbname=...; libpq then says what is wrong with it, never an SQLite file
// of that name), selects PostgreSQL, a name ending in .csv or .tsv a CSV file, and
// anything else an SQLite database file. Throws EDatabaseError for an
// unknown Format.
TDataSetKind DataSetKindOf(const std::string& Database, const DataSetOptions& Options);
// "SQLite", "PostgreSQL", "CSV", "lines".
const char* DataSetKindName(TDataSetKind Kind);
// True for the kinds that run an SQL query (SQLite, PostgreSQL).
bool TakesSql(TDataSetKind Kind);

// Makes the data set Database selects (see DataSetKindOf), with the query
// Sql where the kind takes one, and opens it. Throws EDatabaseError: when the
// kind takes no query but Sql is given ("an SQL query does not apply to a
// CSV file"), when a query is missing, and whatever opening fails with.
std::unique_ptr<TDataSet> OpenDataSet(TComponent* Owner, const std::string& Database, const std::string& Sql,
                                      const DataSetOptions& Options = {});
// The same, not yet opened.
std::unique_ptr<TDataSet> MakeDataSet(TComponent* Owner, const std::string& Database, const std::string& Sql,
                                      const DataSetOptions& Options = {});

// The connection string with every password replaced by "***", for
// messages: the user information of a URI and every password parameter or
// keyword, also in a string libpq would refuse.
std::string MaskPassword(const std::string& ConnectionString);
// Message with every secret of ConnectionString hidden: the string itself
// shown masked, and each of its passwords, as written, unquoted or
// percent-decoded, replaced by "***" wherever it stands (libpq's own
// messages quote what it could not parse).
std::string HideSecrets(std::string Message, const std::string& ConnectionString);

}  // namespace kdx

KDX_PUBLIC_END
