// `kdx design`: the kdx program runs kdx-design, which opens a stored form of
// barcodes headless, runs the editor's verb or the Code property's dialog
// button, scripts the dialog, writes a screenshot and saves the form; the
// saved form reads back with the new settings. kdx itself needs no Qt.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Database.h"
#include "Process.h"
#include "platform/classes/Filer.h"
#include "platform/db/Db.h"
#include "platform/forms/Forms.h"
#include "platform/report/Report.h"
#include "runtime/QRKdx.h"

namespace kdx {
namespace {

using test::ProcessResult;
using test::RunProcess;
using test::TempDir;

const std::string kKdx = std::string(KDX_BIN_DIR) + "/kdx";
const std::string kSample = std::string(KDX_SAMPLES) + "/barcodes.kfm";

// A report with one report barcode on its band.
constexpr const char* kReportForm = R"(object ShelfReport: TQuickRep
  object Detail: TQRBand
    Height = 30.0
    object Part: TQRKordix
      Size.Left = 5.0
      Size.Top = 4.0
      Size.Width = 40.0
      Size.Height = 20.0
      Code.Symbology = Code_39
      Code.Caption = 'A12'
      Code.Density = Medium
    end
  end
end
)";

std::string Copy(const TempDir& Dir, const std::string& From) {
    const std::string to = Dir / std::filesystem::path(From).filename().string();
    std::filesystem::copy_file(From, to);
    return to;
}

// Width and height from a PNG file's header (0 x 0 when it is none).
std::pair<int, int> PngSize(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
    auto be = [&](int i) { return (h[i] << 24) | (h[i + 1] << 16) | (h[i + 2] << 8) | h[i + 3]; };
    return {be(16), be(20)};
}

template <class T>
T& Find(TComponent& Root, const char* Name) {
    auto* c = dynamic_cast<T*>(Root.FindComponent(Name));
    if (!c) throw std::runtime_error(std::string("no ") + Name);
    return *c;
}

class KdxDesign : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterFormClasses();
        RegisterReportClasses();
        RegisterQRKdxClasses();
    }
};

