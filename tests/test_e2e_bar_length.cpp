// End to end: a control too low (too narrow, vertical) for readable bars is
// refused with the side it needs, and the symbol drawn at exactly that side
// is decoded by both readers, zbar (zbarimg) and ZXing-cpp (zxing_read).

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Process.h"

using kdx::test::RunProcess;
using kdx::test::TempDir;

namespace {

const std::string kKdx = std::string(KDX_BIN_DIR) + "/kdx";

struct Case {
    const char* Symbology;
    const char* Data;
    const char* Density;
    const char* Direction;
    std::vector<std::string> Zbar;  // zbar's lines, TYPE:TEXT (an add-on is a symbol of its own)
    const char* Zxing;              // ZXing's line, FORMAT TEXT (an add-on follows its main symbol)
};

// One density per symbology, the add-ons at the density where they need the
// most control height, both directions for two of them. Check characters as
// the readers return them: neither strips Code 39's, Interleaved 2 of 5's or
// Codabar's; zbar shows Codabar's start and stop letters.
const Case kCases[] = {
    /* 0 */ {"Code_39", "CODE39", "Low", "Horizontal", {"CODE-39:CODE39W"}, "Code39 CODE39W"},
    /* 1 */ {"Code_93", "TEST93", "Medium", "Vertical", {"CODE-93:TEST93"}, "Code93 TEST93"},
    /* 2 */ {"Code_128", "KDX-Aw", "Low", "Horizontal", {"CODE-128:KDX-Aw"}, "Code128 KDX-Aw"},
    /* 3 */ {"ITF", "1234567890", "Medium", "Horizontal", {"I2/5:012345678905"}, "ITF 012345678905"},
    /* 4 */ {"Codabar", "1234", "Low", "Horizontal", {"Codabar:A1234-A"}, "Codabar 1234-"},
    /* 5 */ {"Codabar", "1234", "Medium", "Vertical", {"Codabar:A1234-A"}, "Codabar 1234-"},
    /* 6 */ {"EAN_13", "400638133393", "Low", "Horizontal", {"EAN-13:4006381333931"}, "EAN-13 4006381333931"},
    /* 7 */ {"EAN_8", "9638507", "High", "Horizontal", {"EAN-8:96385074"}, "EAN-8 96385074"},
    /* 8 */ {"UPC_A", "03600029145", "Low", "Vertical", {"UPC-A:036000291452"}, "UPC-A 036000291452"},
    /* 9 */
    {"EAN_13_2AddOn", "40063813339312", "Low", "Horizontal", {"EAN-13:4006381333931", "EAN-2:12"},
     "EAN-13 4006381333931 12"},
    /* 10 */
    {"EAN_13_2AddOn", "40063813339312", "Low", "Vertical", {"EAN-13:4006381333931", "EAN-2:12"},
     "EAN-13 4006381333931 12"},
    /* 11 */
    {"EAN_13_5AddOn", "40063813339327182", "Low", "Horizontal", {"EAN-13:4006381333931", "EAN-5:27182"},
     "EAN-13 4006381333931 27182"},
    /* 12 */
    {"EAN_13_5AddOn", "40063813339327182", "High", "Vertical", {"EAN-13:4006381333931", "EAN-5:27182"},
     "EAN-13 4006381333931 27182"},
};

std::vector<std::string> SortedLines(const std::string& Text) {
    std::vector<std::string> lines;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

TEST(ReadersDecode, AtTheSideTheRefusalNames) {
    const std::regex refusal("kdx: The bars are too short to read: the control must be at least ([0-9]+) pixels "
                             "(high|wide)\n");
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + c.Symbology + " " + c.Density + " " + c.Direction);
        const bool vertical = std::string(c.Direction) == "Vertical";
        const std::string sideOption = vertical ? "--width" : "--height";
        TempDir dir;
        const std::string png = dir / "symbol.png";
        const auto render = [&](const std::string& Side) {
            return RunProcess({kKdx, "render", "-s", c.Symbology, "-d", c.Data, "--density", c.Density,
                               "--direction", c.Direction, sideOption, Side, "-o", png});
        };

        const auto refused = render("10");
        ASSERT_EQ(refused.Status, 1);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(refused.Err, m, refusal)) << refused.Err;
        EXPECT_EQ(m[2], vertical ? "wide" : "high");
        const std::string side = m[1];

        const auto drawn = render(side);
        ASSERT_EQ(drawn.Status, 0) << drawn.Err;
        const auto zbar = RunProcess({ZBARIMG, "-q", "-Supca.enable", "-Sean2.enable", "-Sean5.enable", png});
        EXPECT_EQ(SortedLines(zbar.Out), c.Zbar) << "zbar at " << side;
        const auto zxing = RunProcess({ZXING_READ, "--ean-addon", png});
        EXPECT_EQ(SortedLines(zxing.Out), std::vector<std::string>{c.Zxing}) << "ZXing at " << side;
    }
}
