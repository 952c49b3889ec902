// kdx design's window laid out by hand, offscreen: QTest clicks, drags and
// presses keys over the view of the sample labels, and the stored
// millimetres follow (on the grid and off it); Ctrl+Z and Ctrl+Y take each
// change back and repeat it, one use of a dialog being one step.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <QTest>
#include <memory>
#include <string>

#include "Database.h"
#include "Process.h"
#include "design/KdxReg1.h"
#include "platform/classes/Filer.h"
#include "platform/db/Db.h"
#include "platform/forms/Forms.h"
#include "platform/qt/QtForms.h"
#include "platform/report/Report.h"
#include "runtime/QRKdx.h"
#include "tools/kdx-design/DesignWindow.h"
#include "tools/kdx-design/LayoutOverlay.h"
#include "tools/kdx-design/ZoomView.h"

namespace kdx {
namespace {

void EnsureApplication() {
    static QApplication* app = [] {
        qt::PinEnvironment(true);
        static int argc = 1;
        static char name[] = "test_qt_design_layout";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        qt::SetUpApplication();
        return a;
    }();
    (void)app;
}

class DesignLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureApplication();
        design::RegisterDesignerClasses();
    }

    void Open(const char* Sample) { OpenFile(std::string(KDX_SAMPLES) + "/" + Sample, Sample); }
    // The form at Path, which the window takes to be at Shown.
    void OpenFile(const std::string& Path, const std::string& Shown) {
        TFormBaseline baseline;
        root = ReadComponentFile(Path, handlers.Finder(), &baseline);
        root->SetDesigning(true);
        window = std::make_unique<design::DesignWindow>(*root, Shown, std::move(baseline));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->flush();
        original = WriteComponentText(*root);
    }
    void TearDown() override {
        window.reset();
        root.reset();
    }

    QWidget* View() const { return window->layoutView(); }
    TComponent* C(const char* Name) const { return root->FindComponent(Name); }
    QPoint Centre(const char* Name) const { return window->pictureOf(C(Name)).center(); }
    TDesignBounds Bounds(const char* Name) const { return DesignBounds(*C(Name)); }
    std::vector<std::string> Selected() const {
        std::vector<std::string> names;
        for (TComponent* c : window->design().Selection()) names.push_back(c->Name());
        return names;
    }
    // A drag with the left button from one point of the view to another.
    void Drag(QPoint From, QPoint To, Qt::KeyboardModifiers Keys = {}) {
        QTest::mousePress(View(), Qt::LeftButton, Keys, From);
        QTest::mouseMove(View(), (From + To) / 2);
        QTest::mouseMove(View(), To);
        QTest::mouseRelease(View(), Qt::LeftButton, Keys, To);
    }
    void Undo() { QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier); }
    // A click on the structure tree's row of Name.
    void ClickInTree(const char* Name) {
        QTreeWidget* tree = window->structure();
        const auto found = tree->findItems(QString::fromLatin1(Name), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << Name;
        tree->scrollToItem(found[0]);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
    }
    QString TreeCurrent() const {
        const QTreeWidgetItem* item = window->structure()->currentItem();
        return item ? item->text(0) : QString();
    }
    bool Shows(const QString& Line) const { return window->inspectorLines().contains(Line); }
    void Redo() { QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier); }

    TMethodNames handlers;
    std::unique_ptr<TComponent> root;
    std::unique_ptr<design::DesignWindow> window;
    std::string original;
};

