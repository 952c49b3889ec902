// Output files: the atomic-write helper (modes, refusals, long names, nothing
// left behind) and the files of the kdx program under threads and interrupts.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Process.h"
#include "platform/surfaces/AtomicFile.h"

namespace fs = std::filesystem;
using kdx::AtomicFile;
using kdx::test::ReadWholeFile;
using kdx::test::TempDir;

namespace {

constexpr uid_t kNobody = 65534;

// Sets the process's umask while it lives.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t Mask) : FOld(umask(Mask)) {}
    ~ScopedUmask() { umask(FOld); }

private:
    mode_t FOld;
};

// Chooses unnamed or named temporaries while it lives.
class ScopedTemporaries {
public:
    explicit ScopedTemporaries(bool Unnamed) { AtomicFile::SetUnnamedTemporaries(Unnamed); }
    ~ScopedTemporaries() { AtomicFile::SetUnnamedTemporaries(true); }
};

const bool kBothWays[] = {true, false};  // unnamed temporaries, then named ones

mode_t ModeOf(const std::string& Path) {
    struct stat st {};
    return stat(Path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

void WriteText(const std::string& Path, const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }

// Writes Text to Path through the helper; returns its error, "" on success.
std::string Save(const std::string& Path, const std::string& Text) {
    AtomicFile file;
    if (!file.Open(Path) || !file.Write(Text.data(), Text.size()) || !file.Commit()) return file.Error();
    return {};
}

// Default actions for the signals a test sends (the shell may ignore some).
void DefaultSignals() {
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(s, SIG_DFL);
}

// Drops root to an unprivileged user, for whom permission checks apply.
bool BecomeUnprivileged() {
    return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0);
}

struct ChildResult {
    int Status = -1;  // exit status; 128 + signal when killed by one
    std::string Text;
};

// Runs Body in a child process; its text comes back through a pipe.
ChildResult InChild(const std::function<std::string()>& Body) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string text = Body();
        if (write(fds[1], text.data(), text.size()) < 0) _exit(126);
        _exit(0);
    }
    close(fds[1]);
    ChildResult result;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.Text.append(buffer, size_t(n));
    close(fds[0]);
    result.Status = kdx::test::WaitProcess(pid);
    return result;
}

}  // namespace

// ---- The helper

TEST(AtomicFile, NewFileModeIsTheUmasksFilter) {
    struct Case {
        mode_t Umask;
        mode_t Mode;
    };
    const Case cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}};
    for (bool unnamed : kBothWays) {
        for (const Case& c : cases) {
            SCOPED_TRACE((unnamed ? "unnamed, umask " : "named, umask ") + std::to_string(c.Umask));
            ScopedTemporaries way(unnamed);
            ScopedUmask mask(c.Umask);
            TempDir dir;
            ASSERT_EQ(Save(dir / "a.png", "new"), "");
            EXPECT_EQ(ModeOf(dir / "a.png"), c.Mode);
            EXPECT_EQ(ReadWholeFile(dir / "a.png"), "new");
            EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.png"});
        }
    }
}

TEST(AtomicFile, ReplacedFileKeepsItsMode) {
    for (bool unnamed : kBothWays) {
        for (mode_t mode : {0640, 0600, 0604}) {
            SCOPED_TRACE((unnamed ? "unnamed, mode " : "named, mode ") + std::to_string(mode));
            ScopedTemporaries way(unnamed);
            ScopedUmask mask(022);
            TempDir dir;
            WriteText(dir / "a.png", "old");
            ASSERT_EQ(chmod((dir / "a.png").c_str(), mode), 0);
            ASSERT_EQ(Save(dir / "a.png", "new"), "");
            EXPECT_EQ(ModeOf(dir / "a.png"), mode);
            EXPECT_EQ(ReadWholeFile(dir / "a.png"), "new");
            EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.png"});
        }
    }
}

