// Data sets over files: CSV files (well-formed variants, malformed files
// with the line of their error, streaming), lines of data from a file or a
// stream, and the choice of data set by the database's name.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Process.h"
#include "platform/db/DataSets.h"
#include "runtime/Kdx.h"

using namespace kdx;
using namespace kdx::test;

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string Write(const TempDir& Dir, const std::string& Name, const std::string& Content) {
    const std::string path = Dir / Name;
    std::ofstream(path, std::ios::binary) << Content;
    return path;
}

// The field names, then the values of every record.
Rows Read(TDataSet& Data) {
    Rows rows;
    std::vector<std::string> names;
    for (int i = 0; i < Data.FieldCount(); ++i) names.push_back(Data.Fields(i)->FieldName());
    rows.push_back(names);
    for (Data.First(); !Data.Eof(); Data.Next()) {
        std::vector<std::string> values;
        for (int i = 0; i < Data.FieldCount(); ++i) values.push_back(Data.Fields(i)->DisplayText());
        rows.push_back(values);
    }
    return rows;
}

std::string ErrorOf(const std::function<void()>& Do) {
    try {
        Do();
    } catch (const EDatabaseError& e) {
        return e.what();
    }
    return "no error";
}

// ---------------------------------------------------------------- CSV

TEST(Csv, WellFormedVariants) {
    struct Case {
        std::string Content;
        char Given;     // the separator given, or '\0'
        char Expected;  // the separator in use
        Rows Result;    // header, then records
        const char* Note;
    };
    const Case cases[] = {
        /* 0 */ {"id,ean\n1,4006381333931\n2,9780201379624\n", 0, ',',
                 {{"id", "ean"}, {"1", "4006381333931"}, {"2", "9780201379624"}}, "plain"},
        /* 1 */ {"id,ean\r\n1,400\r\n2,978\r\n", 0, ',', {{"id", "ean"}, {"1", "400"}, {"2", "978"}}, "CRLF"},
        /* 2 */ {"\xEF\xBB\xBFid;name\n1;Caf\xC3\xA9 \xE2\x82\xAC\n", 0, ';',
                 {{"id", "name"}, {"1", "Caf\xC3\xA9 \xE2\x82\xAC"}}, "byte-order mark, semicolons, UTF-8 kept"},
        /* 3 */ {"id\tname\n1\tA, B; C\n", 0, '\t', {{"id", "name"}, {"1", "A, B; C"}}, "tabs"},
        /* 4 */ {"a,b\n\"x,y\",\"say \"\"hi\"\"\"\n", 0, ',', {{"a", "b"}, {"x,y", "say \"hi\""}},
                 "quoted separator, doubled quotes"},
        /* 5 */ {"a,b\n\"line 1\nline 2\",2\n\"crlf\r\ninside\",3\n", 0, ',',
                 {{"a", "b"}, {"line 1\nline 2", "2"}, {"crlf\r\ninside", "3"}}, "line breaks inside quotes"},
        /* 6 */ {"a,b\n1,2", 0, ',', {{"a", "b"}, {"1", "2"}}, "no line feed at the end"},
        /* 7 */ {"a,b\n\n1,2\n\r\n\n3,4\n\n", 0, ',', {{"a", "b"}, {"1", "2"}, {"3", "4"}}, "blank lines skipped"},
        /* 8 */ {"a,b\n x , y \n", 0, ',', {{"a", "b"}, {" x ", " y "}}, "spaces are data"},
        /* 9 */ {"a,b,c\n,,\n\"\",x,\n", 0, ',', {{"a", "b", "c"}, {"", "", ""}, {"", "x", ""}}, "empty fields"},
        /* 10 */ {"a;b,c\n1;2,3\n", ';', ';', {{"a", "b,c"}, {"1", "2,3"}}, "separator given"},
        /* 11 */ {"\"x;y\",z\n1,2\n", 0, ',', {{"x;y", "z"}, {"1", "2"}}, "quoted separators do not count"},
        /* 12 */ {"only\n", 0, ',', {{"only"}}, "a header and no records"},
        /* 13 */ {"\"quoted name\",b\n1,2\n", 0, ',', {{"quoted name", "b"}, {"1", "2"}}, "quoted header"},
    };
    const TempDir dir;
    int row = 0;
    for (const Case& c : cases) {
        const std::string path = Write(dir, "case" + std::to_string(row) + ".csv", c.Content);
        for (const bool forward : {false, true}) {
            SCOPED_TRACE("row " + std::to_string(row) + ": " + c.Note + (forward ? " (forward)" : ""));
            TCsvDataSet csv(nullptr);
            csv.SetFileName(path);
            csv.SetSeparator(c.Given);
            csv.SetUniDirectional(forward);
            csv.Open();
            EXPECT_EQ(csv.ActiveSeparator(), c.Expected);
            EXPECT_EQ(Read(csv), c.Result);
            EXPECT_EQ(Read(csv), c.Result);  // again from the start
            for (int i = 0; i < csv.FieldCount(); ++i) {
                EXPECT_EQ(csv.Fields(i)->DataType(), TFieldType::ftString);
                EXPECT_FALSE(csv.Fields(i)->IsBlob());
            }
        }
        ++row;
    }
}

