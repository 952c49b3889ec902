// kdx design's window in process, offscreen: the preview page of a report
// (its pages with zoom and navigation, the records a barcode refused, the
// first N records) and the question before a window with unsaved changes
// closes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Database.h"
#include "Process.h"
#include "platform/classes/Filer.h"
#include "platform/db/Db.h"
#include "platform/forms/Forms.h"
#include "platform/qt/QtForms.h"
#include "platform/report/Report.h"
#include "runtime/QRKdx.h"
#include "tools/kdx-design/DesignWindow.h"
#include "tools/kdx-design/NewReport.h"
#include "tools/kdx-design/PreviewTab.h"

// Qt's font database keeps objects of fontconfig, which reaches them through
// offsets that the leak checker cannot follow (the sanitizer build).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace kdx {
namespace {

using test::TempDir;

}  // namespace
}  // namespace kdx

// Messages about texts show the texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }
inline void PrintTo(const QStringList& List, std::ostream* Out) {
    *Out << "{\"" << List.join(QStringLiteral("\", \"")).toStdString() << "\"}";
}
QT_END_NAMESPACE

namespace kdx {
namespace {

using test::TempDir;

void EnsureApplication() {
    static QApplication* app = [] {
        qt::PinEnvironment(true);
        static int argc = 1;
        static char name[] = "test_qt_design_window";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        qt::SetUpApplication();
        design::RegisterDesignerClasses();
        return a;
    }();
    (void)app;
}

// Two columns of 60 mm labels, four rows to a page: eight records a page.
constexpr const char* kLabels = R"(object Labels: TQuickRep
  DataSet = Products
  Columns = 2
  ColumnSpace = 10.0
  object Products: TSQLiteQuery
    DatabaseName = 'products.db'
    SQL = (
      'SELECT name, ean FROM products ORDER BY id')
  end
  object ProductsSource: TDataSource
    DataSet = Products
  end
  object Label: TQRBand
    Height = 60.0
    object ProductName: TQRDBText
      Size.Left = 0.0
      Size.Top = 0.0
      Size.Width = 80.0
      Size.Height = 6.0
      DataSource = ProductsSource
      DataField = 'name'
    end
    object Ean: TQRKordix
      Size.Left = 0.0
      Size.Top = 10.0
      Size.Width = 60.0
      Size.Height = 25.0
      Code.Symbology = EAN_13
      Code.Caption = '200123400001'
      Code.Density = Medium
      DataSource = ProductsSource
      DataField = 'ean'
    end
  end
end
)";

// Ten products; the fourth has a letter in its EAN.
std::string Products() {
    std::string sql = "CREATE TABLE products(id INTEGER, name TEXT, ean TEXT); INSERT INTO products VALUES ";
    for (int i = 1; i <= 10; ++i) {
        // Twelve digits: the check digit is drawn as computed.
        const std::string ean = i == 4 ? "20012340000A" : "2001234000" + std::string(i < 10 ? "0" : "") +
                                                              std::to_string(i);
        sql += (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'Product " + std::to_string(i) + "', '" + ean + "')";
    }
    return sql + ";";
}

QToolButton* ButtonWithTip(QWidget& Parent, const QString& Tip) {
    for (QToolButton* b : Parent.findChildren<QToolButton*>())
        if (b->toolTip() == Tip) return b;
    return nullptr;
}

class DesignWindowTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }

    // Opens the form at Path as kdx design does.
    std::unique_ptr<design::DesignWindow> Open(const std::string& Path) {
        form = design::ReadDesignForm(test::ReadWholeFile(Path), Path);
        form->Root->SetDesigning(true);
        auto window = std::make_unique<design::DesignWindow>(*form->Root, Path, std::move(form->Baseline));
        window->show();
        QApplication::processEvents();
        return window;
    }

    std::unique_ptr<design::OpenedForm> form;
};