TEST_F(DesignLayout, ClickShiftClickAndRubberBandSelect) {
    Open("labels.kfm");
    QTest::mouseClick(View(), Qt::LeftButton, {}, Centre("Ean"));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"Ean"}));
    EXPECT_EQ(window->selected(), C("Ean")) << "the inspector shows it";
    QTest::mouseClick(View(), Qt::LeftButton, Qt::ShiftModifier, Centre("Part"));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"Ean", "Part"}));
    EXPECT_EQ(window->selected(), C("Part"));
    QTest::mouseClick(View(), Qt::LeftButton, Qt::ShiftModifier, Centre("Ean"));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"Part"}));
    // A click beside every picture selects the report itself.
    const QPoint empty(View()->width() - 2, View()->height() - 2);
    QTest::mouseClick(View(), Qt::LeftButton, {}, empty);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(window->selected(), root.get());
    // A band from beside the detail band's pictures across both barcodes.
    const QRect ean = window->pictureOf(C("Ean")), part = window->pictureOf(C("Part"));
    Drag(QPoint(ean.left() + 4, ean.bottom() + 3), QPoint(part.left() + 4, ean.center().y()));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"Ean", "Part"}));
}

// Ean stands at 0, 8 mm, 60 x 25 mm; a pixel is 0.2646 mm, a drag moves by
// tenths of millimetres, the grid is 1 mm.
TEST_F(DesignLayout, DraggingAndHandlesMoveAndSizeOnTheGridOrOffIt) {
    struct Case {
        bool Grid;
        bool Handle;  // drag the bottom-right handle, else the picture
        QPoint By;
        TDesignBounds Expected;
        const char* Note;
    };
    const Case cases[] = {
        // 0
        {true, false, {40, 20}, {11, 13, 60, 25}, "10.6 and 5.3 mm land on the grid"},
        {false, false, {40, 20}, {10.6, 13.3, 60, 25}, "off the grid: the tenths dragged"},
        {true, true, {20, -8}, {0, 8, 65, 23}, "the handle's edges land on the grid"},
        {false, true, {20, -8}, {0, 8, 65.3, 22.9}, "the handle off the grid"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(i) + ": " + c.Note);
        Open("labels.kfm");
        window->setSnapToGrid(c.Grid);
        QTest::mouseClick(View(), Qt::LeftButton, {}, Centre("Ean"));
        const QRect picture = window->pictureOf(C("Ean"));
        // The handle sits on the selection outline, 2 pixels off the picture.
        const QPoint from = c.Handle ? picture.bottomRight() + QPoint(2, 2) : picture.center();
        Drag(from, from + c.By);
        EXPECT_EQ(Bounds("Ean"), c.Expected);
        EXPECT_EQ(window->pictureOf(C("Ean")).topLeft(), QPoint(std::lround(c.Expected.Left * 96 / 25.4),
                                                               std::lround(c.Expected.Top * 96 / 25.4)) +
                                                             picture.topLeft() -
                                                             QPoint(0, std::lround(8 * 96 / 25.4)))
            << "the picture follows";
        Undo();
        EXPECT_EQ(WriteComponentText(*root), original) << "one undo step";
        Redo();
        EXPECT_EQ(Bounds("Ean"), c.Expected);
        EXPECT_EQ(Selected(), (std::vector<std::string>{"Ean"})) << "kept by name";
        window.reset();
        root.reset();
    }
}