TEST(Csv, MalformedFilesNameTheirLine) {
    struct Case {
        std::string Content;
        std::string Error;  // after "FILE"
        const char* Note;
    };
    const Case cases[] = {
        /* 0 */ {"a,b\n1,2\n3,\"open\n4,5\n", ":3: unterminated quoted field (field 2)", "quote never closed"},
        /* 1 */ {"a,b\n\"open,1\n2,3\n", ":2: unterminated quoted field (field 1)", "first field"},
        /* 2 */ {"a,b\n1,2\nab\"c,d\n", ":3: misplaced quote in field 1 (a field with quotes must be quoted whole, "
                                          "and a quote in it doubled)", "quote inside an unquoted field"},
        /* 3 */ {"a,b\n1,\"x\"y\n", ":2: misplaced quote in field 2 (a field with quotes must be quoted whole, "
                                     "and a quote in it doubled)", "text after the closing quote"},
        /* 4 */ {"a,b\n1,2\n1,2,3\n", ":3: 3 fields where the header names 2 (separator ',')", "a field too many"},
        /* 5 */ {"a;b;c\n1;2\n", ":2: 2 fields where the header names 3 (separator ';')", "a field too few"},
        /* 6 */ {"a,b\n\"two\nlines\",1\n\n3\n", ":5: 1 field where the header names 2 (separator ',')",
                 "lines counted across a quoted line break and a blank line"},
        /* 7 */ {"a,b\n1,ok\n2,bad \xFF\n", ":3: invalid UTF-8 in field 'b'", "a byte that is no UTF-8"},
        /* 8 */ {"", ": the file is empty: a header row must name the fields", "empty file"},
        /* 9 */ {"a,,c\n", ":1: column 2 of the header has no name", "unnamed column"},
        /* 10 */ {"ean,EAN\n", ":1: column 'EAN' appears twice in the header", "a name twice"},
        /* 11 */ {"\n\n", ": the file has no header row naming the fields", "blank lines only"},
    };
    const TempDir dir;
    int row = 0;
    for (const Case& c : cases) {
        const std::string path = Write(dir, "bad" + std::to_string(row) + ".csv", c.Content);
        for (const bool forward : {false, true}) {
            SCOPED_TRACE("row " + std::to_string(row) + ": " + c.Note + (forward ? " (forward)" : ""));
            TCsvDataSet csv(nullptr);
            csv.SetFileName(path);
            csv.SetUniDirectional(forward);
            // Read whole, the error comes at Open; forward, at the record.
            const std::string message = ErrorOf([&] {
                csv.Open();
                while (!csv.Eof()) csv.Next();
            });
            EXPECT_EQ(message, path + c.Error);
        }
        ++row;
    }
    const std::string missing = dir / "missing.csv";
    TCsvDataSet csv(nullptr);
    csv.SetFileName(missing);
    EXPECT_EQ(ErrorOf([&] { csv.Open(); }), missing + ": cannot open the file: No such file or directory");
    EXPECT_EQ(ErrorOf([&] { csv.SetSeparator('|'); }), "A CSV separator is ',', ';' or a tab, not '|'");
}

TEST(Csv, MissingColumnNamesTheColumnsThatExist) {
    const TempDir dir;
    const std::string path = Write(dir, "products.csv", "id,ean,name\n1,400,x\n");
    TCsvDataSet csv(nullptr);
    csv.SetFileName(path);
    csv.Open();
    EXPECT_EQ(csv.FieldByName("EAN"), csv.Fields(1));  // letter case ignored
    EXPECT_EQ(ErrorOf([&] { csv.FieldByName("part"); }),
              path + ": no column 'part' (its columns: id, ean, name)");
    csv.SetName("Products");
    EXPECT_EQ(ErrorOf([&] { csv.FieldByName("part"); }),
              "Products: " + path + ": no column 'part' (its columns: id, ean, name)");
}

