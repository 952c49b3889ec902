// TLinesDataSet: one record per line of a file or a stream.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>

#include <fcntl.h>
#include <unistd.h>

#include "platform/db/DataSets.h"
#include "platform/db/TextInput.h"
#include "platform/text/Cp1252.h"

namespace kdx {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// Calls Close here because the base destructor cannot reach this class's InternalClose once this
// part is gone.
TLinesDataSet::TLinesDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TLinesDataSet::~TLinesDataSet() { Close(); }

void TLinesDataSet::SetFileName(const std::string& Value) {
    CheckInactive();
    // A new name drops the old spool. The same name keeps it, so a read-once source already copied
    // is not read a second time.
    if (Value != FFileName) FSpool.reset();
    FFileName = Value;
    // Naming a file detaches any stream given to SetStream and lets the new source be read again.
    FStream = nullptr;
    FStreamStarted = false;
}

std::string TLinesDataSet::StreamName() const {
    return FFileName == "-" ? std::string("standard input") : FFileName;
}

void TLinesDataSet::SetMaxRecordBytes(size_t Value) {
    CheckInactive();
    // Clamped to at least 1, so 0 gives a limit of one byte.
    FMaxRecordBytes = std::max<size_t>(1, Value);
}

// The file to read: a pipe, a FIFO or a device is copied once into a spool
// and read from there, so that the data set can read it again.
std::unique_ptr<std::istream> TLinesDataSet::OpenFile() {
    std::string path = FFileName;
    // The copy is made only once; later opens and rewinds read the spool's path.
    if (!FSpool && IsReadOnce(FFileName)) {
        const int fd = open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw EDatabaseError(ErrorText(FFileName + ": cannot open the file: " + std::strerror(errno)));
        try {
            FSpool = std::make_unique<TextSpool>(fd, FFileName, FMaxRecordBytes);
        } catch (const EDatabaseError& e) {
            // The descriptor is closed whether or not the spool was built; the error is thrown
            // again with the component's name in front.
            close(fd);
            throw EDatabaseError(ErrorText(e.what()));
        }
        close(fd);
    }
    if (FSpool) path = FSpool->Path();
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file) throw EDatabaseError(ErrorText(FFileName + ": cannot open the file: " + std::strerror(errno)));
    return file;
}

void TLinesDataSet::SetStream(std::istream* Stream, const std::string& Name) {
    CheckInactive();
    FSpool.reset();
    FStream = Stream;
    FFileName = Name;
    FStreamStarted = false;
    // When tellg fails (-1), the stream counts as read-once; otherwise rewinds seek back to this
    // position, not to the stream's start.
    FStreamStart = Stream ? static_cast<long long>(Stream->tellg()) : -1;
}

void TLinesDataSet::InternalOpen() {
    // A stream with no start position, or standard input, can be read only once. A second open
    // after reading began is refused.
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
        if (FFileName == "-") {
            // Standard input, read through its file (a pipe or a file), once.
            auto file = std::make_unique<std::ifstream>("/dev/stdin", std::ios::binary);
            if (!*file) throw EDatabaseError(ErrorText("standard input: cannot open: " + std::string(std::strerror(errno))));
            FFile = std::move(file);
        } else {
            FFile = OpenFile();
        }
        FInput = FFile.get();
    }
    FLine = 0;
    AddField(std::make_unique<TField>("data", TFieldType::ftString));
    // When unidirectional, the input stays open and InternalFetch reads the lines as the data set
    // moves.
    if (IsUniDirectional()) return;
    for (;;) {
        std::vector<TFieldValue> values(1);
        if (!InternalFetch(values)) break;
        AppendRecord(std::move(values));
    }
    // All lines are now in memory, so the input is released at once.
    InternalClose();
}

void TLinesDataSet::InternalClose() {
    FFile.reset();
    FInput = nullptr;
}

bool TLinesDataSet::InternalFetch(std::vector<TFieldValue>& Values) {
    if (!FInput) return false;
    // Marks reading as begun, so a read-once source refuses a later open.
    FStreamStarted = true;
    TFieldValue& v = Values.at(0);
    bool terminated = false;
    switch (ReadBoundedLine(*FInput, v.Data, FMaxRecordBytes, terminated)) {
        case LineRead::Line: break;
        case LineRead::End:
            // With FInput null, later fetches return false until a rewind.
            FInput = nullptr;  // the end: nothing more until a rewind
            return false;
        case LineRead::TooLong:
            FInput = nullptr;
            throw EDatabaseError(ErrorText(StreamName() + ":" + std::to_string(FLine + 1) +
                                           ": the line is longer than " + RecordLimitText(FMaxRecordBytes) +
                                           ", the longest record allowed"));
        case LineRead::Error:
            FInput = nullptr;
            throw EDatabaseError(ErrorText(StreamName() + ":" + std::to_string(FLine + 1) +
                                           ": read error: " + std::strerror(errno)));
    }
    ++FLine;
    // Drops the carriage return of a CRLF ending, so "a\r" gives "a".
    if (!v.Data.empty() && v.Data.back() == '\r') v.Data.pop_back();
    if (FLine == 1 && v.Data.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0)
        v.Data.erase(0, kByteOrderMark.size());
    // FLine already counts this line, so no + 1 is needed here.
    if (!IsValidUtf8(v.Data))
        throw EDatabaseError(ErrorText(StreamName() + ":" + std::to_string(FLine) + ": invalid UTF-8"));
    v.Null = false;
    return true;
}

void TLinesDataSet::InternalRewind() {
    // clear resets the end-of-file flags, which seekg would otherwise not undo.
    if (FStream && FStreamStart >= 0) {  // a stream over a file: read it again from where it began
        FStream->clear();
        FStream->seekg(FStreamStart);
        FInput = FStream;
        FLine = 0;
        return;
    }
    if (FStream || FFileName == "-") throw EDatabaseError(ErrorText(StreamName() + " can be read only once"));
    // The file is reopened only if none is held; OpenFile reads from the spool when there is one.
    if (!FFile) FFile = OpenFile();
    FFile->clear();
    FFile->seekg(0);
    FInput = FFile.get();
    FLine = 0;
}

}  // namespace kdx
