/*
 * Implements the controls: the type information that streams their properties, how a TControl
 * keeps its bounds and host, how raw mouse reports become MouseDown, Click, DblClick or the start
 * of a drag, and how a window host turns invalidations into paints. All controls share one
 * file-scope drag record, so there is at most one drag at a time; BeginDrag starts it, DragTo
 * moves it from target to target, and EndDrag closes it. A control reaches its host's paint queue
 * only while it is parented. ProcessMessages drains that queue, and PaintTo draws the surfaces of
 * the custom controls onto one image.
 */
#include "platform/controls/Controls.h"

#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/forms/Menus.h"
#include "platform/surfaces/RasterCanvas.h"

namespace kdx {

TScreen Screen;

// ---- Type information of cursors, drag modes and the events

namespace {
// The names of the standard cursors. crSize, the same number as crSizeAll,
// is read; a form is written with crSizeAll, the first name of the number.
constinit const TIdentMapEntry kCursorNames[] = {
    {crDefault, "crDefault"}, {crArrow, "crArrow"}, {crCross, "crCross"}, {crIBeam, "crIBeam"},
    {crSizeNESW, "crSizeNESW"}, {crSizeNS, "crSizeNS"}, {crSizeNWSE, "crSizeNWSE"}, {crSizeWE, "crSizeWE"},
    {crUpArrow, "crUpArrow"}, {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"}, {crNoDrop, "crNoDrop"},
    {crHSplit, "crHSplit"}, {crVSplit, "crVSplit"}, {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"},
    {crNo, "crNo"}, {crAppStart, "crAppStart"}, {crHelp, "crHelp"}, {crHandPoint, "crHandPoint"},
    {crSizeAll, "crSizeAll"}, {crNone, "crNone"}, {crSize, "crSize"},
};
// Listed in the order of TDragMode's values, so index 0 names dmManual and index 1 names
// dmAutomatic.
constexpr std::string_view kDragModeNames[] = {"dmManual", "dmAutomatic"};
}  // namespace

// The range matches int16_t TCursor; a value found in kCursorNames is written by its name.
constinit const TTypeInfo CursorTypeInfo{TTypeKind::tkInteger, "TCursor", {}, kCursorNames, -32768, 32767};
constinit const TTypeInfo DragModeTypeInfo{TTypeKind::tkEnumeration, "TDragMode", kDragModeNames};
constinit const TTypeInfo MouseEventTypeInfo{TTypeKind::tkMethod, "TMouseEvent"};
constinit const TTypeInfo MouseMoveEventTypeInfo{TTypeKind::tkMethod, "TMouseMoveEvent"};
constinit const TTypeInfo DragOverEventTypeInfo{TTypeKind::tkMethod, "TDragOverEvent"};
constinit const TTypeInfo DragDropEventTypeInfo{TTypeKind::tkMethod, "TDragDropEvent"};
constinit const TTypeInfo EndDragEventTypeInfo{TTypeKind::tkMethod, "TEndDragEvent"};

// ---- TControl

namespace {
// Each property writes through its setter, so a streamed Width goes through SetBounds, which
// clamps negative sizes and invalidates.
constinit const TPropInfo kControlProperties[] = {
    Published<&TControl::Left, &TControl::SetLeft>("Left", IntegerTypeInfo),
    Published<&TControl::Top, &TControl::SetTop>("Top", IntegerTypeInfo),
    Published<&TControl::Width, &TControl::SetWidth>("Width", IntegerTypeInfo),
    Published<&TControl::Height, &TControl::SetHeight>("Height", IntegerTypeInfo),
};
}  // namespace

constinit const TClassInfo TControl::ClassInfo =
    PersistentClassInfo<TControl>("TControl", TComponent::ClassInfo, kControlProperties);
constinit const TClassInfo TCustomControl::ClassInfo =
    PersistentClassInfo<TCustomControl>("TCustomControl", TControl::ClassInfo, {});

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

namespace {
// The one drag of the user-interface thread.
struct DragState {
    // nullptr means no drag; every query compares against this.
    TControl* Source = nullptr;
    TControl* Target = nullptr;  // the control under the mouse
    // These are the last position given to DragTo, reused for the dsDragLeave and for the drop.
    int X = 0, Y = 0;            // in the target's pixels
    // This is the target's answer from its last DragOver.
    bool Accepted = false;
};
DragState Drag;
}  // namespace

TControl::~TControl() {
    // A control that goes ends its part in a drag without a word.
    if (Drag.Source == this) Drag = DragState{};
    // The drag goes on without a target, so the next DragTo sends no dsDragLeave to the destroyed
    // control.
    if (Drag.Target == this) {
        Drag.Target = nullptr;
        Drag.Accepted = false;
    }
    // This takes the control out of the host's control and invalid lists, so ProcessMessages never
    // reaches it after destruction.
    SetParent(nullptr);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    AWidth = std::max(0, AWidth);
    AHeight = std::max(0, AHeight);
    // Only a change of size repaints; a move alone does not. Example: SetBounds(5, 5, -3, 20) on a
    // 0 x 20 control stores a width of 0 and a height of 20 and does not invalidate.
    const bool resized = AWidth != FWidth || AHeight != FHeight;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    if (resized) Invalidate();
}

// The early return keeps a control from being added to the same host twice. Detaching invalidates
// nothing, while attaching queues the first paint on the new host.
void TControl::SetParent(TWindowHost* Value) {
    if (Value == FParent) return;
    if (FParent) FParent->RemoveControl(this);
    FParent = Value;
    if (FParent) {
        FParent->AddControl(this);
        Invalidate();
    }
}

void TControl::Invalidate() {
    if (FParent) FParent->InvalidateControl(this);
}

void TControl::Refresh() {
    if (FParent) FParent->PaintControl(this);
}

// ---- The mouse

void TControl::MousePressed(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Designing()) return;
    // An automatic drag consumes the press: there is no MouseDown, and BeginDrag clears FClicked,
    // so no Click follows.
    if (Button == TMouseButton::mbLeft && FDragMode == TDragMode::dmAutomatic) {
        BeginDrag();
        return;
    }
    // Without csClickEvents, FClicked stays false and a release never clicks.
    if (Button == TMouseButton::mbLeft && (FControlStyle & csClickEvents)) FClicked = true;
    MouseDown(Button, Shift, X, Y);
}

void TControl::MouseDoubleClicked(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Designing()) return;
    // A control that takes no double clicks sees a second press.
    if (!(FControlStyle & csDoubleClicks)) return MousePressed(Button, Shift, X, Y);
    if (Button == TMouseButton::mbLeft && FDragMode == TDragMode::dmAutomatic) {
        BeginDrag();
        return;
    }
    // A double click does not set FClicked, so the release after it gives no second Click.
    if (Button == TMouseButton::mbLeft && (FControlStyle & csClickEvents)) DblClick();
    MouseDown(Button, Shift | ssDouble, X, Y);
}

void TControl::MouseReleased(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Designing()) return;
    // FClicked is cleared even when the release falls outside. Example: a release at X == Width()
    // is outside, so there is no Click, but MouseUp still runs.
    if (Button == TMouseButton::mbLeft && FClicked) {
        FClicked = false;
        if (X >= 0 && Y >= 0 && X < Width() && Y < Height()) Click();
    }
    MouseUp(Button, Shift, X, Y);
}

