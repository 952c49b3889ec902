/*
 * The design view's zoom and rulers: ZoomView puts the content widget into a graphics scene
 * through a proxy and scales the whole scene with one transform, while two Ruler children sit in
 * the margins it leaves along the top and the left. A ruler keeps no copy of the view's state: on
 * each paint it asks the view for its zoom, its content and where a stretch of content shows
 * (shownRect). placeRulers sets the rulers' geometry and repaints them after a resize, a zoom, new
 * stretches or a change of the content's size, and a scroll only repaints them. With no content or
 * no stretches, a ruler draws only its edge line.
 */
#include "tools/kdx-design/ZoomView.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace kdx::design {

namespace {
// Also the width of the viewport margins that the constructor leaves for the rulers.
constexpr int kRulerSize = 20;  // pixels across a ruler
// 96 pixels per inch over 25.4 mm per inch: about 3.78 pixels per millimetre at zoom 1.
constexpr double kPixelsPerMillimetre = 96.0 / 25.4;
// Least room between two ticks, and between two numbers, on screen.
constexpr double kLeastTickGap = 4, kLeastNumberGap = 32;
}  // namespace

// A ruler beside the view: a tick each millimetre (or fewer when they would
// crowd), a longer one each 5 mm, and a number each 10 mm (or 20, 50).
class Ruler : public QWidget {
public:
    // A child of the view itself, not of its viewport, so it stands in the margin and does not
    // scroll with the scene.
    Ruler(Qt::Orientation Along, ZoomView& View) : QWidget(&View), m_along(Along), m_view(View) {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }
    // Called on every paint, so the ticks follow the window's current layout without being set
    // again; an empty function draws no ticks.
    ZoomView::Stretches Stretches;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const bool across = m_along == Qt::Horizontal;
        const int size = across ? height() : width();
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawLine(across ? QLine(0, size - 1, width(), size - 1) : QLine(size - 1, 0, size - 1, height()));
        if (!Stretches || !m_view.content()) return;
        // Tick step: the finest of 1, 2, 5 and 10 mm that is at least kLeastTickGap on screen; at
        // zoom 0.5 (about 1.89 px per mm) 1 mm and 2 mm are too close, so a tick falls every 5 mm.
        const double perMm = kPixelsPerMillimetre * m_view.zoom();
        double step = 1;
        for (double s : {1.0, 2.0, 5.0, 10.0})
            if (s * perMm >= kLeastTickGap) {
                step = s;
                break;
            }
        // Numbering: at zoom 0.5 10 mm is about 18.9 px, under kLeastNumberGap, so numbers fall
        // every 20 mm; at zoom 1 10 mm is about 37.8 px, so every 10 mm.
        int numbers = 10;
        for (int n : {10, 20, 50, 100})
            if (n * perMm >= kLeastNumberGap) {
                numbers = n;
                break;
            }
        QFont font = painter.font();
        font.setPixelSize(9);
        painter.setFont(font);
        for (const ZoomView::Stretch& s : Stretches()) {
            const QRect shown =
                m_view.shownRect(across ? QRect(s.Start, 0, s.Length, 1) : QRect(0, s.Start, 1, s.Length));
            const int start = across ? shown.left() : shown.top();
            // The stretch's length in millimetres, from its unzoomed pixels; the ticks count from
            // its start as shown on screen.
            const double length = s.Length / kPixelsPerMillimetre;
            // The small allowance keeps the last tick when the length lands a hair below a whole
            // step.
            for (int i = 0; i * step <= length + 1e-9; ++i) {
                const double mm = i * step;
                const int at = start + static_cast<int>(std::lround(mm * perMm));
                // Skipped, not stopped, since a stretch may begin off the ruler to the left or
                // above it.
                if (at < 0 || at > (across ? width() : height())) continue;
                const int whole = static_cast<int>(std::lround(mm));
                const bool number = whole % numbers == 0;
                // With kRulerSize 20: 10 pixels for a numbered tick, 6 for each 5 mm, 4 otherwise.
                const int tick = number ? size / 2 : whole % 5 == 0 ? size / 3 : size / 5;
                if (across)
                    painter.drawLine(at, size - tick, at, size - 1);
                else
                    painter.drawLine(size - tick, at, size - 1, at);
                if (!number) continue;
                const QString text = QString::number(whole);
                if (across) {
                    painter.drawText(at + 2, 0, 40, size / 2 + 2, Qt::AlignLeft | Qt::AlignVCenter, text);
                } else {
                    // On the left ruler the text is turned a quarter turn so it reads upward and
                    // ends 2 pixels above its tick.
                    painter.save();
                    painter.translate(0, at - 2);
                    painter.rotate(-90);
                    painter.drawText(0, 0, 40, size / 2 + 2, Qt::AlignLeft | Qt::AlignVCenter, text);
                    painter.restore();
                }
            }
        }
    }

