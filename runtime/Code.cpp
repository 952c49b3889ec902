/*
 * Holds the settings of one barcode and publishes them as streamable properties through
 * enumeration type info and a property table. Every setter goes through Store, which compares with
 * the incoming value, may substitute a value the current symbology forces, and calls Changed,
 * which fires OnChange. Assigne copies another TCode through the setters, so forcing and
 * notification apply field by field. Settings and RestoreSettings take and restore a snapshot of
 * all twelve fields directly, with at most one notification.
 */
#include "runtime/Kdx.h"

#include <optional>

#include "runtime/Symbologies.h"

namespace kdx {

// BarCodeTypeNames and FBarCodeNames come from the symbology table (Symbologies.cpp).
const std::array<std::string_view, 3> DensityNames = {"High", "Medium", "Low"};
const std::array<std::string_view, 2> DirectionNames = {"Horizontal", "Vertical"};
const std::array<std::string_view, 2> AlignmentNames = {"txLeft", "txDensity"};

const std::array<std::string, 3> FBarCodeDensityNames = {"High", "Medium", "Low"};

namespace {
// Each enumeration property is described by its stream type name and its names table, so the
// property system can read and write the enumerators by name.
constinit const TTypeInfo kBarCodeTypeInfo{TTypeKind::tkEnumeration, "TBarCodeType", BarCodeTypeNames};
constinit const TTypeInfo kDensityInfo{TTypeKind::tkEnumeration, "TDensity", DensityNames};
constinit const TTypeInfo kDirectionInfo{TTypeKind::tkEnumeration, "TDirection", DirectionNames};
constinit const TTypeInfo kAlignmentInfo{TTypeKind::tkEnumeration, "TAlignment", AlignmentNames};
}  // namespace

// The stream defaults describe what the barcode control sets up; a property
// equal to its default is not written to a component stream. OnChange is
// written only when it names a published method of the form (the control's
// own repaint hook has no name and is never written).
constinit const std::array<TPropInfo, 13> TCode::Properties = {
    Published<&TCode::Symbology, &TCode::SetCode>("Symbology", kBarCodeTypeInfo),
    Published<&TCode::Caption, &TCode::SetCaption>("Caption", StringTypeInfo),
    Published<&TCode::AutoSize, &TCode::SetAutoSize>("AutoSize", BooleanTypeInfo, true),
    Published<&TCode::TextAutosize, &TCode::SetTextAutoSize>("TextAutosize", BooleanTypeInfo),
    Published<&TCode::Density, &TCode::SetDensity>("Density", kDensityInfo),
    Published<&TCode::Border, &TCode::SetBorder>("Border", BooleanTypeInfo),
    Published<&TCode::Direction, &TCode::SetDirection>("Direction", kDirectionInfo, TDirection::Horizontal),
    Published<&TCode::Transparent, &TCode::SetTransparent>("Transparent", BooleanTypeInfo, false),
    Published<&TCode::ControlChars, &TCode::SetCtrlChar>("ControlChars", BooleanTypeInfo, true),
    Published<&TCode::ShowCtrlsChars, &TCode::SetShowCtrlsChars>("ShowCtrlsChars", BooleanTypeInfo),
    Published<&TCode::TextOn, &TCode::SetTextOn>("TextOn", BooleanTypeInfo),
    Published<&TCode::TextAlignment, &TCode::SetAlignment>("TextAlignment", kAlignmentInfo),
    PublishedEvent<&TCode::OnChange>("OnChange"),
};

// Registers TCode under TPersistent, with the thirteen entries of Properties as its published
// members.
constinit const TClassInfo TCode::ClassInfo =
    PersistentClassInfo<TCode>("TCode", TPersistent::ClassInfo, TCode::Properties);

namespace {

// Every setter compares with the incoming value, not with the value it will
// store, so a forced setter still notifies when handed a different value.
template <class T>
bool Store(T& Field, const T& Incoming, const T& Stored) {
    // Example: when the symbology forces Border to true and FBorder is true, SetBorder(false)
    // compares true with false, stores true again and returns true, so OnChange fires though
    // nothing changed.
    if (Field == Incoming) return false;
    Field = Stored;
    return true;
}

// The value the symbology forces, or Value where the setting is free.
template <class T>
T ForcedOr(const std::optional<T>& Forced, T Value) {
    return Forced ? *Forced : Value;
}

// Looks up the per-symbology rules entry and returns a reference to its forced-settings part, so
// nothing is copied per call.
const ForcedSettings& ForcedBy(TBarCodeType Symbology) { return RulesOf(Symbology).Forced; }

}  // namespace

void TCode::SetCode(TBarCodeType Value) {
    // Changing the symbology does not re-apply its forced values to the other fields; they take
    // effect only when each setter runs again, or, for TextOn, when Draw forces it.
    if (Store(FSymbology, Value, Value)) Changed();
}
void TCode::SetCaption(const std::string& Value) {
    if (Store(FCaption, Value, Value)) Changed();
}
void TCode::SetAutoSize(bool Value) {
    if (Store(FAutoSize, Value, ForcedOr(ForcedBy(FSymbology).AutoSize, Value))) Changed();
}
void TCode::SetTextAutoSize(bool Value) {
    if (Store(FTextAutosize, Value, Value)) Changed();
}
void TCode::SetDensity(TDensity Value) {
    if (Store(FDensity, Value, Value)) Changed();
}
void TCode::SetBorder(bool Value) {
    if (Store(FBorder, Value, ForcedOr(ForcedBy(FSymbology).Border, Value))) Changed();
}
void TCode::SetDirection(TDirection Value) {
    if (Store(FDirection, Value, Value)) Changed();
}
void TCode::SetTransparent(bool Value) {
    if (Store(FTransparent, Value, Value)) Changed();
}
void TCode::SetCtrlChar(bool Value) {
    // Unlike the other forced settings, ControlChars comes from a rule function rather than from
    // the Forced table.
    if (Store(FControlChars, Value, ForcedOr(RulesOf(FSymbology).ForcedControlChars(), Value))) Changed();
}
void TCode::SetShowCtrlsChars(bool Value) {
    if (Store(FShowCtrlsChars, Value, Value)) Changed();
}
void TCode::SetAlignment(TAlignment Value) {
    if (Store(FTextAlignment, Value, ForcedOr(ForcedBy(FSymbology).TextAlignment, Value))) Changed();
}
void TCode::SetTextOn(bool Value) {
    if (Store(FTextOn, Value, ForcedOr(ForcedBy(FSymbology).TextOn, Value))) Changed();
}

void TCode::Changed() {
    // With no handler assigned, a change is stored silently.
    if (OnChange) OnChange(this);
}

// SetCode runs first so that the later setters apply the forcing rules of the source's symbology.
// Each setter notifies on its own, so one call can fire OnChange up to twelve times.
void TCode::Assigne(const TCode& Source) {
    SetCode(Source.FSymbology);
    SetCaption(Source.FCaption);
    SetAutoSize(Source.FAutoSize);
    SetTextAutoSize(Source.FTextAutosize);
    SetDensity(Source.FDensity);
    SetDirection(Source.FDirection);
    SetCtrlChar(Source.FControlChars);
    SetTransparent(Source.FTransparent);
    SetBorder(Source.FBorder);
    SetShowCtrlsChars(Source.FShowCtrlsChars);
    SetAlignment(Source.FTextAlignment);
    SetTextOn(Source.FTextOn);
}

// A plain field copy with no forcing, so a later restore gives back exactly these values.
TCodeSettings TCode::Settings() const {
    TCodeSettings s;
    s.Symbology = FSymbology;
    s.Caption = FCaption;
    s.AutoSize = FAutoSize;
    s.TextAutosize = FTextAutosize;
    s.Density = FDensity;
    s.Border = FBorder;
    s.Direction = FDirection;
    s.Transparent = FTransparent;
    s.ControlChars = FControlChars;
    s.ShowCtrlsChars = FShowCtrlsChars;
    s.TextAlignment = FTextAlignment;
    s.TextOn = FTextOn;
    return s;
}

void TCode::RestoreSettings(const TCodeSettings& Value) {
    // An equal snapshot returns at once without notifying. Otherwise the fields are written
    // directly, bypassing the setters and their forcing rules.
    if (Settings() == Value) return;
    FSymbology = Value.Symbology;
    FCaption = Value.Caption;
    FAutoSize = Value.AutoSize;
    FTextAutosize = Value.TextAutosize;
    FDensity = Value.Density;
    FBorder = Value.Border;
    FDirection = Value.Direction;
    FTransparent = Value.Transparent;
    FControlChars = Value.ControlChars;
    FShowCtrlsChars = Value.ShowCtrlsChars;
    FTextAlignment = Value.TextAlignment;
    FTextOn = Value.TextOn;
    // One notification covers every restored field.
    Changed();
}

}  // namespace kdx
