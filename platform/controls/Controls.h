#pragma once
// Visual controls without a GUI toolkit: TControl (bounds, parent, style,
// invalidation), TCustomControl (its own canvas and Paint), a window host that
// turns invalidations into Paint calls on raster surfaces, and Screen.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/graphics/Graphics.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// Control style flags (a set).
enum TControlStyleFlag : uint32_t {
    csAcceptsControls = 1,
    csCaptureMouse = 2,
    csClickEvents = 4,
    csOpaque = 8,
    csDoubleClicks = 16,
};
using TControlStyle = uint32_t;

enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
// Shift state flags (a set): the keys and mouse buttons held, and whether a
// button went down as the second click of a double click.
enum TShiftStateFlag : uint32_t {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};
using TShiftState = uint32_t;

// The platform's event types besides TNotifyEvent (Classes.h): a published
// method handling one has these parameters after the form's own object.
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
enum class TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
// Asked while Source is dragged over Sender: Accept (True when asked) says
// whether a drop would be taken.
using TDragOverEvent =
    std::function<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;
// The dragged control hears where the drag ended: Target nullptr (and X, Y
// 0) when nothing took the drop.
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, int X, int Y)>;

// Whether a press of the left button starts dragging the control.
enum class TDragMode : uint8_t { dmManual, dmAutomatic };

// A cursor: one of the platform's standard cursors (a front end shows its
// own shape for each), or a number a program gives its own cursors.
using TCursor = int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crSize = crSizeAll;

struct TTypeInfo;
// Type information of the properties and events above: a cursor is an
// integer of -32768 to 32767 written by its name where it has one
// (crHandPoint; crSizeAll for crSize too).
extern const TTypeInfo CursorTypeInfo;
extern const TTypeInfo DragModeTypeInfo;
extern const TTypeInfo MouseEventTypeInfo;
extern const TTypeInfo MouseMoveEventTypeInfo;
extern const TTypeInfo DragOverEventTypeInfo;
extern const TTypeInfo DragDropEventTypeInfo;
extern const TTypeInfo EndDragEventTypeInfo;

constexpr TColor clBtnFace = RGB(0xF0, 0xF0, 0xF0);

class TWindowHost;
class TPopupMenu;  // platform/forms/Menus.h
// The concrete surface of a control's window (platform/surfaces/RasterCanvas.h);
// users of the control need not know it.
class RasterCanvas;

// Publishes Left, Top, Width and Height; the mouse and drag events, the drag
// cursor and mode and the popup menu are a control's for its subclasses to
// publish.
class TControl : public TComponent {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    // A change of size repaints the control (negative sizes count as 0).
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    TWindowHost* Parent() const { return FParent; }
    void SetParent(TWindowHost* Value);
    // A control has a window while it sits on a host.
    bool HandleAllocated() const { return FParent != nullptr; }

