// The barcode API for applications: refusals as a code and a message (the
// same message kdx gives), sizes in millimetres measured before drawing,
// and symbols drawn into files and memory that both readers decode.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Process.h"
#include "runtime/Barcode.h"

using namespace kdx;
using kdx::test::RunProcess;
using kdx::test::TempDir;

namespace {

// Path of the kdx command-line tool in the build's binary directory; the tests run it beside the
// API and compare what the two report.
const std::string kKdx = std::string(KDX_BIN_DIR) + "/kdx";

// Runs zbarimg quietly on an image and returns its standard output, one TYPE:TEXT line per symbol
// read. The exit status is ignored, so an unreadable file gives an empty string and the caller's
// comparison fails.
std::string Zbar(const std::string& Path) {
    const auto r = RunProcess({ZBARIMG, "-q", Path});
    return r.Out;
}

// One input that the Barcode constructor must refuse: the symbology and data tried, and the error
// code and exact message expected.
struct Refusal {
    const char* What;
    TBarCodeType Symbology;
    std::string Data;  // UTF-8
    BarcodeErrc Code;
    std::string Message;
};

}  // namespace

TEST(BarcodeApi, RefusalsCarryACodeAndTheMessageKdxGives) {
    const Refusal cases[] = {
        {"empty", TBarCodeType::Code_128, "", BarcodeErrc::EmptyData, "the data is empty: there is nothing to encode"},
        {"euro sign", TBarCodeType::Code_128, "PRICE 5\xE2\x82\xAC", BarcodeErrc::FunctionCharacter,
         "Code 128 would draw the character \"\xE2\x82\xAC\" (code 128) at position 8 as the symbol character FNC3, "
         "which reads back as something else"},
        {"no Windows-1252 form", TBarCodeType::Code_128, "Bolt \xCE\xA9", BarcodeErrc::InvalidText,
         "the data: character 6 '\xCE\xA9' (U+03A9) has no Windows-1252 form"},
        {"letter in EAN-13", TBarCodeType::EAN_13, "12A4", BarcodeErrc::InvalidData,
         "Caption should be numeric: EAN 13 cannot encode the character \"A\" (code 65) at position 3"},
        {"lower case in Code 39", TBarCodeType::Code_39, "Gr\xC3\xB6\xC3\x9F" "e", BarcodeErrc::InvalidData,
         "Code 39 cannot encode the character \"r\" (code 114) at position 2"},
        {"wrong check digit", TBarCodeType::EAN_13, "4006381333932", BarcodeErrc::InvalidData,
         "EAN-13 check digit should be 1, not 2"},
        {"POSTNET letter", TBarCodeType::POSTNET, "12A45", BarcodeErrc::PostnetNonDigit,
         "POSTNET cannot encode the character \"A\" (code 65) at position 3: only digits"},
    };
    // Each row is tried twice: through the API, which must throw, and through kdx render with the
    // same data.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        try {
            Barcode b(c.Symbology, c.Data);
            // Reaching this line means the constructor accepted data it should refuse.
            ADD_FAILURE() << "made a symbol of " << b.Data();
        } catch (const BarcodeError& e) {
            // Compared by name so a failure prints a readable code rather than an enum number.
            EXPECT_STREQ(BarcodeErrcName(e.Code()), BarcodeErrcName(c.Code));
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
        // kdx says the same (a hint may follow it), and writes nothing.
        if (c.Code == BarcodeErrc::InvalidText) continue;  // kdx names its option instead
        TempDir dir;
        // The symbology's kdx name is looked up by the enum's value, so BarCodeTypeNames must
        // follow the enum's order.
        const auto r = RunProcess({kKdx, "render", "-s", std::string(BarCodeTypeNames[size_t(c.Symbology)]), "-d",
                                   c.Data, "-o", dir / "a.png"});
        EXPECT_EQ(r.Status, 1);
        // rfind at position 0 tests only the prefix, leaving room for a hint after the message.
        EXPECT_EQ(r.Err.rfind("kdx: " + c.Message, 0), 0u) << r.Err;
        EXPECT_FALSE(std::filesystem::exists(dir / "a.png"));
    }
}

