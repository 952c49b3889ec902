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
#include <vector>
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

class FileGroup;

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
    enum class Mode { Closed, Unnamed, Named, InPlace, Staged };

    bool Fail(int Errno);
    bool Flush();
    bool LinkIntoPlace();
    bool CreateNamed();
    bool CreateStaged(FileGroup& Group);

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

// Files that appear together or not at all: the pages of one preview, a
// document with its preview. While a group is active on a thread (through an
// Activation), every file that thread commits through AtomicFile is kept in a
// hidden staging directory (".kdx-XXXXXX") beside its target instead of
// taking its name; Commit then renames them all into place, in the order they
// were committed, with the interrupt signals held off meanwhile. A group
// destroyed without Commit removes its staged files, its staging directories
// and the directories it created: no target has been touched. An interrupt
// removes the staging directories (see InstallInterruptCleanup). Devices and
// standard output are written in place, as without a group.
class FileGroup {
public:
    FileGroup() = default;
    ~FileGroup();  // discards what was not committed
    FileGroup(const FileGroup&) = delete;
    FileGroup& operator=(const FileGroup&) = delete;

    // Makes Group the calling thread's group while it lives.
    class Activation {
    public:
        explicit Activation(FileGroup& Group);
        ~Activation();
        Activation(const Activation&) = delete;
        Activation& operator=(const Activation&) = delete;

    private:
        FileGroup* FOld;
    };

    // Creates the missing directories of Dir ("" is the current one); those
    // it creates are removed again, when empty, if the group is discarded.
    // False, with Error(), when one cannot be made.
    bool CreateDirectories(const std::string& Dir);
    // Puts every staged file in place. False, with Error(), when a rename
    // fails: the files before it are in place, the rest are dropped.
    bool Commit();
    // Drops every staged file and the directories the group created.
    void Discard();

    const std::string& Error() const { return FError; }
    // The names of the files staged so far, in order.
    std::vector<std::string> Targets() const;

private:
    friend class AtomicFile;
    struct Staging {
        std::string Prefix;  // the target directory, with its slash ("" for the current one)
        std::string Path;    // the staging directory, with its slash
        int Slot = -1;       // its entry in the interrupt cleanup table
        int Files = 0;       // names given out in it
    };
    struct Staged {
        std::string Temp;
        std::string Target;
    };

    // The staging directory for targets in Prefix, made on first use. Sets
    // errno and returns nullptr when it cannot be made.
    Staging* StagingFor(const std::string& Prefix);
    void RemoveStaging();

    std::vector<Staging> FStagings;
    std::vector<Staged> FFiles;
    std::vector<std::string> FCreatedDirs;  // in the order they were made
    std::string FError;
};

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT that remove the
// named temporaries of files being written, then end the process by the same
// signal (its exit status stays "killed by signal"). Signals the process
// ignores stay ignored. Call once, early in main. SIGKILL cannot be caught:
// it leaves a named temporary behind when it strikes while one exists, which
// with unnamed files is only between linking and renaming over an existing
// file; a new file never has any other name. The staging directories of
// file groups are removed with their contents.
void InstallInterruptCleanup();

}  // namespace kdx

KDX_PUBLIC_END
