// kdx_peak_rss OUT PROGRAM [ARGS...]: runs PROGRAM, writes its peak resident
// set size in KiB (ru_maxrss from wait4), then its user and system CPU
// seconds, to the file OUT, and exits with its status (128 + the signal when
// a signal ended it, 127 when it did not start).
//
// The benchmarks start programs through this small launcher because Linux
// keeps, across exec, the peak of the process image that exec replaces: a
// program started straight from the benchmark process would be charged with
// the benchmark's own peak. The launcher's image is small, so the figure is
// the program's.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kdx_peak_rss OUT PROGRAM [ARGS...]\n");
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) return 127;
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) return 127;
    if (FILE* out = std::fopen(argv[1], "w")) {
        auto seconds = [](const timeval& T) { return static_cast<double>(T.tv_sec) + T.tv_usec / 1e6; };
        std::fprintf(out, "%ld %.3f %.3f\n", usage.ru_maxrss, seconds(usage.ru_utime), seconds(usage.ru_stime));
        std::fclose(out);
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
