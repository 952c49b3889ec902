#pragma once
// KdxControlHost: a Qt widget that shows one kdx control (TKordix, a report
// printable, any TCustomControl) in a real window. The control paints on its
// raster surface exactly as everywhere else; the widget shows those pixels
// unscaled and repaints whenever the control is invalidated (a settings
// change, a new font or colour, a resize).
//
// The user's mouse reaches the control as the platform's input (TControl::
// MousePressed and the others): its OnMouseDown, OnMouseMove, OnMouseUp,
// OnClick and OnDblClick run, a control with DragMode dmAutomatic is dragged
// onto the controls of other hosts (and of a FormWidget) with their
// OnDragOver and OnDragDrop and its own OnEndDrag, the cursor showing its
// DragCursor over a control that accepts the drop and crNoDrop elsewhere, and
// a click with the right button opens its PopupMenu as a QMenu. A control in
// the designer gets none of these; the widget's signals tell the designer.
//
// The widget does not own the control. While it shows it, the control sits
// on the widget's own window host; the control's previous host gets it back
// when the widget is destroyed or shows another control. The control must
// outlive the widget or be handed over with setControl(nullptr) first.

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {
class TControl;
class TPopupMenu;
class TWindowHost;
}  // namespace kdx

namespace kdx::qt {

// Shows Menu as a QMenu at the screen point At (over Parent's window) and
// returns once it is closed: OnPopup first, then the chosen item's Click.
// Menu's items as actions: separators for '-', submenus for items with
// items, checked and enabled as the items say, hidden ones left out.
void ShowPopupMenu(kdx::TPopupMenu& Menu, const QPoint& At, QWidget* Parent = nullptr);
// The Qt cursor shape of a platform cursor.
Qt::CursorShape CursorShape(int Cursor);

class KdxControlHost : public QWidget {
    Q_OBJECT

public:
    explicit KdxControlHost(kdx::TControl* control = nullptr, QWidget* parent = nullptr);
    ~KdxControlHost() override;

    kdx::TControl* control() const { return m_control; }
    // Shows another control (nullptr: none).
    void setControl(kdx::TControl* control);

    // Makes the control's pending paints now (normally the event loop does
    // it right after the invalidation) and follows its size.
    void flush();
    // The control's pixels as last painted, Width x Height.
    QImage image();
    // How often the control has been painted in this widget.
    int paintCount() const { return m_paints; }
    // The message with which the control refused its last paint; empty
    // once it paints without one.
    QString refusal() const { return m_lastMessage; }
    // Whether a refusal also goes to Application.MessageBox (a modal box
    // where the Qt front end is installed). On by default; off, the
    // drawingRefused signal is all a refusal raises.
    bool refusalMessageBox() const { return m_refusalMessageBox; }
    void setRefusalMessageBox(bool on) { m_refusalMessageBox = on; }

    QSize sizeHint() const override;

signals:
    void clicked();
    void doubleClicked();
    void contextMenuRequested(const QPoint& globalPos);
    // The control was painted again (after a change of its settings).
    void repainted();
    // The control refused to paint with this message (once per message,
    // from the event loop, not from inside a paint).
    void drawingRefused(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void scheduleFlush();
    void report(const QString& text, const QString& caption);
    // While the control is dragged: the mouse is at the screen point At.
    void dragTo(const QPoint& at);
    void endDrag(bool drop);

    kdx::TControl* m_control = nullptr;
    kdx::TWindowHost* m_previousHost = nullptr;
    std::unique_ptr<kdx::TWindowHost> m_host;
    bool m_flushPending = false;
    int m_paints = 0;
    QString m_lastMessage;  // a refusal shown once, not at every repaint
    bool m_refusalMessageBox = true;
    bool m_dragCursorShown = false;  // the drag's override cursor is set
};

}  // namespace kdx::qt

KDX_PUBLIC_END