TEST(AtomicFile, UnwritablePathsAreRefusedUntouched) {
    struct Case {
        std::string Name;
        const char* Reason;
    };
    const Case cases[] = {
        /* 0 */ {"dir", "Is a directory"},
        /* 1 */ {"dir/", "Is a directory"},
        /* 2 */ {"new/", "Is a directory"},
        /* 3 */ {"missing/a.png", "No such file or directory"},
        /* 4 */ {"file/a.png", "Not a directory"},
        /* 5 */ {std::string(256, 'n'), "File name too long"},
    };
    for (bool unnamed : kBothWays) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE((unnamed ? "unnamed, row " : "named, row ") + std::to_string(i));
            ScopedTemporaries way(unnamed);
            TempDir dir;
            fs::create_directory(dir / "dir");
            WriteText(dir / "file", "old");
            const std::string path = dir / cases[i].Name;
            EXPECT_EQ(Save(path, "new"), "cannot write " + path + ": " + cases[i].Reason);
            EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"dir", "file"}));
            EXPECT_TRUE(fs::is_empty(dir / "dir"));
            EXPECT_EQ(ReadWholeFile(dir / "file"), "old");
        }
    }
    EXPECT_EQ(Save("", "new"), "cannot write : No such file or directory");
}

// Root passes every permission check, so the check runs as an unprivileged user.
TEST(AtomicFile, ReadOnlyFileIsRefusedUntouched) {
    for (bool unnamed : kBothWays) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        ScopedTemporaries way(unnamed);
        TempDir dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);  // the unprivileged user may create files here
        const std::string path = dir / "a.png";
        WriteText(path, "old");
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        const ChildResult r = InChild([&] { return BecomeUnprivileged() ? Save(path, "new") : "cannot drop root"; });
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Text, "cannot write " + path + ": Permission denied");
        EXPECT_EQ(ReadWholeFile(path), "old");
        EXPECT_EQ(ModeOf(path), 0444u);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a.png"});
    }
}

TEST(AtomicFile, LongestNameIsAccepted) {
    const std::string name = std::string(251, 'n') + ".png";  // 255 bytes, the most a name may have
    for (bool unnamed : kBothWays) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        ScopedTemporaries way(unnamed);
        TempDir dir;
        EXPECT_EQ(Save(dir / name, "first"), "");
        EXPECT_EQ(Save(dir / name, "second"), "") << "replacing";
        EXPECT_EQ(ReadWholeFile(dir / name), "second");
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
    }
}

TEST(AtomicFile, UncommittedFileLeavesNothing) {
    for (bool unnamed : kBothWays) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        ScopedTemporaries way(unnamed);
        TempDir dir;
        WriteText(dir / "old.png", "old");
        for (const char* name : {"new.png", "old.png"}) {
            AtomicFile file;
            ASSERT_TRUE(file.Open(dir / name)) << file.Error();
            EXPECT_TRUE(file.Write("new", 3));
        }
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"old.png"});
        EXPECT_EQ(ReadWholeFile(dir / "old.png"), "old");
    }
}

TEST(AtomicFile, WritingThroughALinkReplacesItsFile) {
    for (bool unnamed : kBothWays) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        ScopedTemporaries way(unnamed);
        TempDir dir;
        WriteText(dir / "target.png", "old");
        fs::create_symlink("target.png", dir / "link.png");
        ASSERT_EQ(Save(dir / "link.png", "new"), "");
        EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
        EXPECT_EQ(ReadWholeFile(dir / "target.png"), "new");
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link.png", "target.png"}));
    }
}

// A device cannot be replaced by a file: it is written in place.
TEST(AtomicFile, DevicesAreWrittenInPlace) {
    EXPECT_EQ(Save("/dev/null", "data"), "");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(Save("/dev/full", "data"), "cannot write /dev/full: No space left on device");
    }
}

