// The Qt 6 front end, offscreen: the code editor dialog as Qt widgets at its
// stored geometry, with its texts, fonts, lists and tab order; screenshots of
// its pages; user input through QTest reaching the live settings, and the
// barcode control repainting in its host widget; the platform's modal
// runner, message box and font dialog as real Qt windows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QPainter>
#include <QTimer>
#include <QAbstractItemDelegate>
#include <QStyleOptionViewItem>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "design/KdxReg1.h"
#include "platform/controls/Application.h"
#include "platform/forms/Dialogs.h"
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
    static QApplication* app = [] {
        qt::PinEnvironment(true);
        static int argc = 1;
        static char name[] = "test_qt_forms";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        qt::SetUpApplication();
        return a;
    }();
    (void)app;
}

std::filesystem::path OutputDir() {
    const std::filesystem::path dir = std::filesystem::path(KDX_BIN_DIR) / ".." / "test-output" / "qt";
    std::filesystem::create_directories(dir);
    return dir;
}

class QtDialog : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        dialog = std::make_unique<TCodeEditorDlg>(nullptr);
        window = std::make_unique<qt::FormWindow>(*dialog);
    }
    void TearDown() override {
        window.reset();
        dialog.reset();
    }
    QWidget* W(std::string_view Name) {
        return window->formWidget()->widgetFor(dynamic_cast<TControl*>(dialog->FindComponent(Name)));
    }
    template <class T>
    T* As(std::string_view Name) {
        return qobject_cast<T*>(W(Name));
    }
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
    EXPECT_EQ(window->size(), QSize(395, 217)) << "client area of the 403 x 244 sizeable window";
    EXPECT_EQ(window->pos(), QPoint(479, 310));
    const std::vector<TTabPage*> pages = dialog->TabbedNotebook1->Pages();
    ASSERT_EQ(pages.size(), 3u);
    for (TTabPage* page : pages) {
        QWidget* w = window->formWidget()->widgetFor(page);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), QRect(4, 24, 387, 145));
        EXPECT_EQ(w->parentWidget(), W("TabbedNotebook1"));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << c.Name);
        QWidget* w = W(c.Name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), QRect(c.Left, c.Top, c.Width, c.Height));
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
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        EXPECT_EQ(text, c.Text);
        EXPECT_EQ(w->font().bold(), c.Bold);
        EXPECT_EQ(w->font().pixelSize(), 11) << "MS Sans Serif, height -11";
        EXPECT_EQ(QFontInfo(w->font()).family(), "Liberation Sans") << "the installed substitute";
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
    for (const ListCase& l : lists) {
        SCOPED_TRACE(l.Name);
        auto* box = As<QComboBox>(l.Name);
        ASSERT_NE(box, nullptr);
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        EXPECT_EQ(items, l.Items);
        EXPECT_FALSE(box->isEditable()) << "a list takes no typed text";
        QStyleOptionViewItem option;
        EXPECT_EQ(box->itemDelegate()->sizeHint(option, box->model()->index(0, 0)).height(), 13) << "item height";
    }

    auto* ok = As<QPushButton>("OKButton");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(ok->icon().isNull()) << "the OK glyph";
    auto* tabs = W("TabbedNotebook1")->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Bar Code");
    EXPECT_EQ(tabs->tabText(1), "Human Readable");
    EXPECT_EQ(tabs->tabText(2), "Data Source");
    EXPECT_EQ(tabs->font().pixelSize(), 11);
    EXPECT_FALSE(tabs->font().bold());
}

