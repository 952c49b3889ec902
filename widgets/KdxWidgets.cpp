/*
 * Qt widgets that wrap the barcode components, with each property forwarding to the component's
 * settings (code()), colours or font and converting between Qt types and the platform's types. The
 * font flows both ways: takeComponentFont copies the component's font into the widget while
 * m_takingFont is set, and changeEvent copies any other font change back, so the flag keeps the
 * first copy from echoing back. Painting lets the host draw the component, then covers it with a
 * message when a caption was refused, the data rules object to the data, or the host's refusal()
 * is not empty. Each concrete widget owns its component, hands it to the host in its constructor
 * and takes it back in its destructor before the unique_ptr frees it.
 */
#include "widgets/KdxWidgets.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "platform/controls/Application.h"
#include "platform/text/Cp1252.h"
#include "platform/graphics/Graphics.h"
#include "runtime/Check.h"
#include "runtime/Kdx.h"
#include "runtime/QRKdx.h"

using namespace kdx;

// The Qt enumerations mirror the settings' ones value for value.
static_assert(KdxBarcodeWidget::POSTNET == static_cast<int>(TBarCodeType::POSTNET) &&
              KdxBarcodeWidget::POSTNET + 1 == kBarCodeTypeCount);
// The accessors cast between the two enumerations by value, so a member moved on either side would
// select another setting; these checks pin a middle or last member of each.
static_assert(KdxBarcodeWidget::EAN_13 == static_cast<int>(TBarCodeType::EAN_13));
static_assert(KdxBarcodeWidget::Low == static_cast<int>(TDensity::Low));
static_assert(KdxBarcodeWidget::Vertical == static_cast<int>(TDirection::Vertical));
static_assert(KdxBarcodeWidget::txDensity == static_cast<int>(TAlignment::txDensity));

namespace {

// The platform's colours are 0x00BBGGRR.
QColor ToQColor(TColor Color) { return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF); }
// toRgb first, so a colour held in another spec still gives RGB channels; alpha is dropped. For
// example QColor(0x12, 0x34, 0x56) becomes 0x563412.
TColor ToTColor(const QColor& Color) {
    const QColor rgb = Color.toRgb();
    return static_cast<TColor>(rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16));
}

}  // namespace

// In an application a refusal is shown in the widget and signalled, never a
// modal box; the Designer plugin turns the box on for its widgets.
KdxBarcodeWidget::KdxBarcodeWidget(QWidget* parent) : KdxControlHost(nullptr, parent) {
    setRefusalMessageBox(false);
}

KdxBarcodeWidget::~KdxBarcodeWidget() = default;

void KdxBarcodeWidget::resizeEvent(QResizeEvent* event) {
    KdxControlHost::resizeEvent(event);
    TControl* c = control();
    // SetBounds is called only when the size differs, so a resize to the same size leaves the
    // component alone.
    if (c && (c->Width() != width() || c->Height() != height())) c->SetBounds(0, 0, width(), height());
}

void KdxBarcodeWidget::takeComponentFont() {
    const TFont& f = componentFont();
    QFont font(QString::fromStdString(Cp1252ToUtf8(f.Name())));
    // In points where the height is a whole number of points, as Designer
    // edits it; in pixels otherwise.
    TFont probe;
    // The probe has f's pixels per inch and point size; if its height equals f's negative height,
    // that height came from a whole point size and is shown in points.
    probe.SetPixelsPerInch(f.PixelsPerInch());
    probe.SetSize(f.Size());
    if (f.Height() < 0 && probe.Height() == f.Height())
        font.setPointSize(f.Size());
    else
        font.setPixelSize(std::abs(f.Height()));
    // Every attribute set, so that a parent's font does not change them.
    font.setBold(f.Style() & fsBold);
    font.setItalic(f.Style() & fsItalic);
    font.setUnderline(f.Style() & fsUnderline);
    font.setStrikeOut(f.Style() & fsStrikeOut);
    // setFont raises a FontChange that changeEvent would write back into the component; the flag
    // makes changeEvent skip it.
    m_takingFont = true;
    setFont(font);
    m_takingFont = false;
}