// A named temporary exists while the file is written; each of these signals
// removes it and still ends the process by that signal.
TEST(AtomicFile, InterruptRemovesTheTemporary) {
    struct Case {
        int Signal;
        bool Existing;  // a file to replace is there
    };
    const Case cases[] = {{SIGINT, false}, {SIGTERM, true}, {SIGHUP, false}, {SIGQUIT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.Signal)) + (c.Existing ? ", replacing" : ""));
        TempDir dir;
        if (c.Existing) WriteText(dir / "a.png", "old");
        const ChildResult r = InChild([&]() -> std::string {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            DefaultSignals();
            kdx::InstallInterruptCleanup();
            AtomicFile::SetUnnamedTemporaries(false);
            AtomicFile file;
            if (!file.Open(dir / "a.png") || !file.Write("new", 3)) return file.Error();
            if (dir.Entries().size() != (c.Existing ? 2u : 1u)) return "no temporary file to remove";
            kill(getpid(), c.Signal);
            return "not ended by the signal";
        });
        EXPECT_EQ(r.Status, 128 + c.Signal);
        EXPECT_EQ(r.Text, "");
        EXPECT_EQ(dir.Entries(), c.Existing ? std::vector<std::string>{"a.png"} : std::vector<std::string>{});
        if (c.Existing) {
            EXPECT_EQ(ReadWholeFile(dir / "a.png"), "old");
        }
    }
}

// ---- The kdx program's files