// Each row: a key with Shift or without, on the grid or off it.
TEST_F(DesignLayout, ArrowKeysMoveAndShiftArrowsSize) {
    struct Case {
        bool Grid;
        Qt::Key Key;
        Qt::KeyboardModifiers Keys;
        TDesignBounds Expected;
    };
    const Case cases[] = {
        // 0
        {true, Qt::Key_Right, {}, {1, 8, 60, 25}},
        {true, Qt::Key_Up, {}, {0, 7, 60, 25}},
        {true, Qt::Key_Right, Qt::ShiftModifier, {0, 8, 61, 25}},
        {false, Qt::Key_Down, {}, {0, 8.1, 60, 25}},
        {false, Qt::Key_Left, Qt::ShiftModifier, {0, 8, 59.9, 25}},
    };
    Open("labels.kfm");
    QTest::mouseClick(View(), Qt::LeftButton, {}, Centre("Ean"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        window->setSnapToGrid(c.Grid);
        QTest::keyClick(View(), c.Key, c.Keys);
        EXPECT_EQ(Bounds("Ean"), c.Expected);
        Undo();
        EXPECT_EQ(WriteComponentText(*root), original);
        Redo();
        EXPECT_EQ(Bounds("Ean"), c.Expected);
        Undo();
    }
    // Several selected move together.
    window->setSnapToGrid(true);
    QTest::mouseClick(View(), Qt::LeftButton, Qt::ShiftModifier, Centre("Part"));
    QTest::keyClick(View(), Qt::Key_Down);
    EXPECT_EQ(Bounds("Ean").Top, 9);
    EXPECT_EQ(Bounds("Part").Top, 9);
}

// Ean (0, 8 mm, 60 x 25) and Part (90, 8 mm, 60 x 25) selected, Part
// current: the Edit menu's actions line Ean up with Part and size it.
TEST_F(DesignLayout, TheEditMenuAlignsAndSizesSeveral) {
    struct Case {
        const char* Action;
        TDesignBounds Expected;
    };
    const Case cases[] = {
        {"alignLefts", {90, 8, 60, 25}},
        {"alignRights", {70, 8, 60, 25}},
        {"alignBottoms", {0, 13, 60, 25}},
        {"sameWidth", {0, 8, 40, 25}},
    };
    Open("labels.kfm");
    // Part narrower first, so that the rows show what each action does.
    QTest::mouseClick(View(), Qt::LeftButton, {}, Centre("Part"));
    window->resizeBy("Part", -20, 5);
    const std::string before = WriteComponentText(*root);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Action);
        // Undo keeps the selection: a click on nothing starts anew.
        QTest::mouseClick(View(), Qt::LeftButton, {}, QPoint(View()->width() - 2, View()->height() - 2));
        QTest::mouseClick(View(), Qt::LeftButton, {}, Centre("Ean"));
        QTest::mouseClick(View(), Qt::LeftButton, Qt::ShiftModifier, Centre("Part"));
        auto* action = window->findChild<QAction*>(QString::fromLatin1(cases[i].Action));
        ASSERT_NE(action, nullptr);
        ASSERT_EQ(Selected(), (std::vector<std::string>{"Ean", "Part"}));
        action->trigger();
        EXPECT_EQ(Bounds("Ean"), cases[i].Expected);
        EXPECT_EQ(Bounds("Part"), (TDesignBounds{90, 8, 40, 30})) << "the current one stays";
        Undo();
        EXPECT_EQ(WriteComponentText(*root), before);
    }
}

