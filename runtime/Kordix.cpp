#include <cmath>

#include "platform/controls/Printers.h"
#include "platform/forms/Menus.h"
#include "runtime/FieldData.h"
#include "runtime/Kdx.h"
#include "runtime/KdxData.h"
#include "runtime/Round.h"
#include "runtime/Symbologies.h"

namespace kdx {

namespace {
constexpr int kDefaultPrintQuality = 300;

// The printer's resolution in dots per inch: its print quality, or the
// default when there is no device mode or the quality is one of the negative
// quality codes rather than a resolution.
int PrinterResolution() {
    const DEVMODE* mode = Printer().DeviceMode();
    if (!mode || mode->dmPrintQuality <= 0) return kDefaultPrintQuality;
    return mode->dmPrintQuality;
}
}  // namespace

namespace {
// The control's drag cursor and mode and its mouse and drag events (the
// platform's, with their defaults: crDrag, dmManual), then its own defaults
// for Height, Top and Left (Width has none), the barcode's properties and,
// last, the control's popup menu. Left, Top, Width and Height stay where the
// control publishes them: a redeclared entry keeps its place.
constinit const TPropInfo kKordixProperties[] = {
    Published<&TControl::DragCursor, &TControl::SetDragCursor>("DragCursor", CursorTypeInfo, crDrag),
    Published<&TControl::DragMode, &TControl::SetDragMode>("DragMode", DragModeTypeInfo, TDragMode::dmManual),
    PublishedEvent<&TControl::OnDragDrop>("OnDragDrop", DragDropEventTypeInfo),
    PublishedEvent<&TControl::OnDragOver>("OnDragOver", DragOverEventTypeInfo),
    PublishedEvent<&TControl::OnEndDrag>("OnEndDrag", EndDragEventTypeInfo),
    PublishedEvent<&TControl::OnMouseDown>("OnMouseDown", MouseEventTypeInfo),
    PublishedEvent<&TControl::OnMouseMove>("OnMouseMove", MouseMoveEventTypeInfo),
    PublishedEvent<&TControl::OnMouseUp>("OnMouseUp", MouseEventTypeInfo),
    PublishedEvent<&TControl::OnClick>("OnClick"),
    PublishedEvent<&TControl::OnDblClick>("OnDblClick"),
    Published<&TControl::Height, &TControl::SetHeight>("Height", IntegerTypeInfo, 50),
    Published<&TControl::Top, &TControl::SetTop>("Top", IntegerTypeInfo, 0),
    Published<&TControl::Left, &TControl::SetLeft>("Left", IntegerTypeInfo, 0),
    PublishedObject("Code", TCode::ClassInfo,
                    [](TPersistent& o) -> TPersistent* { return &static_cast<TKordix&>(o).Code(); }),
    Published<&TKordix::BackColor, &TKordix::SetBackColor>("BackColor", ColorTypeInfo),
    Published<&TKordix::BarColor, &TKordix::SetBarColor>("BarColor", ColorTypeInfo),
    PublishedObject("Font", TFont::ClassInfo,
                    [](TPersistent& o) -> TPersistent* { return &static_cast<TKordix&>(o).Font(); }),
    Published<&TKordix::Visible, &TKordix::Visible>("Visible", BooleanTypeInfo, true),
    Published<&TKordix::GetDataField, &TKordix::SetDataField>("DataField", StringTypeInfo),
    PublishedComponent<&TKordix::GetDataSource, &TKordix::SetDataSource>("DataSource", TDataSource::ClassInfo),
    PublishedComponent<&TControl::PopupMenu, &TControl::SetPopupMenu>("PopupMenu", TPopupMenu::ClassInfo),
};
}  // namespace

constinit const TClassInfo TKordix::ClassInfo =
    ComponentClassInfo<TKordix>("TKordix", TCustomControl::ClassInfo, kKordixProperties);

TKordix::TKordix(TComponent* AOwner) : TCustomControl(AOwner) {
    FFont.OnChange = [this](TObject* Sender) { PropertiesChanged(Sender); };
    FCode = std::make_shared<TCode>();
    FDataLink = std::make_unique<TFieldDataLink>();
    FDataLink->OnDataChange = [this](TObject* Sender) { DataChange(Sender); };
    FCode->OnChange = [this](TObject* Sender) { PropertiesChanged(Sender); };
    FCode->SetCode(TBarCodeType::Codabar);
    FCode->SetCaption("123456");
    FCode->SetAutoSize(true);
    FCode->SetTextAutoSize(false);
    FCode->SetDensity(TDensity::High);
    FCode->SetBorder(false);
    FCode->SetCtrlChar(true);
    FCode->SetTransparent(false);
    FCode->SetDirection(TDirection::Horizontal);
    FCode->SetAlignment(TAlignment::txLeft);
    SetWidth(100);
    SetHeight(50);
    SetTop(0);
    SetLeft(0);
    Visible = true;
    SetBackColor(clWhite);
    SetBarColor(clBlack);
    FCode->SetTextOn(true);
    FFont.SetName("Arial");
}

TKordix::~TKordix() {
    FDataLink->OnDataChange = nullptr;
    FDataLink->SetFieldName("");
    FDataLink.reset();
    FFont.OnChange = nullptr;
    // The settings object may outlive the control (shared with a wrapper).
    FCode->OnChange = nullptr;
}

void TKordix::Paint() {
    // With AutoSize the control takes the length of its symbol; a drawing
    // that stopped at a message or was skipped leaves the size as it is.
    if (!Draw(Canvas(), 0, 0, 1.0)) return;
    SetHeight(CodeHeight);
    SetWidth(CodeWidth);
}

void TKordix::PrintBarCode(int X, int Y) {
    const int factor = PrinterResolution() / Screen.PixelsPerInch;
    DrawBarCode(Printer().Canvas(), X, Y, static_cast<double>(factor));
}

void TKordix::DBC(TCanvas& ACanvas, int X, int Y) {
    DrawBarCode(ACanvas, X, Y, static_cast<double>(PrinterResolution()) / Screen.PixelsPerInch);
}

void TKordix::SetCode(const TCode& Value) {
    FCode->Assigne(Value);
    if (Value.Symbology() == TBarCodeType::EAN_13) FCode->SetAlignment(TAlignment::txDensity);
    Invalidate();
}

void TKordix::SetFont(const TFont& Value) {
    if (&Value == &FFont) return;
    FFont.Assign(Value);
    Canvas().Font.Assign(FFont);
    Refresh();
}

std::string TKordix::GetDataField() const { return FDataLink->FieldName(); }

void TKordix::SetDataField(const std::string& Value) { FDataLink->SetFieldName(Value); }

TDataSource* TKordix::GetDataSource() const { return FDataLink->DataSource(); }

void TKordix::SetDataSource(TDataSource* Value) {
    FDataLink->SetDataSource(Value);
    if (Value) Value->FreeNotification(this);
}

// A field's value goes through FieldBarcodeData, the one path from a record
// to barcode data: UTF-8 database text becomes Windows-1252, and a value
// that gives no data is refused at the next drawing rather than drawn as
// something else.
void TKordix::DataChange(TObject*) {
    std::string problem, data;
    if (const TField* field = FDataLink->Field())
        problem = FieldBarcodeData(*field, data);
    else
        data = GetFieldText();
    if (problem != FDataProblem) {
        FDataProblem = std::move(problem);
        Invalidate();
    }
    if (FDataProblem.empty()) FCode->SetCaption(data);
}

std::string TKordix::GetFieldText() const {
    if (const TField* field = FDataLink->Field()) return field->DisplayText();
    if (!(ComponentState() & csDesigning)) return "123";
    return std::string(RulesOf(FCode->Symbology()).DesignText);
}

void TKordix::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && FDataLink && AComponent &&
        AComponent == static_cast<TComponent*>(FDataLink->DataSource()))
        SetDataSource(nullptr);
}

