#include "runtime/QRKdx.h"

#include <algorithm>
#include <strings.h>

#include "platform/classes/Filer.h"
#include "platform/controls/Application.h"
#include "platform/graphics/Graphics.h"
#include "runtime/Check.h"
#include "runtime/Layout.h"
#include "runtime/Round.h"

namespace kdx {

TQRKordix::TQRKordix(TComponent* AOwner) : TQRPrintable(AOwner) {
    FBarcode = new TKordix(this);  // owned: freed with the printable
    FOwnBarcode = FBarcode;
    FBarcode->SetParent(Parent());
    FCode = FBarcode->SharedCode();
    FCode->OnChange = [this](TObject* Sender) { PropertiesChanged(Sender); };
    FCode->SetAutoSize(true);
    SetHeight(FBarcode->Height());
    SetWidth(FBarcode->Width() + 20);
    FOwnDataSource = new TDataSource(this);
    SetDataSource(FOwnDataSource);
    FDataSourceName.clear();
    FBackColor = FBarcode->BackColor();
    FBarColor = FBarcode->BarColor();
}

TQRKordix::~TQRKordix() {
    // The settings stay alive as long as a control still shares them; they
    // must not call back into this printable any more.
    FCode->OnChange = nullptr;
    FCode.reset();
}

void TQRKordix::SetBarcode(TKordix* Value) {
    if (FBarcode && FBarcode != FOwnBarcode) FBarcode->RemoveFreeNotification(this);
    FBarcode = Value;
    if (Value && Value != FOwnBarcode) Value->FreeNotification(this);
    Invalidate();
}

void TQRKordix::PropertiesChanged(TObject*) {
    if (FBarcode) FBarcode->Invalidate();
    Invalidate();
}

void TQRKordix::SetCode(const TCode& Value) {
    FCode->Assigne(Value);
    if (Value.Symbology() == TBarCodeType::EAN_13) FCode->SetAlignment(TAlignment::txDensity);
    Invalidate();
}

void TQRKordix::SetBarColor(TColor Value) {
    FBarColor = Value;
    if (FBarcode) FBarcode->SetBarColor(Value);
    Invalidate();
}

void TQRKordix::SetBackColor(TColor Value) {
    FBackColor = Value;
    if (FBarcode) FBarcode->SetBackColor(Value);
    Invalidate();
}

void TQRKordix::SetDataSource(TDataSource* Value) {
    FDataSource = Value;
    if (FBarcode) FBarcode->SetDataSource(Value);
    if (Value) Value->FreeNotification(this);
}

void TQRKordix::SetDataField(const std::string& Value) {
    FDataField = Value;
    if (FBarcode) FBarcode->SetDataField(Value);
}

void TQRKordix::SetDataSourceName(const std::string& Value) {
    FDataSourceName = Value.substr(0, kMaxDataSourceName);
    FDataSourceEntry = Value;
}

void TQRKordix::DefineProperties(TFiler& Filer) {
    Filer.DefineProperty(
        "DataSource", [this](TReader& Reader) { ReadValues(Reader); }, [this](TWriter& Writer) { WriteValues(Writer); },
        false);
    TQRPrintable::DefineProperties(Filer);
}

void TQRKordix::ReadValues(TReader& Reader) {
    const std::string name = Reader.ReadIdent();
    // nil names no data source: the published reference takes it as none.
    SetDataSourceName(strcasecmp(name.c_str(), "nil") == 0 ? std::string() : name);
}

void TQRKordix::WriteValues(TWriter&) {}

void TQRKordix::Loaded() {
    TQRPrintable::Loaded();
    if (FDataSourceName.empty()) return;
    if (FDataSource && FDataSource != FOwnDataSource) return;  // bound by the published reference
    TComponent* found = Owner() ? Owner()->FindComponent(FDataSourceName) : nullptr;
    if (auto* source = dynamic_cast<TDataSource*>(found)) {
        SetDataSource(source);
        return;
    }
    const std::string who = (Name().empty() ? std::string("a TQRKordix") : Name()) + ": its DataSource '";
    if (found)
        throw EFilerError(who + FDataSourceName + "' is a " + std::string(found->ClassName()) +
                          ", not a data source");
    if (FDataSourceEntry != FDataSourceName)
        throw EFilerError(who + FDataSourceEntry + "' names no data source, nor do its first " +
                          std::to_string(kMaxDataSourceName) + " characters '" + FDataSourceName + "'");
    throw EFilerError(who + FDataSourceEntry + "' names no data source");
}

void TQRKordix::Notification(TComponent* AComponent, TOperation Operation) {
    TQRPrintable::Notification(AComponent, Operation);
    if (Operation != TOperation::opRemove) return;
    if (AComponent == FOwnBarcode) FOwnBarcode = nullptr;
    if (AComponent == FBarcode) SetBarcode(nullptr);
    if (AComponent == FDataSource) FDataSource = nullptr;
    if (AComponent == FOwnDataSource) FOwnDataSource = nullptr;
}

void TQRKordix::Paint() {
    if (FBarcode) {
        FBarcode->SetHeight(Height());
        // In the designer the view holds the whole symbol: with AutoSize the
        // control first takes the length the drawing will have.
        if ((ComponentState() & csDesigning) && FCode->AutoSize())
            if (const TBarCodeCheck check = CheckBarCode(*FBarcode, 1.0); check.Width > 0)
                FBarcode->SetWidth(check.Width);
        FBarcode->DrawBarCode(Canvas(), 0, 0, 1.0);
        SetShownWidth(FBarcode->Width());
        return;
    }
    if (!(ComponentState() & csDesigning)) return;
    // The placeholder: the client area with a dashed outline.
    TCanvas& canvas = Canvas();
    canvas.Brush.SetStyle(TBrushStyle::bsSolid);
    canvas.Brush.SetColor(Color());
    canvas.FillRect(Rect(0, 0, Width(), Height()));
    constexpr int kDash = 3;
    canvas.Brush.SetColor(clBlack);
    for (int x = 0; x < Width(); x += 2 * kDash) {
        canvas.FillRect(Rect(x, 0, std::min(x + kDash, Width()), 1));
        canvas.FillRect(Rect(x, Height() - 1, std::min(x + kDash, Width()), Height()));
    }
    for (int y = 0; y < Height(); y += 2 * kDash) {
        canvas.FillRect(Rect(0, y, 1, std::min(y + kDash, Height())));
        canvas.FillRect(Rect(Width() - 1, y, Width(), std::min(y + kDash, Height())));
    }
}

void TQRKordix::Prepare() {
    TQRPrintable::Prepare();
    // The symbol takes the printable's height from the first record on, as
    // a paint in the designer would give it: a report run from a program
    // prints the bars the form shows.
    if (FBarcode) FBarcode->SetHeight(Height());
    if (!FDataSource || !FDataSource->DataSet()) return;
    // A memo or blob field shows its kind's name, not data: print no data.
    const TField* field = FDataSource->DataSet()->FindField(FDataField);
    if (field && field->IsBlob()) FCode->SetCaption("");
}

void TQRKordix::Print(double OffsetX, double OffsetY) {
    if (!FBarcode) return;
    // Data the drawing would take but no reader would read back as this
    // record's (no data, bars the colour of the background, a POSTNET
    // letter, a Code 128 function character) is refused as the drawing
    // refuses what it cannot encode.
    if (const TBarCodeCheck c = CheckBarCodeData(*FBarcode); !c) {
        Application.MessageBox(c.Message, "Message Box", 0);
        return;
    }
    TQRPrinter& printer = QRPrinter();
    const int y = printer.YPos(OffsetY + Size().Top());
    const int x = printer.XPos(OffsetX + Size().Left());
    if (printer.Preview)
        FBarcode->DrawBarCode(printer.Canvas(), x, y, 1.0);
    else
        FBarcode->DBC(printer.Canvas(), x, y);
}

TQRPrintArea TQRKordix::PrintArea(int PixelsPerInch) const {
    if (!FBarcode || PixelsPerInch <= 0) return TQRPrintable::PrintArea(PixelsPerInch);
    const TCode& code = FBarcode->Code();
    const double factor = static_cast<double>(PixelsPerInch) / Screen.PixelsPerInch;
    const bool vertical = code.Direction() == TDirection::Vertical;
    const int module = RoundInt((static_cast<int>(code.Density()) + 1) * factor);
    const int64_t symbol = AutoSizeExtent(
        code.Symbology(), static_cast<int64_t>(EncodedLength(code.Symbology(), code.Caption().size())),
        code.ControlChars(), code.Direction(), module,
        WideElementWidth(code.Symbology(), module, FBarcode->BarWidths().Ratio));
    const int64_t own = RoundInt((vertical ? FBarcode->Height() : FBarcode->Width()) * factor);
    const int64_t area = code.AutoSize() ? symbol : own;  // what Draw paints along the reading direction
    const int64_t along = std::max(symbol, area);
    const int64_t across = RoundInt((vertical ? FBarcode->Width() : FBarcode->Height()) * factor);
    const auto mm = [&](int64_t Pixels) { return static_cast<double>(Pixels) * kMillimetresPerInch / PixelsPerInch; };
    const double left = Size().Left(), top = Size().Top();
    if (!vertical) return {left, top, left + mm(along), top + mm(across), true};
    // Drawn upwards from ten modules above the area's bottom edge.
    return {left, top + mm(area - along), left + mm(across), top + mm(area), true};
}

void TQRKordix::Unprepare() {
    TQRPrintable::Unprepare();
    SetDataField(FDataField);
}

namespace {
constinit const TPropInfo kQRKordixProperties[] = {
    PublishedObject("Code", TCode::ClassInfo,
                    [](TPersistent& o) -> TPersistent* { return &static_cast<TQRKordix&>(o).Code(); }),
    PublishedComponent<&TQRKordix::DataSource, &TQRKordix::SetDataSource>("DataSource", TDataSource::ClassInfo),
    Published<&TQRKordix::DataField, &TQRKordix::SetDataField>("DataField", StringTypeInfo),
    Published<&TQRKordix::BarColor, &TQRKordix::SetBarColor>("BarColor", ColorTypeInfo),
    Published<&TQRKordix::BackColor, &TQRKordix::SetBackColor>("BackColor", ColorTypeInfo),
    PublishedEvent<&TControl::OnMouseDown>("OnMouseDown", MouseEventTypeInfo),
    PublishedEvent<&TControl::OnMouseUp>("OnMouseUp", MouseEventTypeInfo),
    PublishedEvent<&TControl::OnMouseMove>("OnMouseMove", MouseMoveEventTypeInfo),
};
}  // namespace

constinit const TClassInfo TQRKordix::ClassInfo =
    ComponentClassInfo<TQRKordix>("TQRKordix", TQRPrintable::ClassInfo, kQRKordixProperties);

void RegisterQRKdxClasses() { RegisterClasses({&TQRKordix::ClassInfo, &TKordix::ClassInfo}); }

}  // namespace kdx
