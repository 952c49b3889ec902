/*
 * Builds the barcode settings dialog from its stored form text and connects it to a TCode. Each
 * Set* operation writes its value into the attached TCode, when there is one, and shows it in the
 * matching control. The control handlers read a control and call the same operation, so each edit
 * reaches the TCode at once. SetCode must come after construction and before the user edits, and
 * it saves the symbology and caption for Cancel. TCodeProperty and TCodeEditor open this dialog
 * from a property editor and from a component editor.
 */
#include "design/KdxReg1.h"

#include <memory>
#include <stdexcept>
#include <strings.h>

#include "platform/classes/Filer.h"

namespace kdx {

namespace {

// Names each handler, so that the event properties in the stored form text can be matched to these
// methods when the text is read.
constinit const TMethodInfo kDialogMethods[] = {
    PublishedMethod<&TCodeEditorDlg::CTBoxChange>("CTBoxChange"),
    PublishedMethod<&TCodeEditorDlg::DensityBoxChange>("DensityBoxChange"),
    PublishedMethod<&TCodeEditorDlg::DirectionBoxChange>("DirectionBoxChange"),
    PublishedMethod<&TCodeEditorDlg::TextAlignmentBoxChange>("TextAlignmentBoxChange"),
    PublishedMethod<&TCodeEditorDlg::AutoSizeBoxClick>("AutoSizeBoxClick"),
    PublishedMethod<&TCodeEditorDlg::BorderBoxClick>("BorderBoxClick"),
    PublishedMethod<&TCodeEditorDlg::TransparentBoxClick>("TransparentBoxClick"),
    PublishedMethod<&TCodeEditorDlg::CtrlCharsBoxClick>("CtrlCharsBoxClick"),
    PublishedMethod<&TCodeEditorDlg::ShowCtrlsCharsBoxClick>("ShowCtrlsCharsBoxClick"),
    PublishedMethod<&TCodeEditorDlg::TextOnBoxClick>("TextOnBoxClick"),
    PublishedMethod<&TCodeEditorDlg::TEChange>("TEChange"),
    PublishedMethod<&TCodeEditorDlg::TEExit>("TEExit"),
    PublishedMethod<&TCodeEditorDlg::OKButtonClick>("OKButtonClick"),
    PublishedMethod<&TCodeEditorDlg::CancelButtonClick>("CancelButtonClick"),
};

// The form's component of that name and class; a stored form without it is
// broken, which the program cannot work around.
template <class T>
T* Field(TComponent& Form, std::string_view Name) {
    // A missing component and one of another class both throw, with the name in the message.
    auto* c = dynamic_cast<T*>(Form.FindComponent(Name));
    if (!c) throw std::logic_error("the stored form TCODEEDITORDLG lacks " + std::string(Name));
    return c;
}

// An enumeration value from a list's item index; nothing for an index
// outside the enumeration (no item chosen).
template <class E>
bool FromIndex(const TComboBox* Box, int Count, E& Value) {
    const int i = Box->ItemIndex();
    // An ItemIndex of -1 (no item chosen), or one at or past Count, returns false and leaves Value
    // untouched.
    if (i < 0 || i >= Count) return false;
    // The list's items must be in enumeration order for the cast to give the item shown.
    Value = static_cast<E>(i);
    return true;
}

}  // namespace

constinit const TClassInfo TCodeEditorDlg::ClassInfo =
    ComponentClassInfo<TCodeEditorDlg>("TCodeEditorDlg", TForm::ClassInfo, {}, kDialogMethods);

TCodeEditorDlg::TCodeEditorDlg(TComponent* AOwner) : TForm(AOwner) {
    RegisterFormClasses();
    // The fields can be looked up only after the text has been read, since that read creates the
    // components.
    ReadRootComponentText(*this, TCODEEDITORDLG, "TCODEEDITORDLG");
    OKButton = Field<TBitBtn>(*this, "OKButton");
    TabbedNotebook1 = Field<TTabbedNotebook>(*this, "TabbedNotebook1");
    CTBox = Field<TComboBox>(*this, "CTBox");
    Label1 = Field<TLabel>(*this, "Label1");
    CaptionLabel = Field<TLabel>(*this, "CaptionLabel");
    TE = Field<TEdit>(*this, "TE");
    AutoSizeBox = Field<TCheckBox>(*this, "AutoSizeBox");
    BorderBox = Field<TCheckBox>(*this, "BorderBox");
    TransparentBox = Field<TCheckBox>(*this, "TransparentBox");
    DensityBox = Field<TComboBox>(*this, "DensityBox");
    Label2 = Field<TLabel>(*this, "Label2");
    Label6 = Field<TLabel>(*this, "Label6");
    DirectionBox = Field<TComboBox>(*this, "DirectionBox");
    CtrlCharsBox = Field<TCheckBox>(*this, "CtrlCharsBox");
    TextOnBox = Field<TCheckBox>(*this, "TextOnBox");
    TextAlignmentBox = Field<TComboBox>(*this, "TextAlignmentBox");
    Label3 = Field<TLabel>(*this, "Label3");
    ShowCtrlsCharsBox = Field<TCheckBox>(*this, "ShowCtrlsCharsBox");
}

// ---- Setting operations (before SetCode there are no settings to change)

void TCodeEditorDlg::SetCodeType(TBarCodeType Value) {
    // Before SetCode, or with a null code, only the control changes.
    if (FCode) FCode->SetCode(Value);
    CTBox->SetItemIndex(static_cast<int>(Value));
}

void TCodeEditorDlg::SetCaption(const std::string& Value) {
    if (FCode) FCode->SetCaption(Value);
    TE->SetText(Value);
}

void TCodeEditorDlg::SetAutoSize(bool Value) {
    if (FCode) FCode->SetAutoSize(Value);
    AutoSizeBox->SetChecked(Value);
}

void TCodeEditorDlg::SetDensity(TDensity Value) {
    if (FCode) FCode->SetDensity(Value);
    DensityBox->SetItemIndex(static_cast<int>(Value));
}

void TCodeEditorDlg::SetDirection(TDirection Value) {
    if (FCode) FCode->SetDirection(Value);
    DirectionBox->SetItemIndex(static_cast<int>(Value));
}

void TCodeEditorDlg::SetTransparent(bool Value) {
    if (FCode) FCode->SetTransparent(Value);
    TransparentBox->SetChecked(Value);
}

void TCodeEditorDlg::SetBorder(bool Value) {
    if (FCode) FCode->SetBorder(Value);
    BorderBox->SetChecked(Value);
}

void TCodeEditorDlg::SetControlChars(bool Value) {
    if (FCode) FCode->SetCtrlChar(Value);
    CtrlCharsBox->SetChecked(Value);
}

void TCodeEditorDlg::SetShowCtrlsChars(bool Value) {
    if (FCode) FCode->SetShowCtrlsChars(Value);
    ShowCtrlsCharsBox->SetChecked(Value);
}

void TCodeEditorDlg::SetTextOn(bool Value) {
    if (FCode) FCode->SetTextOn(Value);
    TextOnBox->SetChecked(Value);
}

void TCodeEditorDlg::SetTextAlignment(TAlignment Value) {
    if (FCode) FCode->SetAlignment(Value);
    TextAlignmentBox->SetItemIndex(static_cast<int>(Value));
}

void TCodeEditorDlg::SetCode(TCode* Value) {
    FCode = Value;
    if (!Value) return;
    // Only the symbology and the caption are saved; Cancel restores just these two.
    FSavedSymbology = Value->Symbology();
    FSavedCaption = Value->Caption();
    // Each value read is handed back: the setter finds it equal and ignores it.
    SetCodeType(Value->Symbology());
    SetCaption(Value->Caption());
    SetAutoSize(Value->AutoSize());
    SetDensity(Value->Density());
    SetDirection(Value->Direction());
    SetTransparent(Value->Transparent());
    SetBorder(Value->Border());
    SetControlChars(Value->ControlChars());
    SetShowCtrlsChars(Value->ShowCtrlsChars());
    SetTextOn(Value->TextOn());
    SetTextAlignment(Value->TextAlignment());
    // A transparent code has its border box disabled, as TransparentBoxClick also does.
    BorderBox->SetEnabled(!Value->Transparent());
}

// ---- Handlers

void TCodeEditorDlg::CTBoxChange(TObject*) {
    TBarCodeType v;
    // kBarCodeTypeCount bounds the index; the other lists use the size of their name table.
    if (FromIndex(CTBox, kBarCodeTypeCount, v)) SetCodeType(v);
}

void TCodeEditorDlg::DensityBoxChange(TObject*) {
    TDensity v;
    if (FromIndex(DensityBox, static_cast<int>(DensityNames.size()), v)) SetDensity(v);
}

void TCodeEditorDlg::DirectionBoxChange(TObject*) {
    TDirection v;
    if (FromIndex(DirectionBox, static_cast<int>(DirectionNames.size()), v)) SetDirection(v);
}

void TCodeEditorDlg::TextAlignmentBoxChange(TObject*) {
    TAlignment v;
    if (FromIndex(TextAlignmentBox, static_cast<int>(AlignmentNames.size()), v)) SetTextAlignment(v);
}

void TCodeEditorDlg::AutoSizeBoxClick(TObject*) { SetAutoSize(AutoSizeBox->Checked()); }

void TCodeEditorDlg::BorderBoxClick(TObject*) { SetBorder(BorderBox->Checked()); }

void TCodeEditorDlg::TransparentBoxClick(TObject*) {
    SetTransparent(TransparentBox->Checked());
    // The border box is enabled exactly when transparency is off.
    BorderBox->SetEnabled(!TransparentBox->Checked());
}

void TCodeEditorDlg::CtrlCharsBoxClick(TObject*) { SetControlChars(CtrlCharsBox->Checked()); }

void TCodeEditorDlg::ShowCtrlsCharsBoxClick(TObject*) { SetShowCtrlsChars(ShowCtrlsCharsBox->Checked()); }

void TCodeEditorDlg::TextOnBoxClick(TObject*) { SetTextOn(TextOnBox->Checked()); }

// Typing does not change the settings; leaving the edit does.
void TCodeEditorDlg::TEChange(TObject*) {}

// Passes the whole edit text; SetCaption writes it to the code and sets the same text back into
// the edit.
void TCodeEditorDlg::TEExit(TObject*) { SetCaption(TE->Text()); }

// The button's OK kind closes the dialog after this.
void TCodeEditorDlg::OKButtonClick(TObject* Sender) { TEExit(Sender); }

void TCodeEditorDlg::CancelButtonClick(TObject*) {
    // Every other change has already been written to the code by its setter and stays after
    // Cancel; with no code attached, only the controls change.
    SetCaption(FSavedCaption);
    SetCodeType(FSavedSymbology);
}

// ---- TCodeProperty

TPropertyAttributes TCodeProperty::GetAttributes() { return paSubProperties | paDialog | paAutoUpdate; }

void TCodeProperty::Edit() {
    // code is null when the value is not a TCode; SetCode then leaves the dialog detached, and its
    // changes reach nothing.
    auto* code = dynamic_cast<TCode*>(GetObjectValue());
    // Freed when Edit is left, also by an exception from the modal run.
    const auto dialog = std::make_unique<TCodeEditorDlg>(nullptr);
    dialog->SetLeft(0);
    dialog->SetTop(0);
    dialog->SetCode(code);
    // The modal result is not looked at: changes were applied while the dialog was open, so OK and
    // Cancel differ only by what CancelButtonClick restores.
    dialog->ShowModal();
}

// ---- TCodeEditor

void TCodeEditor::ExecuteVerb(int Index) {
    // Index 0 is the only verb; any other index does nothing.
    if (Index == 0) Edit();
}

// Indexes past the single verb get an empty string.
std::string TCodeEditor::GetVerb(int Index) { return Index == 0 ? "Edit Code Properties" : std::string(); }

int TCodeEditor::GetVerbCount() { return 1; }

void TCodeEditor::EditProperty(TPropertyEditor& PropertyEditor, bool& Continue, bool&) {
    const std::string_view name = PropertyEditor.GetName();
    // The length test comes first so that names such as Code1 do not match, and it keeps
    // strncasecmp within the view's characters; the match ignores case.
    if (name.size() == 4 && strncasecmp(name.data(), "CODE", 4) == 0) {
        PropertyEditor.Edit();
        // Clearing Continue asks the caller to stop after this property.
        Continue = false;
    }
}

}  // namespace kdx