TEST(Csv, ReadsForwardAsItMoves) {
    // 100,000 records and a malformed last line: read forward, every record
    // comes before the error, which is found only when reached; read whole,
    // the file fails at once.
    const TempDir dir;
    const std::string path = dir / "big.csv";
    {
        std::ofstream out(path, std::ios::binary);
        out << "id,ean\n";
        for (int i = 1; i <= 100000; ++i) out << i << ",\"" << 400000000000LL + i << "\"\n";
        out << "100001,\"unterminated\n";
    }
    TCsvDataSet forward(nullptr);
    forward.SetFileName(path);
    forward.SetUniDirectional(true);
    forward.Open();
    EXPECT_EQ(forward.RecordCount(), -1);
    long long sum = 0;
    int count = 0;
    const std::string message = ErrorOf([&] {
        for (; !forward.Eof(); forward.Next()) {
            ++count;
            sum += std::stoll(forward.FieldByName("ean")->AsString()) - 400000000000LL;
        }
    });
    EXPECT_EQ(count, 100000);
    EXPECT_EQ(sum, 100000LL * 100001 / 2);
    EXPECT_EQ(forward.RecNo(), 100000);
    EXPECT_EQ(message, path + ":100002: unterminated quoted field (field 2)");

    TCsvDataSet whole(nullptr);
    whole.SetFileName(path);
    EXPECT_EQ(ErrorOf([&] { whole.Open(); }), message);
    EXPECT_FALSE(whole.Active());
}

TEST(Csv, BarcodeControlFollowsAColumnThroughItsDataLink) {
    const TempDir dir;
    const std::string path = Write(dir, "products.csv", "id;ean\n1;2001234000017\n2;2001234000024\n");
    for (const bool forward : {false, true}) {
        SCOPED_TRACE(forward ? "forward" : "whole");
        TCsvDataSet csv(nullptr);
        csv.SetFileName(path);
        csv.SetUniDirectional(forward);
        TDataSource source(nullptr);
        source.SetDataSet(&csv);
        TKordix control;
        control.SetDataField("EAN");
        control.SetDataSource(&source);
        std::vector<std::string> captions;
        for (csv.Open(); !csv.Eof(); csv.Next()) captions.push_back(control.Code().Caption());
        EXPECT_EQ(captions, (std::vector<std::string>{"2001234000017", "2001234000024"}));
        csv.Close();
    }
}

// ---------------------------------------------------------------- lines

TEST(Lines, OneRecordPerLine) {
    struct Case {
        std::string Content;
        std::vector<std::string> Data;
        const char* Note;
    };
    const Case cases[] = {
        {"4006381333931\n9780201379624\n", {"4006381333931", "9780201379624"}, "plain"},
        {"A\r\nB\r\n", {"A", "B"}, "CRLF"},
        {"A\nB", {"A", "B"}, "no line feed at the end"},
        {"\nA\n\n", {"", "A", ""}, "empty lines are records"},
        {"\xEF\xBB\xBF" "Caf\xC3\xA9\n", {"Caf\xC3\xA9"}, "byte-order mark dropped, UTF-8 kept"},
        {" a,b \n", {" a,b "}, "the whole line"},
        {"", {}, "nothing"},
    };
    const TempDir dir;
    int row = 0;
    for (const Case& c : cases) {
        const std::string path = Write(dir, "lines" + std::to_string(row++) + ".txt", c.Content);
        std::vector<std::string> expected = {"data"};
        expected.insert(expected.end(), c.Data.begin(), c.Data.end());
        for (const bool forward : {false, true}) {
            for (const bool stream : {false, true}) {
                SCOPED_TRACE(std::string(c.Note) + (forward ? " (forward)" : "") + (stream ? " (stream)" : ""));
                std::istringstream in(c.Content);
                DataSetOptions options{"lines", forward};
                options.Input = &in;
                auto data = OpenDataSet(nullptr, stream ? "-" : path, "", options);
                std::vector<std::string> seen = {data->Fields(0)->FieldName()};
                int recno = 0;
                for (; !data->Eof(); data->Next()) {
                    EXPECT_EQ(data->RecNo(), ++recno);
                    seen.push_back(data->FieldByName("data")->DisplayText());
                    EXPECT_FALSE(data->Fields(0)->IsNull());
                }
                EXPECT_EQ(seen, expected);
                EXPECT_EQ(data->FieldCount(), 1);
            }
        }
    }
}

