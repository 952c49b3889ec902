#pragma once
// Unit KdxReg1: the code editor dialog (TCodeEditorDlg, read from its stored
// form TCODEEDITORDLG, design/KdxReg1.kfm), the property editor of TCode
// properties (TCodeProperty) and the component editor of the barcode control
// (TCodeEditor). The dialog works on the live settings: every change goes
// through the TCode setters at once, so the component repaints while the
// dialog is open.

#include <string>
#include <string_view>

#include "platform/designer/DesignEditors.h"
#include "platform/forms/Forms.h"
#include "runtime/Kdx.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

// The stored form of the dialog (the text of design/KdxReg1.kfm).
extern const std::string_view TCODEEDITORDLG;

class TCodeEditorDlg : public TForm {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }

    // Reads the dialog's controls from TCODEEDITORDLG.
    explicit TCodeEditorDlg(TComponent* AOwner);

    // The form's components, found by name once the form is read.
    TBitBtn* OKButton = nullptr;
    TTabbedNotebook* TabbedNotebook1 = nullptr;
    TComboBox* CTBox = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* CaptionLabel = nullptr;
    TEdit* TE = nullptr;
    TCheckBox* AutoSizeBox = nullptr;
    TCheckBox* BorderBox = nullptr;
    TCheckBox* TransparentBox = nullptr;
    TComboBox* DensityBox = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label6 = nullptr;
    TComboBox* DirectionBox = nullptr;
    TCheckBox* CtrlCharsBox = nullptr;
    TCheckBox* TextOnBox = nullptr;
    TComboBox* TextAlignmentBox = nullptr;
    TLabel* Label3 = nullptr;
    TCheckBox* ShowCtrlsCharsBox = nullptr;

    // Setting operations: each hands its argument to the TCode setter, then
    // shows the argument (not what the settings end up holding) in its control.
    void SetCodeType(TBarCodeType Value);
    void SetCaption(const std::string& Value);
    void SetAutoSize(bool Value);
    void SetDensity(TDensity Value);
    void SetDirection(TDirection Value);
    void SetTransparent(bool Value);
    void SetBorder(bool Value);
    void SetControlChars(bool Value);
    void SetShowCtrlsChars(bool Value);
    void SetTextOn(bool Value);
    void SetTextAlignment(TAlignment Value);

    // Loads the dialog from Value (not owned, not copied); changes nothing.
    void SetCode(TCode* Value);
    TCode* Code() const { return FCode; }

    // Published handlers, wired by the stored form.
    void CTBoxChange(TObject* Sender);
    void DensityBoxChange(TObject* Sender);
    void DirectionBoxChange(TObject* Sender);
    void TextAlignmentBoxChange(TObject* Sender);
    void AutoSizeBoxClick(TObject* Sender);
    void BorderBoxClick(TObject* Sender);
    void TransparentBoxClick(TObject* Sender);
    void CtrlCharsBoxClick(TObject* Sender);
    void ShowCtrlsCharsBoxClick(TObject* Sender);
    void TextOnBoxClick(TObject* Sender);
    void TEChange(TObject* Sender);
    void TEExit(TObject* Sender);
    void OKButtonClick(TObject* Sender);
    // Restores the caption and symbology of the opening; nothing is wired to it.
    void CancelButtonClick(TObject* Sender);

private:
    TBarCodeType FSavedSymbology = TBarCodeType::Code_39;
    std::string FSavedCaption;
    TCode* FCode = nullptr;
};

// The editor of every published TCode property: sub-properties, and a dialog
// button that opens TCodeEditorDlg on the live settings.
class TCodeProperty : public TClassProperty {
public:
    using TClassProperty::TClassProperty;
    std::string_view EditorName() const override { return "TCodeProperty"; }
    // Opens the dialog modally at the screen's top-left corner; the dialog is
    // freed also when an exception leaves it. Tells the designer nothing:
    // the changes went straight into the settings.
    void Edit() override;
    TPropertyAttributes GetAttributes() override;
};

// The component editor of the barcode control: one verb that, like a
// double-click, offers the properties to EditProperty, which opens the Code
// property's dialog.
class TCodeEditor : public TDefaultEditor {
public:
    using TDefaultEditor::TDefaultEditor;
    std::string_view EditorName() const override { return "TCodeEditor"; }
    void ExecuteVerb(int Index) override;
    std::string GetVerb(int Index) override;
    int GetVerbCount() override;
    // Takes the property named "CODE" (letter case ignored): runs its editor
    // and offers no further property. Ignores the rest (no event handler).
    void EditProperty(TPropertyEditor& PropertyEditor, bool& Continue, bool& FreeEditor) override;
};

}  // namespace kdx

KDX_PUBLIC_END