// The palette adds where the user clicks; Delete, Ctrl+X, Ctrl+C and
// Ctrl+V go through the stored-form text; Ctrl+Z takes each back.
TEST_F(DesignLayout, PaletteDeleteCutCopyAndPasteAreUndoneStepByStep) {
    Open("labels.kfm");
    auto* palette = window->findChild<QToolBar*>(QStringLiteral("palette"));
    ASSERT_NE(palette, nullptr);
    QStringList classes;
    for (QAction* a : palette->actions()) classes << a->objectName();
    EXPECT_EQ(classes, (QStringList{"TQRBand", "TQRLabel", "TQRDBText", "TQRSysData", "TQRKordix"}));

    // A label 20 mm right of the detail band's left edge and 30 mm down it.
    window->findChild<QAction*>(QStringLiteral("TQRLabel"))->trigger();
    const QRect ean = window->pictureOf(C("Ean"));
    const QPoint bandOrigin = ean.topLeft() - QPoint(0, std::lround(8 * 96 / 25.4));
    QTest::mouseClick(View(), Qt::LeftButton, {}, bandOrigin + QPoint(76, 113));
    QApplication::processEvents();  // the view is built anew once the click is over
    TComponent* label = C("QRLabel1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetParentComponent(), C("Detail"));
    EXPECT_EQ(Bounds("QRLabel1"), (TDesignBounds{20, 30, 40, 10})) << "20.1 and 29.9 mm on the grid";
    EXPECT_EQ(Selected(), (std::vector<std::string>{"QRLabel1"}));
    const std::string added = WriteComponentText(*root);
    QTest::mouseClick(View(), Qt::LeftButton, {}, Centre("Part"));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"Part"})) << "one click adds one";

    QTest::keyClick(window.get(), Qt::Key_Delete);
    EXPECT_EQ(C("Part"), nullptr);
    Undo();
    EXPECT_EQ(WriteComponentText(*root), added);

    // Copied and pasted: the same barcode under a new name on the same band.
    QTest::mouseClick(View(), Qt::LeftButton, {}, Centre("Ean"));
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().left(24), QStringLiteral("object Ean: TQRKordix\n  "));
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_NE(C("Ean1"), nullptr);
    EXPECT_EQ(C("Ean1")->GetParentComponent(), C("Detail"));
    EXPECT_EQ(Bounds("Ean1"), Bounds("Ean"));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"Ean1"}));
    Undo();
    EXPECT_EQ(WriteComponentText(*root), added);

    // Cut, then pasted back: the form as it was.
    QTest::mouseClick(View(), Qt::LeftButton, {}, Centre("Part"));
    QTest::keyClick(window.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(C("Part"), nullptr);
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_NE(C("Part"), nullptr);
    EXPECT_EQ(Bounds("Part"), (TDesignBounds{90, 8, 60, 25}));
    Undo();
    Undo();
    EXPECT_EQ(WriteComponentText(*root), added);
    Undo();
    EXPECT_EQ(WriteComponentText(*root), original) << "the palette's add was one step";
}

// The code editor dialog run once, whatever it changes, is one undo step.
TEST_F(DesignLayout, OneUseOfADialogIsOneUndoStep) {
    Open("barcodes.kfm");
    const TModalRunner previous = TForm::SetModalRunner([](TForm& Dialog) {
        auto* list = dynamic_cast<TComboBox*>(Dialog.FindComponent("CTBox"));
        ASSERT_NE(list, nullptr);
        const auto& items = list->Items();
        list->Select(static_cast<int>(std::find(items.begin(), items.end(), "Code 93") - items.begin()));
        for (int i = 0; i < Dialog.ComponentCount(); ++i)
            if (auto* b = dynamic_cast<TBitBtn*>(Dialog.Components(i)); b && b->Default()) b->Click();
    });
    ASSERT_TRUE(window->select("Shelf"));
    ASSERT_TRUE(window->runVerb("Edit Code Properties"));
    TForm::SetModalRunner(previous);
    auto* shelf = dynamic_cast<TKordix*>(C("Shelf"));
    EXPECT_EQ(shelf->Code().Symbology(), TBarCodeType::Code_93);
    const std::string changed = WriteComponentText(*root);
    Undo();
    EXPECT_EQ(WriteComponentText(*root), original);
    EXPECT_FALSE(window->design().CanUndo());
    Redo();
    EXPECT_EQ(WriteComponentText(*root), changed);
    EXPECT_EQ(window->selected(), C("Shelf"));
}

// On a form the grid is in pixels (8) and the controls' bounds follow.
TEST_F(DesignLayout, AFormsControlsMoveInPixels) {
    Open("barcodes.kfm");
    QTest::mouseClick(View(), Qt::LeftButton, {}, Centre("Article"));
    Drag(Centre("Article"), Centre("Article") + QPoint(13, 5));
    EXPECT_EQ(Bounds("Article").Left, 32) << "16 + 13 lands on the 8-pixel grid at 32";
    EXPECT_EQ(Bounds("Article").Top, 24);
    window->setSnapToGrid(false);
    QTest::keyClick(View(), Qt::Key_Left);
    EXPECT_EQ(Bounds("Article").Left, 31);
    EXPECT_EQ(window->pictureOf(C("Article")).left(), 31);
}

