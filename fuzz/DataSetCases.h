#pragma once
// The file data sets' fuzz cases, shared by the fuzz targets and the
// regression test that replays their findings.
//
// CSV input: the first byte chooses the separator (its value mod 4: auto,
// ',', ';', tab), the rest is the file. Lines input: all of it is the text.
//
// A case writes the bytes to a scratch file and reads it every way the data
// set can: read whole and one record at a time (then again from the first),
// and for the lines also from a stream. Each reading goes through every
// field of every record (DisplayText and AsString). Every reading must end
// in all records read or in one EDatabaseError whose message starts with the
// file's name, then the line for an error that has one; the readings must
// agree with one another. The lines must also be exactly what splitting the
// text at its line feeds gives. A case returns what went wrong as text, ""
// when nothing did; any other exception escapes to the caller.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DataSets.h"
#include "platform/text/Cp1252.h"

namespace kdx::fuzz {

// A file of this process's own, rewritten for each case: in /dev/shm where
// there is one (memory, no disk), else in the temporary directory. Removed
// when the process exits normally.
class ScratchFile {
public:
    static const std::string& Write(std::string_view Bytes) {
        static ScratchFile file;
        std::ofstream(file.FPath, std::ios::binary | std::ios::trunc)
            .write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
        return file.FPath;
    }

private:
    ScratchFile() {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path dir = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        FPath = (dir / ("kdx-fuzz-" + std::to_string(getpid()))).string();
    }
    ~ScratchFile() { std::remove(FPath.c_str()); }
    std::string FPath;
};

// What one reading gave.
struct Reading {
    std::vector<std::string> Fields;
    std::vector<std::vector<std::string>> Records;  // forward, those before an error too
    std::optional<std::string> Error;  // the EDatabaseError that ended it
    std::string Defect;                // a field that misbehaved, "" when none

    bool operator==(const Reading&) const = default;
};

// Reads every record through every field. Forward, reads them a second time
// from First, which must give the same. WhileOpen runs after Open.
inline Reading ReadDataSet(TDataSet& Data, const std::function<void(Reading&)>& WhileOpen = {}) {
    Reading r;
    const auto pass = [&](std::vector<std::vector<std::string>>& Records) {
        for (Data.First(); !Data.Eof(); Data.Next()) {
            std::vector<std::string>& values = Records.emplace_back();
            for (int i = 0; i < Data.FieldCount(); ++i) {
                const TField& f = *Data.Fields(i);
                values.push_back(f.DisplayText());
                if (f.IsNull() || f.AsString() != values.back())
                    r.Defect = "field '" + f.FieldName() + "' is NULL or shows other text than it holds";
            }
        }
    };
    try {
        Data.Open();
        for (int i = 0; i < Data.FieldCount(); ++i) {
            r.Fields.push_back(Data.Fields(i)->FieldName());
            if (Data.FindField(r.Fields.back()) != Data.Fields(i))
                r.Defect = "field '" + r.Fields.back() + "' is not found by its name";
        }
        if (WhileOpen) WhileOpen(r);
        pass(r.Records);  // forward, an error keeps the records read before it
        std::vector<std::vector<std::string>> again;
        pass(again);
        if (again != r.Records) r.Defect = "reading again from the first record gives other records";
    } catch (const EDatabaseError& e) {
        r.Error = e.what();
    }
    Data.Close();
    return r;
}

// The number of lines of Text, a last one without its line feed included.
inline size_t LineCount(std::string_view Text) {
    size_t n = 0;
    for (char c : Text) n += c == '\n';
    return n + (!Text.empty() && Text.back() != '\n');
}

// "" when Message names File, then a line of Text (1 to LineCount), or no
// line when Lineless allows it; otherwise what is wrong with it.
inline std::string CheckErrorMessage(const std::string& Message, const std::string& File, std::string_view Text,
                                     bool (*Lineless)(std::string_view What)) {
    const auto bad = [&](const char* Why) { return std::string(Why) + ": " + Message; };
    if (Message.compare(0, File.size(), File) != 0 || Message.size() < File.size() + 3 || Message[File.size()] != ':')
        return bad("the error does not start with the file's name");
    std::string_view rest = std::string_view(Message).substr(File.size() + 1);
    if (rest.substr(0, 1) == " ") {
        if (!Lineless || !Lineless(rest.substr(1))) return bad("the error names no line");
        return "";
    }
    size_t digits = 0, line = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 9)
        line = line * 10 + static_cast<size_t>(rest[digits++] - '0');
    if (digits == 0 || rest.substr(digits, 2) != ": " || rest.size() == digits + 2)
        return bad("the error's line is not \"FILE:LINE: what\"");
    if (line < 1 || line > LineCount(Text)) return bad("the error names a line the file does not have");
    return "";
}

// ---------------------------------------------------------------- CSV

inline constexpr char kCsvSeparators[] = {'\0', ',', ';', '\t'};