void TControl::MouseMoved(TShiftState Shift, int X, int Y) {
    if (Designing()) return;
    MouseMove(Shift, X, Y);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

// ---- Drag and drop

void TControl::BeginDrag() {
    // A drag of another control is cancelled first: its target hears dsDragLeave and its source
    // hears DoEndDrag(nullptr).
    if (Drag.Source && Drag.Source != this) Drag.Source->EndDrag(false);
    FClicked = false;
    Drag = DragState{this};
}

bool TControl::Dragging() const { return Drag.Source == this; }

TControl* TControl::DragSource() { return Drag.Source; }

bool TControl::DragAccepted() const { return Dragging() && Drag.Target && Drag.Accepted; }

bool TControl::DragTo(TControl* Target, int X, int Y) {
    if (!Dragging()) return false;
    if (Target != Drag.Target) {
        if (TControl* left = Drag.Target) {
            bool ignored = false;
            // The target is cleared before the handler runs, so a DragTo or EndDrag made inside
            // the handler sends no second dsDragLeave.
            Drag.Target = nullptr;
            Drag.Accepted = false;
            left->DragOver(this, Drag.X, Drag.Y, TDragState::dsDragLeave, ignored);
            if (!Dragging()) return false;  // a handler ended the drag
        }
    }
    // Example: after a leave, Drag.Target is nullptr, so a new control gets dsDragEnter; the same
    // control on the next call gets dsDragMove.
    const TDragState state = Target == Drag.Target ? TDragState::dsDragMove : TDragState::dsDragEnter;
    Drag.Target = Target;
    Drag.X = X;
    Drag.Y = Y;
    bool accept = false;
    if (Target) Target->DragOver(this, X, Y, state, accept);
    // A handler may end the drag or move it elsewhere; the answer then no longer holds, so this
    // returns false.
    if (!Dragging() || Drag.Target != Target) return false;
    Drag.Accepted = Target && accept;
    return Drag.Accepted;
}

void TControl::EndDrag(bool Drop) {
    if (!Dragging()) return;
    // The state is copied and reset before any handler runs, so handlers see Dragging() as false
    // and may start a new drag.
    const DragState d = Drag;
    Drag = DragState{};
    // A drop needs all three: Drop, a target, and that target's last acceptance.
    TControl* taken = Drop && d.Target && d.Accepted ? d.Target : nullptr;
    if (taken) {
        taken->DragDrop(this, d.X, d.Y);
    } else if (d.Target) {
        bool ignored = false;
        d.Target->DragOver(this, d.X, d.Y, TDragState::dsDragLeave, ignored);
    }
    DoEndDrag(taken, taken ? d.X : 0, taken ? d.Y : 0);
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
    // Accept is preset to true only when a handler exists, so a handler that leaves it unchanged
    // accepts.
    Accept = false;
    if (!OnDragOver) return;
    Accept = true;
    OnDragOver(this, Source, X, Y, State, Accept);
}

void TControl::DragDrop(TObject* Source, int X, int Y) {
    if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

void TControl::DoEndDrag(TObject* Target, int X, int Y) {
    if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

// ---- The popup menu

void TControl::SetPopupMenu(TPopupMenu* Value) {
    if (Value == FPopupMenu) return;
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = Value;
    if (Value) Value->FreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

// ---- TCustomControl

TCustomControl::TCustomControl(TComponent* AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<RasterCanvas>(0, 0)) {}

TCustomControl::~TCustomControl() = default;

TCanvas& TCustomControl::Canvas() { return *FCanvas; }

void TCustomControl::PaintWindow(TColor EraseColor) {
    // The window surface follows the control's size; a control that is not
    // opaque gets its background erased before it paints.
    if (FCanvas->Width() != Width() || FCanvas->Height() != Height())
        FCanvas->Resize(Width(), Height(), EraseColor);
    else if (!(FControlStyle & csOpaque))
        FCanvas->Clear(EraseColor);
    // Counts every paint, whether it comes from ProcessMessages or from Refresh.
    ++FPaintCount;
    Paint();
}

// ---- TWindowHost

TWindowHost::TWindowHost(TComponent* AOwner) : TComponent(AOwner) {}

TWindowHost::~TWindowHost() {
    // Controls owned elsewhere lose their window with the host.
    const std::vector<TControl*> controls = FControls;
    for (TControl* c : controls) c->SetParent(nullptr);
}

void TWindowHost::AddControl(TControl* Control) { FControls.push_back(Control); }

void TWindowHost::RemoveControl(TControl* Control) {
    FControls.erase(std::remove(FControls.begin(), FControls.end(), Control), FControls.end());
    // A detached control is dropped from the paint queue too.
    FInvalid.erase(std::remove(FInvalid.begin(), FInvalid.end(), Control), FInvalid.end());
}

void TWindowHost::InvalidateControl(TControl* Control) {
    // A control is queued once however often it is invalidated, but OnInvalidate runs on every
    // call.
    if (std::find(FInvalid.begin(), FInvalid.end(), Control) == FInvalid.end()) FInvalid.push_back(Control);
    if (OnInvalidate) OnInvalidate(Control);
}

void TWindowHost::PaintControl(TControl* Control) {
    // The control leaves the queue before painting, so a Paint that invalidates it queues it again
    // at the back.
    FInvalid.erase(std::remove(FInvalid.begin(), FInvalid.end(), Control), FInvalid.end());
    Control->PaintWindow(Color);
}

int TWindowHost::ProcessMessages() {
    // A control that keeps invalidating itself in Paint would loop forever on
    // a real message queue too; stop after a generous number of rounds.
    constexpr int kMaxPaints = 1000;
    int paints = 0;
    // Example: a control that invalidates itself in every Paint makes this return 1000 and stay
    // invalid.
    while (!FInvalid.empty() && paints < kMaxPaints) {
        PaintControl(FInvalid.front());
        ++paints;
    }
    return paints;
}

void TWindowHost::PaintTo(RasterCanvas& Target) {
    Target.Resize(ClientWidth, ClientHeight, Color);
    // Controls are drawn in the order they were added, so later ones cover earlier ones; a control
    // that is not a TCustomControl leaves the background showing.
    for (TControl* c : FControls) {
        if (auto* custom = dynamic_cast<TCustomControl*>(c)) Target.Draw(c->Left(), c->Top(), custom->Surface());
    }
}

bool TWindowHost::SavePng(const std::string& Path, std::string* Error) {
    // Pending paints run first, so the image shows current surfaces.
    ProcessMessages();
    RasterCanvas image(ClientWidth, ClientHeight, Color);
    PaintTo(image);
    return image.SavePng(Path, Error);
}

}  // namespace kdx