TEST_F(QtDialog, TabMovesThroughTheControlsInTabOrder) {
    // The focus chain, restricted to the form's controls, from the button.
    QWidget* start = W("OKButton");
    QStringList order;
    QWidget* w = start;
    do {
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
    TKordix kordix(nullptr);
    dialog->SetCode(&kordix.Code());
    ShowActive();
    const char* visible[] = {"CTBox", "TextAlignmentBox", "TE"};
    const char* hidden[] = {"TE", "CTBox", "TextOnBox"};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        dialog->TabbedNotebook1->SetPageIndex(page);  // the program's change shows in the widgets
        QApplication::processEvents();
        EXPECT_EQ(W("TabbedNotebook1")->findChild<QTabBar*>()->currentIndex(), page);
        EXPECT_TRUE(W(visible[page])->isVisible());
        EXPECT_FALSE(W(hidden[page])->isVisible());
        const QImage shot = window->grab().toImage();
        EXPECT_EQ(shot.size(), QSize(395, 217));
        const auto file = OutputDir() / ("code-editor-page" + std::to_string(page + 1) + ".png");
        ASSERT_TRUE(shot.save(QString::fromStdString(file.string())));
        // Text and frames: many colours, and dark text pixels on the page.
        std::set<QRgb> colours;
        int dark = 0;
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
    framed.fill(Qt::white);
    {
        QPainter painter(&framed);
        painter.drawImage(20, 20, Image);
    }
    const QImage scaled = framed.scaled(framed.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const std::string path = (OutputDir() / Name).string();
    if (!scaled.save(QString::fromStdString(path))) return {};
    const test::ProcessResult r = test::RunProcess({ZBARIMG, "-q", "--raw", path});
    std::string out = r.Out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}
#endif

TEST_F(QtEditing, ChoosingEan13RepaintsTheControlAsEan13) {
    auto* box = As<QComboBox>("CTBox");
    ASSERT_EQ(box->currentText(), "Codabar");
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
    TWindowHost reference(nullptr);
    TKordix twin(nullptr);
    twin.SetCode(kordix->Code());
    twin.SetParent(&reference);
    reference.ProcessMessages();
    const RasterCanvas& surface = twin.Surface();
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
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    EXPECT_EQ(dialog->TabbedNotebook1->PageIndex(), 2);
    auto* edit = As<QLineEdit>("TE");
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), "400638133393") << "loaded from the settings";
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(dialog->ActiveControl(), dialog->TE);
    edit->selectAll();
    const int changes = kordix->ChangeCount();
    QTest::keyClicks(edit, "978020137962");
    QApplication::processEvents();
    EXPECT_EQ(dialog->TE->Text(), "978020137962");
    EXPECT_EQ(kordix->Code().Caption(), "400638133393") << "typing changes nothing";
    EXPECT_EQ(kordix->ChangeCount(), changes);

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
    QTest::mouseClick(transparent, Qt::LeftButton);
    EXPECT_TRUE(kordix->Code().Transparent());
    EXPECT_TRUE(transparent->isChecked());
    EXPECT_FALSE(border->isEnabled());
    QTest::mouseClick(transparent, Qt::LeftButton);
    EXPECT_FALSE(kordix->Code().Transparent());
    EXPECT_TRUE(border->isEnabled());
}

TEST_F(QtEditing, CloseEditorEndsTheModalLoopWithOk) {
    window->hide();
    dialog->SetModalResult(mrNone);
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
    ASSERT_EQ(host.size(), QSize(kordix.Width(), kordix.Height()));
    struct Case {
        const char* Note;
        std::function<void()> Change;
    };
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
        QApplication::processEvents();  // the repaint the change scheduled
        EXPECT_GT(host.paintCount(), paints);
        EXPECT_NE(host.image(), before);
        EXPECT_EQ(host.size(), QSize(kordix.Width(), kordix.Height())) << "follows the autosized control";
    }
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
        qt::KdxControlHost host(&kordix);
        EXPECT_NE(kordix.Parent(), &band);
        EXPECT_NE(kordix.Parent(), nullptr);
    }
    EXPECT_EQ(kordix.Parent(), &band);
}

class QtFrontEnd : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        qt::InstallFrontEnd();
    }
    void TearDown() override {
        TForm::SetModalRunner(nullptr);
        Application.SetMessageSink(nullptr);
        TFontDialog::SetRunner(nullptr);
        qt::SetModalShownHook(nullptr);
    }
};

TEST_F(QtFrontEnd, TheCodePropertyRunsTheDialogModallyAtTheTopLeft) {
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
    qt::SetModalShownHook([&](qt::FormWindow& w) {
        shownAt = w.pos();
        modal = w.isModal() && qt::CurrentModalWindow() == &w;
        auto* box = w.findChild<QComboBox*>();  // CTBox comes first
        box->setCurrentIndex(2);
        emit box->activated(2);
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->isDefault()) b->click();
    });
    code->Edit();
    EXPECT_EQ(shownAt, QPoint(0, 0));
    EXPECT_TRUE(modal);
    EXPECT_EQ(kordix.Code().Symbology(), TBarCodeType::Code_128);
    EXPECT_EQ(qt::CurrentModalWindow(), nullptr);
}

TEST_F(QtFrontEnd, MessagesShowInAMessageBox) {
    QString shown, title;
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
        for (QGroupBox* g : d->findChildren<QGroupBox*>()) {
            groupsShown += g->isVisible();
            for (QCheckBox* box : g->findChildren<QCheckBox*>()) effectsShown |= box->isVisible();
        }
        sampleShown = groupsShown == 1;
        current = d->currentFont().family();
        QFont larger = d->currentFont();
        larger.setPointSize(12);
        d->setCurrentFont(larger);
        d->accept();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(options & QFontDialog::ScalableFonts);
    EXPECT_FALSE(effectsShown) << "no underline, strike-out or colour";
    EXPECT_TRUE(sampleShown) << "the sample stays";
    EXPECT_EQ(current, "Liberation Sans");
    EXPECT_EQ(dialog.Font().Name(), "Liberation Sans");
    EXPECT_EQ(dialog.Font().Size(), 12);
    EXPECT_EQ(dialog.Font().Height(), -16);
}

}  // namespace
}  // namespace kdx
