// The Qt 6 front end, offscreen: the code editor dialog as Qt widgets at its
// stored geometry, with its texts, fonts, lists and tab order; screenshots of
// its pages; user input through QTest reaching the live settings, and the
// barcode control repainting in its host widget, and the user's mouse on it
// (clicks, double clicks, moves, drags onto another control, its popup menu
// as a QMenu); the platform's modal runner, message box, font dialog and
// popup menus as real Qt windows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QPainter>
#include <QTimer>
#include <QAbstractItemDelegate>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "design/KdxReg1.h"
#include "platform/controls/Application.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/qt/KdxControlHost.h"
#include "platform/qt/QtForms.h"
#include "platform/surfaces/RasterCanvas.h"
#include "runtime/Kdx.h"
#include "Process.h"

// Qt's font database keeps objects of fontconfig, which reaches them through
// offsets that the leak checker cannot follow (the sanitizer build).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace kdx {
namespace {

// One application for the program, made offscreen with the pinned
// environment before any widget.
void EnsureApplication() {
    // A function-local static runs the lambda once per process, so every fixture and test can call
    // this and only the first call builds the application. The QApplication it makes is never
    // deleted here, so it stays alive for every widget made later.
    static QApplication* app = [] {
        qt::PinEnvironment(true);
        // Qt keeps references to argc and argv for the whole life of the QApplication, so they are
        // statics and not locals of the lambda.
        static int argc = 1;
        static char name[] = "test_qt_forms";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        qt::SetUpApplication();
        return a;
    }();
    (void)app;
}

// Builds <KDX_BIN_DIR>/../test-output/qt. create_directories does nothing when the folder already
// exists and throws when it cannot be made, so each caller gets a folder it can write to.
std::filesystem::path OutputDir() {
    const std::filesystem::path dir = std::filesystem::path(KDX_BIN_DIR) / ".." / "test-output" / "qt";
    std::filesystem::create_directories(dir);
    return dir;
}

// Each test gets a fresh TCodeEditorDlg with no owner and a qt::FormWindow that shows it as Qt
// widgets, so no test sees another's page, focus or settings.
class QtDialog : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        // The dialog is made first because the window is built from it.
        dialog = std::make_unique<TCodeEditorDlg>(nullptr);
        window = std::make_unique<qt::FormWindow>(*dialog);
    }
    // The window goes before the dialog it was built from, so no widget outlives the form it
    // mirrors.
    void TearDown() override {
        window.reset();
        dialog.reset();
    }
    // Maps a component name to its widget. A name that is missing, or that names a component that
    // is not a TControl, gives nullptr from the dynamic_cast before widgetFor is asked.
    QWidget* W(std::string_view Name) {
        return window->formWidget()->widgetFor(dynamic_cast<TControl*>(dialog->FindComponent(Name)));
    }
    template <class T>
    T* As(std::string_view Name) {
        return qobject_cast<T*>(W(Name));
    }
    // An ASSERT inside this void helper only returns from the helper; the test that called it goes
    // on after a failed wait.
    void ShowActive() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    std::unique_ptr<TCodeEditorDlg> dialog;
    std::unique_ptr<qt::FormWindow> window;
};

TEST_F(QtDialog, EveryWidgetSitsWhereTheLayoutTableSays) {
    struct Case {
        const char* Name;
        int Page;  // -1: on the form
        int Left, Top, Width, Height;
    };
    const Case cases[] = {
        {"OKButton", -1, 160, 184, 97, 25},
        {"TabbedNotebook1", -1, 0, 0, 395, 173},
        {"Label1", 0, 12, 20, 69, 13},
        {"CTBox", 0, 88, 16, 269, 21},
        {"Label2", 0, 28, 56, 51, 13},
        // 5
        {"DensityBox", 0, 88, 52, 93, 21},
        {"Label6", 0, 192, 56, 60, 13},
        {"DirectionBox", 0, 256, 52, 101, 21},
        {"AutoSizeBox", 0, 40, 96, 81, 17},
        {"TransparentBox", 0, 232, 96, 97, 17},
        // 10
        {"CtrlCharsBox", 0, 16, 120, 105, 17},
        {"BorderBox", 0, 264, 120, 65, 17},
        {"TextOnBox", 1, 24, 16, 105, 17},
        {"Label3", 1, 152, 16, 75, 13},
        {"TextAlignmentBox", 1, 232, 12, 121, 21},
        // 15
        {"ShowCtrlsCharsBox", 1, 16, 56, 113, 17},
        {"CaptionLabel", 2, 16, 24, 78, 13},
        {"TE", 2, 104, 20, 145, 21},
    };
    EXPECT_EQ(window->windowTitle(), "BarCode Properties Editor");
    // The expected size is the client area, without frame and title bar.
    EXPECT_EQ(window->size(), QSize(395, 217)) << "client area of the 403 x 244 sizeable window";
    EXPECT_EQ(window->pos(), QPoint(479, 310));
    // The notebook must have exactly three pages, because the table below indexes pages 0 to 2.
    const std::vector<TTabPage*> pages = dialog->TabbedNotebook1->Pages();
    ASSERT_EQ(pages.size(), 3u);
    for (TTabPage* page : pages) {
        QWidget* w = window->formWidget()->widgetFor(page);
        ASSERT_NE(w, nullptr);
        // Every page fills the same rectangle inside the notebook, below its row of tabs.
        EXPECT_EQ(w->geometry(), QRect(4, 24, 387, 145));
        EXPECT_EQ(w->parentWidget(), W("TabbedNotebook1"));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << c.Name);
        QWidget* w = W(c.Name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), QRect(c.Left, c.Top, c.Width, c.Height));
        // A row with Page -1 expects the form widget as parent; rows 0 to 2 expect the widget of
        // that page from the vector read above.
        QWidget* expectedParent =
            c.Page < 0 ? window->formWidget() : window->formWidget()->widgetFor(pages[static_cast<size_t>(c.Page)]);
        EXPECT_EQ(w->parentWidget(), expectedParent);
    }
}

