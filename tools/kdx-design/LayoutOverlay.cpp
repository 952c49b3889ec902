/*
 * Turns mouse and key input over the design view into TFormDesign selection and layout edits,
 * drawn as outlines and handles on a transparent layer that covers its parent and follows its
 * resizes. It keeps no positions of its own: it calls m_where for the components' pictures in view
 * pixels each time it paints or hit-tests. A left press starts one of four things: an add,
 * reported through addRequested; a handle grab on a selected picture; a pick of a component; or a
 * rubber band over the background. Once the mouse has moved three pixels, a press becomes a move
 * or a size, which the release turns into form units and applies as one undo step. Arrow keys
 * nudge the selection, or size it with Shift. Results leave through signals: selectionChanged,
 * layoutChanged, doubleClicked and contextMenuRequested.
 */
#include "tools/kdx-design/LayoutOverlay.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <exception>

namespace kdx::design {

namespace {
constexpr int kHandle = 6;          // a handle's side in pixels
constexpr int kOutline = 2;         // the selection outline stands off the picture
constexpr int kDragThreshold = 3;   // pixels the mouse moves before a press drags
const QColor kSelectionColor(0, 0, 160);
const QColor kOutlineColor(128, 128, 128);  // a printable's stored size

// The eight handles of a picture: where each is and the edges it moves.
std::vector<std::pair<QRect, unsigned>> Handles(const QRect& Picture) {
    // Handles sit on the outline two pixels outside the picture, centred on its corners and side
    // middles. For a picture at 10,10 sized 20x20, the outline runs from 8,8 to 31,31, and the
    // top-left handle is the 6x6 square at 5,5.
    const QRect o = Picture.adjusted(-kOutline, -kOutline, kOutline, kOutline);
    const int xs[] = {o.left(), o.center().x(), o.right()};
    const int ys[] = {o.top(), o.center().y(), o.bottom()};
    const unsigned ex[] = {deLeft, 0, deRight};
    const unsigned ey[] = {deTop, 0, deBottom};
    std::vector<std::pair<QRect, unsigned>> handles;
    // The centre cell (i = j = 1) is skipped, which leaves eight handles; edge flags are OR-ed, so
    // a corner moves two edges and a side middle moves one.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            if (i != 1 || j != 1)
                handles.push_back({QRect(xs[i] - kHandle / 2, ys[j] - kHandle / 2, kHandle, kHandle), ex[i] | ey[j]});
    return handles;
}

// A picture with its Edges moved by Delta pixels.
QRect Moved(const QRect& Picture, unsigned Edges, const QPoint& Delta) {
    QRect r = Picture;
    // Each edge is clamped so that it cannot pass the opposite one. With left 10, right 30 and
    // Delta.x 40, the left edge stops at 30 and the rectangle never turns inside out.
    if (Edges == deAll) return r.translated(Delta);
    if (Edges & deLeft) r.setLeft(std::min(r.left() + Delta.x(), r.right()));
    if (Edges & deRight) r.setRight(std::max(r.right() + Delta.x(), r.left()));
    if (Edges & deTop) r.setTop(std::min(r.top() + Delta.y(), r.bottom()));
    if (Edges & deBottom) r.setBottom(std::max(r.bottom() + Delta.y(), r.top()));
    return r;
}
}  // namespace

LayoutOverlay::LayoutOverlay(TFormDesign& Design, Pictures Where, QWidget* Parent)
    : QWidget(Parent), m_design(Design), m_where(std::move(Where)) {
    // Strong focus lets arrow keys reach the overlay; the filter on Parent keeps the overlay sized
    // to it; raise keeps it above sibling widgets so it receives the mouse first.
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(Parent->rect());
    Parent->installEventFilter(this);
    raise();
}

bool LayoutOverlay::eventFilter(QObject* Watched, QEvent* Event) {
    // The base result is returned, so the parent still handles its own resize.
    if (Watched == parent() && Event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(Watched, Event);
}

TComponent* LayoutOverlay::componentAt(const QPoint& Point) const {
    const auto pictures = m_where();
    // The search runs from the back, so where pictures overlap, the one listed last wins.
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it)
        if (it->second.contains(Point)) return it->first;
    return nullptr;
}

unsigned LayoutOverlay::handleAt(const QPoint& Point) const {
    // Only selected pictures offer handles. A handle's hit area is one pixel wider on each side
    // than the square drawn, and 0 means no handle.
    for (const auto& [component, picture] : m_where()) {
        if (!m_design.Selected(component)) continue;
        for (const auto& [rect, edges] : Handles(picture))
            if (rect.adjusted(-1, -1, 1, 1).contains(Point)) return edges;
    }
    return 0;
}

TDesignUnit LayoutOverlay::unit() const {
    // A drag or nudge is measured in the unit of the first selected component that has design
    // bounds, even when the selection mixes units.
    for (TComponent* c : m_design.Selection())
        if (HasDesignBounds(*c)) return DesignUnit(*c);
    return TDesignUnit::duPixels;
}

QRect LayoutOverlay::bandRect() const { return QRect(m_press, m_at).normalized(); }

void LayoutOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPoint delta = m_at - m_press;
    if (m_outlines) {
        painter.setPen(QPen(kOutlineColor, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The rectangle is shrunk by one pixel so that the one-pixel pen stays inside r.
        for (const QRect& r : m_outlines()) painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
    for (const auto& [component, picture] : m_where()) {
        if (!m_design.Selected(component)) continue;
        painter.setPen(kSelectionColor);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(picture.adjusted(-kOutline, -kOutline, kOutline - 1, kOutline - 1));
        const bool current = component == m_design.Current();
        for (const auto& handle : Handles(picture))
            painter.fillRect(handle.first, current ? kSelectionColor : QColor(Qt::gray));
        if (m_mode == Mode::Moving || m_mode == Mode::Sizing) {
            painter.setPen(QPen(kSelectionColor, 1, Qt::DashLine));
            // While dragging, the dashed rectangle previews where the picture will go, using the
            // same edge rule that release applies.
            painter.drawRect(Moved(picture, m_mode == Mode::Moving ? unsigned(deAll) : m_edges, delta));
        }
    }
    if (m_mode == Mode::Banding) {
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.setBrush(QColor(0, 0, 160, 24));
        painter.drawRect(bandRect());
    }
}

void LayoutOverlay::mousePressEvent(QMouseEvent* Event) {
    setFocus(Qt::MouseFocusReason);
    if (Event->button() != Qt::LeftButton) return;
    m_press = m_at = Event->position().toPoint();
    // A palette choice is used up by a single click, whatever lies under it.
    if (m_adding) {
        m_adding = false;
        m_mode = Mode::None;
        emit addRequested(m_press);
        return;
    }
    m_addToSelection = Event->modifiers() & Qt::ShiftModifier;
    // With Shift, handles are ignored, so a Shift click always toggles a component.
    m_edges = m_addToSelection ? 0 : handleAt(m_press);
    if (m_edges) {
        m_mode = Mode::Pressed;
        return;
    }
    TComponent* hit = componentAt(m_press);
    if (!hit) {
        // A click on empty space selects the band under it (or nothing when no background callback
        // is set) and starts a rubber band.
        if (!m_addToSelection) m_design.Select(m_background ? m_background(m_press) : nullptr);
        m_mode = Mode::Banding;
    } else if (m_addToSelection) {
        m_design.ToggleSelected(hit);
        m_mode = Mode::None;
    } else {
        if (!m_design.Selected(hit)) {
            m_design.Select(hit);
        } else {
            // Already selected: it becomes the current one, the others stay.
            m_design.ToggleSelected(hit);
            m_design.ToggleSelected(hit);
        }
        m_mode = Mode::Pressed;
    }
    emit selectionChanged();
    update();
}

void LayoutOverlay::mouseMoveEvent(QMouseEvent* Event) {
    if (m_mode == Mode::None) return;
    m_at = Event->position().toPoint();
    // The distance is Manhattan: a move of (2,1) totals 3 and starts a drag.
    if (m_mode == Mode::Pressed && (m_at - m_press).manhattanLength() >= kDragThreshold)
        m_mode = m_edges ? Mode::Sizing : Mode::Moving;
    update();
}

void LayoutOverlay::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || m_mode == Mode::None) return;
    m_at = Event->position().toPoint();
    const Mode mode = m_mode;
    m_mode = Mode::None;
    // This branch catches a release that arrives past the threshold with no move event before it.
    if (mode == Mode::Pressed && (m_at - m_press).manhattanLength() >= kDragThreshold)
        adjust(m_edges ? m_edges : unsigned(deAll), m_at - m_press);
    else if (mode == Mode::Moving) adjust(deAll, m_at - m_press);
    else if (mode == Mode::Sizing) adjust(m_edges, m_at - m_press);
    else if (mode == Mode::Banding && (m_at - m_press).manhattanLength() >= kDragThreshold) {
        // A click (no drag) keeps what the press selected.
        std::vector<TComponent*> touched;
        const QRect band = bandRect();
        for (const auto& [component, picture] : m_where())
            if (band.intersects(picture)) touched.push_back(component);
        // With Shift, the banded components join the current selection rather than replacing it.
        m_design.SelectAll(touched, m_addToSelection);
        emit selectionChanged();
    }
    update();
}

void LayoutOverlay::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    if (TComponent* hit = componentAt(Event->position().toPoint())) emit doubleClicked(hit);
}