void TKordix::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TKordix::PropertiesChanged(TObject*) {
    ++FChangeCount;
    if (FCode->Transparent())
        FControlStyle &= ~static_cast<uint32_t>(csOpaque);
    else
        FControlStyle |= csOpaque;
    Invalidate();
}

void TKordix::SetBackColor(TColor Value) {
    FBackColor = Value;
    Invalidate();
}

void TKordix::SetBarColor(TColor Value) {
    FBarColor = Value;
    Invalidate();
}

void TKordix::SetBarWidths(const TBarWidths& Value) {
    FBarWidths = Value;
    Invalidate();
}

// ---- Element primitives

namespace {
// The element rectangle of n modules at the current position; Skip is the
// part of the bar length left out next to CurY (horizontal) or CurX.
TRect ElementRect(TDirection Dir, int n, int Skip) {
    if (Dir == TDirection::Horizontal)
        return Rect(CurX, CurY + Skip, CurX + n * ModulWidth, CurY + ModulHeight);
    return Rect(CurX + Skip, CurY, CurX + ModulHeight, CurY - n * ModulWidth);
}
}  // namespace

void TKordix::Lin(TCanvas& ACanvas, TDirection Dir, char C) {
    const int n = BarModules(C);
    ACanvas.Brush.SetColor(FBarColor);
    Rec = ReducedBar(ElementRect(Dir, n, 0), Dir);
    ACanvas.FillRect(Rec);
    Advance(Dir, n);
}