TEST_F(KdxDesign, TheVerbOpensTheDialogAndTheChangeIsSaved) {
    TempDir dir;
    const std::string form = Copy(dir, kSample);
    const std::string shot = dir / "design.png";
    const ProcessResult r = RunProcess({kKdx, "design", form, "--select", "Article", "--verb", "Edit Code Properties",
                                        "--type", "TE=400638133393", "--choose", "CTBox=EAN 13", "--screenshot", shot,
                                        "--save"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    // The screen: the window with the dialog (403 x 244 with its frame) over it.
    const auto [w, h] = PngSize(shot);
    EXPECT_GE(w, 403 + 300);
    EXPECT_GE(h, 244);

    RegisterFormClasses();
    const std::unique_ptr<TComponent> root = ReadComponentFile(form);
    const TKordix& article = Find<TKordix>(*root, "Article");
    EXPECT_EQ(article.Code().Symbology(), TBarCodeType::EAN_13);
    EXPECT_EQ(article.Code().Caption(), "400638133393");
    EXPECT_EQ(article.Code().Density(), TDensity::Medium) << "kept as stored";
    EXPECT_EQ(article.Left(), 16);
    const TKordix& shelf = Find<TKordix>(*root, "Shelf");
    EXPECT_EQ(shelf.Code().Symbology(), TBarCodeType::Code_39) << "the other barcodes are untouched";
    EXPECT_FALSE(shelf.Code().ControlChars());
}

TEST_F(KdxDesign, ADoubleClickOpensTheDialogAndCreatesNoHandler) {
    TempDir dir;
    const std::string form = Copy(dir, kSample);
    const ProcessResult r =
        RunProcess({kKdx, "design", form, "--select", "Shelf", "--double-click", "--choose", "CTBox=Code 93",
                    "--save"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(test::ReadWholeFile(form).find("OnClick"), std::string::npos) << "no event handler";
    const std::unique_ptr<TComponent> root = ReadComponentFile(form);
    EXPECT_EQ(Find<TKordix>(*root, "Shelf").Code().Symbology(), TBarCodeType::Code_93);
}

TEST_F(KdxDesign, TheCodePropertyButtonEditsAReportBarcode) {
    TempDir dir;
    const std::string form = dir / "report.kfm";
    std::ofstream(form) << kReportForm;
    const std::string saved = dir / "saved.kfm";
    const ProcessResult r = RunProcess({kKdx, "design", form, "--select", "Part", "--property", "Code", "--choose",
                                        "CTBox=Code 128", "--choose", "DensityBox=Low", "--save-as", saved});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::unique_ptr<TComponent> root = ReadComponentFile(saved);
    TQRKordix& part = Find<TQRKordix>(*root, "Part");
    EXPECT_EQ(part.Code().Symbology(), TBarCodeType::Code_128);
    EXPECT_EQ(part.Code().Density(), TDensity::Low);
    EXPECT_EQ(part.Code().Caption(), "A12");
    // A paint keeps the stored place (only the autosized width follows the symbol).
    EXPECT_DOUBLE_EQ(part.Size().Left(), 5.0);
    EXPECT_DOUBLE_EQ(part.Size().Top(), 4.0);
    EXPECT_DOUBLE_EQ(part.Size().Height(), 20.0);
}

// The sample report with a data source of a long name: saved as it was read,
// each printable still bound to it, and no line more.
TEST_F(KdxDesign, ABindingToALongNamedDataSourceIsSaved) {
    TempDir dir;
    std::string text = test::ReadWholeFile(std::string(KDX_SAMPLES) + "/labels.kfm");
    for (size_t at = 0; (at = text.find("ProductsSource", at)) != std::string::npos; at += 34)
        text.replace(at, 14, "ProductsSourceOfTheWarehouseLabels");
    const std::string form = dir / "long.kfm", saved = dir / "saved.kfm";
    std::ofstream(form) << text;
    const ProcessResult r = RunProcess({kKdx, "design", form, "--save-as", saved});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string written = test::ReadWholeFile(saved);
    const auto count = [](const std::string& Text, const std::string& What) {
        int n = 0;
        for (size_t at = 0; (at = Text.find(What, at)) != std::string::npos; at += What.size()) ++n;
        return n;
    };
    EXPECT_EQ(count(written, "      DataSource = ProductsSourceOfTheWarehouseLabels\n"), 4) << written;
    EXPECT_EQ(count(written, "\n"), count(text, "\n"));
}

TEST_F(KdxDesign, TheInspectorListsEachPropertyWithItsEditor) {
    const ProcessResult r = RunProcess({kKdx, "design", kSample, "--select", "Shelf", "--list"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    for (const char* line : {"component Shelf\n", "  Code=(TCode) (TCodeProperty)\n",
                             "    Symbology=Code_39 (TPropertyEditor)\n", "  Font=(TFont) (TFontProperty)\n",
                             "verb Edit Code Properties\n"})
        EXPECT_NE(r.Out.find(line), std::string::npos) << line << "in\n" << r.Out;
}

// A form of barcode controls using every published event and property of
// the control, with a popup menu; its class (and so its handlers' code) is
// not kdx design's: the handlers are kept by name.
constexpr const char* kEventsForm = R"(object LabelForm: TForm
  Left = 0
  Top = 0
  Width = 368
  Height = 296
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clBlack
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Caption = 'Events'
  PixelsPerInch = 96
  TextHeight = 13
  object BarcodeMenu: TPopupMenu
    OnPopup = BarcodeMenuPopup
    object CopyItem: TMenuItem
      Caption = '&Copy'
      OnClick = CopyItemClick
    end
  end
  object Article: TKordix
    Left = 16
    Top = 16
    Width = 200
    Height = 60
    DragCursor = crHandPoint
    DragMode = dmAutomatic
    OnDragDrop = ArticleDragDrop
    OnDragOver = ArticleDragOver
    OnEndDrag = ArticleEndDrag
    OnMouseDown = ArticleMouseDown
    OnMouseMove = ArticleMouseMove
    OnMouseUp = ArticleMouseUp
    OnClick = ArticleClick
    OnDblClick = ArticleDblClick
    Code.Symbology = Code_128
    Code.Caption = 'KDX-2026'
    Code.AutoSize = False
    Code.TextAutosize = False
    Code.Density = Medium
    Code.Border = False
    Code.ShowCtrlsChars = False
    Code.TextOn = True
    Code.TextAlignment = txLeft
    BackColor = clWhite
    BarColor = clBlack
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBlack
    Font.Height = -11
    Font.Name = 'Arial'
    Font.Style = []
    DataField = ''
    PopupMenu = BarcodeMenu
  end
end
)";

TEST_F(KdxDesign, EveryEventAndPropertyShowsInTheInspectorAndIsSavedAsItWas) {
    TempDir dir;
    const std::string form = dir / "events.kfm";
    std::ofstream(form) << kEventsForm;
    const std::string saved = dir / "saved.kfm";
    const ProcessResult r =
        RunProcess({kKdx, "design", form, "--select", "Article", "--list", "--save-as", saved});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(test::ReadWholeFile(saved), kEventsForm) << "byte for byte";
    for (const char* line :
         {"  DragCursor=crHandPoint (TPropertyEditor)\n", "  DragMode=dmAutomatic (TPropertyEditor)\n",
          "  PopupMenu=BarcodeMenu (TComponentProperty)\n", "  DataSource= (TComponentProperty)\n",
          "events\n  OnClick=ArticleClick (TPropertyEditor)\n  OnDblClick=ArticleDblClick (TPropertyEditor)\n"
          "  OnDragDrop=ArticleDragDrop (TPropertyEditor)\n  OnDragOver=ArticleDragOver (TPropertyEditor)\n"
          "  OnEndDrag=ArticleEndDrag (TPropertyEditor)\n  OnMouseDown=ArticleMouseDown (TPropertyEditor)\n"
          "  OnMouseMove=ArticleMouseMove (TPropertyEditor)\n  OnMouseUp=ArticleMouseUp (TPropertyEditor)\n"
          "verb Edit Code Properties\n"})
        EXPECT_NE(r.Out.find(line), std::string::npos) << line << "in\n" << r.Out;

    // The menu and its item are components of the form too.
    const ProcessResult menu = RunProcess({kKdx, "design", form, "--select", "CopyItem", "--list"});
    ASSERT_EQ(menu.Status, 0) << menu.Err;
    EXPECT_NE(menu.Out.find("  Caption=&Copy (TPropertyEditor)\n"), std::string::npos) << menu.Out;
    EXPECT_NE(menu.Out.find("events\n  OnClick=CopyItemClick (TPropertyEditor)\n"), std::string::npos) << menu.Out;
}

TEST_F(KdxDesign, AReportBarcodesMouseEventsShowAndAreSaved) {
    TempDir dir;
    std::string text = kReportForm;
    text.replace(text.find("      Code.Density = Medium\n"), 0,
                 "      OnMouseDown = PartMouseDown\n      OnMouseUp = PartMouseUp\n      OnMouseMove = PartMouseMove\n");
    const std::string form = dir / "report.kfm";
    std::ofstream(form) << text;
    const ProcessResult r = RunProcess({kKdx, "design", form, "--select", "Part", "--list", "--save-as", "-"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("events\n  OnMouseDown=PartMouseDown (TPropertyEditor)\n"
                         "  OnMouseMove=PartMouseMove (TPropertyEditor)\n  OnMouseUp=PartMouseUp (TPropertyEditor)\n"),
              std::string::npos)
        << r.Out;
    // Saved as it was read: the handlers by name, where the form had them.
    EXPECT_NE(r.Out.find(text), std::string::npos) << r.Out;
    // The preview runs the form with its handlers (over sample records: it has no data).
    const ProcessResult preview = RunProcess({kKdx, "design", form, "--preview", dir / "p{page}.png"});
    EXPECT_EQ(preview.Status, 0) << preview.Err;
    EXPECT_TRUE(std::filesystem::exists(dir / "p1.png"));
}

// Each sample form opened and saved without an edit comes back byte for
// byte, whether saved in place or elsewhere.
TEST_F(KdxDesign, AFormSavedWithoutAnEditIsTheFileRead) {
    for (const char* name : {"barcodes.kfm", "labels.kfm"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string sample = std::string(KDX_SAMPLES) + "/" + name;
        const std::string form = Copy(dir, sample);
        const std::string saved = dir / "saved.kfm";
        const ProcessResult r = RunProcess({kKdx, "design", form, "--list", "--save", "--save-as", saved});
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(test::ReadWholeFile(form), test::ReadWholeFile(sample));
        EXPECT_EQ(test::ReadWholeFile(saved), test::ReadWholeFile(sample));
    }
}

// The report view shows each report barcode whole (its symbol is longer
// than its 60 mm), and the stored millimetres stay as given.
TEST_F(KdxDesign, TheReportViewShowsWholeBarcodesAtTheirStoredSize) {
    TempDir dir;
    const std::string shot = dir / "labels.png";
    const ProcessResult r =
        RunProcess({kKdx, "design", std::string(KDX_SAMPLES) + "/labels.kfm", "--list", "--screenshot", shot});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("  Size=(TQRPrintableSize) (TClassProperty)\n    Left=0 (TPropertyEditor)\n"
                         "    Top=8 (TPropertyEditor)\n    Width=60 (TPropertyEditor)\n"),
              std::string::npos)
        << r.Out;
#ifdef ZBARIMG
    const ProcessResult read = RunProcess({ZBARIMG, "-q", shot});
    EXPECT_NE(read.Out.find("EAN-13:2001234000017\n"), std::string::npos) << read.Out;
    EXPECT_NE(read.Out.find("CODE-39:123456\n"), std::string::npos) << read.Out;
#endif
}

// Without --select the first barcode is selected, on a form as on a report
// (whose first component shown is a label).
TEST_F(KdxDesign, TheFirstBarcodeIsSelected) {
    for (const auto& [name, selected] : {std::pair{"barcodes.kfm", "Article"}, std::pair{"labels.kfm", "Ean"}}) {
        SCOPED_TRACE(name);
        const ProcessResult r = RunProcess({kKdx, "design", std::string(KDX_SAMPLES) + "/" + name, "--list"});
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out.rfind(std::string("component ") + selected + "\n", 0), 0u) << r.Out;
    }
}

// What the designer shows after a new symbology is what the saved form
// reads back as: the symbology's forced settings apply at once (Code 93 and
// Code 128 have their check characters), and the reloaded symbol reads.
TEST_F(KdxDesign, TheSavedFormReadsBackAsTheDesignerShowedIt) {
    struct Case {
        const char* Sample;
        std::vector<std::string> Edit;
        const char* Decoded;
    };
    const Case cases[] = {
        {"barcodes.kfm", {"--select", "Shelf", "--verb", "Edit Code Properties", "--choose", "CTBox=Code 93"},
         "CODE-93:A12\n"},
        {"labels.kfm", {"--select", "Part", "--property", "Code", "--choose", "CTBox=Code 128"}, "CODE-128:123456\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sample);
        TempDir dir;
        const std::string form = Copy(dir, std::string(KDX_SAMPLES) + "/" + c.Sample);
        std::vector<std::string> args = {kKdx, "design", form};
        args.insert(args.end(), c.Edit.begin(), c.Edit.end());
        args.insert(args.end(), {"--list", "--save"});
        const ProcessResult edited = RunProcess(args);
        ASSERT_EQ(edited.Status, 0) << edited.Err;
        EXPECT_NE(edited.Out.find("    ControlChars=True (TPropertyEditor)\n"), std::string::npos) << edited.Out;
        const std::string shot = dir / "reloaded.png";
        const ProcessResult reloaded =
            RunProcess({kKdx, "design", form, "--select", c.Edit[1], "--list", "--screenshot", shot});
        ASSERT_EQ(reloaded.Status, 0) << reloaded.Err;
        EXPECT_EQ(reloaded.Out, edited.Out);
#ifdef ZBARIMG
        const ProcessResult read = RunProcess({ZBARIMG, "-q", shot});
        EXPECT_NE(read.Out.find(c.Decoded), std::string::npos) << read.Out;
#endif
    }
}

// A component whose drawing is refused is not saved as it stands: no file
// is written and the form saved in place stays as it was.
TEST_F(KdxDesign, ARefusedDrawingIsNotSaved) {
    TempDir dir;
    const std::string form = Copy(dir, kSample);
    const std::string other = dir / "other.kfm";
    const ProcessResult r = RunProcess({kKdx, "design", form, "--verb", "Edit Code Properties", "--choose",
                                        "CTBox=UPC A", "--save", "--save-as", other});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("kdx design: not saved: Article does not draw (UPC-A should be 11 numeric char); "
                         "change it so that it draws, then save\n"),
              std::string::npos)
        << r.Err;
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_EQ(test::ReadWholeFile(form), test::ReadWholeFile(kSample));
}

TEST_F(KdxDesign, DataARunWouldRefuseIsNamedWhenSaved) {
    // POSTNET draws a red block for a letter: the form is saved (its data
    // may come from a field at run time), and the barcode and why are named.
    TempDir dir;
    const std::string form = Copy(dir, kSample);
    const std::string other = dir / "other.kfm";
    const ProcessResult r = RunProcess({kKdx, "design", form, "--set", "Mail.Code.Caption=12A45", "--save-as", other});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "kdx design: warning: Mail: POSTNET cannot encode the character \"A\" (code 65) at position 3: "
                     "only digits\n");
    EXPECT_NE(test::ReadWholeFile(other).find("Code.Caption = '12A45'"), std::string::npos);
}

TEST_F(KdxDesign, MistakesAreReportedClearly) {
    TempDir dir;
    const std::string form = Copy(dir, kSample);
    struct Case {
        std::vector<std::string> Args;
        int Status;
        const char* Message;
    };
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{}, 2, "kdx design: no form given\n"},
        {{form, "--bogus"}, 2, "kdx design: unknown option --bogus\n"},
        {{form, "--choose", "CTBox=EAN 13"}, 2,
         "--choose and --type act in a dialog: give --verb, --property or --double-click\n"},
        {{dir / "missing.kfm", "--list"}, 1, "missing.kfm"},
        // 5
        {{form, "--select", "Nothing", "--list"}, 1, " has no component named Nothing\n"},
        {{form, "--select", "Mail", "--verb", "Paint"}, 1,
         "kdx design: Mail has no verb \"Paint\" (its verbs: \"Edit Code Properties\")\n"},
        {{form, "--verb", "Edit Code Properties", "--choose", "CTBox=Code 11"}, 1,
         "kdx design: the list CTBox has no item 'Code 11'\n"},
        {{form, "--select", "Mail", "--property", "Left"}, 1, "kdx design: Mail has no property Left with a dialog\n"},
        {{form, "--preview", dir / "p.png"}, 1, "holds no report to preview\n"},
        // 10
        {{form, "--records", "0"}, 2, "kdx design: --records takes a number from 1 to 100000, not '0'\n"},
        {{"--new", "a4:3x8:80x38:0,0", "--list"}, 1,
         "kdx design: A4, 3 x 8 labels of 80 x 38 mm: the labels need 240 x 304 mm from the paper's corner; the "
         "paper is 210 x 297 mm\n"},
        {{"--new", "a4-3x7", "--save"}, 2, "kdx design: --save with --new writes FORM: give it, or use --save-as\n"},
        {{form, "--zoom", "20"}, 2, "kdx design: --zoom takes a percentage from 50 to 400 or 'fit', not '20'\n"},
        // 15
        {{form, "--move-band", "Mail=left"}, 2, "kdx design: --move-band takes NAME=up or NAME=down, not 'left'\n"},
        {{form, "--move-band", "Mail=up"}, 1, " has no band named Mail\n"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        std::vector<std::string> args = {kKdx, "design"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const ProcessResult r = RunProcess(args);
        EXPECT_EQ(r.Status, c.Status) << r.Err;
        if (i == 0) {
            EXPECT_EQ(RunProcess({kKdx, "help", "design"}).Out, r.Out);
        }
        if (c.Status == 0) {
            EXPECT_NE(r.Out.find("Usage: kdx design FORM"), std::string::npos);
        } else {
            EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        }
    }
}

// A new report for a stock sheet or a measured one is a stored form that
// kdx report reads and prints: the sheet's paper, margins and columns; without
// a data set, one label whose barcode reads back.
TEST_F(KdxDesign, ANewLabelReportFromASheetIsAFormKdxReportPrints) {
    struct Case {
        const char* Sheet;
        TQRPaperSize Paper;
        int Columns;
        double Left, Top, Right, Bottom, ColumnSpace, BandHeight;
    };
    const Case cases[] = {
        /* 0 */ {"a4-3x7", TQRPaperSize::A4, 3, 7.25, 15.15, 7.25, 15.15, 2.5, 38.1},
        /* 1 */ {"letter-3x10", TQRPaperSize::Letter, 3, 4.7625, 12.7, 4.7625, 12.7, 3.175, 25.4},
        /* 2 */ {"a4-2x7", TQRPaperSize::A4, 2, 4.65, 15.15, 4.65, 15.15, 2.5, 38.1},
        // Two rows 5 mm apart: the band holds the label and the gap below it.
        /* 3 */ {"a4:2x5:100x50:5,10:0,5", TQRPaperSize::A4, 2, 5, 10, 5, 12, 0, 55},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(i) + ": " + c.Sheet);
        TempDir dir;
        const std::string form = dir / "labels.kfm";
        const ProcessResult made = RunProcess({kKdx, "design", "--new", c.Sheet, form, "--save"});
        ASSERT_EQ(made.Status, 0) << made.Err;
        EXPECT_EQ(made.Err, "");

        const std::unique_ptr<TComponent> root = ReadComponentFile(form);
        auto& report = dynamic_cast<TQuickRep&>(*root);
        EXPECT_EQ(report.PaperSize, c.Paper);
        EXPECT_EQ(report.Columns, c.Columns);
        EXPECT_DOUBLE_EQ(report.LeftMargin, c.Left);
        EXPECT_DOUBLE_EQ(report.TopMargin, c.Top);
        EXPECT_DOUBLE_EQ(report.RightMargin, c.Right);
        EXPECT_DOUBLE_EQ(report.BottomMargin, c.Bottom);
        EXPECT_DOUBLE_EQ(report.ColumnSpace, c.ColumnSpace);
        ASSERT_EQ(report.Bands().size(), 1u);
        EXPECT_DOUBLE_EQ(report.Bands()[0]->Height(), c.BandHeight);
        EXPECT_NO_THROW(Find<TQRKordix>(*root, "Barcode"));

        const ProcessResult printed =
            RunProcess({kKdx, "report", form, "-o", dir / "labels.pdf", "--preview", dir / "p{page}.png", "-v"});
        EXPECT_EQ(printed.Status, 0) << printed.Err;
        EXPECT_NE(printed.Out.find("wrote " + (dir / "p1.png")), std::string::npos) << printed.Out;
        EXPECT_FALSE(std::filesystem::exists(dir / "p2.png"));
#ifdef ZBARIMG
        const ProcessResult read = RunProcess({ZBARIMG, "-q", dir / "p1.png"});
        EXPECT_EQ(read.Out, "CODE-128:Code 128\n");
#endif
    }
}

// The structure headless: the report, its bands with what stands on them in
// the order they print, its other components; a band moved up is saved so.
TEST_F(KdxDesign, TheTreeShowsTheReportsStructureAndABandMovesUp) {
    TempDir dir;
    const std::string form = Copy(dir, std::string(KDX_SAMPLES) + "/labels.kfm");
    const ProcessResult r = RunProcess({kKdx, "design", form, "--move-band", "Detail=up", "--tree", "--save"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out,
              "LabelReport: TQuickRep\n  Title: TQRBand\n    TitleText: TQRLabel\n  Detail: TQRBand\n"
              "    ProductName: TQRDBText\n    Price: TQRDBText\n    Ean: TQRKordix\n    Part: TQRKordix\n"
              "  PageHeader: TQRBand\n    HeaderText: TQRLabel\n    PageNumber: TQRSysData\n"
              "  Products: TSQLiteQuery\n  ProductsSource: TDataSource\n");
    const std::string text = test::ReadWholeFile(form);
    EXPECT_LT(text.find("object Detail: TQRBand"), text.find("object PageHeader: TQRBand")) << text;
}

// The sample report over its database with two records no barcode can draw:
// the preview writes its pages, decodable, and names each refused record.
TEST_F(KdxDesign, ThePreviewRunsTheReportOverItsDataAndNamesRefusedRecords) {
    TempDir dir;
    const std::string form = Copy(dir, std::string(KDX_SAMPLES) + "/labels.kfm");
    test::MakeDatabase(dir,
                       test::ReadWholeFile(std::string(KDX_SAMPLES) + "/labels.sql") +
                           "UPDATE products SET ean = '20012340000A7' WHERE id = 3;"
                           "UPDATE products SET part = 'lower' WHERE id = 5;",
                       "labels.db");
    const ProcessResult r = RunProcess({kKdx, "design", form, "--preview", dir / "p{page}.png"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err,
              "kdx design: preview: record 3: Ean: Caption should be numeric: EAN 13 cannot encode the character "
              "\"A\" (code 65) at position 12\n"
              "kdx design: preview: record 5: Part: Code 39 cannot encode the character \"l\" (code 108) at "
              "position 1\n"
              "kdx design: 2 drawing(s) refused\n");
    // Ten records, six on a page.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"labels.db", "labels.kfm", "p1.png", "p2.png"}));
#ifdef ZBARIMG
    const ProcessResult read = RunProcess({ZBARIMG, "-q", dir / "p1.png"});
    EXPECT_NE(read.Out.find("EAN-13:2001234000017\n"), std::string::npos) << read.Out;
    EXPECT_NE(read.Out.find("CODE-39:HB-M8-40\n"), std::string::npos) << read.Out;
    EXPECT_EQ(read.Out.find("2001234000031"), std::string::npos) << "the refused EAN-13 is left out";
#endif

    // The first records only; without the database, sample records.
    const ProcessResult first = RunProcess({kKdx, "design", form, "--preview", dir / "f{page}.png", "--records", "2"});
    EXPECT_EQ(first.Status, 0) << first.Err;
    std::filesystem::remove(dir / "labels.db");
    const ProcessResult samples =
        RunProcess({kKdx, "design", form, "--preview", dir / "s{page}.png", "--records", "7"});
    EXPECT_EQ(samples.Status, 0) << samples.Err;
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"f1.png", "labels.kfm", "p1.png", "p2.png", "s1.png", "s2.png"}));
}

// A barcode of the sample labels moved and sized headless: the saved form
// holds the measures exactly as given, and kdx report prints it there; a
// label added and a band deleted headless are saved so.
TEST_F(KdxDesign, AMovedBarcodeIsSavedAsDraggedAndPrintedThere) {
    TempDir dir;
    const std::string form = Copy(dir, std::string(KDX_SAMPLES) + "/labels.kfm");
    test::MakeDatabase(dir, test::ReadWholeFile(std::string(KDX_SAMPLES) + "/labels.sql"), "labels.db");
    const std::string saved = dir / "moved.kfm";
    const ProcessResult r =
        RunProcess({kKdx, "design", form, "--drag", "Ean=20.5,-1.25", "--resize", "Part=0.3,0", "--save-as", saved});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const std::string text = test::ReadWholeFile(saved);
    EXPECT_NE(text.find("Size.Left = 20.5\n      Size.Top = 6.75\n      Size.Width = 60.0\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Size.Width = 60.3\n"), std::string::npos) << text;
    RegisterClasses({&TSQLiteQuery::ClassInfo, &TDataSource::ClassInfo});
    const std::unique_ptr<TComponent> root = ReadComponentFile(saved);
    EXPECT_EQ(Find<TQRKordix>(*root, "Ean").Size().Left(), 20.5);
    EXPECT_EQ(Find<TQRKordix>(*root, "Ean").Size().Top(), 6.75);

    const ProcessResult report = RunProcess({kKdx, "report", saved, "--preview", dir / "page-{page}.png"});
    ASSERT_EQ(report.Status, 0) << report.Err;
#ifdef ZXING_READ
    // The first label's band starts 34 mm down the page, inside the 10 mm margin.
    const auto read = [&](double Left, double Width) {
        const auto px = [](double Mm) { return std::to_string(static_cast<int>(Mm * 96 / 25.4)); };
        return RunProcess({ZXING_READ, "--crop", px(Left) + "," + px(38) + "," + px(Width) + "," + px(30),
                           dir / "page-1.png"})
            .Out;
    };
    EXPECT_EQ(read(10 + 20.5 - 1, 63), "EAN-13 2001234000017\n") << "where it was moved to";
    EXPECT_EQ(read(10, 20), "") << "where it was";
#endif
    // Added and deleted headless: the new label where it was put, the band gone.
    const ProcessResult edit = RunProcess({kKdx, "design", saved, "--select", "Detail", "--add", "TQRLabel@20.25,30",
                                           "--delete", "PageHeader", "--save"});
    ASSERT_EQ(edit.Status, 0) << edit.Err;
    const std::string edited = test::ReadWholeFile(saved);
    EXPECT_NE(edited.find("    object QRLabel1: TQRLabel\n      Size.Left = 20.25\n      Size.Top = 30.0\n"),
              std::string::npos)
        << edited;
    EXPECT_EQ(edited.find("PageHeader"), std::string::npos);
    EXPECT_EQ(edited.find("PageNumber"), std::string::npos);
}

// A query's SQL set headless, its lines given with line breaks: the query's
// Fields row shows what the new query returns, the saved form reads back
// with the lines, and kdx report prints the one record its WHERE selects.
// Through the dialog (--property SQL --type SQL=...) it saves alike.
TEST_F(KdxDesign, AQuerysSqlSetHeadlessIsSavedAndKdxReportRunsIt) {
    TempDir dir;
    const std::string form = Copy(dir, std::string(KDX_SAMPLES) + "/labels.kfm");
    test::MakeDatabase(dir, test::ReadWholeFile(std::string(KDX_SAMPLES) + "/labels.sql"), "labels.db");
    const std::string sql = "SELECT name, ean, part, price, id\nFROM products\nWHERE id = 2";
    const std::string saved = dir / "one.kfm";
    const ProcessResult r = RunProcess({kKdx, "design", form, "--set", "Products.SQL=" + sql, "--select", "Products",
                                        "--list", "--save-as", saved});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("  SQL=(TStrings) (TStringsProperty)\n  Fields=name, ean, part, price, id (read from the "
                         "query)\n"),
              std::string::npos)
        << r.Out;
    const std::string text = test::ReadWholeFile(saved);
    EXPECT_NE(text.find("    SQL = (\n      'SELECT name, ean, part, price, id'\n      'FROM products'\n"
                        "      'WHERE id = 2')\n"),
              std::string::npos)
        << text;
    RegisterClasses({&TSQLiteQuery::ClassInfo, &TDataSource::ClassInfo});
    EXPECT_EQ(Find<TSQLiteQuery>(*ReadComponentFile(saved), "Products").SQL(), sql);

    const std::string dialog = dir / "dialog.kfm";
    const ProcessResult viaDialog = RunProcess({kKdx, "design", form, "--select", "Products", "--property", "SQL",
                                                "--type", "SQL=" + sql, "--save-as", dialog});
    ASSERT_EQ(viaDialog.Status, 0) << viaDialog.Err;
    EXPECT_EQ(test::ReadWholeFile(dialog), text);

    const ProcessResult report = RunProcess({kKdx, "report", saved, "--preview", dir / "page-{page}.png"});
    ASSERT_EQ(report.Status, 0) << report.Err;
    EXPECT_FALSE(std::filesystem::exists(dir / "page-2.png"));
#ifdef ZBARIMG
    const ProcessResult read = RunProcess({ZBARIMG, "-q", dir / "page-1.png"});
    EXPECT_EQ(read.Out, "EAN-13:2001234000024\nCODE-39:WA-M8-ZN\n") << "one label, record 2's";
#endif
}

// Saved into another directory, a form names its database so that kdx
// report still finds it there; a save in place keeps the name as it was.
TEST_F(KdxDesign, AFormSavedElsewhereStillReachesItsDatabase) {
    TempDir dir;
    std::filesystem::create_directories(dir / "out/labels");
    const std::string form = Copy(dir, std::string(KDX_SAMPLES) + "/labels.kfm");
    test::MakeDatabase(dir, test::ReadWholeFile(std::string(KDX_SAMPLES) + "/labels.sql"), "labels.db");
    const std::string moved = dir / "out/labels/shelf.kfm";
    const ProcessResult r = RunProcess({kKdx, "design", form, "--save", "--save-as", moved});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(test::ReadWholeFile(moved).find("DatabaseName = '../../labels.db'"), std::string::npos);
    EXPECT_EQ(test::ReadWholeFile(form), test::ReadWholeFile(std::string(KDX_SAMPLES) + "/labels.kfm"));
    const ProcessResult report = RunProcess({kKdx, "report", moved, "-o", dir / "out/shelf.pdf"});
    EXPECT_EQ(report.Status, 0) << report.Err;
}

// Each drag, size and use of a dialog is one undo step: undone, the form
// saves as the file read; redone, as the change made it.
TEST_F(KdxDesign, UndoAndRedoTakeBackAndRepeatEachChange) {
    const std::vector<std::string> dialog = {"--select", "Shelf", "--verb", "Edit Code Properties", "--choose",
                                             "CTBox=Code 93"};
    struct Case {
        const char* Sample;
        std::vector<std::string> Change;
        const char* Note;
    };
    const Case cases[] = {
        // 0
        {"labels.kfm", {"--drag", "Ean=12.5,-2"}, "a move in millimetres"},
        {"labels.kfm", {"--resize", "Part=-5,1.5"}, "a size in millimetres"},
        {"barcodes.kfm", {"--drag", "Article=5,3", "--resize", "Article=-7,2"}, "two steps on a form in pixels"},
        {"barcodes.kfm", dialog, "one use of the code editor dialog"},
        {"labels.kfm", {"--select", "Detail", "--add", "TQRLabel@20.25,30"}, "a label added to a band"},
        // 5
        {"labels.kfm", {"--delete", "Detail"}, "a band deleted with what is on it"},
        {"barcodes.kfm", {"--add", "TKordix@30,230"}, "a barcode control added to a form"},
        {"labels.kfm", {"--set", "Ean.Size.Left=12.55"}, "a value typed into the inspector"},
        {"labels.kfm", {"--set", "Detail.Height=45"}, "a band's height typed into the inspector"},
        // 10
        {"labels.kfm", {"--set", "LabelReport.Columns=2"}, "the report's columns, back to the default one"},
        {"labels.kfm", {"--move-band", "Detail=up"}, "a band moved above the one before"},
        {"labels.kfm", {"--set", "Products.SQL=SELECT *\nFROM products\nWHERE id < 3"}, "a query's SQL of three lines"},
        {"labels.kfm", {"--select", "Products", "--property", "SQL", "--type", "SQL=SELECT * FROM products"},
         "a query's SQL through its dialog"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(i) + ": " + c.Note);
        TempDir dir;
        const std::string sample = std::string(KDX_SAMPLES) + "/" + c.Sample;
        const std::string form = Copy(dir, sample);
        const int steps = c.Change.size() == 4 && c.Change[0] == "--drag" ? 2 : 1;
        const auto run = [&](const std::vector<std::string>& Tail, const std::string& Out) {
            std::vector<std::string> args = {kKdx, "design", form};
            args.insert(args.end(), c.Change.begin(), c.Change.end());
            args.insert(args.end(), Tail.begin(), Tail.end());
            args.insert(args.end(), {"--save-as", Out});
            const ProcessResult r = RunProcess(args);
            EXPECT_EQ(r.Status, 0) << r.Err;
            return test::ReadWholeFile(Out);
        };
        const std::string changed = run({}, dir / "changed.kfm");
        EXPECT_NE(changed, test::ReadWholeFile(sample));
        std::vector<std::string> undo, undoRedo;
        for (int s = 0; s < steps; ++s) undo.push_back("--undo");
        undoRedo = undo;
        for (int s = 0; s < steps; ++s) undoRedo.push_back("--redo");
        EXPECT_EQ(run(undo, dir / "undone.kfm"), test::ReadWholeFile(sample));
        EXPECT_EQ(run(undoRedo, dir / "redone.kfm"), changed);
        // One more undo than there were steps finds nothing to undo.
        undo.push_back("--undo");
        std::vector<std::string> args = {kKdx, "design", form};
        args.insert(args.end(), c.Change.begin(), c.Change.end());
        args.insert(args.end(), undo.begin(), undo.end());
        const ProcessResult r = RunProcess(args);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, "kdx design: nothing to undo\n");
    }
}

TEST_F(KdxDesign, KdxNeedsNoQtAndSaysWhenKdxDesignIsMissing) {
    const ProcessResult deps = RunProcess({"readelf", "-d", kKdx});
    ASSERT_EQ(deps.Status, 0);
    EXPECT_EQ(deps.Out.find("libQt"), std::string::npos) << deps.Out;

    TempDir dir;
    const std::string alone = dir / "kdx";
    std::filesystem::copy_file(kKdx, alone);
    const ProcessResult r = RunProcess({alone, "design", kSample});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("kdx: design needs the Qt 6 program kdx-design beside kdx"), std::string::npos) << r.Err;
}

}  // namespace
}  // namespace kdx
