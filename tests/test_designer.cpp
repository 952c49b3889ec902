// Design-time interfaces: the property editor registry's most specific
// match, the built-in editors, component editors and the inspector model.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/Db.h"
#include "platform/designer/DesignEditors.h"
#include "platform/forms/Dialogs.h"
#include "platform/graphics/Graphics.h"
#include "platform/report/Report.h"
#include "runtime/Kdx.h"

using namespace kdx;

namespace {

// TInner is a persistent class with one published integer, Size; the test expects its sub-property
// editor to read the default of 3 back as "3".
class TInner : public TPersistent {
public:
    // The ClassInfo defined below names TPersistent as parent. ClassType returns it, so lookups
    // made through an instance use the dynamic class.
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }
    int Size = 3;
};
// A class derived from TInner, for the nearer property class.
class TSpecialInner : public TInner {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }
};

// The test expects the editor to list the names in table order and to store Dark, ordinal 1, for
// "dark". The order of the names should therefore follow the enumerators.
enum class TShade : uint8_t { Light, Dark };
constexpr std::string_view kShadeNames[] = {"Light", "Dark"};
// No editor is registered for this type, so Shade falls through to the base TPropertyEditor (case
// 6).
constexpr TTypeInfo kShadeInfo{TTypeKind::tkEnumeration, "TShade", kShadeNames};

// TGadget is the component the registry, editor and inspector tests run on. Every field below is
// published in kGadgetProperties. The inspector test also expects a Name row, which this table
// does not list.
class TGadget : public TComponent {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }
    explicit TGadget(TComponent* AOwner) : TComponent(AOwner) {}
    int Count = 0;
    int Total = 0;
    // Shade starts as Light, which the inspector shows as "Shade=Light".
    TShade Shade = TShade::Light;
    TFont Font;
    TInner Inner;
    TSpecialInner Special;
    // The table publishes OnClick before OnChange. Even so, the inspector lists OnChange first,
    // and the default component editor prefers OnChange.
    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
};
// TBigGadget adds only its own class info, with TGadget as parent. A registration for it is
// therefore nearer than one for TGadget (case 2). A component editor registered for it is not used
// for a plain TGadget.
class TBigGadget : public TGadget {
public:
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }
    using TGadget::TGadget;
};

constinit const TPropInfo kInnerProperties[] = {Published<&TInner::Size, &TInner::Size>("Size", IntegerTypeInfo)};
// The order here does not decide the inspector's order: the inspector test expects rows sorted by
// name.
constinit const TPropInfo kGadgetProperties[] = {
    Published<&TGadget::Count, &TGadget::Count>("Count", IntegerTypeInfo),
    Published<&TGadget::Total, &TGadget::Total>("Total", IntegerTypeInfo),
    Published<&TGadget::Shade, &TGadget::Shade>("Shade", kShadeInfo),
    PublishedObject("Font", TFont::ClassInfo, [](TPersistent& o) -> TPersistent* { return &static_cast<TGadget&>(o).Font; }),
    PublishedObject("Inner", TInner::ClassInfo,
                    [](TPersistent& o) -> TPersistent* { return &static_cast<TGadget&>(o).Inner; }),
    PublishedObject("Special", TSpecialInner::ClassInfo,
                    [](TPersistent& o) -> TPersistent* { return &static_cast<TGadget&>(o).Special; }),
    PublishedEvent<&TGadget::OnClick>("OnClick"),
    PublishedEvent<&TGadget::OnChange>("OnChange"),
};
constinit const TClassInfo TInner::ClassInfo = PersistentClassInfo<TInner>("TInner", TPersistent::ClassInfo, kInnerProperties);
constinit const TClassInfo TSpecialInner::ClassInfo =
    PersistentClassInfo<TSpecialInner>("TSpecialInner", TInner::ClassInfo, {});
constinit const TClassInfo TGadget::ClassInfo =
    ComponentClassInfo<TGadget>("TGadget", TComponent::ClassInfo, kGadgetProperties);
// TBigGadget's table is empty, yet the test finds Count and Total on it. Property lookups
// therefore reach TGadget's table through the parent link.
constinit const TClassInfo TBigGadget::ClassInfo = ComponentClassInfo<TBigGadget>("TBigGadget", TGadget::ClassInfo, {});

// Editors that only tell which registration chose them.
template <int N>
class TMarkEditor : public TPropertyEditor {
public:
    using TPropertyEditor::TPropertyEditor;
    // N indexes kNames, so N must stay below 7. The name tells which registration the registry
    // chose.
    std::string_view EditorName() const override { return kNames[N]; }
    // The index of each name matches the TMarkEditor<N> that RegisterMarks registers with it.
    static constexpr std::string_view kNames[] = {"IntAny", "IntGadget", "IntBigGadget", "IntTotal",
                                                  "IntTotalLater", "InnerAny", "SpecialClass"};
};