TEST_F(QtDialog, TextsFontsAndListsAreTheStoredForms) {
    struct Case {
        const char* Name;
        const char* Text;
        bool Bold;
    };
    const Case cases[] = {
        {"Label1", "Symbology :", true},         {"Label2", "Density :", true},
        {"Label6", "Direction :", true},         {"AutoSizeBox", "AutoSize :", true},
        {"TransparentBox", "Transparent :", true},
        // 5
        {"CtrlCharsBox", "Control chars :", true}, {"BorderBox", "Border :", true},
        {"TextOnBox", "Text visible :", false},  {"Label3", "Text alignment :", false},
        {"ShowCtrlsCharsBox", "Show control chars", false},
        // 10
        {"CaptionLabel", "Screen data :", true},  {"OKButton", "Close Editor", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << c.Name);
        QWidget* w = W(c.Name);
        ASSERT_NE(w, nullptr);
        QString text;
        // Labels and buttons keep their text in different Qt classes. A widget that is neither
        // leaves text empty, so the comparison fails and names the row.
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        EXPECT_EQ(text, c.Text);
        EXPECT_EQ(w->font().bold(), c.Bold);
        EXPECT_EQ(w->font().pixelSize(), 11) << "MS Sans Serif, height -11";
        EXPECT_EQ(QFontInfo(w->font()).family(), "Liberation Sans") << "the installed substitute";
        // Only check boxes are tested for direction: right to left draws the caption before the
        // box.
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft) << "caption left of the box";
        }
    }

    struct ListCase {
        const char* Name;
        QStringList Items;
    };
    const ListCase lists[] = {
        {"CTBox",
         {"Code 3 of 9", "Code 93", "Code 128", "ITF", "Industrial", "IATA", "Codabar", "EAN 13", "EAN 8",
          "EAN 13 with 2 AddOn", "EAN 13 with 5 AddOn", "UPC A", "POSTNET"}},
        {"DensityBox", {"High", "Medium", "Low"}},
        {"DirectionBox", {"Horizontal", "Vertical"}},
        {"TextAlignmentBox", {"Left", "Bar code density"}},
    };
    // Each list is compared item by item in order, so an entry that is missing, extra or moved
    // fails with the whole list shown.
    for (const ListCase& l : lists) {
        SCOPED_TRACE(l.Name);
        auto* box = As<QComboBox>(l.Name);
        ASSERT_NE(box, nullptr);
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        EXPECT_EQ(items, l.Items);
        EXPECT_FALSE(box->isEditable()) << "a list takes no typed text";
        // A default view option asks the delegate for the height it gives the first item.
        QStyleOptionViewItem option;
        EXPECT_EQ(box->itemDelegate()->sizeHint(option, box->model()->index(0, 0)).height(), 13) << "item height";
    }

    auto* ok = As<QPushButton>("OKButton");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(ok->icon().isNull()) << "the OK glyph";
    // The tab bar is a child Qt widget inside the notebook's widget, not a control of its own, so
    // it is found by class.
    auto* tabs = W("TabbedNotebook1")->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Bar Code");
    EXPECT_EQ(tabs->tabText(1), "Human Readable");
    EXPECT_EQ(tabs->tabText(2), "Data Source");
    EXPECT_EQ(tabs->font().pixelSize(), 11);
    EXPECT_FALSE(tabs->font().bold());
}

// Every caption of the dialog is shown whole in the screen font: a label's
// text, a check box's text beside its box, the button's text beside its
// glyph, the tabs on the notebook and each list item in its list's field.
TEST_F(QtDialog, EveryCaptionFitsItsRectangle) {
    // The window is shown and active first, so styles, fonts and geometry are final when measured.
    ShowActive();
    int checked = 0;
    // Every child widget is visited. Only labels, check boxes, push buttons, tab bars and combo
    // boxes are measured; other classes are skipped.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QFontMetrics metrics(w->font());
        // fits compares the text's advance in the widget's own font with the room given. It counts
        // each measurement and tags any failure with the widget and text.
        const auto fits = [&](const QString& Text, int Room) {
            SCOPED_TRACE(testing::Message() << w->objectName().toStdString() << " '" << Text.toStdString() << "'");
            EXPECT_LE(metrics.horizontalAdvance(Text), Room);
            ++checked;
        };
        if (auto* label = qobject_cast<QLabel*>(w)) {
            fits(label->text(), label->contentsRect().width());
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            // SE_CheckBoxContents is the part of the box's rectangle left for the caption beside
            // the indicator.
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            fits(box->text(), box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            // A button with an icon loses the icon's width plus 4 pixels of room. For example, a
            // 16-pixel icon leaves the contents width minus 20 for the text.
            const int glyph = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            fits(button->text(), contents.width() - glyph);
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                SCOPED_TRACE(i);
                // Each tab must also end inside the bar, so no tab is clipped at the right edge.
                EXPECT_LE(tabs->tabRect(i).right(), tabs->width() - 1);
                fits(tabs->tabText(i), tabs->tabRect(i).width());
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            // SC_ComboBoxEditField is the field without the drop-down arrow. Every item, not only
            // the current one, must fit there.
            const QRect field =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            for (int i = 0; i < combo->count(); ++i) fits(combo->itemText(i), field.width());
        }
    }
    // The dialog's own captions give 35 measurements: five labels, six check boxes, one button,
    // three tabs and twenty list items. A count below 30 means whole widgets went unmeasured.
    EXPECT_GE(checked, 30) << "every caption measured";
}