// Rows with an empty Message check only the error code. Worked numbers: 0.1 mm at 96 dpi is 0.1 /
// 25.4 * 96 = 0.378 dots, which rounds to 0. At 300 dpi, 0.33 mm rounds to 4 dots, and the 4-dot
// minimum bar is 4 * 25.4 / 300 = 0.3387 mm, shown as 0.339.
TEST(BarcodeApi, OptionsOutOfRangeAndBarsTooShortAreRefusedInMillimetres) {
    const struct {
        const char* What;
        BarcodeOptions Options;
        BarcodeErrc Code;
        std::string Message;
    } cases[] = {
        {"no resolution", {.Resolution = 0}, BarcodeErrc::InvalidOption, ""},
        {"module of 0 dots", {.Resolution = 96, .XDimension = 0.1}, BarcodeErrc::InvalidOption,
         "the X-dimension 0.1 mm is 0.378 dots at 96 dpi, which rounds to 0: use a larger X-dimension or resolution"},
        {"no bar height", {.BarHeight = 0}, BarcodeErrc::InvalidOption, ""},
        {"bars of one dot", {.Resolution = 300, .XDimension = 0.33, .BarHeight = 0.1}, BarcodeErrc::BarsTooShort,
         "The bars are too short to read: they must be at least 0.339 mm long (4 dots at 300 dpi)"},
        {"bars the colour of the background", {.BarColor = clWhite}, BarcodeErrc::InvisibleBars, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        try {
            Barcode b(TBarCodeType::EAN_13, "400638133393", c.Options);
            ADD_FAILURE() << "made a symbol " << b.Width() << " x " << b.Height();
        } catch (const BarcodeError& e) {
            EXPECT_STREQ(BarcodeErrcName(e.Code()), BarcodeErrcName(c.Code)) << e.what();
            if (!c.Message.empty()) {
                EXPECT_EQ(std::string(e.what()), c.Message);
            }
        }
    }
    // At the length named, the symbol is made.
    BarcodeOptions o{.Resolution = 300, .XDimension = 0.33, .BarHeight = 0.339};
    // 0.339 mm at 300 dpi is 4.004 dots, which rounds to 4, exactly the minimum, so the symbol is
    // made.
    EXPECT_EQ(Barcode(TBarCodeType::EAN_13, "400638133393", o).BarLength(), 4);
}

TEST(BarcodeApi, MeasuredInMillimetresAndDrawnAtThatSize) {
    BarcodeOptions o;
    o.Resolution = 300;
    o.XDimension = 0.33;
    o.BarHeight = 22.85;
    // The trailing check digit 1 is verified and dropped, so Data holds the 12 digits.
    const Barcode ean(TBarCodeType::EAN_13, "4006381333931", o);  // with its check digit
    EXPECT_EQ(ean.Data(), "400638133393");
    // 0.33 mm at 300 dpi is 3.898 dots, which rounds to 4. Measured back, 4 * 25.4 / 300 gives
    // 0.3387 mm.
    EXPECT_EQ(ean.ModuleWidth(), 4);
    EXPECT_NEAR(ean.XDimensionMm(), 0.3387, 0.0001);
    // 22.85 * 300 / 25.4 = 269.88, which rounds to 270 dots.
    EXPECT_EQ(ean.BarLength(), 270);  // 22.85 mm at 300 dpi
    // The 95 modules of EAN-13 plus a 10-module quiet zone on each side make 115 modules of 4
    // dots, 460 dots in all.
    EXPECT_EQ(ean.Width(), (95 + 20) * 4);
    EXPECT_NEAR(ean.WidthMm(), ean.Width() * 25.4 / 300, 1e-9);
    EXPECT_TRUE(ean.Warnings().empty());
    const std::vector<std::string> modules = ean.Modules();
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0].size(), 95u);
    EXPECT_EQ(modules[0].substr(0, 3), "101");

    // The memory image has the measured size, and its first bar where the
    // quiet zone ends, as long as asked.
    const BarcodeImage image = ean.Image();
    ASSERT_EQ(image.Width, ean.Width());
    ASSERT_EQ(image.Height, ean.Height());
    ASSERT_EQ(image.Rgb.size(), size_t(image.Width) * image.Height * 3);
    // A pixel is dark when its red byte is below 128; rows are Width * 3 bytes long.
    auto dark = [&](int x, int y) { return image.Rgb[(size_t(y) * image.Width + x) * 3] < 128; };
    // Starts past the 40-dot quiet zone and the 3-module start guard "101". The scan then runs
    // along a third of the height to the next bar.
    int x = 10 * 4 + 4 * 3;  // the first bar after the guard
    while (x < image.Width && !dark(x, image.Height / 3)) ++x;
    int top = 0;
    while (top < image.Height && !dark(x, top)) ++top;
    // Counting stops at the first light pixel, so the caption digits below the gap are not added
    // to the bar.
    int length = 0;  // the bar, not the digit under it
    while (top + length < image.Height && dark(x, top + length)) ++length;
    EXPECT_EQ(length, 270);
    // The quiet zone ends exactly at dot 40: dot 39 is light and dot 40 is the guard's first bar.
    EXPECT_FALSE(dark(10 * 4 - 1, image.Height / 3));
    EXPECT_TRUE(dark(10 * 4, image.Height / 3));

    // Files of every format; the PNG decodes, vertical too.
    TempDir dir;
    for (const char* name : {"ean.png", "ean.svg", "ean.pdf"}) {
        ean.Write(dir / name);
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    // zbar returns the check digit that Data dropped.
    EXPECT_EQ(Zbar(dir / "ean.png"), "EAN-13:4006381333931\n");
    // Turned vertical, the bars run across the image, so height exceeds width while bar length
    // stays 270 dots.
    o.Direction = TDirection::Vertical;
    const Barcode up(TBarCodeType::Code_128, "KDX-2026", o);
    EXPECT_GT(up.Height(), up.Width());
    EXPECT_EQ(up.BarLength(), 270);
    up.Write(dir / "up.png");
    EXPECT_EQ(Zbar(dir / "up.png"), "CODE-128:KDX-2026\n");

    try {
        // The extension picks the format, and an unknown one is refused as an option.
        ean.Write(dir / "ean.gif");
        ADD_FAILURE() << "wrote a GIF";
    } catch (const BarcodeError& e) {
        EXPECT_EQ(e.Code(), BarcodeErrc::InvalidOption);
    }
    try {
        // A missing directory is not created; the write fails with its own code.
        ean.Write(dir / "no-such-dir/ean.png");
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const BarcodeError& e) {
        EXPECT_EQ(e.Code(), BarcodeErrc::WriteFailed);
    }
}

// Four threads each build the same Code 39 symbol 20 times at once. Each writes only its own slot
// of images, so no lock is needed. Every result must match, byte for byte, the image made on one
// thread.
TEST(BarcodeApi, ThreadsMakeTheirOwnSymbolsAtOnce) {
    const BarcodeImage alone = Barcode(TBarCodeType::Code_39, "KDX-1").Image();
    std::vector<BarcodeImage> images(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < images.size(); ++i)
        threads.emplace_back([&images, i] {
            for (int n = 0; n < 20; ++n) images[i] = Barcode(TBarCodeType::Code_39, "KDX-1").Image();
        });
    for (auto& t : threads) t.join();
    for (const auto& image : images) EXPECT_EQ(image.Rgb, alone.Rgb);
}
