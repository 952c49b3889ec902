#pragma once
// The form reader's fuzz case, shared by the fuzz target and the regression
// test that replays its findings: any bytes are a form's text. A bad form
// must end in one EReadError; a form that reads is written, the text read
// back and written again, and so once more: the writer's text must read
// without an error, and after one such round it must come back unchanged.
// (One round may change the text: a setter that forces a value, such as
// TCode's under POSTNET, keeps what a form sets in another order than the
// writer's.) Everything read is destroyed; the fuzzer's leak check sees
// whatever survives.
//
// The classes a form may hold: the platform's and the barcode control, a
// query that never opens a database (a fuzzed form could name any file and
// run any SQL), and a group that holds children and a defined property.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/Filer.h"
#include "platform/db/Db.h"
#include "platform/forms/Menus.h"
#include "runtime/Kdx.h"

namespace kdx::fuzz {

// TSQLiteQuery with its properties, under its name, refusing to open.
class TFuzzQuery : public TSQLiteQuery {
public:
    const TClassInfo& ClassType() const override;
    using TSQLiteQuery::TSQLiteQuery;

protected:
    void InternalOpen() override { throw EDatabaseError("no database while fuzzing"); }
};
inline constexpr TClassInfo kFuzzQueryClass =
    ComponentClassInfo<TFuzzQuery>("TSQLiteQuery", TSQLiteQuery::ClassInfo, {});
inline const TClassInfo& TFuzzQuery::ClassType() const { return kFuzzQueryClass; }

// A container with a property of each remaining kind and a defined
// property "Items" that keeps whatever values its list holds.
class TFuzzGroup : public TComponent {
public:
    const TClassInfo& ClassType() const override;
    explicit TFuzzGroup(TComponent* AOwner) : TComponent(AOwner) {}
    ~TFuzzGroup() override {
        if (FParent) std::erase(FParent->FChildren, this);
        for (TFuzzGroup* c : FChildren) c->FParent = nullptr;
    }

    double Ratio = 0;
    std::string Text;
    std::vector<std::string> Lines;
    uint8_t Style = 0;
    TFont Font;
    struct Item {
        TValueType Type;
        std::string Text;
        int64_t Integer = 0;
        double Float = 0;
    };
    std::vector<Item> Items;

    void DefineProperties(TFiler& Filer) override {
        TComponent::DefineProperties(Filer);
        Filer.DefineProperty(
            "Items", [this](TReader& R) { ReadItems(R); }, [this](TWriter& W) { WriteItems(W); }, !Items.empty());
    }

    void SetParentComponent(TComponent* Value) override {
        if (auto* p = dynamic_cast<TFuzzGroup*>(Value); p && p != this) {
            FParent = p;
            p->FChildren.push_back(this);
        }
    }
    TComponent* GetParentComponent() const override { return FParent; }
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override {
        if (this == Root) return TComponent::GetChildren(Proc, Root);
        for (TFuzzGroup* c : FChildren)
            if (c->Owner() == Root) Proc(c);
    }

private:
    void ReadItems(TReader& R) {
        R.ReadListBegin();
        while (!R.EndOfList()) {
            Item item{R.NextValue(), {}};
            switch (item.Type) {
                case TValueType::vaInteger: item.Integer = R.ReadInt64(); break;
                case TValueType::vaFloat: item.Float = R.ReadFloat(); break;
                case TValueType::vaString: item.Text = R.ReadString(); break;
                case TValueType::vaTrue:
                case TValueType::vaFalse: item.Integer = R.ReadBoolean(); break;
                default: item.Text = R.ReadIdent(); break;
            }
            Items.push_back(std::move(item));
        }
        R.ReadListEnd();
    }
    void WriteItems(TWriter& W) const {
        W.WriteListBegin();
        for (const Item& item : Items) {
            switch (item.Type) {
                case TValueType::vaInteger: W.WriteInteger(item.Integer); break;
                case TValueType::vaFloat: W.WriteFloat(item.Float); break;
                case TValueType::vaString: W.WriteString(item.Text); break;
                case TValueType::vaTrue:
                case TValueType::vaFalse: W.WriteBoolean(item.Integer != 0); break;
                default: W.WriteIdent(item.Text); break;
            }
        }
        W.WriteListEnd();
    }

    TFuzzGroup* FParent = nullptr;
    std::vector<TFuzzGroup*> FChildren;
};

inline constexpr TPropInfo kFuzzGroupProperties[] = {
    Published<&TFuzzGroup::Ratio, &TFuzzGroup::Ratio>("Ratio", FloatTypeInfo),
    Published<&TFuzzGroup::Text, &TFuzzGroup::Text>("Text", StringTypeInfo),
    Published<&TFuzzGroup::Lines, &TFuzzGroup::Lines>("Lines", StringsTypeInfo),
    Published<&TFuzzGroup::Style, &TFuzzGroup::Style>("Style", FontStylesTypeInfo, 0),
    PublishedObject("Font", TFont::ClassInfo,
                    [](TPersistent& o) -> TPersistent* { return &static_cast<TFuzzGroup&>(o).Font; }),
};
inline constexpr TClassInfo kFuzzGroupClass =
    ComponentClassInfo<TFuzzGroup>("TFuzzGroup", TComponent::ClassInfo, kFuzzGroupProperties);
inline const TClassInfo& TFuzzGroup::ClassType() const { return kFuzzGroupClass; }

inline void RegisterFormClasses() {
    static const bool registered = [] {
        RegisterClasses({&TComponent::ClassInfo, &TKordix::ClassInfo, &TDataSource::ClassInfo,
                         &kFuzzQueryClass, &kFuzzGroupClass, &TPopupMenu::ClassInfo, &TMenuItem::ClassInfo});
        return true;
    }();
    (void)registered;
}

// Runs one case; false when the writer's text did not read back or did not
// settle after one round (EReadError of the first read is a good ending).
inline bool RunFormCase(std::string_view Text) {
    RegisterFormClasses();
    std::unique_ptr<TComponent> root;
    try {
        root = ReadComponentText(Text, "fuzz.kfm");
    } catch (const EReadError&) {
        return true;
    }
    try {
        const std::string once = WriteComponentText(*root);
        root.reset();
        const std::string twice = WriteComponentText(*ReadComponentText(once, "once.kfm"));
        const std::string thrice = WriteComponentText(*ReadComponentText(twice, "twice.kfm"));
        return thrice == twice;
    } catch (const EFilerError&) {
        return false;
    }
}

}  // namespace kdx::fuzz
