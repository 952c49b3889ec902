/*
 * Shows a platform TControl in a Qt widget by reparenting it onto a private TWindowHost whose
 * invalidations schedule a deferred flush. The flush processes the host's messages, collects
 * message boxes raised while drawing, resizes and repaints the widget, and reports a drawing
 * refusal afterwards. Painting copies the control's RGB raster surface; mouse events become the
 * control's press, move, release and double-click calls; a drag the control starts is followed
 * across widgets with an override cursor until release. Context menus are rebuilt as a QMenu from
 * the control's popup menu each time one is shown.
 */
#include "platform/qt/KdxControlHost.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <set>
#include <string>
#include <vector>

#include "platform/controls/Application.h"
#include "platform/controls/Controls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/qt/QtForms.h"
#include "platform/surfaces/RasterCanvas.h"

namespace kdx::qt {

namespace {
// Any other button maps to left; callers check Handled first, so only left, right and middle
// arrive here.
TMouseButton ButtonOf(Qt::MouseButton Button) {
    switch (Button) {
        case Qt::RightButton: return TMouseButton::mbRight;
        case Qt::MiddleButton: return TMouseButton::mbMiddle;
        default: return TMouseButton::mbLeft;
    }
}

// The keys and buttons held, as the platform's shift state.
TShiftState ShiftOf(const QMouseEvent& Event) {
    TShiftState s = 0;
    const Qt::KeyboardModifiers keys = Event.modifiers();
    if (keys & Qt::ShiftModifier) s |= ssShift;
    if (keys & Qt::AltModifier) s |= ssAlt;
    if (keys & Qt::ControlModifier) s |= ssCtrl;
    const Qt::MouseButtons buttons = Event.buttons();
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

bool Handled(Qt::MouseButton Button) {
    return Button == Qt::LeftButton || Button == Qt::RightButton || Button == Qt::MiddleButton;
}

// Hears of the menu and items that go while a menu is shown.
class MenuWatch : public TComponent {
public:
    MenuWatch() : TComponent(nullptr) {}
    void Watch(TComponent* C) { C->FreeNotification(this); }
    bool Gone(const TComponent* C) const { return FGone.count(C) > 0; }
    // Only the address is recorded; Gone compares against it and nothing dereferences it
    // afterwards.
    void Notification(TComponent* AComponent, TOperation Operation) override {
        if (Operation == TOperation::opRemove) FGone.insert(AComponent);
        TComponent::Notification(AComponent, Operation);
    }

private:
    std::set<const TComponent*> FGone;
};

void AddItems(QMenu& Menu, const std::vector<TMenuItem*>& Items, QHash<QAction*, TMenuItem*>& Actions,
              MenuWatch& Watch) {
    for (TMenuItem* item : Items) {
        // Items are watched before the visibility check, so even a hidden item is noticed if it
        // goes.
        Watch.Watch(item);
        if (!item->Visible()) continue;
        if (item->IsLine()) {
            Menu.addSeparator();
            continue;
        }
        QAction* action = nullptr;
        // An item with children becomes a submenu built recursively; only leaf items enter
        // Actions, since only they can be chosen.
        if (!item->Items().empty()) {
            QMenu* sub = Menu.addMenu(FromCp1252(item->Caption()));
            AddItems(*sub, item->Items(), Actions, Watch);
            action = sub->menuAction();
        } else {
            action = Menu.addAction(FromCp1252(item->Caption()));
            Actions.insert(action, item);
        }
        action->setObjectName(FromCp1252(item->Name()));
        action->setEnabled(item->Enabled());
        // An action is made checkable only when its item is checked.
        if (item->Checked()) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
}
}  // namespace

void ShowPopupMenu(TPopupMenu& Menu, const QPoint& At, QWidget* Parent) {
    // Watching the menu during DoPopup lets an OnPopup handler that frees it end the popup here.
    MenuWatch watch;
    watch.Watch(&Menu);
    // DoPopup runs before the QMenu is built, so changes its handler makes to the items are shown.
    Menu.DoPopup();
    if (watch.Gone(&Menu)) return;
    QMenu menu(Parent);
    menu.setObjectName(FromCp1252(Menu.Name()));
    QHash<QAction*, TMenuItem*> actions;
    AddItems(menu, Menu.Items(), actions, watch);
    if (menu.isEmpty()) return;
    // exec blocks until a choice or a dismissal; dismissal gives null, and an action missing from
    // Actions gives null as well.
    QAction* chosen = menu.exec(At);
    TMenuItem* item = chosen ? actions.value(chosen, nullptr) : nullptr;
    // An item freed while the menu was open is not clicked.
    if (item && !watch.Gone(item)) item->Click();
}

Qt::CursorShape CursorShape(int Cursor) {
    switch (Cursor) {
        case crNone: return Qt::BlankCursor;
        case crCross: return Qt::CrossCursor;
        case crIBeam: return Qt::IBeamCursor;
        case crSizeNESW: return Qt::SizeBDiagCursor;
        case crSizeNS: return Qt::SizeVerCursor;
        case crSizeNWSE: return Qt::SizeFDiagCursor;
        case crSizeWE: return Qt::SizeHorCursor;
        case crUpArrow: return Qt::UpArrowCursor;
        case crHourGlass: return Qt::WaitCursor;
        case crDrag: return Qt::DragMoveCursor;
        case crNoDrop:
        case crNo: return Qt::ForbiddenCursor;
        case crHSplit: return Qt::SplitHCursor;
        case crVSplit: return Qt::SplitVCursor;
        case crMultiDrag: return Qt::DragCopyCursor;
        case crSQLWait:
        case crAppStart: return Qt::BusyCursor;
        case crHelp: return Qt::WhatsThisCursor;
        case crHandPoint: return Qt::PointingHandCursor;
        case crSizeAll: return Qt::SizeAllCursor;
        // Any other cursor value gives the arrow.
        default: return Qt::ArrowCursor;
    }
}

KdxControlHost::KdxControlHost(TControl* control, QWidget* parent)
    : QWidget(parent), m_host(std::make_unique<TWindowHost>(nullptr)) {
    // paintEvent fills the whole widget, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // OnMouseMove runs whenever the mouse moves over the control.
    setMouseTracking(true);
    // Every invalidation of the hosted control only schedules a flush; the drawing happens later.
    m_host->OnInvalidate = [this](TControl*) { scheduleFlush(); };
    setControl(control);
}

KdxControlHost::~KdxControlHost() {
    // Cleared first so that returning the control to its previous parent, which invalidates it,
    // schedules no flush on a widget being destroyed.
    m_host->OnInvalidate = nullptr;
    setControl(nullptr);
}

void KdxControlHost::setControl(TControl* control) {
    if (control == m_control) return;
    // A drag in progress ends without a drop before the control leaves this host, which also
    // restores the cursor.
    if (m_control && m_control->Dragging()) endDrag(false);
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
    // Invalidations in one pass of the event loop share one zero-delay timer and so one flush; the
    // timer is bound to this widget and is dropped with it.
    if (m_flushPending) return;
    m_flushPending = true;
    QTimer::singleShot(0, this, [this] { flush(); });
}

void KdxControlHost::flush() {
    // Cleared first so an invalidation raised during the flush schedules another.
    m_flushPending = false;
    if (!m_control) return;
    // A refusal of the drawing is reported after the paint, once per message:
    // a modal box inside the paint would re-enter it, and one at every
    // repaint would never let the user go.
    std::vector<std::pair<std::string, std::string>> messages;
    // While the host processes its messages, boxes are collected instead of shown, each answered
    // IDOK so the drawing carries on.
    const auto old = Application.SetMessageSink([&](const std::string& Text, const std::string& Caption, int) {
        messages.emplace_back(Text, Caption);
        return IDOK;
    });
    const int paints = m_host->ProcessMessages();
    Application.SetMessageSink(old);
    // ProcessMessages returns the paints done; zero means nothing to update or report.
    if (paints == 0) return;
    m_paints += paints;
    // A paint may change the control's size, so the widget follows it.
    if (size() != QSize(m_control->Width(), m_control->Height())) resize(m_control->Width(), m_control->Height());
    update();
    // Only the last collected message is reported; a paint without one forgets the previous text
    // so a later recurrence is reported again.
    if (messages.empty())
        m_lastMessage.clear();
    else
        report(FromMessageText(messages.back().first), FromMessageText(messages.back().second));
    emit repainted();
}

void KdxControlHost::report(const QString& text, const QString& caption) {
    // Repeating the last text reports nothing, so a refusal at every repaint gives one signal and
    // at most one box.
    if (text == m_lastMessage) return;
    m_lastMessage = text;
    // Read now, so a later change of the setting does not affect a report already queued.
    const bool box = m_refusalMessageBox;
    // Deferred to the event loop so the signal and any modal box come after the paint, not inside
    // it.
    QTimer::singleShot(0, this, [this, text, caption, box] {
        emit drawingRefused(text);
        if (box) Application.MessageBox(text.toStdString(), caption.toStdString(), 0);
    });
}

QImage KdxControlHost::image() {
    // Flushes first so the pixels include every pending invalidation.
    flush();
    // Only a TCustomControl has a raster surface; other controls give a null image.
    auto* custom = dynamic_cast<TCustomControl*>(m_control);
    if (!custom) return {};
    const RasterCanvas& surface = custom->Surface();
    if (surface.Width() <= 0 || surface.Height() <= 0) return {};
    // Rows of Width * 3 bytes in RGB order; the QImage only wraps the surface's memory, so it is
    // copied before returning.
    const QImage view(surface.Data(), surface.Width(), surface.Height(), surface.Width() * 3, QImage::Format_RGB888);
    return view.copy();
}

QSize KdxControlHost::sizeHint() const {
    return m_control ? QSize(m_control->Width(), m_control->Height()) : QSize(0, 0);
}

void KdxControlHost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage pixels = image();
    // The window colour covers any part of the widget beyond the image.
    painter.fillRect(rect(), palette().window());
    if (!pixels.isNull()) painter.drawImage(0, 0, pixels);
}

void KdxControlHost::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (m_control && Handled(event->button())) {
        m_control->MousePressed(ButtonOf(event->button()), ShiftOf(*event), p.x(), p.y());
        // DragMode dmAutomatic: the press began a drag, over the control itself.
        if (m_control && m_control->Dragging()) dragTo(event->globalPosition().toPoint());
    }
    // clicked is emitted on every left press, with or without a control.
    if (event->button() == Qt::LeftButton) emit clicked();
}

void KdxControlHost::mouseMoveEvent(QMouseEvent* event) {
    if (!m_control) return;
    // During a drag, moves only update the drag target; the control gets no MouseMoved.
    if (m_control->Dragging()) return dragTo(event->globalPosition().toPoint());
    const QPoint p = event->position().toPoint();
    m_control->MouseMoved(ShiftOf(*event), p.x(), p.y());
}

void KdxControlHost::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_control) return;
    if (m_control->Dragging()) {
        // While dragging, only a left release drops; other releases are ignored, and the target is
        // updated to the release point first.
        if (event->button() != Qt::LeftButton) return;
        dragTo(event->globalPosition().toPoint());
        return endDrag(true);
    }
    const QPoint p = event->position().toPoint();
    if (Handled(event->button())) m_control->MouseReleased(ButtonOf(event->button()), ShiftOf(*event), p.x(), p.y());
}