// The structure tree shows the report, its bands with their printables and
// its other components; a row selects its component on the canvas, and a
// click on the canvas (a picture, a band's frame, beside the bands) selects
// the row.
TEST_F(DesignLayout, TheStructureTreeAndTheCanvasSelectEachOther) {
    Open("labels.kfm");
    EXPECT_EQ(window->structureLines(),
              (QStringList{"LabelReport: TQuickRep", "  Title: TQRBand", "    TitleText: TQRLabel",
                           "  PageHeader: TQRBand", "    HeaderText: TQRLabel", "    PageNumber: TQRSysData",
                           "  Detail: TQRBand", "    ProductName: TQRDBText", "    Price: TQRDBText",
                           "    Ean: TQRKordix", "    Part: TQRKordix", "  Products: TSQLiteQuery",
                           "  ProductsSource: TDataSource"}));

    ClickInTree("Part");
    EXPECT_EQ(Selected(), (std::vector<std::string>{"Part"}));
    EXPECT_EQ(window->selected(), C("Part")) << "the inspector shows it";
    QTest::mouseClick(View(), Qt::LeftButton, {}, Centre("Ean"));
    EXPECT_EQ(TreeCurrent(), "Ean");
    // Below the barcodes, on the detail band's frame: the band.
    const QRect ean = window->pictureOf(C("Ean"));
    QTest::mouseClick(View(), Qt::LeftButton, {}, QPoint(ean.left() + 4, ean.bottom() + 8));
    EXPECT_EQ(window->selected(), C("Detail"));
    EXPECT_EQ(TreeCurrent(), "Detail");
    EXPECT_TRUE(Shows("BandType=rbDetail (TPropertyEditor)")) << window->inspectorLines().join('\n').toStdString();
    EXPECT_TRUE(Shows("Height=40 (TPropertyEditor)"));
    // Beside the bands: the report, with its page.
    QTest::mouseClick(View(), Qt::LeftButton, {}, QPoint(View()->width() - 2, View()->height() - 2));
    EXPECT_EQ(TreeCurrent(), "LabelReport");
    for (const char* line : {"PaperSize=A4 (TPropertyEditor)", "Orientation=poPortrait (TPropertyEditor)",
                             "LeftMargin=10 (TPropertyEditor)", "Columns=1 (TPropertyEditor)",
                             "ColumnSpace=0 (TPropertyEditor)"})
        EXPECT_TRUE(Shows(line)) << line;
    // The query: its database, its SQL and (the database being elsewhere) why its fields are not known.
    ClickInTree("Products");
    EXPECT_EQ(window->selected(), C("Products"));
    EXPECT_TRUE(Shows("DatabaseName=labels.db (TFileNameProperty)"));
    EXPECT_TRUE(Shows("SQL=(TStrings) (TStringsProperty)"));
    EXPECT_TRUE(window->inspectorLines().filter(QStringLiteral("Fields=(cannot be read: ")).size() == 1)
        << window->inspectorLines().join('\n').toStdString();
    EXPECT_EQ(WriteComponentText(*root), original) << "selecting changes nothing";
}