// Two tests call this. The static flag keeps the second caller from adding all seven registrations
// again.
void RegisterMarks() {
    static bool done = false;
    if (done) return;
    done = true;
    // A null component class and an empty name match any integer property, so this is the least
    // specific entry.
    RegisterPropertyEditor(IntegerTypeInfo, nullptr, "", PropertyEditorClass<TMarkEditor<0>>());
    RegisterPropertyEditor(IntegerTypeInfo, &TGadget::ClassInfo, "", PropertyEditorClass<TMarkEditor<1>>());
    RegisterPropertyEditor(IntegerTypeInfo, &TBigGadget::ClassInfo, "", PropertyEditorClass<TMarkEditor<2>>());
    // Both "total" and "TOTAL" name the Total property. Case 3 expects TMarkEditor<4>, so names
    // match regardless of case, and the later of two equal registrations wins.
    RegisterPropertyEditor(IntegerTypeInfo, nullptr, "total", PropertyEditorClass<TMarkEditor<3>>());
    RegisterPropertyEditor(IntegerTypeInfo, nullptr, "TOTAL", PropertyEditorClass<TMarkEditor<4>>());
    // These registrations are keyed by the property's class. For Special, TSpecialInner is nearer
    // than TInner (case 5).
    RegisterPropertyEditor(TInner::ClassInfo, nullptr, "", PropertyEditorClass<TMarkEditor<5>>());
    RegisterPropertyEditor(TSpecialInner::ClassInfo, nullptr, "", PropertyEditorClass<TMarkEditor<6>>());
}

// GetPropInfo's result is dereferenced, so Property must be published on the instance's class. No
// designer is passed.
std::string EditorOf(TPersistent& Instance, std::string_view Property) {
    return std::string(GetPropertyEditor(Instance, *GetPropInfo(Instance.ClassType(), Property), nullptr)->EditorName());
}

}  // namespace

TEST(PropertyEditorRegistry, MostSpecificRegistrationWins) {
    RegisterMarks();
    TGadget gadget(nullptr);
    TBigGadget big(nullptr);
    TInner inner;
    struct Case {
        TPersistent* instance;
        const char* property;
        const char* editor;
        const char* note;
    };
    // Rows 0 to 3 climb the integer registrations from type only, to component class, to nearer
    // class, to property name. Row 3 matches both a class and a name, and the name wins.
    const Case cases[] = {
        /* 0 */ {&inner, "Size", "IntAny", "only the type matches"},
        /* 1 */ {&gadget, "Count", "IntGadget", "a component class beats none"},
        /* 2 */ {&big, "Count", "IntBigGadget", "the nearer component class wins"},
        /* 3 */ {&big, "Total", "IntTotalLater", "a name beats component classes; of two equal, the later"},
        /* 4 */ {&gadget, "Inner", "InnerAny", "a class-typed property by its class"},
        /* 5 */ {&gadget, "Special", "SpecialClass", "the nearer property class wins"},
        /* 6 */ {&gadget, "Shade", "TPropertyEditor", "nothing registered: the base editor"},
        /* 7 */ {&gadget, "Font", "TFontProperty", "fonts get the font editor"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each failure is tagged with its row number and note.
        SCOPED_TRACE("row " + std::to_string(i) + ": " + cases[i].note);
        EXPECT_EQ(EditorOf(*cases[i].instance, cases[i].property), cases[i].editor);
    }
}

TEST(PropertyEditors, ValuesAttributesAndSubProperties) {
    TGadget gadget(nullptr);
    TFormDesigner designer;
    const TPropInfo& shade = *GetPropInfo(TGadget::ClassInfo, "Shade");
    // Passing the designer lets the test count modifications.
    TPropertyEditor shadeEditor(gadget, shade, &designer);
    EXPECT_EQ(shadeEditor.GetValues(), (std::vector<std::string>{"Light", "Dark"}));
    // The lower-case "dark" is accepted, and GetValue returns the table's spelling. One successful
    // set gives a ModifiedCount of 1.
    shadeEditor.SetValue("dark");
    EXPECT_EQ(gadget.Shade, TShade::Dark);
    EXPECT_EQ(shadeEditor.GetValue(), "Dark");
    EXPECT_EQ(designer.ModifiedCount, 1);
    // A name missing from the table throws invalid_argument.
    EXPECT_THROW(shadeEditor.SetValue("Dim"), std::invalid_argument);
    EXPECT_TRUE(shadeEditor.GetAttributes() & paValueList);

    TClassProperty innerEditor(gadget, *GetPropInfo(TGadget::ClassInfo, "Inner"), &designer);
    // A class-typed property shows its class name in parentheses. It is read-only, and it is
    // edited through sub-properties.
    EXPECT_EQ(innerEditor.GetValue(), "(TInner)");
    EXPECT_EQ(innerEditor.GetAttributes(), paMultiSelect | paSubProperties | paReadOnly);
    // The sub-properties come from TInner's published table, whose only entry is Size.
    const auto subs = innerEditor.GetProperties();
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0]->GetName(), "Size");
    EXPECT_EQ(subs[0]->GetValue(), "3");
}

