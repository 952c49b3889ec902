#pragma once
// A throwaway PostgreSQL server for the tests: a new cluster in a temporary
// directory (initdb, pg_ctl), reachable only through a Unix socket in that
// directory (no network port), its superuser "kdx" trusted, every other
// role asked for a password. It is stopped and its directory removed when
// the object goes, and also when the test program dies without destroying
// it: a guard process started with the server waits for the program's end.
//
// The server refuses to run as root, so as root (the CI containers) initdb
// and pg_ctl run as the user nobody (uid 65534) through setpriv, on a
// directory given to that user. Failing to start throws std::runtime_error
// with the server's log: a machine without PostgreSQL fails the tests that
// need it, it does not skip them.

#include <fcntl.h>
#include <glob.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Process.h"

namespace kdx::test {

class PgServer {
public:
    static constexpr const char* kSuperuser = "kdx";

    PgServer() {
        FBin = BinDir();
        std::string pattern = (std::filesystem::temp_directory_path() / "kdx-pg-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("PgServer: cannot make a temporary directory");
        FDir = pattern;
        FData = FDir + "/data";
        if (geteuid() == 0 && chown(FDir.c_str(), kNobody, kNobody) != 0)
            throw std::runtime_error("PgServer: cannot give " + FDir + " to nobody");
        StartGuard();
        try {
            Create();
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~PgServer() { Stop(); }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

private:
    // A new cluster, configured and started.
    void Create() {
        Run({FBin + "/initdb", "-D", FData, "-U", kSuperuser, "-A", "trust", "-E", "UTF8", "--no-locale", "-N"},
            "initdb");
        {
            std::ofstream conf(FData + "/postgresql.conf", std::ios::app);
            conf << "\nlisten_addresses = ''\n"
                 << "unix_socket_directories = '" << FDir << "'\n"
                 << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
                 << "max_connections = 20\nshared_buffers = 16MB\n";
            std::ofstream hba(FData + "/pg_hba.conf", std::ios::trunc);
            hba << "local all " << kSuperuser << " trust\n"
                << "local all all scram-sha-256\n";
        }
        Start();
    }

public:
    const std::string& SocketDir() const { return FDir; }
    // A URI for database Db as User: postgresql://kdx@/postgres?host=DIR.
    std::string Uri(const std::string& Db = "postgres", const std::string& User = kSuperuser) const {
        return "postgresql://" + User + "@/" + Db + "?host=" + FDir;
    }
    // The same as keywords: host=DIR dbname=postgres user=kdx.
    std::string Keywords(const std::string& Db = "postgres", const std::string& User = kSuperuser) const {
        return "host=" + FDir + " dbname=" + Db + " user=" + User;
    }

    // Runs SQL (any number of statements) as the superuser; throws
    // std::runtime_error with the server's message.
    void Exec(const std::string& Sql, const std::string& Db = "postgres") const {
        PGconn* conn = PQconnectdb(Keywords(Db).c_str());
        std::string error;
        if (PQstatus(conn) != CONNECTION_OK) {
            error = PQerrorMessage(conn);
        } else {
            PGresult* r = PQexec(conn, Sql.c_str());
            const ExecStatusType s = PQresultStatus(r);
            if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) error = PQresultErrorMessage(r);
            PQclear(r);
        }
        PQfinish(conn);
        if (!error.empty()) throw std::runtime_error("PgServer: " + error + " in: " + Sql.substr(0, 200));
    }

    // Stops the server, keeping the cluster (Start starts it again).
    void StopServer() {
        if (FRunning) Run({FBin + "/pg_ctl", "-D", FData, "-m", "fast", "-w", "stop"}, "pg_ctl stop");
        FRunning = false;
    }
    void Start() {
        if (FRunning) return;
        Run({FBin + "/pg_ctl", "-D", FData, "-l", FDir + "/log", "-w", "-t", "60", "start"}, "pg_ctl start");
        FRunning = true;
    }
    bool Running() const { return FRunning; }

    // Stops the server and removes its directory (the guard does both).
    void Stop() {
        if (FGuard <= 0) return;
        close(FGuardPipe);
        WaitProcess(FGuard);
        FGuard = -1;
        FRunning = false;
    }

    std::string Log() const { return ReadWholeFile(FDir + "/log"); }

private:
    static constexpr uid_t kNobody = 65534;

    // The newest installed server's programs (KDX_PG_BIN overrides).
    static std::string BinDir() {
        if (const char* env = std::getenv("KDX_PG_BIN")) return env;
        glob_t found{};
        std::string dir;
        if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
            // glob sorts; numeric versions of equal length sort right, and
            // Debian installs one version at a time.
            dir = std::filesystem::path(found.gl_pathv[found.gl_pathc - 1]).parent_path().string();
        }
        globfree(&found);
        if (dir.empty())
            throw std::runtime_error(
                "PgServer: no PostgreSQL server programs under /usr/lib/postgresql (install the postgresql "
                "package, or set KDX_PG_BIN)");
        return dir;
    }

    // The command as the user the server runs as.
    std::vector<std::string> AsServerUser(std::vector<std::string> Args) const {
        if (geteuid() != 0) return Args;
        std::vector<std::string> command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        command.insert(command.end(), Args.begin(), Args.end());
        return command;
    }

    void Run(const std::vector<std::string>& Args, const char* What) const {
        const ProcessResult r = RunProcess(AsServerUser(Args));
        if (r.Status != 0)
            throw std::runtime_error(std::string("PgServer: ") + What + " failed (status " + std::to_string(r.Status) +
                                     "): " + r.Err + r.Out + "\nlog:\n" + Log());
    }

    // A process of its own session that waits until the pipe closes (Stop,
    // or the end of this program however it ends), then stops the server
    // at once and removes the directory.
    void StartGuard() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("PgServer: no pipe");
        std::vector<std::string> stop = AsServerUser({FBin + "/pg_ctl", "-D", FData, "-m", "immediate", "-w", "stop"});
        std::string script = "cat >/dev/null; ";
        for (const std::string& a : stop) script += "'" + a + "' ";
        script += ">/dev/null 2>&1; rm -rf '" + FDir + "'";
        const pid_t pid = test::StartGuard(script, fds[0]);
        close(fds[0]);
        if (pid < 0) {
            close(fds[1]);
            throw std::runtime_error("PgServer: cannot start the guard process");
        }
        FGuard = pid;
        FGuardPipe = fds[1];
    }

    std::string FBin, FDir, FData;
    pid_t FGuard = -1;
    int FGuardPipe = -1;
    bool FRunning = false;
};

}  // namespace kdx::test