TEST_F(DesignWindowTest, ThePreviewShowsThePagesWithZoomAndNavigationAndListsRefusedRecords) {
    TempDir dir;
    test::MakeDatabase(dir, Products(), "products.db");
    const std::string path = dir / "labels.kfm";
    std::ofstream(path) << kLabels;
    auto window = Open(path);
    window->showPreview();
    QApplication::processEvents();
    design::PreviewTab& preview = *window->preview();

    ASSERT_EQ(preview.pageCount(), 2);
    EXPECT_EQ(preview.pageText(), QStringLiteral("Page 1 of 2"));
    EXPECT_EQ(preview.sourceText(), QStringLiteral("Previewing 10 record(s) of Products"));
    EXPECT_EQ(preview.refusals(),
              QStringList{QStringLiteral("record 4: Ean: Caption should be numeric: EAN 13 cannot encode the "
                                         "character \"A\" (code 65) at position 12")})
        << preview.refusals().join(QLatin1Char('\n')).toStdString();
    // An A4 page at the screen's 96 pixels per inch.
    EXPECT_EQ(preview.pageImage(0).size(), QSize(794, 1123));

    // The arrows page through, and stop at either end.
    QToolButton* next = ButtonWithTip(preview, QStringLiteral("Next page"));
    QToolButton* previous = ButtonWithTip(preview, QStringLiteral("Previous page"));
    ASSERT_TRUE(next && previous);
    EXPECT_FALSE(previous->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(preview.page(), 1);
    EXPECT_EQ(preview.pageText(), QStringLiteral("Page 2 of 2"));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_NE(preview.pageImage(0), preview.pageImage(1));
    QTest::mouseClick(previous, Qt::LeftButton);
    EXPECT_EQ(preview.page(), 0);

    // Zoom by the list: true size, twice, and the whole page in the view.
    auto* zoom = preview.findChild<QComboBox*>();
    ASSERT_TRUE(zoom);
    struct Case {
        const char* Item;
        int Percent;
    };
    for (const Case c : {Case{"100 %", 100}, Case{"200 %", 200}, Case{"50 %", 50}}) {
        SCOPED_TRACE(c.Item);
        const int at = zoom->findText(QString::fromLatin1(c.Item));
        ASSERT_GE(at, 0);
        zoom->setCurrentIndex(at);
        emit zoom->activated(at);
        EXPECT_EQ(preview.zoom(), c.Percent);
        EXPECT_EQ(preview.shownImage().size(), preview.pageImage(0).size() * (c.Percent / 100.0));
    }
    preview.setZoom(0);
    const QSize fit = preview.shownImage().size();
    // The room without scroll bars, which a page that fits does not need.
    const QSize room = preview.findChild<QScrollArea*>()->maximumViewportSize();
    EXPECT_TRUE(fit.width() <= room.width() && fit.height() <= room.height())
        << fit.width() << "x" << fit.height() << " in " << room.width() << "x" << room.height();
    EXPECT_TRUE(fit.width() >= room.width() - 4 || fit.height() >= room.height() - 4)
        << fit.width() << "x" << fit.height() << " in " << room.width() << "x" << room.height();

    // The first three records only: one page, and record 4 is not reached.
    preview.setRecords(3);
    EXPECT_EQ(preview.pageCount(), 1);
    EXPECT_EQ(preview.refusals(), QStringList{});
    EXPECT_EQ(preview.sourceText(), QStringLiteral("Previewing 3 record(s) of Products"));

    // The page is what readers read: the first record's EAN-13.
    std::string error;
    ASSERT_TRUE(preview.savePages(dir / "page{page}.png", error)) << error;
#ifdef ZBARIMG
    const test::ProcessResult read = test::RunProcess({ZBARIMG, "-q", dir / "page1.png"});
    EXPECT_NE(read.Out.find("EAN-13:2001234000017\n"), std::string::npos) << read.Out;
#endif
    // The designer's own data set stays closed, its database as stored.
    auto* query = dynamic_cast<TSQLiteQuery*>(form->Root->FindComponent("Products"));
    ASSERT_TRUE(query);
    EXPECT_FALSE(query->Active());
    EXPECT_EQ(query->DatabaseName(), "products.db");
}

// Closing a window with unsaved changes asks; Cancel keeps it open, Discard
// closes it without writing, Save writes the form and closes.
TEST_F(DesignWindowTest, ClosingWithUnsavedChangesAsks) {
    struct Case {
        QMessageBox::StandardButton Button;
        bool Modified;
        bool Asked;
        bool Closed;
        bool Written;
    };
    const Case cases[] = {
        /* 0 */ {QMessageBox::Cancel, true, true, false, false},
        /* 1 */ {QMessageBox::Discard, true, true, true, false},
        /* 2 */ {QMessageBox::Save, true, true, true, true},
        /* 3 */ {QMessageBox::Save, false, false, true, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("row " + std::to_string(i));
        TempDir dir;
        const std::string path = dir / "labels.kfm";
        TLabelSheet sheet;
        ASSERT_EQ(ParseLabelSheet("a4-3x7", sheet), "");
        std::ofstream(path) << design::LabelReportText(sheet);
        const std::string original = test::ReadWholeFile(path);
        auto window = Open(path);
        if (c.Modified) {
            dynamic_cast<TQuickRep&>(*form->Root).ColumnSpace = 3;
            window->markModified();
        }
        QString asked;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            asked = box->text();
            box->button(c.Button)->click();
        });
        window->close();
        QApplication::processEvents();
        EXPECT_EQ(asked, c.Asked ? QString::fromStdString("Save the changes to " + path + "?") : QString());
        EXPECT_EQ(window->isVisible(), !c.Closed);
        const std::string now = test::ReadWholeFile(path);
        if (c.Written) {
            EXPECT_NE(now.find("  ColumnSpace = 3.0\n"), std::string::npos) << now;
            EXPECT_NO_THROW(ReadComponentFile(path));
        } else {
            EXPECT_EQ(now, original);
        }
    }
}