// A value a form could not read back is refused as it is typed in.
TEST(PropertyEditors, ValuesOutsideTheirTypesRangeAreRefused) {
    TQRLabel label(nullptr);
    // The editors are bound directly to the label's Size and Font sub-objects, with no designer.
    TPropertyEditor left(label.Size(), *GetPropInfo(TQRPrintableSize::ClassInfo, "Left"), nullptr);
    TPropertyEditor height(label.Font(), *GetPropInfo(TFont::ClassInfo, "Height"), nullptr);
    // These values lie at the edge of what is accepted and must be taken.
    left.SetValue("-800");
    height.SetValue("-1048576");
    EXPECT_EQ(label.Size().Left(), -800.0);
    EXPECT_EQ(label.Font().Height(), -1048576);
    const struct {
        TPropertyEditor& Editor;
        const char* Value;
    } cases[] = {{left, "800.5"}, {left, "1e15"}, {left, "inf"}, {left, "nan"}, {height, "1048577"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        try {
            c.Editor.SetValue(c.Value);
            ADD_FAILURE() << "taken";
        } catch (const std::invalid_argument& e) {
            // The message has the form "'<value>' is not a valid value for <property name>".
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(c.Value) + "' is not a valid value for " + std::string(c.Editor.GetName()));
        }
    }
    // The values are still the last accepted ones, so a refused set leaves the property unchanged.
    EXPECT_EQ(left.GetValue(), "-800");
    EXPECT_EQ(height.GetValue(), "-1048576");
}

TEST(PropertyEditors, FontPropertyRunsTheFontDialog) {
    struct Case {
        bool confirm;
        const char* expected;
        int modified;
    };
    const Case cases[] = {
        /* 0 */ {true, "Courier New", 1},
        /* 1 */ {false, "Arial", 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        TGadget gadget(nullptr);
        gadget.Font.SetName("Arial");
        TFormDesigner designer;
        std::string shown;
        const auto old = TFontDialog::SetRunner([&](TFontDialog& d) {
            shown = d.Font().Name();
            d.Font().SetName("Courier New");
            return cases[i].confirm;
        });
        TFontProperty editor(gadget, *GetPropInfo(TGadget::ClassInfo, "Font"), &designer);
        EXPECT_TRUE(editor.GetAttributes() & paDialog);
        editor.Edit();
        // The previous runner is put back right after Edit, so later code uses it again.
        TFontDialog::SetRunner(old);
        EXPECT_EQ(shown, "Arial") << "the dialog starts from the property's font";
        EXPECT_EQ(gadget.Font.Name(), cases[i].expected);
        // A confirmed dialog copies its font back and counts one modification. A cancelled dialog
        // leaves Arial and counts none.
        EXPECT_EQ(designer.ModifiedCount, cases[i].modified);
    }
}

// A list of texts (a query's SQL) travels to and from its editor as one
// text of lines; its row is not typed into and has a dialog button.
TEST(PropertyEditors, StringsAreOneTextOfLines) {
    TSQLiteQuery query(nullptr);
    TFormDesigner designer;
    const auto editor = GetPropertyEditor(query, *GetPropInfo(TSQLiteQuery::ClassInfo, "SQL"), &designer);
    // The dynamic_cast checks that the registry chose the strings editor for SQL.
    auto* strings = dynamic_cast<TStringsProperty*>(editor.get());
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->GetValue(), "(TStrings)");
    // The mask checks only paDialog and paReadOnly. Other attribute bits are ignored.
    EXPECT_EQ(strings->GetAttributes() & (paDialog | paReadOnly), paDialog | paReadOnly);
    struct Case {
        const char* Typed;
        std::vector<std::string> Lines;
        const char* Text;
        const char* Note;
    };
    // CRLF splits the same way as LF, a final line break adds no empty line, an inner empty line
    // is kept, and empty text gives no lines. GetText joins the lines with LF.
    const Case cases[] = {
        /* 0 */ {"SELECT *\nFROM products", {"SELECT *", "FROM products"}, "SELECT *\nFROM products", "LF"},
        /* 1 */ {"SELECT *\r\nFROM t\r\n", {"SELECT *", "FROM t"}, "SELECT *\nFROM t", "CRLF, a last line feed"},
        /* 2 */ {"a\n\nb", {"a", "", "b"}, "a\n\nb", "an empty line stays"},
        /* 3 */ {"", {}, "", "no lines"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::to_string(i) + ": " + cases[i].Note);
        strings->SetValue(cases[i].Typed);
        EXPECT_EQ(query.SQLLines(), cases[i].Lines);
        EXPECT_EQ(strings->GetText(), cases[i].Text);
    }
    // Each of the four SetValue calls counts one modification.
    EXPECT_EQ(designer.ModifiedCount, static_cast<int>(std::size(cases)));
}