// Text that cannot seek, as standard input from a pipe.
struct PipeBuffer : std::stringbuf {
    using std::stringbuf::stringbuf;

protected:
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return pos_type(-1); }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(-1); }
};

TEST(Lines, StreamsAreReadOnceAndErrorsNameTheLine) {
    PipeBuffer pipe("a\nb\n");
    std::istream in(&pipe);
    TLinesDataSet once(nullptr);
    once.SetStream(&in);
    once.SetUniDirectional(true);
    once.Open();
    once.Next();
    EXPECT_EQ(ErrorOf([&] { once.First(); }), "standard input can be read only once");
    once.Close();
    EXPECT_EQ(ErrorOf([&] { once.Open(); }), "standard input can be read only once");

    // A stream that can seek (a file, a string) is read again from where it stood.
    std::istringstream seekable("x\na\nb\n");
    std::string skipped;
    std::getline(seekable, skipped);
    TLinesDataSet again(nullptr);
    again.SetStream(&seekable);
    again.SetUniDirectional(true);
    for (int pass = 0; pass < 2; ++pass) {
        again.Open();
        std::string read;
        for (again.First(); !again.Eof(); again.Next()) read += again.Fields(0)->DisplayText();
        again.First();
        EXPECT_EQ(again.Fields(0)->DisplayText(), "a");
        EXPECT_EQ(read, "ab");
        again.Close();
    }

    // Read whole, a stream's records can be visited again.
    std::istringstream in2("a\nb\n");
    TLinesDataSet whole(nullptr);
    whole.SetStream(&in2, "list");
    whole.Open();
    EXPECT_EQ(whole.RecordCount(), 2);
    whole.Last();
    whole.First();
    EXPECT_EQ(whole.Fields(0)->AsString(), "a");

    const TempDir dir;
    const std::string bad = Write(dir, "bad.txt", "ok\nbad \xC3\n");
    TLinesDataSet file(nullptr);
    file.SetFileName(bad);
    EXPECT_EQ(ErrorOf([&] { file.Open(); }), bad + ":2: invalid UTF-8");
    const std::string missing = dir / "missing.txt";
    file.SetFileName(missing);
    EXPECT_EQ(ErrorOf([&] { file.Open(); }), missing + ": cannot open the file: No such file or directory");
}

// ---------------------------------------------------------------- choice

TEST(DataSetChoice, ByNameAndFormat) {
    struct Case {
        std::string Database, Format;
        TDataSetKind Kind;
    };
    const Case cases[] = {
        {"labels.db", "", TDataSetKind::SQLite},
        {"labels", "", TDataSetKind::SQLite},
        {"products.csv", "", TDataSetKind::Csv},
        {"PRODUCTS.CSV", "", TDataSetKind::Csv},
        {"products.tsv", "", TDataSetKind::Csv},
        {"export.txt", "csv", TDataSetKind::Csv},
        {"products.csv", "sqlite", TDataSetKind::SQLite},
        {"-", "lines", TDataSetKind::Lines},
        {"postgresql://db.example/labels", "", TDataSetKind::PostgreSQL},
        {"postgres://user@/labels?host=/run/postgresql", "", TDataSetKind::PostgreSQL},
        {"host=/run/postgresql dbname=labels", "", TDataSetKind::PostgreSQL},
        {"dbname = labels", "", TDataSetKind::PostgreSQL},
        {"a=b.db", "", TDataSetKind::SQLite},  // no libpq keyword: a file name
        // Mistyped keyword strings are never file names (their messages hide the password).
        {"host=/run/pg dbnmae=shop password=x", "", TDataSetKind::PostgreSQL},
        {"host=/run/pg password='unterminated", "", TDataSetKind::PostgreSQL},
        {"service=labels", "PostgreSQL", TDataSetKind::PostgreSQL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Database + " / " + c.Format);
        EXPECT_EQ(DataSetKindOf(c.Database, {c.Format}), c.Kind);
    }
    EXPECT_EQ(ErrorOf([] { DataSetKindOf("x", {"xml"}); }),
              "Unknown data format 'xml' (sqlite, postgresql, csv or lines)");
}

