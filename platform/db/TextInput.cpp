/*
 * Supports reading line-based text under a length cap. ReadBoundedLine pulls a line from a stream
 * in chunks and gives up once the cap is passed. TextSpool copies a read-once descriptor into an
 * unlinked temporary file, counting lines across reads and refusing over-long ones, so the data
 * can be opened again through its /proc path.
 */
#include "platform/db/TextInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/db/Db.h"

namespace kdx {

std::string RecordLimitText(size_t Bytes) {
    std::string text = std::to_string(Bytes) + " bytes";
    // 1048576 gives "1048576 bytes (1 MiB)" and 3072 gives "3072 bytes (3 KiB)". 1500 gets no
    // unit, since it is not a whole number of KiB.
    if (Bytes >= (1u << 20) && Bytes % (1u << 20) == 0) text += " (" + std::to_string(Bytes >> 20) + " MiB)";
    else if (Bytes >= 1024 && Bytes % 1024 == 0) text += " (" + std::to_string(Bytes >> 10) + " KiB)";
    return text;
}

LineRead ReadBoundedLine(std::istream& In, std::string& Line, size_t MaxBytes, bool& Terminated) {
    Line.clear();
    Terminated = false;
    char chunk[8192];
    for (;;) {
        // Reads at most 8191 bytes and leaves the line feed in the stream, so a long line arrives
        // in several chunks. The size check after each chunk stops before the rest of the line is
        // read.
        In.get(chunk, sizeof chunk, '\n');
        Line.append(chunk, static_cast<size_t>(In.gcount()));
        if (Line.size() > MaxBytes) return LineRead::TooLong;
        if (In.bad()) return LineRead::Error;
        if (In.eof()) return Line.empty() ? LineRead::End : LineRead::Line;
        if (In.fail()) In.clear();  // nothing read: the line feed is next
        // A full chunk sets no fail bit, and the next byte may continue the line; only a line feed
        // ends it, and that line feed is consumed.
        if (In.peek() == '\n') {
            In.ignore();
            Terminated = true;
            return LineRead::Line;
        }
        if (In.bad()) return LineRead::Error;
        if (In.eof()) return Line.empty() ? LineRead::End : LineRead::Line;
    }
}

bool IsReadOnce(const std::string& Path) {
    struct stat st {};
    return stat(Path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

namespace {

bool WriteAll(int Fd, const char* Data, size_t Size) {
    while (Size > 0) {
        const ssize_t n = write(Fd, Data, Size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        Data += n;
        Size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

TextSpool::TextSpool(int Fd, const std::string& Name, size_t MaxLineBytes) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    FFd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (FFd < 0) {
        // No unnamed files there: a named one, unlinked at once.
        std::string path = dir + "/kdx-spool-XXXXXX";
        FFd = mkostemp(path.data(), O_CLOEXEC);
        if (FFd >= 0) unlink(path.c_str());
    }
    if (FFd < 0) throw EDatabaseError("cannot keep " + Name + " in " + dir + ": " + std::strerror(errno));
    std::vector<char> buffer(1 << 16);
    size_t lineLength = 0;  // of the line being copied
    // The line number and the current line's length carry across reads, since one line may span
    // several buffers.
    long long line = 1;
    for (;;) {
        const ssize_t n = read(Fd, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            // The destructor does not run when the constructor throws, so each error path closes
            // the file itself.
            close(FFd);
            throw EDatabaseError(Name + ":" + std::to_string(line) + ": read error: " + std::strerror(e));
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[static_cast<size_t>(i)] == '\n') {
                ++line;
                lineLength = 0;
            } else if (++lineLength > MaxLineBytes) {
                close(FFd);
                throw EDatabaseError(Name + ":" + std::to_string(line) + ": the line is longer than " +
                                     RecordLimitText(MaxLineBytes) + ", the longest record allowed");
            }
        }
        if (!WriteAll(FFd, buffer.data(), static_cast<size_t>(n))) {
            const int e = errno;
            close(FFd);
            throw EDatabaseError("cannot keep " + Name + " in " + dir + ": " + std::strerror(e));
        }
    }
}

TextSpool::~TextSpool() {
    if (FFd >= 0) close(FFd);
}

std::string TextSpool::Path() const { return "/proc/self/fd/" + std::to_string(FFd); }

}  // namespace kdx
