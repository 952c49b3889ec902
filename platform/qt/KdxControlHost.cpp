#include "platform/qt/KdxControlHost.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/controls/Application.h"
#include "platform/controls/Controls.h"
#include "platform/qt/QtForms.h"
#include "platform/surfaces/RasterCanvas.h"

namespace kdx::qt {

namespace {
TMouseButton ButtonOf(Qt::MouseButton Button) {
    switch (Button) {
        case Qt::RightButton: return TMouseButton::mbRight;
        case Qt::MiddleButton: return TMouseButton::mbMiddle;
        default: return TMouseButton::mbLeft;
    }
}
}  // namespace

KdxControlHost::KdxControlHost(TControl* control, QWidget* parent)
    : QWidget(parent), m_host(std::make_unique<TWindowHost>(nullptr)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_host->OnInvalidate = [this](TControl*) { scheduleFlush(); };
    setControl(control);
}

KdxControlHost::~KdxControlHost() {
    m_host->OnInvalidate = nullptr;
    setControl(nullptr);
}

void KdxControlHost::setControl(TControl* control) {
    if (control == m_control) return;
    if (m_control) m_control->SetParent(m_previousHost);
    m_control = control;
    m_previousHost = nullptr;
    if (!m_control) return;
    m_previousHost = m_control->Parent();
    // Placing the control on the host invalidates it, which schedules the paint.
    m_control->SetParent(m_host.get());
    m_host->ClientWidth = m_control->Width();
    m_host->ClientHeight = m_control->Height();
    resize(m_control->Width(), m_control->Height());
}

void KdxControlHost::scheduleFlush() {
    if (m_flushPending) return;
    m_flushPending = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

void KdxControlHost::flush() {
    m_flushPending = false;
    if (!m_control) return;
    // A refusal of the drawing is reported after the paint, once per message:
    // a modal box inside the paint would re-enter it, and one at every
    // repaint would never let the user go.
    std::vector<std::pair<std::string, std::string>> messages;
    const auto old = Application.SetMessageSink([&](const std::string& Text, const std::string& Caption, int) {
        messages.emplace_back(Text, Caption);
        return IDOK;
    });
    const int paints = m_host->ProcessMessages();
    Application.SetMessageSink(old);
    if (paints == 0) return;
    m_paints += paints;
    if (size() != QSize(m_control->Width(), m_control->Height())) resize(m_control->Width(), m_control->Height());
    update();
    if (messages.empty())
        m_lastMessage.clear();
    else
        report(FromMessageText(messages.back().first), FromMessageText(messages.back().second));
    emit repainted();
}

void KdxControlHost::report(const QString& text, const QString& caption) {
    if (text == m_lastMessage) return;
    m_lastMessage = text;
    const bool box = m_refusalMessageBox;
    QTimer::singleShot(0, this, [this, text, caption, box] {
        emit drawingRefused(text);
        if (box) Application.MessageBox(text.toStdString(), caption.toStdString(), 0);
    });
}

QImage KdxControlHost::image() {
    flush();
    auto* custom = dynamic_cast<TCustomControl*>(m_control);
    if (!custom) return {};
    const RasterCanvas& surface = custom->Surface();
    if (surface.Width() <= 0 || surface.Height() <= 0) return {};
    const QImage view(surface.Data(), surface.Width(), surface.Height(), surface.Width() * 3, QImage::Format_RGB888);
    return view.copy();
}

QSize KdxControlHost::sizeHint() const {
    return m_control ? QSize(m_control->Width(), m_control->Height()) : QSize(0, 0);
}

void KdxControlHost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage pixels = image();
    painter.fillRect(rect(), palette().window());
    if (!pixels.isNull()) painter.drawImage(0, 0, pixels);
}

void KdxControlHost::mousePressEvent(QMouseEvent* event) {
    if (m_control) {
        const QPoint p = event->position().toPoint();
        m_control->MouseDown(ButtonOf(event->button()), 0, p.x(), p.y());
    }
    if (event->button() == Qt::LeftButton) emit clicked();
}

void KdxControlHost::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}

void KdxControlHost::contextMenuEvent(QContextMenuEvent* event) { emit contextMenuRequested(event->globalPos()); }

}  // namespace kdx::qt