void LayoutOverlay::contextMenuEvent(QContextMenuEvent* Event) {
    if (TComponent* hit = componentAt(Event->pos())) emit contextMenuRequested(hit, Event->globalPos());
}

void LayoutOverlay::keyPressEvent(QKeyEvent* Event) {
    int dx = 0, dy = 0;
    switch (Event->key()) {
        case Qt::Key_Left: dx = -1; break;
        case Qt::Key_Right: dx = 1; break;
        case Qt::Key_Up: dy = -1; break;
        case Qt::Key_Down: dy = 1; break;
        default: return QWidget::keyPressEvent(Event);
    }
    const double step = m_design.NudgeStep(unit());
    const bool size = Event->modifiers() & Qt::ShiftModifier;
    try {
        m_design.BeginChange(size ? "Size" : "Move");
        // Shift sizes the selection by moving only the right and bottom edges.
        m_design.AdjustSelection(size ? unsigned(deRight | deBottom) : unsigned(deAll), dx * step, dy * step);
        if (m_design.EndChange()) emit layoutChanged();
    } catch (const std::exception&) {
        m_design.EndChange();
    }
    update();
}

void LayoutOverlay::adjust(unsigned Edges, const QPoint& Pixels) {
    // A drag's distance in form units, to the finest step a pixel shows (a
    // tenth of a millimetre).
    const TDesignUnit u = unit();
    // Millimetres keep one decimal place and other units are whole. For example, 11 pixels at 4
    // pixels a millimetre is 2.75 mm, which is then kept to one decimal place.
    const int decimals = u == TDesignUnit::duMillimetres ? 1 : 0;
    const double dx = RoundToDecimals(Pixels.x() / PixelsPerUnit(u), decimals);
    const double dy = RoundToDecimals(Pixels.y() / PixelsPerUnit(u), decimals);
    try {
        m_design.BeginChange(Edges == deAll ? "Move" : "Size");
        m_design.AdjustSelection(Edges, dx, dy);
        if (m_design.EndChange()) emit layoutChanged();
    } catch (const std::exception&) {
        m_design.EndChange();
    }
}

}  // namespace kdx::design