void KdxBarcodeWidget::changeEvent(QEvent* event) {
    KdxControlHost::changeEvent(event);
    // Only font changes matter, and not the one takeComponentFont is making.
    if (event->type() != QEvent::FontChange || m_takingFont) return;
    const QFont font = this->font();
    TFont f;
    f.Assign(componentFont());  // the colour and charset stay
    f.SetName(Utf8ToCp1252Lossy(font.family().toStdString()));
    const double points = font.pointSizeF();
    // A pixel size becomes a negative pixel height, a whole point size is kept in points, and a
    // fractional one is turned into pixels at the font's pixels per inch: 10.5 pt at 96 ppi gives
    // 10.5 * 96 / 72 = 14, stored as height -14.
    if (font.pixelSize() > 0)
        f.SetHeight(-font.pixelSize());
    else if (points == std::floor(points))
        f.SetSize(int(points));
    else
        f.SetHeight(-int(std::nearbyint(points * f.PixelsPerInch() / 72.0)));
    // The style is built from zero, so an attribute the Qt font turns off is cleared in the
    // component too.
    TFontStyles style = 0;
    if (font.bold()) style |= fsBold;
    if (font.italic()) style |= fsItalic;
    if (font.underline()) style |= fsUnderline;
    if (font.strikeOut()) style |= fsStrikeOut;
    f.SetStyle(style);
    setComponentFont(f);
}

// Empty when there is no drawing control; otherwise the message of CheckBarCodeData, empty where
// the data passes.
QString KdxBarcodeWidget::dataRefusal() const {
    const TKordix* control = drawingControl();
    if (!control) return {};
    return QString::fromStdString(CheckBarCodeData(*control).Message);
}

// A refused caption comes first, then the data rules' finding, then the host's own refusal.
QString KdxBarcodeWidget::refusalText() const {
    if (!m_captionRefusal.isEmpty()) return m_captionRefusal;
    if (const QString rule = dataRefusal(); !rule.isEmpty()) return rule;
    return refusal();
}

void KdxBarcodeWidget::paintEvent(QPaintEvent* event) {
    KdxControlHost::paintEvent(event);  // paints the component, which may refuse
    // The library's data rules: the component would draw such data, but no
    // reader would read it back as given.
    if (const QString rule = dataRefusal(); rule != m_dataRefusal) {
        // The signal goes out only when the finding changes to a non-empty one, so repaints of the
        // same data do not signal it again; a finding that clears is only stored.
        m_dataRefusal = rule;
        if (!rule.isEmpty()) emit drawingRefused(rule);
    }
    // Drawn after the base paint, so the message covers whatever the component painted.
    const QString text = refusalText();
    if (text.isEmpty()) return;
    // The message in place of the bars: no reader takes it for a symbol.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(0xC0, 0, 0));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setFont(QApplication::font());  // the barcode's font may be any size
    painter.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, text);
}

KdxBarcodeWidget::Symbology KdxBarcodeWidget::symbology() const { return Symbology(code().Symbology()); }
void KdxBarcodeWidget::setSymbology(Symbology value) {
    // A value outside Code_39..POSTNET is ignored without notice.
    if (value >= Code_39 && value <= POSTNET) code().SetCode(TBarCodeType(value));
}

QString KdxBarcodeWidget::caption() const { return QString::fromStdString(Cp1252ToUtf8(code().Caption())); }
void KdxBarcodeWidget::setCaption(const QString& value) {
    std::string text;
    // The converted text lands in text; a non-empty message means some character has no
    // Windows-1252 form.
    if (const std::string message = Utf8ToCp1252Checked(value.toStdString(), text, "Caption"); !message.empty()) {
        const QString refused = QString::fromStdString(message);
        if (refusalMessageBox()) {
            // Designer: the box says it, the kept data stays drawn.
            Application.MessageBox(message, "Message Box", 0);
        } else {
            // The stored caption stays as it was; this message replaces the bars until a caption
            // is accepted.
            m_captionRefusal = refused;
            update();
        }
        emit drawingRefused(refused);
        return;
    }
    // An accepted caption removes an earlier refusal and repaints without it.
    if (!m_captionRefusal.isEmpty()) {
        m_captionRefusal.clear();
        update();
    }
    // captionChanged is emitted only when the stored caption really changes, so setting the same
    // text again emits nothing.
    const std::string before = code().Caption();
    code().SetCaption(text);
    if (code().Caption() != before) emit captionChanged(caption());
}

KdxBarcodeWidget::Density KdxBarcodeWidget::density() const { return Density(code().Density()); }
void KdxBarcodeWidget::setDensity(Density value) {
    // Relies on High..Low being contiguous; other values are ignored.
    if (value >= High && value <= Low) code().SetDensity(TDensity(value));
}

KdxBarcodeWidget::Direction KdxBarcodeWidget::direction() const { return Direction(code().Direction()); }
void KdxBarcodeWidget::setDirection(Direction value) {
    // Only the two known directions are passed on.
    if (value == Horizontal || value == Vertical) code().SetDirection(TDirection(value));
}

