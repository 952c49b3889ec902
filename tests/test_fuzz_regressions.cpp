// Inputs kept for the fuzz targets, replayed through the same decoding and
// drawing (fuzz/FuzzCases.h), the same command-line parsing, the same form
// reading (fuzz/FormCases.h) and the same data-set reading
// (fuzz/DataSetCases.h): each must finish without a sanitizer report or an
// unexpected exception, a form that reads must be written so that it reads
// back, and a CSV file or a text of lines must read whole or end in an error
// naming its file and line. New findings go to tests/data/fuzz/<target>/;
// every such directory must hold at least one input.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/DataSetCases.h"
#include "fuzz/FormCases.h"
#include "fuzz/FuzzCases.h"
#include "fuzz/SecretCases.h"
#include "tools/kdx/Options.h"

namespace kdx {
namespace {

namespace fs = std::filesystem;

// The inputs kept in tests/data/fuzz/Target/; a missing or empty directory
// is a failure, not a test that passes on nothing.
std::vector<fs::path> Inputs(const std::string& Target) {
    std::vector<fs::path> files;
    const fs::path dir = fs::path(KDX_TEST_DATA) / "fuzz" / Target;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) ADD_FAILURE() << "no inputs kept in " << dir;
    return files;
}

std::string ReadAll(const fs::path& File) {
    std::ifstream in(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FuzzRegressions, DrawInputs) {
    for (const auto& f : Inputs("draw")) {
        SCOPED_TRACE(f.filename().string());
        const std::string bytes = ReadAll(f);
        fuzz::RunDrawCase(fuzz::DecodeDrawCase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
}

// A command line's file name says what it must do: "ok-..." parses,
// "usage-..." is refused with a UsageError that says why.
TEST(FuzzRegressions, CommandLineInputs) {
    for (const auto& f : Inputs("options")) {
        const std::string name = f.filename().string();
        SCOPED_TRACE(name);
        const bool ok = name.starts_with("ok-");
        ASSERT_TRUE(ok || name.starts_with("usage-")) << "name it ok-... or usage-...";
        const std::string bytes = ReadAll(f);
        std::string refusal;
        try {
            const cli::Invocation inv = cli::ParseCommandLine(
                fuzz::DecodeArguments(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
            if (inv.Cmd == cli::Command::Help) {
                EXPECT_FALSE(cli::HelpText(inv.HelpFor).empty());
            }
        } catch (const cli::UsageError& e) {
            refusal = e.what();
            EXPECT_FALSE(refusal.empty());
        }
        EXPECT_EQ(refusal.empty(), ok) << (ok ? "refused: " + refusal : "parsed");
    }
}

TEST(FuzzRegressions, FormInputs) {
    for (const auto& f : Inputs("forms")) {
        SCOPED_TRACE(f.filename().string());
        EXPECT_TRUE(fuzz::RunFormCase(ReadAll(f)));
    }
}

TEST(FuzzRegressions, CsvInputs) {
    for (const auto& f : Inputs("csv")) {
        SCOPED_TRACE(f.filename().string());
        EXPECT_EQ(fuzz::RunCsvCase(ReadAll(f)), "");
    }
}

TEST(FuzzRegressions, LinesInputs) {
    for (const auto& f : Inputs("lines")) {
        SCOPED_TRACE(f.filename().string());
        EXPECT_EQ(fuzz::RunLinesCase(ReadAll(f)), "");
    }
}

TEST(FuzzRegressions, ConnectionStringInputs) {
    for (const auto& f : Inputs("secrets")) {
        SCOPED_TRACE(f.filename().string());
        EXPECT_EQ(fuzz::RunSecretCase(ReadAll(f)), "");
    }
}

TEST(FuzzRegressions, PackageInputs) {
    for (const auto& f : Inputs("package")) {
        SCOPED_TRACE(f.filename().string());
        EXPECT_EQ(fuzz::RunPackageCase(ReadAll(f)), "");
    }
}

// Sizes and factors that must be refused with a message before any drawing:
// the recording surface receives no call (the work done is bounded by the
// checks, not by the size asked for).
TEST(FuzzRegressions, HostileSizesAreRefusedQuickly) {
    struct Case {
        double Factor;
        int Width, Height;
        size_t CaptionBytes;
        const char* Note;
    };
    const Case cases[] = {
        {1e300, 100, 50, 6, "huge factor"},  // 0
        {-1e300, 100, 50, 6, "huge negative factor"},
        {std::numeric_limits<double>::quiet_NaN(), 100, 50, 6, "not a number"},
        {1.0, 2000000000, 2000000000, 6, "huge control"},
        {1.0, 100, 50, 1 << 20, "a megabyte of caption"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].Note);
        fuzz::DrawCase c;
        c.Symbology = static_cast<uint8_t>(TBarCodeType::Code_128);
        c.Flags = 0xD1;
        c.Factor = cases[i].Factor;
        c.Width = cases[i].Width;
        c.Height = cases[i].Height;
        c.Caption.assign(cases[i].CaptionBytes, 'A');
        const fuzz::DrawOutcome out = fuzz::RunDrawCase(c);
        EXPECT_EQ(out.Messages.size(), 2u) << "one refusal per surface";
        for (const std::string& m : out.Messages) EXPECT_FALSE(m.empty());
        EXPECT_FALSE(out.Drawn);
        EXPECT_EQ(out.RecordedCalls, 0u);
    }
}

}  // namespace
}  // namespace kdx
