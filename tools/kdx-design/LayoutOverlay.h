#pragma once
// The layer over kdx design's view of a form that lays it out: it takes the
// mouse and the keys over the components' pictures and turns them into the
// form designer's calls (TFormDesign), and paints the selection with its
// eight handles, the rubber band and the outlines of a drag, over a dotted
// frame around each printable's stored size.
//
//   click            selects the component under the mouse (beside every
//                    picture: what Background names there, a band or the form)
//   Shift+click      adds it to the selection or takes it out
//   drag on nothing  a rubber band selects what it touches (Shift: adds)
//   drag a component moves the selection; drag a handle sizes it
//   palette, click   adds the palette's class where the mouse is
//   arrow keys       move the selection a grid step (the finest step when
//                    the grid is off); with Shift they size it
//
// Each drag or key press is one undo step.

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "platform/designer/FormDesign.h"

namespace kdx::design {

class LayoutOverlay : public QWidget {
    Q_OBJECT

public:
    // Where each laid-out component's picture is, in the overlay's pixels
    // (later ones on top).
    using Pictures = std::function<std::vector<std::pair<TComponent*, QRect>>()>;

    // Covers Parent (and follows its size).
    LayoutOverlay(TFormDesign& Design, Pictures Where, QWidget* Parent);

    // The component whose picture is under Point, or nullptr.
    TComponent* componentAt(const QPoint& Point) const;
    // The handle of a selected component under Point: the edges it moves
    // (deLeft ... of TDesignEdge), 0 when none.
    unsigned handleAt(const QPoint& Point) const;

    // What a click beside every picture selects (nullptr: the form).
    using Background = std::function<TComponent*(const QPoint&)>;
    void setBackground(Background Where) { m_background = std::move(Where); }

    // Rectangles drawn as thin dotted frames under the selection: each
    // printable's stored size, which its picture may outgrow.
    using Outlines = std::function<std::vector<QRect>()>;
    void setOutlines(Outlines Where) { m_outlines = std::move(Where); }

    // While on, the next click asks for a new component there (the
    // palette's choice) instead of selecting.
    void setAdding(bool On) { m_adding = On; }
    bool adding() const { return m_adding; }

signals:
    void addRequested(const QPoint& At);
    void selectionChanged();
    // The selection was moved or sized (one undo step).
    void layoutChanged();
    void doubleClicked(TComponent* Component);
    void contextMenuRequested(TComponent* Component, const QPoint& GlobalPos);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    enum class Mode { None, Pressed, Moving, Sizing, Banding };
    // The selection's edges moved by the mouse's pixels, in form units.
    void adjust(unsigned Edges, const QPoint& Pixels);
    TDesignUnit unit() const;
    QRect bandRect() const;

    TFormDesign& m_design;
    Pictures m_where;
    Background m_background;
    Outlines m_outlines;
    Mode m_mode = Mode::None;
    unsigned m_edges = 0;
    QPoint m_press, m_at;
    bool m_addToSelection = false;
    bool m_adding = false;
};

}  // namespace kdx::design