// A band's height and the report's columns typed into the inspector: the
// form and the view change at once, each one undo step; a band moves up
// and down among the bands with its printables.
TEST_F(DesignLayout, InspectorEditsOfBandsAndTheReportChangeTheFormAndTheViewAsOneStepEach) {
    Open("labels.kfm");
    const int height = View()->height();
    std::string error;
    ASSERT_TRUE(window->setValue("Detail.Height", "50", error)) << error;
    EXPECT_EQ(dynamic_cast<TQRBand*>(C("Detail"))->Height(), 50);
    EXPECT_EQ(View()->height(), height + std::lround(10 * 96 / 25.4)) << "the frame grows by 10 mm";
    EXPECT_EQ(TreeCurrent(), "Detail");
    const std::string taller = WriteComponentText(*root);
    EXPECT_NE(taller.find("  object Detail: TQRBand\n    Height = 50.0\n"), std::string::npos) << taller;
    Undo();
    EXPECT_EQ(WriteComponentText(*root), original);
    EXPECT_EQ(View()->height(), height);
    Redo();
    EXPECT_EQ(WriteComponentText(*root), taller);

    // Two columns 10 mm apart: the detail band's frame is one column wide.
    const int width = window->pictureOf(C("Ean")).width();
    ASSERT_TRUE(window->setValue("LabelReport.Columns", "2", error)) << error;
    ASSERT_TRUE(window->setValue("LabelReport.ColumnSpace", "10", error)) << error;
    EXPECT_EQ(dynamic_cast<TQuickRep&>(*root).Columns, 2);
    EXPECT_EQ(window->pictureOf(C("Ean")).width(), width) << "the barcode keeps its size";
    Undo();
    Undo();
    EXPECT_EQ(WriteComponentText(*root), taller);

    ClickInTree("Detail");
    auto* up = window->findChild<QAction*>(QStringLiteral("moveBandUp"));
    auto* down = window->findChild<QAction*>(QStringLiteral("moveBandDown"));
    ASSERT_TRUE(up && down);
    EXPECT_FALSE(down->isEnabled()) << "the last band";
    up->trigger();
    EXPECT_EQ(window->structureLines().mid(3, 2), (QStringList{"  Detail: TQRBand", "    ProductName: TQRDBText"}));
    const auto& bands = dynamic_cast<TQuickRep&>(*root).Bands();
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[1]->Name(), "Detail");
    EXPECT_EQ(bands[1]->Printables().size(), 4u);
    EXPECT_EQ(window->selected(), C("Detail")) << "still selected";
    Undo();
    EXPECT_EQ(WriteComponentText(*root), taller);
}

