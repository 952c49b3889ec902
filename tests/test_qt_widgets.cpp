// The barcode widget library as an application uses it, offscreen: the data
// is the user property that QDataWidgetMapper binds record by record, the
// font property is the barcode's font, and a refusal is shown in the widget
// and signalled, never put in a message box; the user's mouse reaches the
// components' events.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDataWidgetMapper>
#include <QImage>
#include <QMetaProperty>
#include <QStandardItemModel>
#include <QTest>
#include <ostream>
#include <string>
#include <vector>

#include "platform/controls/Application.h"
#include "platform/graphics/Graphics.h"
#include "platform/qt/QtForms.h"
#include "runtime/Kdx.h"
#include "runtime/QRKdx.h"
#include "runtime/Symbologies.h"
#include "widgets/KdxWidgets.h"

// Qt's font database keeps objects of fontconfig, which reaches them through
// offsets that the leak checker cannot follow (the sanitizer build).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Failures show Qt's strings as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace kdx {
namespace {

class QtWidgets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static QApplication* app = [] {
            qt::PinEnvironment(true);
            static int argc = 1;
            static char name[] = "test_qt_widgets";
            static char* argv[] = {name, nullptr};
            auto* a = new QApplication(argc, argv);
            qt::SetUpApplication();
            return a;
        }();
        (void)app;
    }

    // Every message that would go to a box while the test runs.
    void SetUp() override {
        m_old = Application.SetMessageSink([this](const std::string& Text, const std::string&, int) {
            boxes.push_back(Text);
            return IDOK;
        });
    }
    void TearDown() override { Application.SetMessageSink(m_old); }

    // The widget as it shows now, after the pending paints and signals.
    static QImage Shown(QWidget& widget) {
        QApplication::processEvents();
        const QImage image = widget.grab().toImage();
        QApplication::processEvents();
        return image;
    }

    static int Count(const QImage& image, const QColor& colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
        return n;
    }

    std::vector<std::string> boxes;

private:
    TApplication::TMessageSink m_old;
};

const QColor kRefusalFrame(0xC0, 0, 0);