// The errors about the file as a whole, which have no line.
inline bool CsvLineless(std::string_view What) {
    return What.starts_with("the file is empty") || What.starts_with("the file has no header row");
}

inline std::string CheckCsvReading(const Reading& R, const std::string& File, std::string_view Text) {
    if (!R.Defect.empty()) return R.Defect;
    if (R.Error) return CheckErrorMessage(*R.Error, File, Text, CsvLineless);
    if (R.Fields.empty()) return "a CSV file read with no fields";
    for (const std::string& name : R.Fields)
        if (name.empty() || !IsValidUtf8(name)) return "a field name is empty or no UTF-8";
    for (const auto& record : R.Records)
        for (const std::string& value : record)
            if (!IsValidUtf8(value)) return "a value is no UTF-8";
    return "";
}

// Bytes: the separator byte, then the file.
inline std::string RunCsvCase(std::string_view Bytes) {
    const char separator = Bytes.empty() ? '\0' : kCsvSeparators[static_cast<unsigned char>(Bytes[0]) % 4];
    const std::string_view text = Bytes.empty() ? Bytes : Bytes.substr(1);
    const std::string& file = ScratchFile::Write(text);
    Reading readings[2];
    for (const bool forward : {false, true}) {
        TCsvDataSet csv(nullptr);
        csv.SetFileName(file);
        csv.SetSeparator(separator);
        csv.SetUniDirectional(forward);
        Reading& r = readings[forward];
        r = ReadDataSet(csv, [&](Reading& Open) {
            const char active = csv.ActiveSeparator();
            if (separator ? active != separator : active != ',' && active != ';' && active != '\t')
                Open.Defect = "the separator in use is neither the given one nor one of ',' ';' tab";
        });
        if (std::string what = CheckCsvReading(r, file, text); !what.empty())
            return (forward ? "forward: " : "whole: ") + what;
    }
    // Forward, the records before an error were read; read whole, none are.
    if (readings[0].Error != readings[1].Error) return "read whole and forward, the errors differ";
    if (!readings[0].Error && readings[0] != readings[1]) return "read whole and forward, the records differ";
    return "";
}

// ---------------------------------------------------------------- lines

// What reading the lines forward gives, as the text's own split at line
// feeds: a carriage return before the line feed and a byte-order mark at
// the start dropped; the first line that is no UTF-8 an error, after the
// lines before it.
inline Reading ExpectedLines(std::string_view Text, const std::string& File) {
    Reading r;
    r.Fields = {"data"};
    size_t start = 0;
    for (size_t n = 1; start < Text.size(); ++n) {
        const size_t end = std::min(Text.find('\n', start), Text.size());
        std::string line(Text.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (n == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        if (!IsValidUtf8(line)) {
            r.Error = File + ":" + std::to_string(n) + ": invalid UTF-8";
            return r;
        }
        r.Records.push_back({std::move(line)});
    }
    return r;
}

// How a reading differs from what was expected, for the report.
inline std::string Difference(const Reading& Got, const Reading& Expected) {
    const auto error = [](const Reading& R) { return R.Error ? "error \"" + *R.Error + "\"" : std::string("no error"); };
    if (Got.Error != Expected.Error) return error(Got) + " where splitting the text gives " + error(Expected);
    if (Got.Fields != Expected.Fields) return "other fields than \"data\"";
    if (Got.Records.size() != Expected.Records.size())
        return std::to_string(Got.Records.size()) + " records where splitting the text gives " +
               std::to_string(Expected.Records.size());
    size_t i = 0;
    while (Got.Records[i] == Expected.Records[i]) ++i;
    return "record " + std::to_string(i + 1) + " differs from line " + std::to_string(i + 1);
}

inline std::string RunLinesCase(std::string_view Text) {
    const std::string& file = ScratchFile::Write(Text);
    const Reading expected = ExpectedLines(Text, file);
    for (const bool stream : {false, true}) {
        for (const bool forward : {false, true}) {
            TLinesDataSet lines(nullptr);
            std::istringstream in{std::string(Text)};
            if (stream)
                lines.SetStream(&in, file);
            else
                lines.SetFileName(file);
            lines.SetUniDirectional(forward);
            Reading r = ReadDataSet(lines);
            const std::string way = std::string(stream ? "stream" : "file") + (forward ? ", forward: " : ", whole: ");
            if (!r.Defect.empty()) return way + r.Defect;
            if (r.Error) {
                if (std::string what = CheckErrorMessage(*r.Error, file, Text, nullptr); !what.empty())
                    return way + what;
                // An error while opening leaves no fields and no records:
                // read whole, any error; forward, one in the first line.
                if (r.Fields.empty() && r.Records.empty() && (!forward || expected.Records.empty())) {
                    r.Fields = expected.Fields;
                    r.Records = expected.Records;
                }
            }
            if (r != expected) return way + Difference(r, expected);
        }
    }
    return "";
}

}  // namespace kdx::fuzz