TEST(DataSetChoice, QueriesWhereTheyApplyOnly) {
    const TempDir dir;
    const std::string csvPath = Write(dir, "products.csv", "id,ean\n1,400\n");
    const std::string linesPath = Write(dir, "list.txt", "400\n");
    EXPECT_EQ(ErrorOf([&] { OpenDataSet(nullptr, csvPath, "SELECT 1"); }),
              "An SQL query does not apply to a CSV file ('" + csvPath + "')");
    EXPECT_EQ(ErrorOf([&] { OpenDataSet(nullptr, linesPath, "SELECT 1", {"lines"}); }),
              "An SQL query does not apply to lines of data ('" + linesPath + "')");
    EXPECT_EQ(ErrorOf([&] { OpenDataSet(nullptr, "x.db", ""); }), "A query is needed to read the SQLite database 'x.db'");

    auto csv = OpenDataSet(nullptr, csvPath, "", {"", true, ';'});
    ASSERT_NE(dynamic_cast<TCsvDataSet*>(csv.get()), nullptr);
    EXPECT_EQ(csv->FieldCount(), 1);  // a separator given is kept: "id,ean" is one column
    EXPECT_TRUE(csv->IsUniDirectional());
    auto lines = OpenDataSet(nullptr, linesPath, "", {"lines"});
    ASSERT_NE(dynamic_cast<TLinesDataSet*>(lines.get()), nullptr);
    EXPECT_EQ(lines->FieldByName("data")->AsString(), "400");

    // An SQLite file by default, as before.
    const std::string db = dir / "missing.db";
    EXPECT_NE(ErrorOf([&] { OpenDataSet(nullptr, db, "SELECT 1"); }).find("unable to open database file"),
              std::string::npos);
}

TEST(DataSetChoice, PasswordsAreMaskedInMessages) {
    struct Case {
        std::string Given, Masked;
    };
    const Case cases[] = {
        {"postgresql://u:secret@host/db", "postgresql://u:***@host/db"},
        {"postgres://u:s%40x@host:5432/db?sslmode=require", "postgres://u:***@host:5432/db?sslmode=require"},
        {"postgresql://u@host/db?password=secret&sslmode=require", "postgresql://u@host/db?password=***&sslmode=require"},
        {"postgresql://host/db", "postgresql://host/db"},
        {"host=h password=secret dbname=d", "host=h password=*** dbname=d"},
        {"host=h password = 'se cret' dbname=d", "host=h password = *** dbname=d"},
        {"password=secret", "password=***"},
        {"dbname=mypassword", "dbname=mypassword"},
        // Strings libpq refuses keep their passwords hidden all the same.
        {"postgresql://labels:S3cret-Pw!@[::1/shop", "postgresql://labels:***@[::1/shop"},
        {"postgres://u:p@ss@host/db", "postgres://u:***@host/db"},
        {"postgresql://u:p?#x@host/db", "postgresql://u:***@host/db"},
        {"host=h password='unterminated dbname=d", "host=h password=***"},
        {"host=h password=se\\ cret dbname=d", "host=h password=*** dbname=d"},
        {"host=h PASSWORD=secret", "host=h PASSWORD=***"},
        {"host=h password=&secret", "host=h password=***"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskPassword(c.Given), c.Masked) << c.Given;
}

// libpq quotes what it could not parse; the password goes in every form it
// may take there: as written, unquoted, unescaped, percent-decoded.
TEST(DataSetChoice, SecretsAreHiddenInOtherMessages) {
    struct Case {
        std::string Connection, Message, Hidden;
    };
    const Case cases[] = {
        {"postgresql://labels:S3cret-Pw!@[::1/shop",
         "invalid IPv6 host address in URI: \"postgresql://labels:S3cret-Pw!@[::1/shop\"",
         "invalid IPv6 host address in URI: \"postgresql://labels:***@[::1/shop\""},
        {"postgresql://u:S3cret%21@h/db", "password for S3cret! refused", "password for *** refused"},
        {"host=h password='S3 \\'x' dbname=d", "got S3 'x and 'S3 \\'x'", "got *** and ***"},
        {"host=h dbname=d", "nothing secret here", "nothing secret here"},
    };
    for (const Case& c : cases) EXPECT_EQ(HideSecrets(c.Message, c.Connection), c.Hidden) << c.Connection;
}

}  // namespace