TEST_F(QtDialog, TabMovesThroughTheControlsInTabOrder) {
    // The focus chain, restricted to the form's controls, from the button.
    QWidget* start = W("OKButton");
    // Names are collected from the widget chain Qt tabs through, not from the form's own tab
    // order.
    QStringList order;
    QWidget* w = start;
    // A do-while takes the start widget first. Qt's focus chain is circular, so the walk ends when
    // it comes back to the button.
    do {
        // Only widgets that map to a control and take focus by Tab count. The contains check keeps
        // only the first appearance of a name when several widgets map to one control.
        if (TControl* c = window->formWidget()->controlFor(w); c && (w->focusPolicy() & Qt::TabFocus))
            if (!order.contains(QString::fromStdString(c->Name()))) order << QString::fromStdString(c->Name());
        w = w->nextInFocusChain();
    } while (w != start);
    const QStringList expected = {"OKButton",        "TabbedNotebook1", "CTBox",        "AutoSizeBox",
                                  "BorderBox",       "TransparentBox",  "DensityBox",   "DirectionBox",
                                  "CtrlCharsBox",    "TextOnBox",       "TextAlignmentBox", "ShowCtrlsCharsBox",
                                  "TE"};
    EXPECT_EQ(order, expected);
}

TEST_F(QtDialog, EachPageShowsItsControlsInAScreenshot) {
    // A real TKordix gives the dialog settings to load, so its lists and edit show values in the
    // screenshots.
    TKordix kordix(nullptr);
    dialog->SetCode(&kordix.Code());
    ShowActive();
    // Entry N names a control that must show on page N, and the matching hidden entry names one
    // that sits on another page.
    const char* visible[] = {"CTBox", "TextAlignmentBox", "TE"};
    const char* hidden[] = {"TE", "CTBox", "TextOnBox"};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        dialog->TabbedNotebook1->SetPageIndex(page);  // the program's change shows in the widgets
        QApplication::processEvents();
        EXPECT_EQ(W("TabbedNotebook1")->findChild<QTabBar*>()->currentIndex(), page);
        EXPECT_TRUE(W(visible[page])->isVisible());
        EXPECT_FALSE(W(hidden[page])->isVisible());
        // grab() paints the window into a pixmap without the screen, so it works on the offscreen
        // platform. The size is checked against the client area.
        const QImage shot = window->grab().toImage();
        EXPECT_EQ(shot.size(), QSize(395, 217));
        const auto file = OutputDir() / ("code-editor-page" + std::to_string(page + 1) + ".png");
        ASSERT_TRUE(shot.save(QString::fromStdString(file.string())));
        // Text and frames: many colours, and dark text pixels on the page.
        std::set<QRgb> colours;
        int dark = 0;
        // The scan covers only the page rectangle, 387 by 145, which is 56115 pixels. Fewer than
        // nine colours or at most 100 dark pixels (grey below 80) would mean a blank or unpainted
        // page.
        for (int y = 24; y < 24 + 145; ++y)
            for (int x = 4; x < 4 + 387; ++x) {
                const QRgb p = shot.pixel(x, y);
                colours.insert(p);
                dark += qGray(p) < 80;
            }
        EXPECT_GT(colours.size(), 8u);
        EXPECT_GT(dark, 100);
    }
}

// The control in a window of its own, the dialog working on its settings.
class QtEditing : public QtDialog {
protected:
    // The control is set up before its host, so the host first paints the final caption and
    // density. The host is moved to x 420, right of the 395-wide dialog, and flushed before the
    // dialog is pointed at the control's settings.
    void SetUp() override {
        QtDialog::SetUp();
        kordix = std::make_unique<TKordix>(nullptr);
        kordix->Code().SetCaption("400638133393");
        kordix->Code().SetDensity(TDensity::Medium);
        host = std::make_unique<qt::KdxControlHost>(kordix.get());
        host->move(420, 0);
        host->show();
        host->flush();
        dialog->SetCode(&kordix->Code());
        ShowActive();
    }
    // The host holds a pointer to the control, so it is destroyed before the control, and both go
    // before the dialog that edits the control's code.
    void TearDown() override {
        host.reset();
        kordix.reset();
        QtDialog::TearDown();
    }
    std::unique_ptr<TKordix> kordix;
    std::unique_ptr<qt::KdxControlHost> host;
};