    TControlStyle ControlStyle() const { return FControlStyle; }
    void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }

    // Marks the control for painting; a control without a window has nothing
    // to repaint. Refresh paints at once.
    void Invalidate();
    void Refresh();

    // ---- The mouse. A toolkit front end reports what the user does with
    // the mouse over the control (X, Y in the control's pixels; Shift: the
    // keys and buttons held once the button went down or up), and the
    // platform turns it into the control's calls, as its message handling
    // does: a press of the left button starts a drag when DragMode is
    // dmAutomatic (and nothing else), else MouseDown; a release MouseUp,
    // after Click when the left button went down and up over the control; a
    // double click DblClick (left button) and MouseDown with ssDouble. A
    // control in the designer gets none of them (the designer handles the
    // mouse).
    void MousePressed(TMouseButton Button, TShiftState Shift, int X, int Y);
    void MouseDoubleClicked(TMouseButton Button, TShiftState Shift, int X, int Y);
    void MouseReleased(TMouseButton Button, TShiftState Shift, int X, int Y);
    void MouseMoved(TShiftState Shift, int X, int Y);

    // The control's handling; the defaults raise the events.
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void Click();
    virtual void DblClick();
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

    // ---- Drag and drop between controls, one drag at a time. BeginDrag
    // makes the control the dragged one (DragMode dmAutomatic does it at a
    // press of the left button). While it is dragged, the front end tells
    // where the mouse is with DragTo (the control under it, or nullptr, with
    // X, Y in that control's pixels): the control left hears dsDragLeave,
    // the one entered dsDragEnter, then dsDragMove, each through DragOver.
    // EndDrag(true) drops on the control under the mouse when it accepted
    // (DragDrop), EndDrag(false) cancels (the control under the mouse hears
    // dsDragLeave); then the dragged control hears DoEndDrag with the target
    // that took the drop (nullptr and 0, 0 when none did).
    TCursor DragCursor() const { return FDragCursor; }
    void SetDragCursor(TCursor Value) { FDragCursor = Value; }
    TDragMode DragMode() const { return FDragMode; }
    void SetDragMode(TDragMode Value) { FDragMode = Value; }
    void BeginDrag();
    bool Dragging() const;
    // The control being dragged, or nullptr.
    static TControl* DragSource();
    // Returns whether Target accepts a drop there.
    bool DragTo(TControl* Target, int X, int Y);
    // Whether the control under the mouse accepts the drop (false when none).
    bool DragAccepted() const;
    void EndDrag(bool Drop);
    // A target's handling: Accept is false unless OnDragOver says otherwise
    // (it is True when asked); DragDrop raises OnDragDrop.
    virtual void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept);
    virtual void DragDrop(TObject* Source, int X, int Y);
    // The dragged control's handling of the end; raises OnEndDrag.
    virtual void DoEndDrag(TObject* Target, int X, int Y);
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;

    // The menu a click with the right button opens over the control (when
    // its AutoPopup is set), or nullptr. A reference: the menu belongs to
    // the form, and its removal clears it.
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* Value);

    void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
    TControlStyle FControlStyle = csCaptureMouse | csClickEvents | csDoubleClicks;

private:
    friend class TWindowHost;
    virtual void PaintWindow(TColor EraseColor) = 0;
    bool Designing() const { return (ComponentState() & csDesigning) != 0; }

    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TWindowHost* FParent = nullptr;
    TCursor FDragCursor = crDrag;
    TDragMode FDragMode = TDragMode::dmManual;
    TPopupMenu* FPopupMenu = nullptr;
    bool FClicked = false;  // the left button went down over the control
};

// A control that paints itself on its own canvas in Paint.
class TCustomControl : public TControl {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;

    // The control's window surface, Width x Height pixels once painted.
    TCanvas& Canvas();
    const RasterCanvas& Surface() const { return *FCanvas; }
    int PaintCount() const { return FPaintCount; }

protected:
    virtual void Paint() {}

private:
    void PaintWindow(TColor EraseColor) override;

    std::unique_ptr<RasterCanvas> FCanvas;
    int FPaintCount = 0;
};

// The window of a form: its controls' invalidations become Paint calls when
// messages are processed, and the whole form can be captured as an image.
class TWindowHost : public TComponent {
public:
    explicit TWindowHost(TComponent* AOwner);
    ~TWindowHost() override;

    TColor Color = clBtnFace;
    // Runs when a control on the host becomes invalid: a toolkit window
    // schedules its repaint through it.
    std::function<void(TControl* Control)> OnInvalidate;
    int ClientWidth = 400;
    int ClientHeight = 300;

    const std::vector<TControl*>& Controls() const { return FControls; }
    // Paints every invalid control (a paint that resizes a control makes it
    // invalid again); returns the number of paints made.
    int ProcessMessages();
    // Paints Control now.
    void PaintControl(TControl* Control);
    // The form with its controls at their positions.
    void PaintTo(RasterCanvas& Target);
    bool SavePng(const std::string& Path, std::string* Error = nullptr);

private:
    friend class TControl;
    void AddControl(TControl* Control);
    void RemoveControl(TControl* Control);
    void InvalidateControl(TControl* Control);

    std::vector<TControl*> FControls;
    std::vector<TControl*> FInvalid;
};

// The screen: its resolution for scaling printed output.
class TScreen {
public:
    static constexpr int DefaultPixelsPerInch = 96;
    int PixelsPerInch = DefaultPixelsPerInch;
};
extern TScreen Screen;

}  // namespace kdx

KDX_PUBLIC_END