// A query's SQL edited in its dialog (the row's button, lines typed, OK):
// the Fields row shows what the new query returns, or why it cannot, at
// once; Cancel changes nothing; each change undoes as one step. The
// database's button chooses a file, named relative to the form beside it.
TEST_F(DesignLayout, AQuerysSqlAndDatabaseAreEditedInTheirDialogs) {
    test::TempDir dir;
    std::filesystem::copy_file(std::string(KDX_SAMPLES) + "/labels.kfm", dir / "labels.kfm");
    const std::string data = test::ReadWholeFile(std::string(KDX_SAMPLES) + "/labels.sql");
    test::MakeDatabase(dir, data, "labels.db");
    test::MakeDatabase(dir, "CREATE TABLE products (id INTEGER, ean TEXT, part TEXT, name TEXT);", "other.db");
    OpenFile(dir / "labels.kfm", dir / "labels.kfm");
    ClickInTree("Products");
    // Undo reads the form anew: the query is a new object after it.
    const auto query = [&]() -> TSQLiteQuery& { return dynamic_cast<TSQLiteQuery&>(*C("Products")); };
    const std::string sql = query().SQL();
    EXPECT_TRUE(Shows("Fields=name, ean, part, price (read from the query)"))
        << window->inspectorLines().join('\n').toStdString();

    // Presses the button of the row Name; Act acts in the dialog it opens.
    const auto press = [&](const char* Name, const std::function<void(QDialog&)>& Act) {
        QToolButton* button = nullptr;
        for (auto* b : window->findChildren<QToolButton*>())
            if (b->toolTip() == QStringLiteral("Edit %1").arg(QLatin1String(Name))) button = b;
        ASSERT_NE(button, nullptr) << Name;
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            opened = dialog != nullptr;
            if (dialog) Act(*dialog);
        });
        button->click();
        QApplication::processEvents();
        EXPECT_TRUE(opened) << Name;
        // The window is active again, as after a user's dialog: Ctrl+Z reaches it.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    };
    const auto typeSql = [&](Qt::Key Button, const char* First, const char* Second) {
        press("SQL", [&](QDialog& Dialog) {
            auto* box = Dialog.findChild<QPlainTextEdit*>(QStringLiteral("SQL"));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->toPlainText().toStdString(), query().SQL());
            box->selectAll();
            QTest::keyClicks(box, QString::fromLatin1(First));
            QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClicks(box, QString::fromLatin1(Second));
            auto* buttons = Dialog.findChild<QDialogButtonBox*>();
            buttons->button(Button == Qt::Key_Escape ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok)->click();
        });
    };
    typeSql(Qt::Key_Escape, "SELECT 1", "AS one");
    EXPECT_EQ(query().SQL(), sql) << "cancelled";
    EXPECT_FALSE(window->design().CanUndo());

    typeSql(Qt::Key_Enter, "SELECT name, ean, part, price, id FROM products", "WHERE id = 2");
    EXPECT_EQ(query().SQL(), "SELECT name, ean, part, price, id FROM products\nWHERE id = 2");
    EXPECT_TRUE(Shows("Fields=name, ean, part, price, id (read from the query)"))
        << window->inspectorLines().join('\n').toStdString();
    const std::string changed = WriteComponentText(*root);
    typeSql(Qt::Key_Enter, "SELECT nme", "FROM products");
    EXPECT_EQ(window->inspectorLines().filter(QStringLiteral("Fields=(cannot be read: no such column: nme")).size(), 1)
        << window->inspectorLines().join('\n').toStdString();
    Undo();
    EXPECT_EQ(WriteComponentText(*root), changed);
    Undo();
    EXPECT_EQ(WriteComponentText(*root), original);
    EXPECT_EQ(query().SQL(), sql);
    EXPECT_TRUE(Shows("Fields=name, ean, part, price (read from the query)"));

    press("DatabaseName", [&](QDialog& Dialog) {
        auto* files = qobject_cast<QFileDialog*>(&Dialog);
        ASSERT_NE(files, nullptr);
        files->selectFile(QString::fromStdString(dir / "other.db"));
        Dialog.accept();
    });
    EXPECT_EQ(query().DatabaseName(), "other.db");
    EXPECT_EQ(window->inspectorLines().filter(QStringLiteral("Fields=(cannot be read: no such column: price")).size(),
              1)
        << window->inspectorLines().join('\n').toStdString();
    EXPECT_TRUE(Shows("DatabaseName=other.db (TFileNameProperty)"));
    Undo();
    EXPECT_EQ(WriteComponentText(*root), original);
}

// The design view shows a database text as its field in brackets and the
// page number as the first page's, each in its font within its stored size,
// and frames every printable's stored size with a dotted line.
TEST_F(DesignLayout, TextsShowAtTheirPlaceAndEveryPrintableInADottedFrame) {
    Open("labels.kfm");
    window->resize(1600, 1000);  // every band in sight
    QApplication::processEvents();
    const QImage image = window->canvas()->viewport()->grab().toImage();
    // From the view's pixels to the screen's, at 100 %.
    const auto shown = [&](const QRect& Rect) { return window->canvas()->shownRect(Rect); };
    const auto px = [](double Mm) { return static_cast<int>(std::lround(Mm * 96 / 25.4)); };
    struct Case {
        const char* Name;
        QSize Stored;  // millimetres
        bool Text;
    };
    const Case cases[] = {
        /* 0 */ {"ProductName", {90, 6}, true},
        /* 1 */ {"Price", {40, 6}, true},
        /* 2 */ {"PageNumber", {40, 6}, true},
        /* 3 */ {"Ean", {60, 25}, false},
    };
    const std::vector<QRect> outlines = window->outlines();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QRect inView(window->pictureOf(C(c.Name)).topLeft(), QSize(px(c.Stored.width()), px(c.Stored.height())));
        EXPECT_NE(std::find(outlines.begin(), outlines.end(), inView), outlines.end());
        const QRect stored = shown(inView);
        int dark = 0, dotted = 0;
        for (int y = stored.top() + 1; y < stored.bottom(); ++y)
            for (int x = stored.left() + 1; x < stored.right(); ++x) dark += qGray(image.pixel(x, y)) < 96;
        for (int x = stored.left(); x <= stored.right(); ++x) {
            const int gray = qGray(image.pixel(x, stored.bottom()));
            dotted += gray > 96 && gray < 192;
        }
        if (c.Text) {
            EXPECT_GT(dark, 20) << "the text shows inside its stored size";
        }
        EXPECT_GE(dotted, stored.width() / 4) << "the dots of the frame's bottom edge";
    }
    // The right-aligned price ends at its stored right edge, in brackets.
    const QRect price = shown(window->pictureOf(C("Price")));
    int rightmost = -1;
    for (int y = price.top(); y <= price.bottom(); ++y)
        for (int x = price.left(); x < price.right(); ++x)
            if (qGray(image.pixel(x, y)) < 96) rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, price.right() - 8);
}