void KdxControlHost::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (m_control && Handled(event->button())) {
        m_control->MouseDoubleClicked(ButtonOf(event->button()), ShiftOf(*event), p.x(), p.y());
        if (m_control && m_control->Dragging()) dragTo(event->globalPosition().toPoint());
    }
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}

void KdxControlHost::contextMenuEvent(QContextMenuEvent* event) {
    TPopupMenu* menu = m_control ? m_control->PopupMenu() : nullptr;
    // A control in design state never pops its menu automatically; the request then goes out as
    // contextMenuRequested.
    const bool designing = m_control && (m_control->ComponentState() & csDesigning);
    if (menu && menu->AutoPopup() && !designing) {
        menu->SetPopupComponent(m_control);
        ShowPopupMenu(*menu, event->globalPos(), this);
        return;
    }
    emit contextMenuRequested(event->globalPos());
}

namespace {
// The control a widget shows and the point At in its pixels: a barcode
// control's host, or a control of a form (the form itself between them).
TControl* ControlAt(QWidget* Widget, const QPoint& At, QPoint& Local) {
    // Walks from the widget under the point up through its parents; the first host or form met
    // decides.
    for (QWidget* w = Widget; w; w = w->parentWidget()) {
        if (auto* host = qobject_cast<KdxControlHost*>(w)) {
            if (!host->control()) return nullptr;
            Local = host->mapFromGlobal(At);
            return host->control();
        }
        if (auto* form = qobject_cast<FormWidget*>(w)) {
            // A widget the form maps to no control, or a control with no widget, counts as the
            // form itself.
            TControl* c = form->controlFor(Widget);
            QWidget* shown = c ? form->widgetFor(c) : nullptr;
            if (!shown) {
                c = &form->form();
                shown = form;
            }
            Local = shown->mapFromGlobal(At);
            return c;
        }
    }
    return nullptr;
}
}  // namespace

