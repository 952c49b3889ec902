#include "platform/surfaces/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace kdx {

namespace {

constexpr mode_t kNewFileMode = 0666;  // the kernel takes the umask off
constexpr size_t kBufferSize = 64 * 1024;
constexpr int kNameAttempts = 100;

std::atomic<bool> gUseUnnamed{true};
thread_local FileGroup* gActiveGroup = nullptr;

std::string ErrnoText(int Code) { return std::generic_category().message(Code); }

// ---- Named temporaries that an interrupt must remove
//
// Fixed slots, so that the signal handler reads them without locks or
// allocation. A writer claims a slot before it creates the name (Free ->
// Filling -> Pending), marks it Created or frees it once the creating call
// has returned, and frees it when the name is gone (renamed or unlinked).
// The handler first raises gEnding, so that no writer starts a new name,
// then takes every Created slot (-> Taken) and unlinks its name; it waits
// for a Pending slot of another thread to settle, as its name may appear
// any moment. Whoever moves a slot out of Created owns it, so the handler
// never reads a path that is being rewritten.

enum SlotState : int { kFree, kFilling, kPending, kCreated, kTaken };

struct Slot {
    std::atomic<int> State{kFree};
    std::atomic<pid_t> Owner{0};  // the writing thread
    bool Directory = false;       // a group's staging directory, removed with its files
    char Path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

constexpr int kSlotCount = 128;  // more than the threads that write at once
Slot gSlots[kSlotCount];
std::atomic<bool> gEnding{false};

pid_t ThisThread() {
    thread_local const pid_t tid = gettid();
    return tid;
}

// Claims a slot for a name about to be created. Once an interrupt has begun
// the process is ending: the thread then waits for that instead of creating
// a name nobody would remove.
int Claim(const std::string& Path, bool Directory = false) {
    if (Path.size() >= PATH_MAX) return -1;  // no system call accepts it either
    for (;;) {
        for (int i = 0; i < kSlotCount; ++i) {
            Slot& slot = gSlots[i];
            int expected = kFree;
            if (!slot.State.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) continue;
            slot.Owner.store(ThisThread(), std::memory_order_relaxed);
            slot.Directory = Directory;
            std::memcpy(slot.Path, Path.c_str(), Path.size() + 1);
            slot.State.store(kPending, std::memory_order_seq_cst);
            if (gEnding.load(std::memory_order_seq_cst)) {
                slot.State.store(kFree, std::memory_order_seq_cst);
                for (;;) pause();
            }
            return i;
        }
        sched_yield();  // every slot in use: one frees when its file is in place
    }
}

// After the creating call: Created, or the slot back to Free when it failed.
void Settle(int Index, bool Created) {
    if (Index >= 0) gSlots[Index].State.store(Created ? kCreated : kFree, std::memory_order_seq_cst);
}

// The name is gone. Fails only when the handler has taken the slot; the
// process is ending then.
void Release(int Index) {
    if (Index < 0) return;
    int expected = kCreated;
    gSlots[Index].State.compare_exchange_strong(expected, kFree, std::memory_order_release);
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Removes a staging directory and the files in it; system calls only, so
// that the signal handler may use it. Removing entries while reading the
// directory may hide some from the reading, so it reads again until the
// directory can go.
void RemoveTree(const char* Path) {
    for (int pass = 0; pass < 16 && rmdir(Path) != 0 && errno == ENOTEMPTY; ++pass) {
        const int fd = open(Path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        alignas(dirent64) char buffer[4096];
        for (;;) {
            const ssize_t n = getdents64(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                unlinkat(fd, name, 0);
            }
        }
        close(fd);
    }
}

void RemoveSlotPath(const Slot& S) {
    if (S.Directory)
        RemoveTree(S.Path);
    else
        unlink(S.Path);
}

void OnInterrupt(int Signal) {
    const int savedErrno = errno;
    gEnding.store(true, std::memory_order_seq_cst);
    const pid_t self = gettid();
    // This thread's own Pending slot first: its creating call may have
    // completed just before the signal came, and it will not run again.
    for (Slot& slot : gSlots) {
        int expected = kPending;
        if (slot.State.load(std::memory_order_seq_cst) == kPending && slot.Owner.load(std::memory_order_relaxed) == self &&
            slot.State.compare_exchange_strong(expected, kTaken, std::memory_order_seq_cst))
            RemoveSlotPath(slot);
    }
    for (Slot& slot : gSlots) {
        for (;;) {
            int state = slot.State.load(std::memory_order_seq_cst);
            if (state == kPending) continue;  // another thread's call is about to return
            if (state == kCreated &&
                !slot.State.compare_exchange_strong(state, kTaken, std::memory_order_seq_cst))
                continue;
            if (state == kCreated) RemoveSlotPath(slot);
            break;  // Free, Taken, or Filling (its writer sees gEnding and stops)
        }
    }
    // The default action ends the process once this handler returns, so that
    // the parent sees the same signal.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(Signal, &byDefault, nullptr);
    raise(Signal);
    errno = savedErrno;
}

// ---- Temporary names

uint64_t NextRandom() {
    thread_local uint64_t state = [] {
        uint64_t seed = 0;
        if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != sizeof seed)
            seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ uint64_t(gettid());
        return seed;
    }();
    // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A short hidden name, so that any name the file system accepts for the
// target leaves room for it.
std::string TempName() {
    static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string name = ".kdx-XXXXXX";
    uint64_t bits = NextRandom();
    for (size_t i = 5; i < name.size(); ++i, bits /= 62) name[i] = kAlphabet[bits % 62];
    return name;
}

// The directory part of Path, with its slash ("" for a bare name).
std::string DirPrefix(const std::string& Path) { return Path.substr(0, Path.rfind('/') + 1); }

// ---- Linking an unnamed file

// Unnamed files are linked by their descriptor (AT_EMPTY_PATH, which needs
// CAP_DAC_READ_SEARCH) or through /proc/self/fd. Without /proc, named
// temporaries serve instead.
bool UnnamedUsable() {
    static const bool procFd = access("/proc/self/fd", F_OK) == 0;
    return procFd && gUseUnnamed.load(std::memory_order_relaxed);
}

enum LinkWay : int { kUnknown, kEmptyPath, kViaProc };
std::atomic<int> gLinkWay{kUnknown};  // learned at the first link, then kept

bool LinkFd(int Fd, const char* Name) {
    const int way = gLinkWay.load(std::memory_order_relaxed);
    if (way != kViaProc) {
        if (linkat(Fd, "", AT_FDCWD, Name, AT_EMPTY_PATH) == 0) {
            gLinkWay.store(kEmptyPath, std::memory_order_relaxed);
            return true;
        }
        // Without the capability the call fails with ENOENT.
        if (errno != ENOENT || way == kEmptyPath) return false;
    }
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", Fd);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, Name, AT_SYMLINK_FOLLOW) != 0) return false;
    gLinkWay.store(kViaProc, std::memory_order_relaxed);
    return true;
}

bool WriteAll(int Fd, const char* Data, size_t Size) {
    while (Size > 0) {
        const ssize_t n = write(Fd, Data, Size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        Data += n;
        Size -= size_t(n);
    }
    return true;
}

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::SetUnnamedTemporaries(bool Use) { gUseUnnamed.store(Use, std::memory_order_relaxed); }

bool AtomicFile::Fail(int Errno) {
    if (FError.empty()) FError = "cannot write " + FPath + ": " + ErrnoText(Errno);
    Discard();
    return false;
}

void AtomicFile::Discard() {
    if (FFd >= 0) close(std::exchange(FFd, -1));
    if (!FTemp.empty()) unlink(FTemp.c_str());
    Release(std::exchange(FSlot, -1));
    FTemp.clear();
    FBuffer.clear();
    FMode = Mode::Closed;
}

bool AtomicFile::Open(const std::string& Path) {
    Discard();
    FPath = FTarget = Path;
    FError.clear();
    FExists = FKeepMode = false;
    if (Path.empty()) return Fail(ENOENT);
    if (Path == "/dev/stdout") {
        FFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (FFd < 0) return Fail(errno);
        FMode = Mode::InPlace;
        return true;
    }

    struct stat st {};
    if (lstat(Path.c_str(), &st) == 0) {
        FExists = true;
        if (S_ISLNK(st.st_mode)) {
            // Through a link: replace the file it names and keep the link. A
            // link to nothing is replaced itself.
            if (char* real = realpath(Path.c_str(), nullptr)) {
                FTarget = real;
                std::free(real);
                if (stat(FTarget.c_str(), &st) != 0) return Fail(errno);
            }
        }
    } else if (errno != ENOENT) {
        return Fail(errno);
    }
    if (FExists && !S_ISLNK(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
        if (!S_ISREG(st.st_mode)) {  // a device, pipe or socket cannot be replaced by a file
            FFd = open(FTarget.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (FFd < 0) return Fail(errno);
            FMode = Mode::InPlace;
            return true;
        }
        // The rename alone would replace a file its user may not write.
        if (faccessat(AT_FDCWD, FTarget.c_str(), W_OK, AT_EACCESS) != 0) return Fail(errno);
        FKeepMode = true;
        FOldMode = st.st_mode & 0777;
    }

    const std::string prefix = DirPrefix(FTarget);
    if (prefix.size() == FTarget.size()) return Fail(EISDIR);  // "dir/"
    if (FileGroup* group = gActiveGroup) {
        if (!CreateStaged(*group)) return false;
    } else if (UnnamedUsable()) {
        const std::string dir = prefix.empty() ? "." : prefix;
        FFd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
        if (FFd >= 0) FMode = Mode::Unnamed;
        // These mean that the kernel or the file system has no unnamed files.
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(errno);
    }
    if (FMode == Mode::Closed && !CreateNamed()) return false;
    if (FKeepMode && fchmod(FFd, FOldMode) != 0) return Fail(errno);
    return true;
}

// A named temporary beside the target, registered for removal on interrupt
// before it exists.
bool AtomicFile::CreateNamed() {
    const std::string prefix = DirPrefix(FTarget);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        FTemp = prefix + TempName();
        FSlot = Claim(FTemp);
        FFd = open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        const int e = errno;
        Settle(FSlot, FFd >= 0);
        if (FFd >= 0) {
            FMode = Mode::Named;
            return true;
        }
        FSlot = -1;
        FTemp.clear();
        if (e != EEXIST) return Fail(e);
    }
    return Fail(EEXIST);
}

// A file in the group's staging directory for the target's directory; the
// directory's entry in the cleanup table covers it.
bool AtomicFile::CreateStaged(FileGroup& Group) {
    FileGroup::Staging* staging = Group.StagingFor(DirPrefix(FTarget));
    if (!staging) return Fail(errno);
    FTemp = staging->Path + std::to_string(++staging->Files);
    FFd = open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (FFd < 0) {
        const int e = errno;
        FTemp.clear();
        return Fail(e);
    }
    FMode = Mode::Staged;
    return true;
}

bool AtomicFile::Write(const void* Data, size_t Size) {
    if (FMode == Mode::Closed) return false;
    if (FBuffer.size() + Size > kBufferSize && !Flush()) return false;
    if (Size >= kBufferSize) return WriteAll(FFd, static_cast<const char*>(Data), Size) || Fail(errno);
    FBuffer.append(static_cast<const char*>(Data), Size);
    return true;
}

bool AtomicFile::Flush() {
    if (!WriteAll(FFd, FBuffer.data(), FBuffer.size())) return Fail(errno);
    FBuffer.clear();
    return true;
}

bool AtomicFile::Commit() {
    if (FMode == Mode::Closed) {
        if (FError.empty()) FError = "cannot write " + FPath + ": " + ErrnoText(EBADF);
        return false;
    }
    if (!Flush()) return false;
    switch (FMode) {
        case Mode::InPlace:
        case Mode::Named:
            if (close(std::exchange(FFd, -1)) != 0) return Fail(errno);
            if (FMode == Mode::Named && rename(FTemp.c_str(), FTarget.c_str()) != 0) return Fail(errno);
            break;
        case Mode::Unnamed:
            if (!LinkIntoPlace()) return false;
            close(std::exchange(FFd, -1));
            break;
        case Mode::Staged:
            if (close(std::exchange(FFd, -1)) != 0) return Fail(errno);
            if (FileGroup* group = gActiveGroup)
                group->FFiles.push_back({std::exchange(FTemp, {}), FTarget});
            else
                return Fail(EINVAL);  // the group ended before the file
            break;
        case Mode::Closed:
            break;
    }
    Release(std::exchange(FSlot, -1));
    FTemp.clear();
    FMode = Mode::Closed;
    return true;
}

// Gives the unnamed file its name: the target's own when there is no such
// entry, else a temporary name that is renamed over the target, so that the
// target is at every moment the old file or the new one.
bool AtomicFile::LinkIntoPlace() {
    if (!FExists) {
        if (LinkFd(FFd, FTarget.c_str())) return true;
        if (errno != EEXIST) return Fail(errno);
        // Created meanwhile by someone else: replace it as if it had existed.
        struct stat st {};
        if (stat(FTarget.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
            if (faccessat(AT_FDCWD, FTarget.c_str(), W_OK, AT_EACCESS) != 0) return Fail(errno);
            if (S_ISREG(st.st_mode) && fchmod(FFd, st.st_mode & 0777) != 0) return Fail(errno);
        }
    }
    const std::string prefix = DirPrefix(FTarget);
    for (int attempt = 0;; ++attempt) {
        if (attempt == kNameAttempts) return Fail(EEXIST);
        FTemp = prefix + TempName();
        FSlot = Claim(FTemp);
        const bool linked = LinkFd(FFd, FTemp.c_str());
        const int e = errno;
        Settle(FSlot, linked);
        if (linked) break;
        FSlot = -1;
        FTemp.clear();
        if (e != EEXIST) return Fail(e);
    }
    // Between the link and the rename the temporary name exists. An interrupt
    // removes it; SIGKILL cannot be caught, so only a kill in this window of
    // two system calls can leave it behind. Linux offers no way to replace a
    // file with an unnamed one in a single step.
    if (rename(FTemp.c_str(), FTarget.c_str()) != 0) return Fail(errno);
    return true;
}

// ---- Groups of files

FileGroup::Activation::Activation(FileGroup& Group) : FOld(std::exchange(gActiveGroup, &Group)) {}

FileGroup::Activation::~Activation() { gActiveGroup = FOld; }

FileGroup::~FileGroup() { Discard(); }

FileGroup::Staging* FileGroup::StagingFor(const std::string& Prefix) {
    for (Staging& s : FStagings)
        if (s.Prefix == Prefix) return &s;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        Staging s;
        s.Prefix = Prefix;
        s.Path = Prefix + TempName();
        s.Slot = Claim(s.Path, true);
        const bool made = mkdir(s.Path.c_str(), 0700) == 0;
        const int e = errno;
        Settle(s.Slot, made);
        if (made) {
            s.Path += '/';
            FStagings.push_back(std::move(s));
            return &FStagings.back();
        }
        errno = e;
        if (e != EEXIST) return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

void FileGroup::RemoveStaging() {
    for (Staging& s : FStagings) {
        RemoveTree(s.Path.c_str());
        Release(s.Slot);
    }
    FStagings.clear();
}

bool FileGroup::CreateDirectories(const std::string& Dir) {
    if (Dir.empty()) return true;
    // Each missing component in turn, from the outermost.
    for (size_t end = Dir.find('/', 1);; end = Dir.find('/', end + 1)) {
        const std::string part = Dir.substr(0, end);
        struct stat st {};
        if (!part.empty() && stat(part.c_str(), &st) != 0) {
            if (mkdir(part.c_str(), 0777) == 0)
                FCreatedDirs.push_back(part);
            else if (errno != EEXIST) {
                FError = "cannot create directory " + part + ": " + ErrnoText(errno);
                return false;
            }
        } else if (!part.empty() && !S_ISDIR(st.st_mode)) {
            FError = "cannot create directory " + part + ": " + ErrnoText(ENOTDIR);
            return false;
        }
        if (end == std::string::npos) return true;
    }
}

std::vector<std::string> FileGroup::Targets() const {
    std::vector<std::string> names;
    for (const Staged& f : FFiles) names.push_back(f.Target);
    return names;
}

bool FileGroup::Commit() {
    // Held off so that an interrupt comes after the last rename, not between two.
    sigset_t held, old;
    sigemptyset(&held);
    for (int s : kCleanupSignals) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &old);
    bool ok = true;
    for (Staged& f : FFiles) {
        if (rename(f.Temp.c_str(), f.Target.c_str()) != 0) {
            FError = "cannot write " + f.Target + ": " + ErrnoText(errno);
            ok = false;
            break;
        }
    }
    FFiles.clear();
    FCreatedDirs.clear();  // they hold the files now
    RemoveStaging();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

void FileGroup::Discard() {
    FFiles.clear();
    RemoveStaging();
    for (auto dir = FCreatedDirs.rbegin(); dir != FCreatedDirs.rend(); ++dir) rmdir(dir->c_str());
    FCreatedDirs.clear();
}

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int s : kCleanupSignals) sigaddset(&action.sa_mask, s);  // one cleanup at a time per thread
    for (int s : kCleanupSignals) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;  // e.g. under nohup
        sigaction(s, &action, nullptr);
    }
}

}  // namespace kdx
