#pragma once
// Writes an output file so that it appears under its name only when complete.
//
// The data goes to an unnamed temporary file (O_TMPFILE) in the target's
// directory; Commit links it in under the final name, or, when a file of that
// name exists, under a short random name that is then renamed over it.
// Destroyed without Commit, it leaves nothing behind. Where the file system
// has no unnamed files, a named temporary (".kdx-XXXXXX") beside the target
// takes its place.
//
// New files get mode 0666 less the process's umask (the kernel applies it at
// creation; the umask itself is never read or changed, it is process-wide). A
// replaced file keeps its permission bits. An existing file the user may not
// write and a directory are refused. Writing through a symbolic link replaces
// the file it points to. A device or pipe is written in place. The path
// "/dev/stdout" writes to the process's standard output as it is, without
// opening it again (a redirection keeps its mode, appending for one).
//
// Every failure is one message, "cannot write <Path>: <reason>", naming the
// path as given. One object belongs to one thread; separate objects may be
// used on separate threads.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace kdx {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();  // discards an uncommitted file
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Starts a new file for Path (dropping any earlier one of this object).
    // Returns false, with Error(), when Path cannot be written.
    bool Open(const std::string& Path);
    // Appends Size bytes (buffered). False after any failure.
    bool Write(const void* Data, size_t Size);
    // Puts the complete file in place under Path. On failure Path is as it
    // was and nothing else is left.
    bool Commit();
    // Drops the file; Path is as it was.
    void Discard();

    const std::string& Error() const { return FError; }

    // Whether unnamed temporary files are used where the file system has them
    // (the default). Off, every file goes through a named temporary: for
    // tests of that path.
    static void SetUnnamedTemporaries(bool Use);

private:
    enum class Mode { Closed, Unnamed, Named, InPlace };

    bool Fail(int Errno);
    bool Flush();
    bool LinkIntoPlace();
    bool CreateNamed();

    std::string FPath;    // as given; the name in messages
    std::string FTarget;  // the entry that is replaced (a link's file)
    std::string FTemp;    // the named temporary, while one exists
    std::string FBuffer;
    std::string FError;
    Mode FMode = Mode::Closed;
    int FFd = -1;
    int FSlot = -1;        // FTemp's entry in the interrupt cleanup table
    bool FExists = false;  // an entry named FTarget existed at Open
    bool FKeepMode = false;
    mode_t FOldMode = 0;
};

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT that remove the
// named temporaries of files being written, then end the process by the same
// signal (its exit status stays "killed by signal"). Signals the process
// ignores stay ignored. Call once, early in main. SIGKILL cannot be caught:
// it leaves a named temporary behind when it strikes while one exists, which
// with unnamed files is only between linking and renaming over an existing
// file; a new file never has any other name.
void InstallInterruptCleanup();

}  // namespace kdx
