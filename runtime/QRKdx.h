#pragma once
// The report barcode: a printable that puts a barcode on a report band. It
// owns a hidden barcode control, shares that control's settings as its own
// Code, hands data source and field to the control's data link, and has the
// control draw: on its own canvas at design time, on the report printer's
// canvas during a run.

#include <memory>
#include <string>

#include "platform/report/Report.h"
#include "runtime/Kdx.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

class TReader;
class TWriter;

class TQRKordix : public TQRPrintable {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    explicit TQRKordix(TComponent* AOwner);
    ~TQRKordix() override;

    // The control that paints and prints. The printable frees only the
    // control it made itself; one handed in with SetBarcode stays its
    // owner's, and its removal empties the slot (Notification).
    TKordix* Barcode() const { return FBarcode; }
    void SetBarcode(TKordix* Value);

    // The settings: the inner control's own object, shared.
    TCode& Code() { return *FCode; }
    const TCode& Code() const { return *FCode; }
    // Copies Value's settings; EAN-13 settings get the per-digit text.
    void SetCode(const TCode& Value);

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value);
    const std::string& DataField() const { return FDataField; }
    void SetDataField(const std::string& Value);
    TColor BarColor() const { return FBarColor; }
    void SetBarColor(TColor Value);
    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor Value);

    // The settings' change event: repaints the inner control and the printable.
    void PropertiesChanged(TObject* Sender);

    // A data source name read from a stored form (its first 30 characters),
    // resolved in Loaded.
    const std::string& DataSourceName() const { return FDataSourceName; }
    void SetDataSourceName(const std::string& Value);

    // A stored form's entry "DataSource" goes to a property of the
    // printable's own, read by ReadValues and never written, and to the
    // published DataSource reference as well (Filer.h): what the reference
    // resolves, by the whole name or as Module.Source, binds the printable;
    // otherwise the first 30 characters are looked up in Loaded, as an
    // older form needs.
    void DefineProperties(TFiler& Filer) override;
    virtual void ReadValues(TReader& Reader);
    virtual void WriteValues(TWriter& Writer);

    // Resolves the name read, unless the published reference bound the
    // printable already; a name that names no data source of the owner throws
    // EFilerError naming the printable and the name (the printable is never
    // left on its own data source, which prints the design-time text).
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // The report run.
    void Prepare() override;
    void Print(double OffsetX, double OffsetY) override;
    void Unprepare() override;
    // The symbol's area as the inner control draws it now at PixelsPerInch
    // (Print), its quiet zones included: the length of the symbol for the
    // caption it holds (ten modules on each side of the bars), or the
    // control's own extent where that is longer; across it, the control's.
    // Kept clear of the band's other printables.
    TQRPrintArea PrintArea(int PixelsPerInch) const override;

protected:
    // The view: the inner control draws on the printable's canvas at the
    // printable's height, and the view takes the control's width (in the
    // designer, with AutoSize, the symbol's length); Size stays as given.
    void Paint() override;

private:
    static constexpr size_t kMaxDataSourceName = 30;

    TKordix* FBarcode = nullptr;
    std::shared_ptr<TCode> FCode;
    std::string FDataSourceName;
    std::string FDataSourceEntry;  // the name as read, whole, for messages
    TDataSource* FDataSource = nullptr;
    TDataSource* FOwnDataSource = nullptr;  // the private one made by the constructor
    std::string FDataField;
    TColor FBarColor = clBlack;
    TColor FBackColor = clWhite;
    TKordix* FOwnBarcode = nullptr;  // the control made by the constructor, while it lives
};

// Makes the report barcode (and the barcode control) known to the form reader.
void RegisterQRKdxClasses();

}  // namespace kdx

KDX_PUBLIC_END