void KdxControlHost::dragTo(const QPoint& at) {
    if (!m_control || !m_control->Dragging()) return;
    // When widgetAt gives null, the top-level window's child lookup is tried, then the window
    // itself if the point lies inside it.
    QWidget* under = QApplication::widgetAt(at);
    if (!under) {
        QWidget* top = window();
        const QPoint inTop = top->mapFromGlobal(at);
        under = top->childAt(inTop);
        if (!under && top->rect().contains(inTop)) under = top;
    }
    QPoint local;
    TControl* target = under ? ControlAt(under, at, local) : nullptr;
    // local stays (0, 0) when there is no target.
    const bool accepted = m_control->DragTo(target, local.x(), local.y());
    // DragTo or its handlers may end the drag or remove the control; the cursor is then restored
    // without a drop.
    if (!m_control || !m_control->Dragging()) return endDrag(false);
    const QCursor cursor(CursorShape(accepted ? m_control->DragCursor() : crNoDrop));
    // The override is pushed once and changed afterwards, so the single restore in endDrag
    // balances it.
    if (m_dragCursorShown) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
        m_dragCursorShown = true;
    }
}

void KdxControlHost::endDrag(bool drop) {
    if (m_dragCursorShown) {
        // The override cursor is removed before the control's EndDrag runs.
        QGuiApplication::restoreOverrideCursor();
        m_dragCursorShown = false;
    }
    if (m_control) m_control->EndDrag(drop);
}

}  // namespace kdx::qt
