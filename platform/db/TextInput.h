#pragma once
// Reading the text files behind CSV and line data sets: lines of bounded
// length, and a copy of input that can be read only once.

#include <cstddef>
#include <istream>
#include <string>
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// The longest record a CSV or line data set takes unless told otherwise.
constexpr size_t kDefaultMaxRecordBytes = size_t(1) << 20;

// "1048576 bytes (1 MiB)": a record limit as messages give it.
std::string RecordLimitText(size_t Bytes);

enum class LineRead { Line, End, TooLong, Error };

// Reads one line from In into Line, without its line feed; Terminated tells
// whether it had one. Stops as soon as the line holds more than MaxBytes
// (TooLong), without reading the rest of it.
LineRead ReadBoundedLine(std::istream& In, std::string& Line, size_t MaxBytes, bool& Terminated);

// Whether Path names something that may give its data only once: a pipe, a
// FIFO, a terminal or another device (/dev/stdin among them).
bool IsReadOnce(const std::string& Path);

// A copy of input that can be read only once, in an unnamed temporary file
// (in $TMPDIR, else /tmp), so that it can be read again. Lines longer than
// MaxLineBytes are refused while copying, with the line's number: an endless
// line (/dev/zero) ends the copy at once. Name is what messages call the
// input. Throws EDatabaseError.
class TextSpool {
public:
    TextSpool(int Fd, const std::string& Name, size_t MaxLineBytes);
    ~TextSpool();
    TextSpool(const TextSpool&) = delete;
    TextSpool& operator=(const TextSpool&) = delete;

    // The copy's path for opening it again ("/proc/self/fd/N").
    std::string Path() const;

private:
    int FFd = -1;
};

}  // namespace kdx

KDX_PUBLIC_END
