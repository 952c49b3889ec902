#pragma once
// A throwaway CUPS scheduler for the printing tests: cupsd in the foreground
// on a socket in a temporary directory, with its own configuration, spool
// and a "capture" backend that copies each job into DIR/out/job-ID (a URI
// capture:/missing makes the backend fail, reporting media-empty-error).
// CUPS_SERVER points at it while the object lives. The scheduler is stopped
// and the directory removed when the object goes, and also when the test
// program dies without destroying it (a guard process waits for its end).
// As root the filters and backends run as the user lp, as cupsd asks.

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Process.h"

namespace kdx::test {

class CupsServer {
public:
    static constexpr const char* kCupsd = "/usr/sbin/cupsd";
    static constexpr const char* kCupsLib = "/usr/lib/cups";

    // Why the scheduler cannot run here, or "" (for GTEST_SKIP).
    static std::string Missing() {
        if (access(kCupsd, X_OK) != 0) return "cupsd is not installed (Debian package cups)";
        if (access("/usr/sbin/lpadmin", X_OK) != 0) return "lpadmin is not installed (Debian package cups-client)";
        return "";
    }
    // Why the Zebra sample driver's filter chain cannot run here, or "".
    static std::string MissingLabelFilters() {
        for (const char* f : {"pdftopdf", "gstoraster", "rastertolabel"})
            if (access((std::string(kCupsLib) + "/filter/" + f).c_str(), X_OK) != 0)
                return std::string("the CUPS filter ") + f + " is not installed (Debian packages cups, cups-filters)";
        if (!std::filesystem::exists("/usr/share/cups/drv/sample.drv"))
            return "CUPS's sample drivers are not installed (Debian package cups)";
        return "";
    }