#ifdef ZBARIMG
// What zbar reads in an image (empty when it reads nothing).
std::string Decode(const QImage& Image, const std::string& Name) {
    // A quiet zone around the symbol and two pixels per module.
    QImage framed(Image.width() + 40, Image.height() + 40, QImage::Format_RGB32);
    // The 20-pixel white border on each side is the quiet zone.
    framed.fill(Qt::white);
    {
        QPainter painter(&framed);
        painter.drawImage(20, 20, Image);
    }
    // Nearest-neighbour scaling keeps the bar edges sharp. For example, a 100 by 50 image becomes
    // 140 by 90 framed and 280 by 180 scaled.
    const QImage scaled = framed.scaled(framed.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const std::string path = (OutputDir() / Name).string();
    // A failed save returns empty, the same as an image zbar reads nothing in.
    if (!scaled.save(QString::fromStdString(path))) return {};
    // -q drops zbar's summary and --raw prints only the data, without the symbology prefix, so the
    // result compares to the bare digits.
    const test::ProcessResult r = test::RunProcess({ZBARIMG, "-q", "--raw", path});
    std::string out = r.Out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}
#endif

TEST_F(QtEditing, ChoosingEan13RepaintsTheControlAsEan13) {
    auto* box = As<QComboBox>("CTBox");
    // The test starts from the symbology the new control shows, and relies on EAN 13 being the
    // next entry in the list.
    ASSERT_EQ(box->currentText(), "Codabar");
    // The image and paint count are taken before the key press, so the change alone must raise the
    // count and alter the picture.
    const QImage before = host->image();
    const int paints = host->paintCount();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);  // the next entry, "EAN 13"
    QApplication::processEvents();
    EXPECT_EQ(box->currentText(), "EAN 13");
    EXPECT_EQ(kordix->Code().Symbology(), TBarCodeType::EAN_13);
    EXPECT_GT(host->paintCount(), paints) << "repainted by the change";

    // The window shows exactly what the control draws on a raster surface.
    const QImage after = host->image();
    EXPECT_NE(after, before);
    // A twin with the same code drawn on the platform's raster surface gives the reference
    // picture. ProcessMessages lets it paint before its surface is read.
    TWindowHost reference(nullptr);
    TKordix twin(nullptr);
    twin.SetCode(kordix->Code());
    twin.SetParent(&reference);
    reference.ProcessMessages();
    const RasterCanvas& surface = twin.Surface();
    // The QImage first wraps the surface's RGB bytes without copying them, 3 bytes a pixel, with
    // rows Width*3 long. copy() detaches it from that buffer, and the conversion matches the host
    // image's format so operator== compares pixels.
    const QImage expected =
        QImage(surface.Data(), surface.Width(), surface.Height(), surface.Width() * 3, QImage::Format_RGB888)
            .copy()
            .convertToFormat(after.format());
    EXPECT_EQ(after, expected);
    EXPECT_EQ(host->size(), after.size());
    // And a reader sees EAN-13 with its check digit.
#ifdef ZBARIMG
    EXPECT_EQ(Decode(after, "hosted-ean13.png"), "4006381333931");
#endif
}

TEST_F(QtEditing, ScreenDataAppliesWhenTheFocusLeaves) {
    auto* tabs = W("TabbedNotebook1")->findChild<QTabBar*>();
    // The third tab is clicked with the mouse, so the switch goes from the widget to the dialog's
    // PageIndex.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    EXPECT_EQ(dialog->TabbedNotebook1->PageIndex(), 2);
    auto* edit = As<QLineEdit>("TE");
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), "400638133393") << "loaded from the settings";
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(dialog->ActiveControl(), dialog->TE);
    // With the loaded text selected, the typed digits replace it instead of being appended.
    edit->selectAll();
    const int changes = kordix->ChangeCount();
    QTest::keyClicks(edit, "978020137962");
    QApplication::processEvents();
    EXPECT_EQ(dialog->TE->Text(), "978020137962");
    // The edit's text changes at each key, but the control's caption and its change count stay as
    // they were until the edit loses focus.
    EXPECT_EQ(kordix->Code().Caption(), "400638133393") << "typing changes nothing";
    EXPECT_EQ(kordix->ChangeCount(), changes);

    // Tab moves the focus to the next control, and that exit is what applies the text to the code.
    QTest::keyClick(edit, Qt::Key_Tab);  // the focus leaves the edit
    QApplication::processEvents();
    EXPECT_NE(dialog->ActiveControl(), dialog->TE);
    EXPECT_EQ(kordix->Code().Caption(), "978020137962");
    EXPECT_GT(kordix->ChangeCount(), changes);
}

TEST_F(QtEditing, CheckingTransparentGreysOutBorder) {
    auto* transparent = As<QCheckBox>("TransparentBox");
    auto* border = As<QCheckBox>("BorderBox");
    ASSERT_TRUE(border->isEnabled());
    // One click both sets Transparent on the code and greys out Border. A second click undoes
    // both.
    QTest::mouseClick(transparent, Qt::LeftButton);
    EXPECT_TRUE(kordix->Code().Transparent());
    EXPECT_TRUE(transparent->isChecked());
    EXPECT_FALSE(border->isEnabled());
    QTest::mouseClick(transparent, Qt::LeftButton);
    EXPECT_FALSE(kordix->Code().Transparent());
    EXPECT_TRUE(border->isEnabled());
}

TEST_F(QtEditing, CloseEditorEndsTheModalLoopWithOk) {
    // Hiding the window first makes runModal show it again itself.
    window->hide();
    // The result is reset so that only the button's click can produce mrOk.
    dialog->SetModalResult(mrNone);
    // With delay 0 the click fires from within the event loop runModal runs, after the window is
    // shown.
    QTimer::singleShot(0, [this] { QTest::mouseClick(As<QPushButton>("OKButton"), Qt::LeftButton); });
    EXPECT_EQ(window->runModal(), mrOk);
    EXPECT_EQ(dialog->ModalResult(), mrOk);
    EXPECT_FALSE(window->isVisible());
}

