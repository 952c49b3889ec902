#pragma once
// Runs a program for the tests of the command line and the readers: no shell,
// so arguments arrive exactly as given; standard output and standard error are
// collected through temporary files.

#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kdx::test {

// Starts a guard for a server a test runs: a shell in a session of its own,
// deaf to the terminal's interrupts, that runs Script with ReadFd as its
// standard input (Script waits for that pipe to close, however the test
// ends, then stops the server and removes its files). Returns the shell's
// pid, or -1.
inline pid_t StartGuard(const std::string& Script, int ReadFd) {
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        signal(SIGINT, SIG_IGN);
        signal(SIGTERM, SIG_IGN);
        dup2(ReadFd, 0);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execl("/bin/sh", "sh", "-c", Script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

struct ProcessResult {
    int Status = -1;  // exit status; 128 + signal when killed by one
    std::string Out;
    std::string Err;
};

inline std::string ReadWholeFile(const std::filesystem::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts Args[0] (found on PATH) with standard input from InFd (-1:
// /dev/null) and the output on OutFd and ErrFd; returns its process id, or
// -1. The program gets the default action for every signal and none
// blocked, whatever the shell that started the tests left ignored, so that a
// test can signal it.
inline pid_t StartProcess(const std::vector<std::string>& Args, int OutFd, int ErrFd, int InFd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        std::vector<char*> argv;
        for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        dup2(InFd >= 0 ? InFd : open("/dev/null", O_RDONLY), 0);
        dup2(OutFd, 1);
        dup2(ErrFd, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for a started process; its exit status, 128 + signal when killed by one.
inline int WaitProcess(pid_t Pid) {
    int status = 0;
    if (Pid <= 0 || waitpid(Pid, &status, 0) != Pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the program to its end. Input, when given, is written into a pipe
// that is the program's standard input.
inline ProcessResult RunProcess(const std::vector<std::string>& Args, const std::string* Input = nullptr) {
    char outName[] = "/tmp/kdx-test-out-XXXXXX";
    char errName[] = "/tmp/kdx-test-err-XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    ProcessResult result;
    if (outFd < 0 || errFd < 0) return result;

    int pipeFds[2] = {-1, -1};
    if (Input && pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    const pid_t pid = StartProcess(Args, outFd, errFd, pipeFds[0]);
    if (Input) {
        close(pipeFds[0]);
        // A program that stops reading must not kill the test with SIGPIPE.
        const auto old = signal(SIGPIPE, SIG_IGN);
        for (size_t done = 0; done < Input->size();) {
            const ssize_t n = write(pipeFds[1], Input->data() + done, Input->size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(pipeFds[1]);
        signal(SIGPIPE, old);
    }
    result.Status = WaitProcess(pid);
    close(outFd);
    close(errFd);
    result.Out = ReadWholeFile(outName);
    result.Err = ReadWholeFile(errName);
    unlink(outName);
    unlink(errName);
    return result;
}

// A fresh directory for one test, removed with its contents afterwards.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/kdx-test-XXXXXX";
        if (mkdtemp(name)) FPath = name;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::string operator/(const std::string& Name) const { return (FPath / Name).string(); }
    // The names of the entries, sorted.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(FPath)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path FPath;
};

}  // namespace kdx::test