    CupsServer() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kdx-cups-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("CupsServer: cannot make a temporary directory");
        FDir = pattern;
        try {
            Configure();
            Start();
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~CupsServer() { Stop(); }
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    const std::string& Dir() const { return FDir; }
    std::string Socket() const { return FDir + "/cups.sock"; }
    std::string Out() const { return FDir + "/out"; }

    // Runs an administration command (lpadmin, cupsdisable, ...) on this
    // scheduler; throws with its output when it fails.
    void Admin(std::vector<std::string> Args) const {
        const ProcessResult r = RunProcess(Args);
        if (r.Status != 0)
            throw std::runtime_error("CupsServer: " + Args[0] + " failed (status " + std::to_string(r.Status) +
                                     "): " + r.Err + r.Out);
    }
    // A queue NAME on the capture backend, from the PPD model Model ("raw":
    // none), with lpadmin's -o options.
    void AddQueue(const std::string& Name, const std::string& Model, const std::vector<std::string>& Options = {},
                  const std::string& Uri = "") const {
        // A model that is a path is a PPD file of the test's own.
        std::vector<std::string> args = {"lpadmin", "-p", Name, "-E", "-v", Uri.empty() ? "capture:" + Out() : Uri,
                                         Model.starts_with("/") ? "-P" : "-m", Model};
        for (const std::string& o : Options) args.insert(args.end(), {"-o", o});
        Admin(args);
    }

    // The job the backend captured, waiting for it up to a minute; "" when
    // none came.
    std::string Job(int Id) const {
        const std::string path = Out() + "/job-" + std::to_string(Id);
        for (int i = 0; i < 600 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return ReadWholeFile(path);
    }

    std::string Log() const { return ReadWholeFile(FDir + "/log/error_log"); }

private:
    void Configure() {
        namespace fs = std::filesystem;
        const bool root = geteuid() == 0;
        for (const char* d : {"bin/backend", "out", "spool", "cache", "state", "log", "conf"})
            fs::create_directories(FDir + "/" + d);
        // The filters run as lp: the directory must be open to it, out/ writable.
        fs::permissions(FDir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(Out(), fs::perms::all);
        for (const char* d : {"filter", "daemon", "driver", "monitor", "notifier", "cgi-bin"})
            fs::create_directory_symlink(std::string(kCupsLib) + "/" + d, FDir + "/bin/" + d);
        const std::string backend = FDir + "/bin/backend/capture";
        std::ofstream(backend) << "#!/bin/sh\n"
                                  "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
                                  "dir=${DEVICE_URI#capture:}\n"
                                  "if [ ! -d \"$dir\" ]; then\n"
                                  "  echo 'STATE: +media-empty-error' >&2; echo 'ERROR: Out of labels' >&2; exit 1\n"
                                  "fi\n"
                                  "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$dir/.job-$1\" &&\n"
                                  "  mv \"$dir/.job-$1\" \"$dir/job-$1\"\n";
        fs::permissions(backend, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
        std::ofstream(FDir + "/cupsd.conf") << "Listen " << Socket() << "\n"
                                            << "LogLevel debug\nBrowsing Off\nWebInterface No\n"
                                               "DefaultAuthType None\n"
                                               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                               "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                               "  </Limit>\n</Policy>\n";
        std::ofstream files(FDir + "/cups-files.conf");
        if (root) {
            files << "User lp\nGroup lp\n";
            for (const char* d : {"spool", "cache", "state", "log"})
                if (chown((FDir + "/" + d).c_str(), 0, LpGroup()) != 0 || chmod((FDir + "/" + d).c_str(), 0770) != 0)
                    throw std::runtime_error("CupsServer: cannot open " + FDir + "/" + d + " to the group lp");
        }
        files << "ServerRoot " << FDir << "/conf\nServerBin " << FDir << "/bin\nDataDir /usr/share/cups\n"
              << "RequestRoot " << FDir << "/spool\nTempDir " << FDir << "/spool\nCacheDir " << FDir << "/cache\n"
              << "StateDir " << FDir << "/state\nErrorLog " << FDir << "/log/error_log\nAccessLog " << FDir
              << "/log/access_log\nPageLog " << FDir << "/log/page_log\nPrintcap " << FDir << "/printcap\n"
              << "FileDevice No\n";
    }

    static gid_t LpGroup() {
        std::ifstream groups("/etc/group");
        for (std::string line; std::getline(groups, line);)
            if (line.starts_with("lp:")) return static_cast<gid_t>(std::stoi(line.substr(line.find(':', 3) + 1)));
        throw std::runtime_error("CupsServer: no group lp");
    }

    void Start() {
        const int log = open((FDir + "/log/cupsd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        FPid = StartProcess({kCupsd, "-f", "-c", FDir + "/cupsd.conf", "-s", FDir + "/cups-files.conf"}, log, log);
        close(log);
        if (FPid <= 0) throw std::runtime_error("CupsServer: cannot start cupsd");
        StartGuard();
        if (const char* old = std::getenv("CUPS_SERVER")) FOldServer = old;
        setenv("CUPS_SERVER", Socket().c_str(), 1);
        for (int i = 0; i < 200; ++i) {
            if (Accepts()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("CupsServer: cupsd did not start: " + ReadWholeFile(FDir + "/log/cupsd.out") + Log());
    }

    bool Accepts() const {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = Socket();
        if (fd < 0 || path.size() >= sizeof addr.sun_path) return false;
        path.copy(addr.sun_path, path.size());
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        return ok;
    }

    // A process of its own session that waits until the pipe closes (Stop,
    // or the end of this program however it ends), then stops cupsd and
    // removes the directory.
    void StartGuard() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("CupsServer: no pipe");
        // "stopped" on the pipe: the program stopped cupsd itself (its pid
        // may then be another process's).
        const std::string cupsd = std::to_string(FPid);
        const std::string script = "read done; if [ \"$done\" != stopped ]; then kill " + cupsd +
                                   " 2>/dev/null; while kill -0 " + cupsd +
                                   " 2>/dev/null; do sleep 0.1; done; fi; cat >/dev/null; rm -rf '" + FDir + "'";
        const pid_t pid = test::StartGuard(script, fds[0]);
        close(fds[0]);
        if (pid < 0) {
            close(fds[1]);
            throw std::runtime_error("CupsServer: cannot start the guard process");
        }
        FGuard = pid;
        FGuardPipe = fds[1];
    }

    // Stops cupsd (our child: reaped here) and removes the directory.
    void Stop() {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            WaitProcess(FPid);
            FPid = -1;
        }
        if (FGuard > 0) {
            static constexpr char kStopped[] = "stopped\n";
            if (write(FGuardPipe, kStopped, sizeof kStopped - 1) < 0) {
                // The guard is gone; the directory goes below.
            }
            close(FGuardPipe);
            WaitProcess(FGuard);
            FGuard = -1;
        }
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
        if (FOldServer) setenv("CUPS_SERVER", FOldServer->c_str(), 1);
        else unsetenv("CUPS_SERVER");
    }

    std::string FDir;
    pid_t FPid = -1;
    pid_t FGuard = -1;
    int FGuardPipe = -1;
    std::optional<std::string> FOldServer;
};

}  // namespace kdx::test