// The view at a zoom: a printable's picture is the zoom times its pixels at
// 100 %, the rulers count millimetres, and a drag moves by the millimetres
// the mouse covers at that zoom.
TEST_F(DesignLayout, ZoomScalesTheViewAndTheMouseFollowsIt) {
    Open("labels.kfm");
    window->resize(1600, 1000);  // room for the barcode at 200 %
    QApplication::processEvents();
    window->setSnapToGrid(false);
    design::ZoomView* canvas = window->canvas();
    const QRect at100 = window->shownRectOf(C("Ean"));
    EXPECT_EQ(at100.height(), std::lround(25 * 96 / 25.4)) << "25 mm at 96 pixels per inch";
    window->setZoom(2);
    const QRect at200 = window->shownRectOf(C("Ean"));
    EXPECT_NEAR(at200.width(), 2 * at100.width(), 1);
    EXPECT_NEAR(at200.height(), 2 * at100.height(), 1);
    EXPECT_EQ(window->findChild<QComboBox*>(QStringLiteral("zoomBox"))->currentText(), "200 %");
    // The pixels on the screen: the bars of the barcode span twice the width.
    const auto darkSpan = [&](const QRect& Shown) {
        const QImage image = canvas->viewport()->grab().toImage();
        const int y = Shown.top() + Shown.height() / 3;
        int first = -1, last = -1;
        for (int x = std::max(0, Shown.left()); x <= std::min(image.width() - 1, Shown.right()); ++x)
            if (qGray(image.pixel(x, y)) < 64) {
                if (first < 0) first = x;
                last = x;
            }
        return last - first + 1;
    };
    window->setZoom(1);
    const int bars = darkSpan(window->shownRectOf(C("Ean")));
    window->setZoom(2);
    EXPECT_NEAR(darkSpan(window->shownRectOf(C("Ean"))), 2 * bars, 2);

    // 76 screen pixels at 200 % are 38 at 100 %: 10.1 mm.
    const QPoint from = at200.center();
    QWidget* port = canvas->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, from);
    QTest::mouseMove(port, from + QPoint(38, 0));
    QTest::mouseMove(port, from + QPoint(76, 0));
    QTest::mouseRelease(port, Qt::LeftButton, {}, from + QPoint(76, 0));
    EXPECT_EQ(Bounds("Ean").Left, 10.1);
    EXPECT_EQ(window->zoom(), 2) << "an edit keeps the zoom";

    window->setZoom(10);
    EXPECT_EQ(window->zoom(), 4) << "at most 400 %";
    window->findChild<QAction*>(QStringLiteral("zoomFit"))->trigger();
    const QSize content = View()->size() * window->zoom();
    const QSize room = canvas->viewport()->size();
    EXPECT_TRUE(content.width() <= room.width() + 1 || content.height() <= room.height() + 1);
    EXPECT_GE(window->zoom(), design::ZoomView::kLeastZoom);
}

}  // namespace
}  // namespace kdx
