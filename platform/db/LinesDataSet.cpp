// TLinesDataSet: one record per line of a file or a stream.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>

#include "platform/db/DataSets.h"
#include "platform/graphics/Cp1252.h"

namespace kdx {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

TLinesDataSet::TLinesDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TLinesDataSet::~TLinesDataSet() { Close(); }

void TLinesDataSet::SetFileName(const std::string& Value) {
    CheckInactive();
    FFileName = Value;
    FStream = nullptr;
    FStreamStarted = false;
}

std::string TLinesDataSet::StreamName() const {
    return FFileName == "-" ? std::string("standard input") : FFileName;
}

void TLinesDataSet::SetStream(std::istream* Stream, const std::string& Name) {
    CheckInactive();
    FStream = Stream;
    FFileName = Name;
    FStreamStarted = false;
    FStreamStart = Stream ? static_cast<long long>(Stream->tellg()) : -1;
}

void TLinesDataSet::InternalOpen() {
    const bool once = FStream ? FStreamStart < 0 : FFileName == "-";
    if (once && FStreamStarted) throw EDatabaseError(ErrorText(StreamName() + " can be read only once"));
    if (FStream) {
        if (FStreamStart >= 0) {
            FStream->clear();
            FStream->seekg(FStreamStart);
        }
        FInput = FStream;
    } else {
        if (FFileName.empty()) throw EDatabaseError(ErrorText("No file name given"));
        // "-" is standard input, read through its file (a pipe or a file).
        auto file = std::make_unique<std::ifstream>(FFileName == "-" ? "/dev/stdin" : FFileName, std::ios::binary);
        if (!*file) throw EDatabaseError(ErrorText(FFileName + ": cannot open the file: " + std::strerror(errno)));
        FFile = std::move(file);
        FInput = FFile.get();
    }
    FLine = 0;
    AddField(std::make_unique<TField>("data", TFieldType::ftString));
    if (IsUniDirectional()) return;
    for (;;) {
        std::vector<TFieldValue> values(1);
        if (!InternalFetch(values)) break;
        AppendRecord(std::move(values));
    }
    InternalClose();
}

void TLinesDataSet::InternalClose() {
    FFile.reset();
    FInput = nullptr;
}

bool TLinesDataSet::InternalFetch(std::vector<TFieldValue>& Values) {
    if (!FInput) return false;
    FStreamStarted = true;
    TFieldValue& v = Values.at(0);
    if (!std::getline(*FInput, v.Data)) {
        if (FInput->bad())
            throw EDatabaseError(ErrorText(StreamName() + ":" + std::to_string(FLine + 1) + ": read error: " + std::strerror(errno)));
        FInput = nullptr;  // the end: nothing more until a rewind
        return false;
    }
    ++FLine;
    if (!v.Data.empty() && v.Data.back() == '\r') v.Data.pop_back();
    if (FLine == 1 && v.Data.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0)
        v.Data.erase(0, kByteOrderMark.size());
    if (!IsValidUtf8(v.Data))
        throw EDatabaseError(ErrorText(StreamName() + ":" + std::to_string(FLine) + ": invalid UTF-8"));
    v.Null = false;
    return true;
}

void TLinesDataSet::InternalRewind() {
    if (FStream && FStreamStart >= 0) {  // a stream over a file: read it again from where it began
        FStream->clear();
        FStream->seekg(FStreamStart);
        FInput = FStream;
        FLine = 0;
        return;
    }
    if (FStream || FFileName == "-") throw EDatabaseError(ErrorText(StreamName() + " can be read only once"));
    if (!FFile) {
        auto file = std::make_unique<std::ifstream>(FFileName, std::ios::binary);
        if (!*file) throw EDatabaseError(ErrorText(FFileName + ": cannot open the file: " + std::strerror(errno)));
        FFile = std::move(file);
    }
    FFile->clear();
    FFile->seekg(0);
    FInput = FFile.get();
    FLine = 0;
}

}  // namespace kdx
