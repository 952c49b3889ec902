// TCsvDataSet: a CSV file read through libcsv, one physical line at a time,
// so that errors can name their line and memory holds one record.

#include <csv.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>

#include "platform/db/DataSets.h"
#include "platform/db/TextInput.h"
#include "platform/text/Cp1252.h"

namespace kdx {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// RFC 4180 keeps spaces around fields as data; libcsv trims them unless told
// that no character is a space.
int NoSpace(unsigned char) { return 0; }

// The separator of a header line: whichever of ',' ';' and tab it holds
// most often outside quotes; ',' when it holds none.
char DetectSeparator(std::string_view Line) {
    int counts[3] = {0, 0, 0};
    const char candidates[3] = {',', ';', '\t'};
    bool quoted = false;
    for (char c : Line) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        for (int k = 0; k < 3; ++k) counts[k] += c == candidates[k];
    }
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (counts[k] > counts[best]) best = k;
    return candidates[best];
}

std::string SeparatorName(char C) { return C == '\t' ? "tab" : std::string("'") + C + "'"; }

}  // namespace

// The open file, its parser, and the rows parsed but not yet handed out.
class TCsvDataSet::Reader {
public:
    // Reads Path; messages call it FileName.
    Reader(std::string FileName, const std::string& Path, char Separator, size_t MaxRecordBytes)
        : FFileName(std::move(FileName)), FMaxRecordBytes(MaxRecordBytes) {
        FIn.open(Path, std::ios::binary);
        if (!FIn) throw Error(0, std::string("cannot open the file: ") + std::strerror(errno));
        if (csv_init(&FParser.P, CSV_STRICT | CSV_STRICT_FINI) != 0) throw Error(0, "out of memory");
        FParser.Ready = true;
        csv_set_space_func(&FParser.P, NoSpace);

        // The first line decides the separator (unless one is given).
        std::string first;
        bool terminated = false;
        if (!ReadLine(first, terminated)) throw Error(0, "the file is empty: a header row must name the fields");
        if (first.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) first.erase(0, kByteOrderMark.size());
        FSeparator = Separator ? Separator : DetectSeparator(first);
        csv_set_delim(&FParser.P, static_cast<unsigned char>(FSeparator));
        Feed(first, terminated);

        std::vector<std::string> header;
        int line = 0;
        if (!NextRow(header, line)) throw Error(0, "the file has no header row naming the fields");
        for (size_t i = 0; i < header.size(); ++i) {
            const std::string& name = header[i];
            if (name.empty()) throw Error(line, "column " + std::to_string(i + 1) + " of the header has no name");
            if (!IsValidUtf8(name)) throw Error(line, "invalid UTF-8 in the header");
            for (size_t j = 0; j < i; ++j)
                if (strcasecmp(header[j].c_str(), name.c_str()) == 0)
                    throw Error(line, "column '" + name + "' appears twice in the header");
        }
        FHeader = std::move(header);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const std::vector<std::string>& Header() const { return FHeader; }
    char Separator() const { return FSeparator; }

    // The next record's values; false after the last one.
    bool Next(std::vector<TFieldValue>& Values) {
        int line = 0;
        if (!NextRow(FRow, line)) return false;
        if (FRow.size() != FHeader.size())
            throw Error(line, std::to_string(FRow.size()) + (FRow.size() == 1 ? " field" : " fields") +
                                  " where the header names " + std::to_string(FHeader.size()) + " (separator " +
                                  SeparatorName(FSeparator) + ")");
        Values.resize(FRow.size());
        for (size_t i = 0; i < FRow.size(); ++i) {
            if (!IsValidUtf8(FRow[i])) throw Error(line, "invalid UTF-8 in field '" + FHeader[i] + "'");
            Values[i].Null = false;
            Values[i].Data.swap(FRow[i]);
        }
        return true;
    }

    EDatabaseError Error(int Line, const std::string& What) const {
        return EDatabaseError(FFileName + (Line > 0 ? ":" + std::to_string(Line) : std::string()) + ": " + What);
    }

private:
    struct ParsedRow {
        std::vector<std::string> Fields;
        int Line = 0;  // where it starts
    };

    // One physical line without its line feed; Terminated tells whether it
    // had one. False at the end of the file.
    bool ReadLine(std::string& Line, bool& Terminated) {
        switch (ReadBoundedLine(FIn, Line, FMaxRecordBytes, Terminated)) {
            case LineRead::Line: break;
            case LineRead::End: return false;
            case LineRead::TooLong: throw Error(FLine + 1, "the line is longer than " + LimitText());
            case LineRead::Error: throw Error(FLine + 1, std::string("read error: ") + std::strerror(errno));
        }
        ++FLine;
        return true;
    }

    std::string LimitText() const { return RecordLimitText(FMaxRecordBytes) + ", the longest record allowed"; }

    // Hands one line to the parser, which reports the fields and rows it
    // completes.
    void Feed(const std::string& Line, bool Terminated) {
        const bool blank = Line.empty() || Line == "\r";
        if (!FRowStarted && !blank) {
            FRowStarted = true;
            FRowLine = FLine;
        }
        // A quoted field may run over many lines; the record is bounded too.
        FRowBytes += Line.size() + 1;
        if (FRowBytes > FMaxRecordBytes) throw Error(FRowLine, "the record is longer than " + LimitText());
        FLineBuffer = Line;
        if (Terminated) FLineBuffer += '\n';
        if (csv_parse(&FParser.P, FLineBuffer.data(), FLineBuffer.size(), OnField, OnRow, this) != FLineBuffer.size())
            ParseFailed(FLine);
    }

    // The next complete row; false at the end of the file.
    bool NextRow(std::vector<std::string>& Fields, int& Line) {
        std::string text;
        bool terminated = false;
        while (FReady.empty() && !FFinished) {
            if (ReadLine(text, terminated)) {
                Feed(text, terminated);
            } else {
                FFinished = true;
                // An unterminated quoted field runs to the end of the file;
                // it opened where the field before it ended.
                const int openLine = FFields.empty() ? FRowLine : FFieldLine;
                if (csv_fini(&FParser.P, OnField, OnRow, this) != 0) {
                    if (csv_error(&FParser.P) == CSV_EPARSE)
                        throw Error(openLine, "unterminated quoted field (field " +
                                                  std::to_string(FFields.size() + 1) + ")");
                    ParseFailed(openLine);
                }
            }
        }
        if (FReady.empty()) return false;
        Fields.swap(FReady.front().Fields);
        Line = FReady.front().Line;
        FReady.pop_front();
        return true;
    }

    [[noreturn]] void ParseFailed(int Line) {
        if (csv_error(&FParser.P) == CSV_EPARSE)
            throw Error(Line, "misplaced quote in field " + std::to_string(FFields.size() + 1) +
                                  " (a field with quotes must be quoted whole, and a quote in it doubled)");
        throw Error(Line, csv_strerror(csv_error(&FParser.P)));
    }

    static void OnField(void* Text, size_t Length, void* Self) {
        auto* r = static_cast<Reader*>(Self);
        r->FFields.emplace_back(static_cast<const char*>(Text), Length);
        r->FFieldLine = r->FLine;
    }
    static void OnRow(int, void* Self) {
        auto* r = static_cast<Reader*>(Self);
        r->FReady.push_back({std::move(r->FFields), r->FRowLine});
        r->FFields.clear();
        r->FRowStarted = false;
        r->FRowBytes = 0;
    }

    std::string FFileName;
    size_t FMaxRecordBytes;
    size_t FRowBytes = 0;  // of the row being parsed
    std::ifstream FIn;
    // Freed by its own destructor, so also when the constructor throws.
    struct Parser {
        csv_parser P{};
        bool Ready = false;
        ~Parser() {
            if (Ready) csv_free(&P);
        }
    } FParser;
    char FSeparator = ',';
    std::vector<std::string> FHeader;
    std::string FLineBuffer;
    std::vector<std::string> FFields;  // the fields of the row being parsed
    std::vector<std::string> FRow;     // the row being handed out
    std::deque<ParsedRow> FReady;
    int FLine = 0;         // physical lines read
    int FRowLine = 0;      // the line where the row being parsed starts
    int FFieldLine = 0;    // the line where its last complete field ended
    bool FRowStarted = false;
    bool FFinished = false;
};

TCsvDataSet::TCsvDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TCsvDataSet::~TCsvDataSet() { Close(); }

void TCsvDataSet::SetFileName(const std::string& Value) {
    if (Value == FFileName) return;
    CheckInactive();
    FSpool.reset();
    FFileName = Value;
}

void TCsvDataSet::SetSeparator(char Value) {
    if (Value == FSeparator) return;
    CheckInactive();
    if (Value != '\0' && Value != ',' && Value != ';' && Value != '\t')
        throw EDatabaseError(ErrorText("A CSV separator is ',', ';' or a tab, not " + SeparatorName(Value)));
    FSeparator = Value;
}

void TCsvDataSet::SetMaxRecordBytes(size_t Value) {
    CheckInactive();
    FMaxRecordBytes = std::max<size_t>(1, Value);
}

std::string TCsvDataSet::ReadablePath() {
    if (!FSpool && IsReadOnce(FFileName)) {
        const int fd = open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw EDatabaseError(FFileName + ": cannot open the file: " + std::strerror(errno));
        struct Closer {
            int Fd;
            ~Closer() { close(Fd); }
        } closer{fd};
        FSpool = std::make_unique<TextSpool>(fd, FFileName, FMaxRecordBytes);
    }
    return FSpool ? FSpool->Path() : FFileName;
}

void TCsvDataSet::InternalOpen() {
    if (FFileName.empty()) throw EDatabaseError(ErrorText("No CSV file name given"));
    auto reader = std::make_unique<Reader>(FFileName, ReadablePath(), FSeparator, FMaxRecordBytes);
    for (const std::string& name : reader->Header()) AddField(std::make_unique<TField>(name, TFieldType::ftString));
    FActiveSeparator = reader->Separator();
    if (IsUniDirectional()) {
        FReader = std::move(reader);
        return;
    }
    for (;;) {
        std::vector<TFieldValue> values;
        if (!reader->Next(values)) break;
        AppendRecord(std::move(values));
    }
}

void TCsvDataSet::InternalClose() {
    FReader.reset();
    FActiveSeparator = '\0';
}

bool TCsvDataSet::InternalFetch(std::vector<TFieldValue>& Values) { return FReader && FReader->Next(Values); }

void TCsvDataSet::InternalRewind() {
    if (!FReader) return;
    FReader.reset();
    FReader = std::make_unique<Reader>(FFileName, ReadablePath(), FActiveSeparator, FMaxRecordBytes);
}

std::string TCsvDataSet::MissingFieldText(std::string_view FieldName) const {
    std::string columns;
    for (int i = 0; i < FieldCount(); ++i) columns += (i ? ", " : "") + Fields(i)->FieldName();
    return ErrorText(FFileName + ": no column '" + std::string(FieldName) + "' (its columns: " + columns + ")");
}

}  // namespace kdx