namespace {
// TVerbEditor only reports its name, so the test can see which component editor was chosen.
class TVerbEditor : public TComponentEditor {
public:
    using TComponentEditor::TComponentEditor;
    std::string_view EditorName() const override { return "TVerbEditor"; }
};
}  // namespace

TEST(ComponentEditors, DefaultEditorCreatesTheBestEventHandler) {
    TComponent owner(nullptr);
    auto* gadget = new TGadget(&owner);
    gadget->SetName("Gadget1");
    TFormDesigner designer;
    // No component editor is registered for TGadget, so the default editor runs. It asks the
    // designer for one handler named "Component.Event".
    DoubleClick(*gadget, &designer);
    EXPECT_EQ(designer.CreatedHandlers, (std::vector<std::string>{"Gadget1.OnChange"}))
        << "OnChange is preferred to OnClick";

    // This registration is global and stays for the rest of the process. TGadget still gets
    // TDefaultEditor.
    RegisterComponentEditor(TBigGadget::ClassInfo, ComponentEditorClass<TVerbEditor>());
    TBigGadget big(nullptr);
    EXPECT_EQ(GetComponentEditor(big, nullptr)->EditorName(), "TVerbEditor");
    EXPECT_EQ(GetComponentEditor(*gadget, nullptr)->EditorName(), "TDefaultEditor");
}

TEST(ObjectInspector, ListsPropertiesAndEventsWithTheirEditors) {
    RegisterMarks();
    TGadget gadget(nullptr);
    // The editors in the expected rows come from RegisterMarks, which therefore has to run first:
    // Count gets IntGadget and Total gets IntTotalLater. Properties and events are returned as
    // separate lists.
    const TInspectorModel model = InspectComponent(gadget, nullptr);
    std::vector<std::string> rows;
    for (const auto& r : model.Properties) rows.push_back(r.Name + "=" + r.Value + ":" + std::string(r.Editor->EditorName()));
    // Rows are sorted by name. A row's value is empty where the property has none, as for Name.
    EXPECT_EQ(rows, (std::vector<std::string>{"Count=0:IntGadget", "Font=(TFont):TFontProperty",
                                              "Inner=(TInner):InnerAny", "Name=:TPropertyEditor", "Shade=Light:TPropertyEditor",
                                              "Special=(TSpecialInner):SpecialClass", "Total=0:IntTotalLater"}));
    ASSERT_EQ(model.Events.size(), 2u);
    EXPECT_EQ(model.Events[0].Name, "OnChange");
    EXPECT_EQ(model.Events[1].Name, "OnClick");
}

// The settings' OnChange is shown among Code's sub-properties, last as in
// the stream, by the name of its handler; the control's own repaint hook
// has none.
TEST(ObjectInspector, TheSettingsOnChangeShowsUnderCodeWithItsHandler) {
    // Only the method's name matters here: the editor shows it. The handler body does nothing.
    static constexpr TMethodInfo kHandler{"ArticleChange", [](TPersistent&, TObject*) {}};
    TKordix kordix(nullptr);
    TClassProperty code(kordix, *GetPropInfo(TKordix::ClassInfo, "Code"), nullptr);
    // Each call fetches the sub-properties afresh and returns the last one. It returns null when
    // there are none, so that the ASSERT below stops the test.
    const auto onChange = [&] {
        auto subs = code.GetProperties();
        EXPECT_FALSE(subs.empty());
        return subs.empty() ? nullptr : std::move(subs.back());
    };
    const auto before = onChange();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->GetName(), "OnChange");
    EXPECT_EQ(before->GetValue(), "");
    EXPECT_TRUE(before->GetAttributes() & paReadOnly) << "a handler is named in the form, not typed";
    // The method pairs the component with kHandler. An editor fetched after this assignment shows
    // the handler's name.
    kordix.Code().OnChange = TMethod{&kordix, &kHandler};
    EXPECT_EQ(onChange()->GetValue(), "ArticleChange");
}