namespace {

const std::string kKdx = std::string(KDX_BIN_DIR) + "/kdx";
constexpr int kRecords = 20000;

// A database with table t(v) holding the numbers 1 to kRecords, built once.
const std::string& NumbersDb() {
    static TempDir dir;
    static const std::string path = [] {
        const std::string p = dir / "numbers.db";
        sqlite3* db = nullptr;
        sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        const std::string sql = "CREATE TABLE t(v INTEGER);"
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                std::to_string(kRecords) + ") INSERT INTO t SELECT i FROM n;";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

std::vector<std::string> BatchArgs(const std::string& Sql, const TempDir& Out) {
    return {kKdx, "render", "-s", "Code_128", "--db", NumbersDb(), "--sql", Sql,
            "--field", "v", "--jobs", "8", "-o", Out / "{recno}.png"};
}

std::vector<std::string> PrintArgs(const TempDir& Out) {
    return {kKdx, "print", "-s", "Code_39", "--db", NumbersDb(), "--sql", "SELECT v FROM t",
            "--field", "v", "-o", Out / "doc.pdf"};
}

// Prefixes Args to run as an unprivileged user when the tests run as root.
std::vector<std::string> Unprivileged(std::vector<std::string> Args) {
    if (geteuid() == 0) {
        const std::string id = std::to_string(kNobody);
        Args.insert(Args.begin(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
    }
    return Args;
}

bool IsRecordPng(const std::string& Name) {
    const size_t digits = Name.find_first_not_of("0123456789");
    return digits > 0 && digits != std::string::npos && Name.substr(digits) == ".png";
}

// A PNG file ends with its IEND chunk: no data, the type, and its CRC.
bool EndsWithIend(const std::string& Bytes) {
    static const std::string kIend("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    return Bytes.size() > kIend.size() && Bytes.compare(Bytes.size() - kIend.size(), kIend.size(), kIend) == 0;
}

bool HasEnded(pid_t Pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == Pid;
}

// Polls until Ready holds; false when the process ends first (or after a
// minute, so that a broken run cannot hang the tests).
bool WaitFor(pid_t Pid, const std::function<bool()>& Ready) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (Ready()) return true;
        if (HasEnded(Pid)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Whether the process has a file open in Dir (a document being written).
bool WritesIn(pid_t Pid, const TempDir& Dir) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (target.rfind(Dir.Path().string() + "/", 0) == 0) return true;
    }
    return false;
}

}  // namespace

TEST(OutputFiles, BatchFilesGetTheUmasksMode) {
    TempDir out;
    ScopedUmask mask(022);
    const auto r = kdx::test::RunProcess(BatchArgs("SELECT v FROM t LIMIT 4000", out));
    ASSERT_EQ(r.Status, 0) << r.Err;
    std::map<mode_t, int> modes;
    for (const auto& name : out.Entries()) ++modes[ModeOf(out / name)];
    EXPECT_EQ(modes, (std::map<mode_t, int>{{0644, 4000}})) << "no file writable by others";
}

TEST(OutputFiles, ReadOnlyFileIsRefusedInEveryFormat) {
    for (const char* file : {"a.png", "a.svg", "a.pdf"}) {
        SCOPED_TRACE(file);
        TempDir dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);  // the unprivileged user may create files here
        const std::string path = dir / file;
        WriteText(path, "old");
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        const auto r = kdx::test::RunProcess(Unprivileged({kKdx, "render", "-s", "Code_39", "-d", "Z4", "-o", path}));
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, "kdx: cannot write " + path + ": Permission denied\n");
        EXPECT_EQ(ReadWholeFile(path), "old");
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{file});
    }
}

TEST(OutputFiles, LongNamesInEveryFormat) {
    struct Case {
        const char* Extension;
        std::string Magic;
    };
    const Case cases[] = {{".png", "\x89PNG"}, {".svg", "<?xml"}, {".pdf", "%PDF-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Extension);
        TempDir dir;
        const std::string name = std::string(246, 'n') + c.Extension;  // 250 bytes
        for (const char* data : {"FIRST", "SECOND"}) {  // a new file, then replacing it
            const auto r = kdx::test::RunProcess({kKdx, "render", "-s", "Code_39", "-d", data, "-o", dir / name});
            EXPECT_EQ(r.Status, 0) << r.Err;
        }
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
        EXPECT_EQ(ReadWholeFile(dir / name).substr(0, c.Magic.size()), c.Magic);
    }
}

// A batch or a print ended by a signal: only whole files under their final
// names, and no document at all from an unfinished print.
TEST(OutputFiles, InterruptedRunsLeaveOnlyWholeFiles) {
    struct Case {
        bool Print;
        int Signal;
        bool Replacing;  // the batch's files exist already
    };
    const Case cases[] = {
        /* 0 */ {false, SIGINT, false},
        /* 1 */ {false, SIGTERM, false},
        /* 2 */ {false, SIGKILL, false},
        /* 3 */ {false, SIGINT, true},
        /* 4 */ {false, SIGTERM, true},
        /* 5 */ {true, SIGINT, false},
        /* 6 */ {true, SIGTERM, false},
        /* 7 */ {true, SIGKILL, false},
    };
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + (c.Print ? ": print, " : ": batch, ") + strsignal(c.Signal));
        TempDir out;
        if (c.Replacing)
            for (int n = 1; n <= kRecords; ++n) WriteText(out / (std::to_string(n) + ".png"), "old");

        const pid_t pid =
            kdx::test::StartProcess(c.Print ? PrintArgs(out) : BatchArgs("SELECT v FROM t", out), devNull, devNull);
        // Signal once the run is under way: the document open, a few files written.
        const bool running = WaitFor(pid, [&] {
            if (c.Print) return WritesIn(pid, out);
            if (c.Replacing) return ReadWholeFile(out / "1.png") != "old";
            return out.Entries().size() >= 10;
        });
        EXPECT_TRUE(running) << "the run ended before the signal";
        kill(pid, c.Signal);
        EXPECT_EQ(kdx::test::WaitProcess(pid), 128 + c.Signal);

        const auto names = out.Entries();
        if (c.Print) {
            EXPECT_TRUE(names.empty()) << names.front();
            continue;
        }
        // Fresh: some of the files; replacing: all names, some still old.
        EXPECT_GT(names.size(), 0u);
        EXPECT_LE(names.size(), size_t(kRecords));
        int whole = 0, old = 0;
        for (const auto& name : names) {
            ASSERT_TRUE(IsRecordPng(name)) << "stray file " << name;
            const std::string bytes = ReadWholeFile(out / name);
            if (bytes == "old") {
                ++old;
            } else {
                EXPECT_TRUE(EndsWithIend(bytes)) << "incomplete file " << name;
                ++whole;
            }
        }
        EXPECT_GT(whole, 0);
        EXPECT_LT(whole, kRecords) << "the signal came before the end";
        EXPECT_EQ(old, c.Replacing ? kRecords - whole : 0);
    }
    close(devNull);
}