KdxBarcodeWidget::TextAlignment KdxBarcodeWidget::textAlignment() const {
    return TextAlignment(code().TextAlignment());
}
void KdxBarcodeWidget::setTextAlignment(TextAlignment value) {
    // Only txLeft and txDensity are passed on, as the only two members.
    if (value == txLeft || value == txDensity) code().SetAlignment(TAlignment(value));
}

bool KdxBarcodeWidget::autoSize() const { return code().AutoSize(); }
void KdxBarcodeWidget::setAutoSize(bool value) { code().SetAutoSize(value); }
bool KdxBarcodeWidget::border() const { return code().Border(); }
void KdxBarcodeWidget::setBorder(bool value) { code().SetBorder(value); }
bool KdxBarcodeWidget::controlChars() const { return code().ControlChars(); }
void KdxBarcodeWidget::setControlChars(bool value) { code().SetCtrlChar(value); }
bool KdxBarcodeWidget::showCtrlsChars() const { return code().ShowCtrlsChars(); }
void KdxBarcodeWidget::setShowCtrlsChars(bool value) { code().SetShowCtrlsChars(value); }
bool KdxBarcodeWidget::textOn() const { return code().TextOn(); }
void KdxBarcodeWidget::setTextOn(bool value) { code().SetTextOn(value); }
bool KdxBarcodeWidget::transparent() const { return code().Transparent(); }
void KdxBarcodeWidget::setTransparent(bool value) { code().SetTransparent(value); }
bool KdxBarcodeWidget::textAutosize() const { return code().TextAutosize(); }
void KdxBarcodeWidget::setTextAutosize(bool value) { code().SetTextAutoSize(value); }

// m_kordix exists before the body runs; the control is handed to the host before takeComponentFont
// reads its font.
KordixWidget::KordixWidget(QWidget* parent) : KdxBarcodeWidget(parent), m_kordix(std::make_unique<TKordix>(nullptr)) {
    setControl(m_kordix.get());
    takeComponentFont();
}

// The host lets go of the control before the control goes.
KordixWidget::~KordixWidget() { setControl(nullptr); }

// The settings belong to m_kordix, so every property setter changes the owned control directly.
TCode& KordixWidget::code() const { return m_kordix->Code(); }
TCustomControl& KordixWidget::component() const { return *m_kordix; }
QColor KordixWidget::barColor() const { return ToQColor(m_kordix->BarColor()); }
void KordixWidget::setBarColor(const QColor& value) { m_kordix->SetBarColor(ToTColor(value)); }
QColor KordixWidget::backColor() const { return ToQColor(m_kordix->BackColor()); }
void KordixWidget::setBackColor(const QColor& value) { m_kordix->SetBackColor(ToTColor(value)); }
const TFont& KordixWidget::componentFont() const { return m_kordix->Font(); }
const TKordix* KordixWidget::drawingControl() const { return m_kordix.get(); }
void KordixWidget::setComponentFont(const TFont& font) { m_kordix->SetFont(font); }

QRKordixWidget::QRKordixWidget(QWidget* parent)
    : KdxBarcodeWidget(parent), m_report(std::make_unique<TQRKordix>(nullptr)) {
    // Same order as KordixWidget: attach the component, then take its font.
    setControl(m_report.get());
    takeComponentFont();
}

// The host gives up the report before m_report destroys it.
QRKordixWidget::~QRKordixWidget() { setControl(nullptr); }

TCode& QRKordixWidget::code() const { return m_report->Code(); }
TCustomControl& QRKordixWidget::component() const { return *m_report; }
QColor QRKordixWidget::barColor() const { return ToQColor(m_report->BarColor()); }
void QRKordixWidget::setBarColor(const QColor& value) { m_report->SetBarColor(ToTColor(value)); }
QColor QRKordixWidget::backColor() const { return ToQColor(m_report->BackColor()); }
void QRKordixWidget::setBackColor(const QColor& value) { m_report->SetBackColor(ToTColor(value)); }
// The font is the inner barcode control's, which draws the text, not the report's own.
const TFont& QRKordixWidget::componentFont() const { return m_report->Barcode()->Font(); }
const TKordix* QRKordixWidget::drawingControl() const { return m_report->Barcode(); }
void QRKordixWidget::setComponentFont(const TFont& font) {
    m_report->Barcode()->SetFont(font);
    // The report is told through PropertiesChanged, since the font was set on its inner control
    // rather than through the report.
    m_report->PropertiesChanged(m_report.get());
}