// File > New asks for a label sheet and opens a new report for it in a
// window of its own, which Save As writes as a form that reads back.
TEST_F(DesignWindowTest, FileNewOpensAReportForTheChosenSheetInANewWindow) {
    TempDir dir;
    const std::string path = dir / "labels.kfm";
    std::ofstream(path) << kLabels;
    auto window = Open(path);
    QAction* action = nullptr;
    for (QAction* a : window->menuBar()->findChildren<QAction*>())
        if (a->text() == QStringLiteral("&New label report...")) action = a;
    ASSERT_TRUE(action);
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* sheets = dialog->findChild<QComboBox*>();
        const QString letter = QStringLiteral("Letter, 3 x 10 labels of 66.7 x 25.4 mm (2 5/8 x 1 in)");
        sheets->setCurrentIndex(sheets->findText(letter));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    action->trigger();
    design::DesignWindow* made = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<design::DesignWindow*>(w); d && d != window.get() && d->isVisible()) made = d;
    ASSERT_TRUE(made);
    EXPECT_EQ(made->windowTitle(), QStringLiteral("kdx design - untitled[*]"));
    EXPECT_TRUE(made->preview());
    std::string error;
    const std::string saved = dir / "new.kfm";
    ASSERT_TRUE(made->saveAs(saved, error)) << error;
    EXPECT_EQ(made->windowTitle(), QString::fromStdString("kdx design - " + saved + "[*]"));
    const std::unique_ptr<TComponent> root = ReadComponentFile(saved);
    auto& report = dynamic_cast<TQuickRep&>(*root);
    EXPECT_EQ(report.PaperSize, TQRPaperSize::Letter);
    EXPECT_EQ(report.Columns, 3);
    EXPECT_DOUBLE_EQ(report.ColumnSpace, 3.175);
    made->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace kdx