TEST_F(QtWidgets, TheCaptionIsTheUserPropertyThatAMapperDrivesRecordByRecord) {
    KordixWidget widget;
    widget.setSymbology(KdxBarcodeWidget::Code_128);
    const QMetaProperty user = widget.metaObject()->userProperty();
    EXPECT_STREQ(user.name(), "caption");
    EXPECT_TRUE(user.hasNotifySignal());
    QStringList notified;
    QObject::connect(&widget, &KdxBarcodeWidget::captionChanged, [&](const QString& c) { notified << c; });

    const QStringList values{"Kdx-1001", "Widget 2", "QSql/3"};
    QStandardItemModel model(int(values.size()), 1);
    for (int row = 0; row < values.size(); ++row) model.setItem(row, 0, new QStandardItem(values[row]));
    QDataWidgetMapper mapper;
    mapper.setModel(&model);
    mapper.addMapping(&widget, 0);  // no property named: the user property
    for (int row = 0; row < values.size(); ++row) {
        mapper.setCurrentIndex(row);
        EXPECT_EQ(widget.caption(), values[row]);
        EXPECT_EQ(widget.kordix().Code().Caption(), values[row].toStdString());
    }
    EXPECT_EQ(notified, values);
    // Submitting writes the widget's data back into the record.
    widget.setCaption(QStringLiteral("Kdx-9"));
    ASSERT_TRUE(mapper.submit());
    EXPECT_EQ(model.item(2)->text(), "Kdx-9");
    EXPECT_GT(Count(Shown(widget), Qt::black), 0) << "bars drawn";
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(QtWidgets, TheFontPropertyIsTheBarcodesFont) {
    KordixWidget widget;
    const TFont& f = widget.kordix().Font();
    // It starts as the component's font.
    EXPECT_EQ(widget.font().family().toStdString(), f.Name());
    EXPECT_EQ(widget.font().pointSize(), f.Size());
    const QImage before = Shown(widget);

    QFont font(QStringLiteral("Liberation Serif"));
    font.setPointSize(14);
    font.setBold(true);
    font.setItalic(true);
    ASSERT_TRUE(widget.setProperty("font", font));
    EXPECT_EQ(f.Name(), "Liberation Serif");
    EXPECT_EQ(f.Size(), 14);
    EXPECT_EQ(f.Height(), -19);
    EXPECT_EQ(f.Style(), fsBold | fsItalic);
    EXPECT_NE(Shown(widget), before) << "the text is drawn in the new font";

    font.setPixelSize(30);
    widget.setFont(font);
    EXPECT_EQ(f.Height(), -30);

    QRKordixWidget report;
    report.setFont(font);
    ASSERT_NE(report.report().Barcode(), nullptr);
    EXPECT_EQ(report.report().Barcode()->Font().Name(), "Liberation Serif");
    EXPECT_EQ(report.report().Barcode()->Font().Height(), -30);
}

TEST_F(QtWidgets, ARefusedDrawingIsShownInTheWidgetAndSignalledWithoutABox) {
    KordixWidget widget;
    QStringList refused;
    QObject::connect(&widget, &KdxBarcodeWidget::drawingRefused, [&](const QString& text) { refused << text; });
    widget.setSymbology(KdxBarcodeWidget::ITF);
    widget.setCaption(QStringLiteral("12AB"));
    const QImage shown = Shown(widget);
    const QString why = QStringLiteral(
        "Caption should be numeric: Interleaved 2 of 5 cannot encode the character \"A\" (code 65) at position 3");
    EXPECT_EQ(refused, QStringList{why});
    EXPECT_EQ(widget.refusalText(), why);
    EXPECT_GT(Count(shown, kRefusalFrame), 0) << "the refusal is shown";
    EXPECT_EQ(Count(shown, Qt::black), 0) << "no bars";
    EXPECT_EQ(boxes, std::vector<std::string>{});

    // Data it can draw takes the refusal away.
    widget.setSymbology(KdxBarcodeWidget::Code_39);
    widget.setCaption(QStringLiteral("KDX-1"));
    const QImage drawn = Shown(widget);
    EXPECT_EQ(widget.refusalText(), "");
    EXPECT_EQ(Count(drawn, kRefusalFrame), 0);
    EXPECT_GT(Count(drawn, Qt::black), 0);
}

// Data the component would draw but no reader would read back as given is
// shown refused and signalled, like a refused drawing: a euro sign that
// Code 128 draws as FNC3, and no data at all.
TEST_F(QtWidgets, DataThatWouldNotReadBackIsShownRefused) {
    KordixWidget widget;
    QStringList refused;
    QObject::connect(&widget, &KdxBarcodeWidget::drawingRefused, [&](const QString& text) { refused << text; });
    widget.setSymbology(KdxBarcodeWidget::Code_128);
    const struct {
        QString caption;
        QString why;
    } cases[] = {
        {QStringLiteral("PRICE 5\u20ac"),
         QStringLiteral("Code 128 would draw the character \"\u20ac\" (code 128) at position 8 as the symbol "
                        "character FNC3, which reads back as something else")},
        {QString(), QStringLiteral("the data is empty: there is nothing to encode")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why.toStdString());
        refused.clear();
        widget.setCaption(c.caption);
        const QImage shown = Shown(widget);
        EXPECT_EQ(refused, QStringList{c.why});
        EXPECT_EQ(widget.refusalText(), c.why);
        EXPECT_GT(Count(shown, kRefusalFrame), 0) << "the refusal is shown";
        EXPECT_EQ(Count(shown, Qt::black), 0) << "no bars";
    }
    widget.setCaption(QStringLiteral("PRICE 5"));
    const QImage drawn = Shown(widget);
    EXPECT_EQ(widget.refusalText(), "");
    EXPECT_GT(Count(drawn, Qt::black), 0);
}

TEST_F(QtWidgets, ACaptionWithoutAWindows1252FormIsShownRefusedAndTheDataKept) {
    KordixWidget widget;
    widget.setSymbology(KdxBarcodeWidget::Code_39);
    widget.setCaption(QStringLiteral("KDX-1"));
    QStringList refused;
    QObject::connect(&widget, &KdxBarcodeWidget::drawingRefused, [&](const QString& text) { refused << text; });
    widget.setCaption(QStringLiteral("12\u03a934"));  // a Greek capital omega
    const QImage shown = Shown(widget);
    EXPECT_EQ(refused, QStringList{"Caption: character 3 '\u03a9' (U+03A9) has no Windows-1252 form"});
    EXPECT_EQ(widget.caption(), "KDX-1") << "the data is kept";
    // The kept data is not drawn as if it were this record's.
    EXPECT_GT(Count(shown, kRefusalFrame), 0);
    EXPECT_EQ(Count(shown, Qt::black), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{});

    widget.setCaption(QStringLiteral("KDX-2"));
    EXPECT_EQ(widget.refusalText(), "");
    EXPECT_GT(Count(Shown(widget), Qt::black), 0);
}

// The widget's enumerations are the components' own, value for value and
// name for name, so that a .ui file stores what a stored form stores.
TEST_F(QtWidgets, EnumerationsMatchTheComponents) {
    const auto same = [](const QMetaEnum& E, const auto& Names) {
        ASSERT_EQ(static_cast<size_t>(E.keyCount()), Names.size()) << E.name();
        for (int i = 0; i < E.keyCount(); ++i) {
            EXPECT_EQ(E.value(i), i) << E.name();
            EXPECT_EQ(std::string(E.key(i)), std::string(Names[static_cast<size_t>(i)])) << E.name();
        }
    };
    same(QMetaEnum::fromType<KdxBarcodeWidget::Symbology>(), BarCodeTypeNames);
    std::array<std::string_view, kBarCodeTypeCount> identifiers;
    for (size_t i = 0; i < identifiers.size(); ++i) identifiers[i] = Symbologies[i].Identifier;
    same(QMetaEnum::fromType<KdxBarcodeWidget::Symbology>(), identifiers);
    same(QMetaEnum::fromType<KdxBarcodeWidget::Density>(), DensityNames);
    same(QMetaEnum::fromType<KdxBarcodeWidget::Direction>(), DirectionNames);
}

// The widgets Designer shows and applications use raise the components'
// mouse events: the barcode control's clicks and double clicks, the report
// barcode's presses, moves and releases.
TEST_F(QtWidgets, TheMouseReachesTheComponentsEvents) {
    KordixWidget widget;
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    std::vector<std::string> log;
    TKordix& kordix = widget.kordix();
    kordix.OnMouseDown = [&](TObject*, TMouseButton, TShiftState Shift, int X, int Y) {
        log.push_back("down " + std::to_string(X) + "," + std::to_string(Y) + ((Shift & ssDouble) ? " double" : ""));
    };
    kordix.OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("up"); };
    kordix.OnClick = [&](TObject*) { log.push_back("click"); };
    kordix.OnDblClick = [&](TObject*) { log.push_back("dblclick"); };
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(3, 4));
    QTest::mouseDClick(&widget, Qt::LeftButton, {}, QPoint(3, 4));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(3, 4));
    EXPECT_EQ(log, (std::vector<std::string>{"down 3,4", "click", "up", "dblclick", "down 3,4 double", "up"}));

    QRKordixWidget report;
    report.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
    log.clear();
    TQRKordix& part = report.report();
    part.OnMouseDown = [&](TObject* Sender, TMouseButton B, TShiftState, int X, int Y) {
        log.push_back(std::string(Sender == &part ? "part" : "?") + (B == TMouseButton::mbRight ? " right " : " ") +
                      std::to_string(X) + "," + std::to_string(Y));
    };
    part.OnMouseMove = [&](TObject*, TShiftState Shift, int X, int Y) {
        log.push_back(std::string((Shift & ssRight) ? "drag " : "move ") + std::to_string(X) + "," + std::to_string(Y));
    };
    part.OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("up"); };
    QTest::mousePress(&report, Qt::RightButton, {}, QPoint(5, 6));
    QTest::mouseMove(&report, QPoint(7, 8));
    QTest::mouseRelease(&report, Qt::RightButton, {}, QPoint(7, 8));
    EXPECT_EQ(log, (std::vector<std::string>{"part right 5,6", "drag 7,8", "up"}));
}

}  // namespace
}  // namespace kdx