TEST(QtHost, TheHostedControlRepaintsOnEveryChange) {
    EnsureApplication();
    TKordix kordix(nullptr);
    kordix.Code().SetDensity(TDensity::Medium);
    qt::KdxControlHost host(&kordix);
    host.show();
    QApplication::processEvents();
    // The host takes the control's size before any change; each case below checks that it follows
    // again.
    ASSERT_EQ(host.size(), QSize(kordix.Width(), kordix.Height()));
    struct Case {
        const char* Note;
        std::function<void()> Change;
    };
    // Each case changes a different property. The host must repaint and produce a new image for
    // every one.
    const Case cases[] = {
        {"bar colour", [&] { kordix.SetBarColor(clRed); }},
        {"density", [&] { kordix.Code().SetDensity(TDensity::Low); }},
        {"font", [&] { kordix.Font().SetHeight(-16); }},
        {"caption", [&] { kordix.Code().SetCaption("98765"); }},
        {"direction", [&] { kordix.Code().SetDirection(TDirection::Vertical); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Note);
        const QImage before = host.image();
        const int paints = host.paintCount();
        c.Change();
        // The change only schedules a repaint; processing events delivers it before paintCount and
        // the image are read.
        QApplication::processEvents();  // the repaint the change scheduled
        EXPECT_GT(host.paintCount(), paints);
        EXPECT_NE(host.image(), before);
        EXPECT_EQ(host.size(), QSize(kordix.Width(), kordix.Height())) << "follows the autosized control";
    }
    // The grab is scanned for one pure red pixel, and the scan stops at the first. It proves the
    // bar colour set in the first case still shows after all the later changes.
    bool red = false;
    const QImage last = host.grab().toImage();
    for (int y = 0; y < last.height() && !red; ++y)
        for (int x = 0; x < last.width() && !red; ++x) red = last.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_TRUE(red) << "the widget shows the bars in their colour";
}

TEST(QtHost, TheControlGoesBackToItsHostAfterwards) {
    EnsureApplication();
    TWindowHost band(nullptr);
    TKordix kordix(nullptr);
    kordix.SetParent(&band);
    {
        // While hosted, the control's parent is something other than the band and is not null.
        qt::KdxControlHost host(&kordix);
        EXPECT_NE(kordix.Parent(), &band);
        EXPECT_NE(kordix.Parent(), nullptr);
    }
    // Once the host is destroyed, the control's parent is the band again.
    EXPECT_EQ(kordix.Parent(), &band);
}

// What the user's mouse on a hosted barcode control raised, in order.
struct MouseLog {
    std::vector<std::string> Lines;

    // Builds a bracketed list of the held flags in fixed order. For example, Shift with the left
    // button gives "Shift Left " and the trailing space is cut, so the result is "[Shift Left]".
    // No flags give "[]".
    static std::string Shift(TShiftState S) {
        std::string t;
        if (S & ssShift) t += "Shift ";
        if (S & ssCtrl) t += "Ctrl ";
        if (S & ssLeft) t += "Left ";
        if (S & ssRight) t += "Right ";
        if (S & ssDouble) t += "Double ";
        return "[" + (t.empty() ? t : t.substr(0, t.size() - 1)) + "]";
    }
    static std::string Button(TMouseButton B) {
        // Any button other than left or right is logged as middle.
        return B == TMouseButton::mbLeft ? "left" : B == TMouseButton::mbRight ? "right" : "middle";
    }
    static std::string At(int X, int Y) { return std::to_string(X) + "," + std::to_string(Y); }
    // A null sender logs as nil. A sender that is not a TComponent logs as "?".
    static std::string Name(TObject* O) {
        auto* c = dynamic_cast<TComponent*>(O);
        return !O ? "nil" : c ? c->Name() : "?";
    }

    // Logs every mouse event of Control.
    void Watch(TControl& Control) {
        Control.OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
            Lines.push_back("down " + Name(S) + " " + Button(B) + " " + Shift(Sh) + " " + At(X, Y));
        };
        Control.OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
            Lines.push_back("up " + Name(S) + " " + Button(B) + " " + Shift(Sh) + " " + At(X, Y));
        };
        Control.OnMouseMove = [this](TObject* S, TShiftState Sh, int X, int Y) {
            Lines.push_back("move " + Name(S) + " " + Shift(Sh) + " " + At(X, Y));
        };
        Control.OnClick = [this](TObject* S) { Lines.push_back("click " + Name(S)); };
        Control.OnDblClick = [this](TObject* S) { Lines.push_back("dblclick " + Name(S)); };
    }
};

