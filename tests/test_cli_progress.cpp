// The progress line of long runs: drawn in place on a terminal (driven here
// through a pseudo-terminal), erased at the end and before every message,
// absent when standard error is no terminal or with --quiet, forced with
// --progress.

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "Process.h"

using kdx::test::RunProcess;
using kdx::test::TempDir;

namespace {

const std::string kKdx = std::string(KDX_BIN_DIR) + "/kdx";
const std::string kErase = "\r\x1b[K";

struct PtyResult {
    int Status = -1;
    std::string Output;  // what the terminal received, standard output and error together
};

// Runs the program with a pseudo-terminal as its standard input, output and
// error.
PtyResult RunOnTerminal(const std::vector<std::string>& Args) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    PtyResult r;
    if (pid < 0) return r;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            r.Output.append(buffer, size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the program has gone
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A list of EANs for --lines, one of them (line Bad, from 1) too short.
std::string WriteLines(const TempDir& Dir, int Count, int Bad) {
    const std::string path = Dir / "list.txt";
    std::ofstream out(path);
    for (int i = 1; i <= Count; ++i) out << (i == Bad ? "123" : std::to_string(400638133393LL + i % 7)) << "\n";
    return path;
}

}  // namespace

TEST(CliProgress, DrawnOnATerminalAndErasedBeforeMessagesAndAtTheEnd) {
    TempDir dir;
    const std::string list = WriteLines(dir, 300, 150);
    const PtyResult r = RunOnTerminal(
        {kKdx, "render", "-s", "EAN_13", "--lines", list, "-o", dir / "out/{recno}.png"});
    EXPECT_EQ(r.Status, 1);  // record 150 is refused
    const std::string& t = r.Output;
    EXPECT_NE(t.find("\rkdx: 1 of 300 records"), std::string::npos) << t;
    EXPECT_NE(t.find("\rkdx: 300 of 300 records"), std::string::npos) << t;
    // The refusal is a whole line of its own, after the line was erased.
    const size_t refusal = t.find("kdx: record 150: EAN-13 should be 12 numeric chars");
    ASSERT_NE(refusal, std::string::npos) << t;
    EXPECT_EQ(t.substr(refusal - kErase.size(), kErase.size()), kErase);
    EXPECT_EQ(t.find('\r', refusal), t.find("\r\n", refusal)) << "the terminal's own line end, no progress within";
    // The run ends with the line erased.
    ASSERT_GE(t.size(), kErase.size());
    EXPECT_EQ(t.substr(t.size() - kErase.size()), kErase);
}

TEST(CliProgress, OnlyWhereAsked) {
    TempDir dir;
    const std::string list = WriteLines(dir, 20, 0);
    const std::string out = dir / "out/{recno}.png";
    // Standard error a pipe: none, unless --progress.
    const auto plain = RunProcess({kKdx, "render", "-s", "EAN_13", "--lines", list, "-o", out});
    EXPECT_EQ(plain.Status, 0);
    EXPECT_EQ(plain.Err, "");
    const auto forced = RunProcess({kKdx, "render", "-s", "EAN_13", "--lines", list, "-o", out, "--progress"});
    EXPECT_EQ(forced.Status, 0);
    EXPECT_NE(forced.Err.find("kdx: 20 of 20 records"), std::string::npos) << forced.Err;
    // A terminal with --quiet: none. Print and report show it too (their
    // data sets read forward do not know their totals).
    const PtyResult quiet = RunOnTerminal({kKdx, "render", "-s", "EAN_13", "--lines", list, "-o", out, "--quiet"});
    EXPECT_EQ(quiet.Status, 0);
    EXPECT_EQ(quiet.Output.find("records"), std::string::npos) << quiet.Output;
    const PtyResult print =
        RunOnTerminal({kKdx, "print", "-s", "EAN_13", "--lines", list, "-o", dir / "labels.pdf"});
    EXPECT_EQ(print.Status, 0) << print.Output;
    EXPECT_NE(print.Output.find("\rkdx: 1 record, "), std::string::npos) << print.Output;
    {
        std::ofstream csv(dir / "products.csv");
        csv << "name,ean,part,price\n";
        for (int i = 1; i <= 12; ++i) csv << "Bolt " << i << "," << 400638133393LL + i << ",P-" << i << ",1.5\n";
    }
    const PtyResult report = RunOnTerminal({kKdx, "report", std::string(KDX_TEST_DATA) + "/../../samples/labels.kfm",
                                            "--db", dir / "products.csv", "-o", dir / "report.pdf"});
    EXPECT_EQ(report.Status, 0) << report.Output;
    EXPECT_NE(report.Output.find("\rkdx: 1 record"), std::string::npos) << report.Output;
    EXPECT_TRUE(report.Output.ends_with(kErase)) << report.Output;
}