void TKordix::LinS(TCanvas& ACanvas, TDirection Dir, char C) {
    const int n = BarModules(C);
    ACanvas.Brush.SetColor(FBarColor);
    Rec = ReducedBar(ElementRect(Dir, n, ShortBarSkip(ModulHeight)), Dir);
    ACanvas.FillRect(Rec);
    Advance(Dir, n);
}

void TKordix::Spc(TCanvas& ACanvas, TDirection Dir, char C) {
    const int n = SpaceModules(C);
    if (!FCode->Transparent()) {
        ACanvas.Brush.SetColor(FBackColor);
        Rec = ElementRect(Dir, n, 0);
        ACanvas.FillRect(Rec);
    }
    Advance(Dir, n);
}

void DrawTwoWidthElement(TKordix& K, TCanvas& ACanvas, TDirection Dir, bool Bar, bool Wide, int WideModules) {
    if (!Wide || WideWidth == 0) {
        const int n = Wide ? WideModules : 1;
        if (Bar)
            K.Lin(ACanvas, Dir, static_cast<char>('A' + n - 1));
        else
            K.Spc(ACanvas, Dir, static_cast<char>('1' + n - 1));
        return;
    }
    const TRect r = Dir == TDirection::Horizontal ? Rect(CurX, CurY, CurX + WideWidth, CurY + ModulHeight)
                                                  : Rect(CurX, CurY, CurX + ModulHeight, CurY - WideWidth);
    if (Bar) {
        ACanvas.Brush.SetColor(K.BarColor());
        Rec = ReducedBar(r, Dir);
        ACanvas.FillRect(Rec);
    } else if (!K.Code().Transparent()) {
        ACanvas.Brush.SetColor(K.BackColor());
        Rec = r;
        ACanvas.FillRect(Rec);
    }
    AdvanceDots(Dir, WideWidth);
}

namespace {
// Draws the 4-element pattern of C from Table; a character without a
// pattern in the table draws nothing.
template <class Bar, class Space>
void OutPattern(std::string_view Table, char C, Bar&& DrawBar, Space&& DrawSpace) {
    L = static_cast<unsigned char>(C) - 47;
    const long first = (static_cast<long>(L) - 1) * 4;
    if (first < 0 || first + 4 > static_cast<long>(Table.size())) return;
    for (int i = 0; i < 4; ++i) {
        const char e = Table[first + i];
        if (static_cast<unsigned char>(e) > 64)
            DrawBar(e);
        else if (static_cast<unsigned char>(e) < 64)
            DrawSpace(e);
    }
}
}  // namespace

void TKordix::Out_char(TCanvas& ACanvas, TDirection Dir, char C) {
    OutPattern(
        patern, C, [&](char e) { Lin(ACanvas, Dir, e); }, [&](char e) { Spc(ACanvas, Dir, e); });
}

void TKordix::Out_char8(TCanvas& ACanvas, TDirection Dir, char C) {
    OutPattern(
        patern8, C, [&](char e) { Lin(ACanvas, Dir, e); }, [&](char e) { Spc(ACanvas, Dir, e); });
}

void TKordix::SetFontDir(TCanvas& ACanvas) {
    GetObject(ACanvas.Font.Handle(), sizeof(LOGFONT), &FLogFont);
    FLogFont.lfEscapement = 900;
    FLogFont.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    ACanvas.Font.SetHandle(CreateFontIndirect(FLogFont));
}

}  // namespace kdx