TEST(QtHost, TheMouseOnAHostedControlRaisesItsEvents) {
    EnsureApplication();
    TKordix kordix(nullptr);
    kordix.SetName("Article");
    qt::KdxControlHost host(&kordix);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    MouseLog log;
    log.Watch(kordix);
    int clicked = 0, doubleClicked = 0;
    QObject::connect(&host, &qt::KdxControlHost::clicked, [&] { ++clicked; });
    QObject::connect(&host, &qt::KdxControlHost::doubleClicked, [&] { ++doubleClicked; });

    // The press carries Shift with the left button, so the log shows [Shift Left]. The release
    // shows [], because the button is no longer held.
    QTest::mousePress(&host, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    QTest::mouseMove(&host, QPoint(12, 22));
    QTest::mouseRelease(&host, Qt::LeftButton, Qt::NoModifier, QPoint(14, 24));
    // A double click as Qt delivers it: press, release, double click, release.
    QTest::mousePress(&host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    QTest::mouseRelease(&host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    QTest::mouseDClick(&host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    QTest::mouseRelease(&host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    // The right button clicks nothing.
    QTest::mouseClick(&host, Qt::RightButton, Qt::ControlModifier, QPoint(7, 8));
    EXPECT_EQ(log.Lines, (std::vector<std::string>{
                             "down Article left [Shift Left] 10,20",
                             "move Article [Left] 12,22",
                             "click Article",
                             "up Article left [] 14,24",
                             "down Article left [Left] 5,6",
                             "click Article",
                             "up Article left [] 5,6",
                             "dblclick Article",
                             "down Article left [Left Double] 5,6",
                             "up Article left [] 5,6",
                             "down Article right [Ctrl Right] 7,8",
                             "up Article right [Ctrl] 7,8",
                         }));
    // Two left press-release pairs each raise the host's clicked signal once, and the double click
    // raises doubleClicked once.
    EXPECT_EQ(clicked, 2);
    EXPECT_EQ(doubleClicked, 1);

    // A move without a button (mouse tracking): the control hears it too.
    log.Lines.clear();
    // A move with no button is sent straight to the host, so mouse tracking is what lets the
    // control hear it.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 3), host.mapToGlobal(QPointF(30, 3)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&host, &move);
    EXPECT_EQ(log.Lines, std::vector<std::string>{"move Article [] 30,3"});
    EXPECT_TRUE(host.hasMouseTracking());

    // In the designer the control hears nothing; the designer's signals still come.
    log.Lines.clear();
    // With designing on, the control's handlers stay silent. The host's signals still count one
    // more click and one more double click.
    kordix.SetDesigning(true);
    QTest::mouseClick(&host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    QTest::mouseDClick(&host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    QTest::mouseRelease(&host, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    EXPECT_EQ(log.Lines, std::vector<std::string>{});
    EXPECT_EQ(clicked, 3);
    EXPECT_EQ(doubleClicked, 2);
}

TEST(QtHost, ADragGoesFromOneHostedControlToAnother) {
    EnsureApplication();
    // The hosts are made with new and parented to the window, so the window deletes them; the
    // controls, declared earlier, are destroyed later.
    TKordix article(nullptr), shelf(nullptr);  // outlive their hosts
    QWidget window;
    window.resize(300, 200);
    article.SetName("Article");
    shelf.SetName("Shelf");
    // An automatic drag starts on the press itself, which is why the press shows in no mouse-down
    // line of Article.
    article.SetDragMode(TDragMode::dmAutomatic);
    article.SetDragCursor(crHandPoint);
    auto* from = new qt::KdxControlHost(&article, &window);
    auto* to = new qt::KdxControlHost(&shelf, &window);
    from->move(10, 10);
    to->move(10, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    MouseLog log;
    log.Watch(article);
    std::vector<Qt::CursorShape> cursors;
    // The shelf logs each drag state and accepts only where X is below 50, so the cursor shows
    // whether a drop would be taken.
    shelf.OnDragOver = [&](TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept) {
        const char* state = State == TDragState::dsDragEnter ? "enter" : State == TDragState::dsDragMove ? "move" : "leave";
        log.Lines.push_back(std::string("over ") + MouseLog::Name(Sender) + " from " + MouseLog::Name(Source) + " " +
                            state + " " + MouseLog::At(X, Y));
        Accept = X < 50;  // the left part of the shelf takes the drop
    };
    shelf.OnDragDrop = [&](TObject* Sender, TObject* Source, int X, int Y) {
        log.Lines.push_back("drop " + MouseLog::Name(Sender) + " from " + MouseLog::Name(Source) + " " +
                            MouseLog::At(X, Y));
    };
    article.OnEndDrag = [&](TObject* Sender, TObject* Target, int X, int Y) {
        log.Lines.push_back("end " + MouseLog::Name(Sender) + " on " + MouseLog::Name(Target) + " " +
                            MouseLog::At(X, Y));
    };
    const auto cursor = [] {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? c->shape() : Qt::CustomCursor;  // none
    };

    // Shelf's top-left corner is 90 pixels below Article's.
    QTest::mousePress(from, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(article.Dragging());
    cursors.push_back(cursor());  // over Article itself, which takes nothing
    QTest::mouseMove(from, QPoint(20, 95));
    cursors.push_back(cursor());  // over the left part of Shelf
    QTest::mouseMove(from, QPoint(80, 95));
    cursors.push_back(cursor());  // over its right part
    QTest::mouseMove(from, QPoint(30, 96));
    // The release at the last move's point is logged as a second move at 30,6 before the drop and
    // the end.
    QTest::mouseRelease(from, Qt::LeftButton, Qt::NoModifier, QPoint(30, 96));
    cursors.push_back(cursor());
    EXPECT_FALSE(article.Dragging());
    EXPECT_EQ(log.Lines, (std::vector<std::string>{
                             "over Shelf from Article enter 20,5",
                             "over Shelf from Article move 80,5",
                             "over Shelf from Article move 30,6",
                             "over Shelf from Article move 30,6",
                             "drop Shelf from Article 30,6",
                             "end Article on Shelf 30,6",
                         }))
        << "the press that drags is no mouse-down of Article";
    // The cursor is Forbidden over Article, the hand over the accepting left part, Forbidden over
    // the right part, and no override after the drop.
    EXPECT_EQ(cursors, (std::vector<Qt::CursorShape>{Qt::ForbiddenCursor, Qt::PointingHandCursor,
                                                     Qt::ForbiddenCursor, Qt::CustomCursor}));

    // Dropped where nothing takes it: the drag ends on nothing.
    log.Lines.clear();
    QTest::mousePress(from, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The point (200, 60) lies on the plain window and not on a shelf, so no drag-over line is
    // logged and the end reports nil at 0,0.
    QTest::mouseMove(from, QPoint(200, 60));
    QTest::mouseRelease(from, Qt::LeftButton, Qt::NoModifier, QPoint(200, 60));
    EXPECT_EQ(log.Lines, std::vector<std::string>{"end Article on nil 0,0"});
    EXPECT_EQ(cursor(), Qt::CustomCursor);
    window.hide();
}

TEST(QtHost, ARightClickOpensThePopupMenuAsAQMenu) {
    EnsureApplication();
    // The form owns the control, the menu and every item, so all of them are freed with it.
    TComponent form(nullptr);
    auto* kordix = new TKordix(&form);
    kordix->SetName("Article");
    auto* menu = new TPopupMenu(&form);
    menu->SetName("BarcodeMenu");
    std::vector<std::string> log;
    // Makes an item owned by the form that logs its own name when chosen. It is added under Parent
    // when one is given, otherwise at the menu's top level.
    const auto item = [&](const char* Name, const char* Caption, TMenuItem* Parent = nullptr) {
        auto* i = new TMenuItem(&form);
        i->SetName(Name);
        i->SetCaption(Caption);
        i->OnClick = [&log](TObject* S) { log.push_back("chose " + MouseLog::Name(S)); };
        if (Parent)
            Parent->Add(i);
        else
            menu->Add(i);
        return i;
    };
    item("CopyItem", "&Copy");
    item("Line", "-");
    TMenuItem* print = item("PrintItem", "Print");
    item("LabelItem", "Label", print);
    item("SheetItem", "Sheet", print)->SetChecked(true);
    // A disabled item must show marked (off), and the invisible item after it must not show at
    // all.
    item("OffItem", "Off")->SetEnabled(false);
    item("HiddenItem", "Hidden")->SetVisible(false);
    menu->OnPopup = [&](TObject* S) { log.push_back("popup " + MouseLog::Name(S)); };
    kordix->SetPopupMenu(menu);
    MouseLog mouse;
    mouse.Watch(*kordix);

    qt::KdxControlHost host(kordix);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    int designerMenus = 0;
    QObject::connect(&host, &qt::KdxControlHost::contextMenuRequested, [&] { ++designerMenus; });

    QStringList shown;
    bool wasPopup = false;
    // The menu runs its own event loop, so the timer fires while it is open. Text is captured by
    // value because the lambda runs after this call has returned.
    const auto chooseWhenShown = [&](const QString& Text) {
        QTimer::singleShot(0, [&, Text] {
            auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!m) return;
            // wasPopup requires a visible QMenu named after the platform menu, not just any popup.
            wasPopup = m->isVisible() && m->objectName() == "BarcodeMenu";
            shown.clear();
            for (QAction* a : m->actions())
                shown << (a->isSeparator() ? QStringLiteral("-")
                                           : a->text() + (a->menu() ? QStringLiteral(" >") : QString()) +
                                                 (a->isEnabled() ? QString() : QStringLiteral(" (off)")));
            for (QAction* a : m->actions())
                if (a->text() == Text) QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
            // If no item matched Text, the menu is closed so the test does not hang in its loop.
            if (m->isVisible()) m->close();
        });
    };
    // The right button through the window, as the platform delivers it: the
    // press and release reach the control, and the press asks for the context menu.
    chooseWhenShown(QStringLiteral("&Copy"));
    // The click goes through the window handle, so Qt makes the press, the release and the context
    // menu event the way the platform does.
    QTest::mouseClick(host.windowHandle(), Qt::RightButton, {}, QPoint(8, 9));
    QApplication::processEvents();
    EXPECT_TRUE(wasPopup) << "a real menu window was shown";
    EXPECT_EQ(shown, (QStringList{"&Copy", "-", "Print >", "Off (off)"}));
    EXPECT_EQ(log, (std::vector<std::string>{"popup BarcodeMenu", "chose CopyItem"}));
    // The menu records which control it was opened for.
    EXPECT_EQ(menu->PopupComponent(), kordix);
    // With AutoPopup on, the menu opens and the designer's signal does not come.
    EXPECT_EQ(designerMenus, 0);
    // (The platform moves the mouse there first.)
    EXPECT_NE(std::find(mouse.Lines.begin(), mouse.Lines.end(), "down Article right [Right] 8,9"), mouse.Lines.end());

    // Without AutoPopup the menu stays shut and the designer's signal comes.
    log.clear();
    menu->SetAutoPopup(false);
    // A context menu event sent straight to the host checks the AutoPopup branch without any mouse
    // press.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(8, 9), host.mapToGlobal(QPoint(8, 9)));
    QApplication::sendEvent(&host, &event);
    EXPECT_EQ(log, std::vector<std::string>{});
    EXPECT_EQ(designerMenus, 1);

    // A program opens it through the runner the front end installs.
    menu->SetAutoPopup(true);
    // InstallFrontEnd installs the Qt runners, so Popup from program code opens the same QMenu. No
    // fixture clears them here, so the lines below reset each one.
    qt::InstallFrontEnd();
    chooseWhenShown(QStringLiteral("&Copy"));
    // The popup component is cleared first, so this popup comes from no control.
    menu->SetPopupComponent(nullptr);
    menu->Popup(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"popup BarcodeMenu", "chose CopyItem"}));
    TPopupMenu::SetPopupRunner(nullptr);
    TForm::SetModalRunner(nullptr);
    Application.SetMessageSink(nullptr);
    TFontDialog::SetRunner(nullptr);
    host.setControl(nullptr);
}

class QtFrontEnd : public ::testing::Test {
protected:
    // Each test starts with the Qt runners installed. TearDown clears every global hook, so tests
    // elsewhere see none of them.
    void SetUp() override {
        EnsureApplication();
        qt::InstallFrontEnd();
    }
    void TearDown() override {
        TForm::SetModalRunner(nullptr);
        TPopupMenu::SetPopupRunner(nullptr);
        Application.SetMessageSink(nullptr);
        TFontDialog::SetRunner(nullptr);
        qt::SetModalShownHook(nullptr);
    }
};

TEST_F(QtFrontEnd, TheCodePropertyRunsTheDialogModallyAtTheTopLeft) {
    // The code property is registered with TCodeProperty, so the inspector row for Code gets that
    // editor.
    RegisterPropertyEditor(TCode::ClassInfo, nullptr, "", PropertyEditorClass<TCodeProperty>());
    TKordix kordix(nullptr);
    TFormDesigner designer;
    TInspectorModel model = InspectComponent(kordix, &designer);
    TPropertyEditor* code = nullptr;
    for (auto& row : model.Properties)
        if (row.Name == "Code") code = row.Editor.get();
    ASSERT_NE(code, nullptr);
    QPoint shownAt(-1, -1);
    bool modal = false;
    // The hook runs once the modal window is shown. It records the position and whether this
    // window is the current modal one, picks the third symbology and presses the default button,
    // so Edit returns.
    qt::SetModalShownHook([&](qt::FormWindow& w) {
        shownAt = w.pos();
        modal = w.isModal() && qt::CurrentModalWindow() == &w;
        auto* box = w.findChild<QComboBox*>();  // CTBox comes first
        box->setCurrentIndex(2);
        // setCurrentIndex alone does not emit activated, so the signal is raised by hand as the
        // user's choice would raise it.
        emit box->activated(2);
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->isDefault()) b->click();
    });
    code->Edit();
    EXPECT_EQ(shownAt, QPoint(0, 0));
    EXPECT_TRUE(modal);
    EXPECT_EQ(kordix.Code().Symbology(), TBarCodeType::Code_128);
    // After the modal run no window is left as the current modal one.
    EXPECT_EQ(qt::CurrentModalWindow(), nullptr);
}

TEST_F(QtFrontEnd, MessagesShowInAMessageBox) {
    QString shown, title;
    // The timer fires inside the message box's own loop. It reads the box, then presses OK to end
    // it.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            title = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        }
    });
    EXPECT_EQ(Application.MessageBox("Caption should be numeric", "Message Box", 0), IDOK);
    EXPECT_EQ(shown, "Caption should be numeric");
    EXPECT_EQ(title, "Message Box");
}

TEST_F(QtFrontEnd, TheFontDialogListsScalableFontsWithoutEffects) {
    TFontDialog dialog(nullptr);
    // fdTrueTypeOnly must turn into QFontDialog's ScalableFonts option.
    dialog.SetOptions(fdTrueTypeOnly);
    dialog.Font().SetName("Arial");
    QFontDialog::FontDialogOptions options;
    bool effectsShown = true;
    bool sampleShown = false;
    QString current;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        options = d->options();
        effectsShown = false;
        int groupsShown = 0;
        // Effects show as check boxes inside group boxes. The sample is the single group box
        // expected to stay visible.
        for (QGroupBox* g : d->findChildren<QGroupBox*>()) {
            groupsShown += g->isVisible();
            for (QCheckBox* box : g->findChildren<QCheckBox*>()) effectsShown |= box->isVisible();
        }
        sampleShown = groupsShown == 1;
        current = d->currentFont().family();
        QFont larger = d->currentFont();
        // Choosing 12 points is stored as height -16: at 96 pixels per inch, 12 * 96 / 72 = 16
        // pixels.
        larger.setPointSize(12);
        d->setCurrentFont(larger);
        d->accept();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(options & QFontDialog::ScalableFonts);
    EXPECT_FALSE(effectsShown) << "no underline, strike-out or colour";
    EXPECT_TRUE(sampleShown) << "the sample stays";
    EXPECT_EQ(current, "Liberation Sans");
    // The dialog shows a substitute face for Arial, but the name kept is the one stored, because
    // the user did not choose the face.
    EXPECT_EQ(dialog.Font().Name(), "Arial") << "the stand-in stays on the screen";
    EXPECT_EQ(dialog.Font().Size(), 12);
    EXPECT_EQ(dialog.Font().Height(), -16);
}

// The dialog changes what the user chose and nothing else: the stand-in face
// shown for a name and the size shown in whole points are not choices.
TEST_F(QtFrontEnd, TheFontDialogChangesOnlyWhatIsChosen) {
    // ChosenFamily and ChosenPoints name what the simulated user picks. Each row checks the name
    // and height the font ends with.
    struct Case {
        const char* Name;
        int Height;
        const char* ChosenFamily;  // nullptr: the face shown
        int ChosenPoints;          // 0: the size shown
        const char* ExpectedName;
        int ExpectedHeight;
    };
    const Case cases[] = {
        {"Arial", -11, nullptr, 0, "Arial", -11},  // OK at once
        {"MS Sans Serif", -14, nullptr, 0, "MS Sans Serif", -14},  // 10.5 points shown as 10 or 11
        {"Times New Roman", -13, nullptr, 0, "Times New Roman", -13},
        {"Arial", -11, "DejaVu Sans", 0, "DejaVu Sans", -11},
        {"Arial", -11, nullptr, 12, "Arial", -16},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << c.Name);
        TFontDialog dialog(nullptr);
        dialog.Font().SetName(c.Name);
        dialog.Font().SetHeight(c.Height);
        int changes = 0;
        // OnChange counts every change to the font, so rows where nothing is chosen can prove the
        // font was left untouched.
        dialog.Font().OnChange = [&](TObject*) { ++changes; };
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            QFont f = d->currentFont();
            if (c.ChosenFamily) f.setFamily(QString::fromLatin1(c.ChosenFamily));
            if (c.ChosenPoints) f.setPointSize(c.ChosenPoints);
            // setCurrentFont is called only when something was chosen. Otherwise the dialog is
            // accepted with the face and size it showed.
            if (c.ChosenFamily || c.ChosenPoints) d->setCurrentFont(f);
            d->accept();
        });
        ASSERT_TRUE(dialog.Execute());
        EXPECT_EQ(dialog.Font().Name(), c.ExpectedName);
        EXPECT_EQ(dialog.Font().Height(), c.ExpectedHeight);
        if (!c.ChosenFamily && !c.ChosenPoints) {
            EXPECT_EQ(changes, 0) << "nothing changed";
        }
    }
}

}  // namespace
}  // namespace kdx