private:
    Qt::Orientation m_along;
    ZoomView& m_view;
};

ZoomView::ZoomView(QWidget* Parent) : QGraphicsView(Parent) {
    // The scene's parent is the view, so it is deleted with the view.
    setScene(new QGraphicsScene(this));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A new zoom keeps the corner in view where it was (the page's top left
    // stays put), not the middle.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    // Leaves the room the rulers take; placeRulers puts them into it.
    setViewportMargins(kRulerSize, kRulerSize, 0, 0);
    m_top = new Ruler(Qt::Horizontal, *this);
    m_top->setObjectName(QStringLiteral("rulerTop"));
    m_left = new Ruler(Qt::Vertical, *this);
    m_left->setObjectName(QStringLiteral("rulerLeft"));
}

void ZoomView::setContent(QWidget* Content) {
    // Deletes the proxy before this one along with the widget it showed.
    clearContent();
    m_proxy = scene()->addWidget(Content);
    m_proxy->setPos(0, 0);
    // Keeps the scene rect at the proxy's size so the scroll range matches the content, then
    // places the rulers; it runs at once and on every geometry change of the proxy.
    const auto follow = [this] {
        if (m_proxy) scene()->setSceneRect(QRectF(QPointF(0, 0), m_proxy->size()));
        placeRulers();
    };
    connect(m_proxy, &QGraphicsWidget::geometryChanged, this, follow);
    follow();
}

void ZoomView::clearContent() {
    delete m_proxy;  // and the widget it shows
    m_proxy = nullptr;
}

QWidget* ZoomView::content() const { return m_proxy ? m_proxy->widget() : nullptr; }

void ZoomView::setZoom(double Factor) {
    const double z = std::clamp(Factor, kLeastZoom, kMostZoom);
    // Returns early only when both the stored zoom and the transform's scale already match, so a
    // transform changed elsewhere is set back; setZoom(5) gives 4.0.
    if (z == m_zoom && transform().m11() == z) return;
    m_zoom = z;
    setTransform(QTransform::fromScale(z, z));
    placeRulers();
    emit zoomChanged(z);
}

double ZoomView::fitZoom() const {
    const QWidget* c = content();
    if (!c || c->width() <= 0 || c->height() <= 0) return 1.0;
    // The room the viewport can have, less one ruler's width each way.
    const QSize room = maximumViewportSize() - QSize(kRulerSize, kRulerSize);
    // The smaller ratio, so both sides fit: room 800x600 and content 400x600 give min(2, 1) = 1.
    const double z = std::min(static_cast<double>(room.width()) / c->width(),
                              static_cast<double>(room.height()) / c->height());
    return std::clamp(z, kLeastZoom, kMostZoom);
}

void ZoomView::setStretches(Stretches Across, Stretches Down) {
    m_top->Stretches = std::move(Across);
    m_left->Stretches = std::move(Down);
    placeRulers();
}

// The top left goes through the view's transform and scroll position; the size scales by the zoom
// alone, so 100 content pixels at zoom 2 show as 200.
QRect ZoomView::shownRect(const QRect& ContentRect) const {
    const QPoint topLeft = mapFromScene(QPointF(ContentRect.topLeft()));
    return QRect(topLeft, QSize(static_cast<int>(std::lround(ContentRect.width() * m_zoom)),
                                static_cast<int>(std::lround(ContentRect.height() * m_zoom))));
}

void ZoomView::resizeEvent(QResizeEvent* Event) {
    QGraphicsView::resizeEvent(Event);
    placeRulers();
}

// The rulers stay where they are, but their ticks follow the content, so they repaint.
void ZoomView::scrollContentsBy(int DX, int DY) {
    QGraphicsView::scrollContentsBy(DX, DY);
    m_top->update();
    m_left->update();
}

void ZoomView::placeRulers() {
    // The viewport's geometry already allows for the margins, so the rulers go just above it and
    // just left of it.
    const QRect port = viewport()->geometry();
    m_top->setGeometry(port.left(), port.top() - kRulerSize, port.width(), kRulerSize);
    m_left->setGeometry(port.left() - kRulerSize, port.top(), kRulerSize, port.height());
    m_top->update();
    m_left->update();
}

}  // namespace kdx::design
