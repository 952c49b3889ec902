// The toolkit-neutral layout model of the form designer: selection, moves
// and sizes in the form's units on the grid or off it, measures kept at the
// precision they were given, and undo and redo through the form's text.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/classes/Filer.h"
#include "platform/designer/FormDesign.h"
#include "platform/forms/Forms.h"
#include "platform/report/Report.h"

namespace kdx {
namespace {

// Report text in millimetres: one band 40 high holding two labels. Price's Size.Left carries a
// long float tail, so the rows below can check how such a value is cut when it is moved and
// written back.
constexpr const char* kReport = R"(object Sheet: TQuickRep
  object Detail: TQRBand
    Height = 40.0
    object Name: TQRLabel
      Size.Left = 10.25
      Size.Top = 2.0
      Size.Width = 60.0
      Size.Height = 6.0
      Caption = 'Name'
    end
    object Price: TQRLabel
      Size.Left = 26.458333333333332
      Size.Top = 10.0
      Size.Width = 30.0
      Size.Height = 6.0
      Caption = 'Price'
    end
  end
end
)";

// Form text in pixels: a dialog with one button at 20,30 measuring 75 by 25. It serves the
// pixel-unit and 8-pixel-grid rows.
constexpr const char* kForm = R"(object Dialog: TForm
  Width = 300
  Height = 200
  object OK: TBitBtn
    Left = 20
    Top = 30
    Width = 75
    Height = 25
    Caption = 'OK'
  end
end
)";

class FormDesignTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so both class packs are registered before any test reads
    // kReport or kForm, whose class names are looked up when the text is read.
    static void SetUpTestSuite() {
        RegisterFormClasses();
        RegisterReportClasses();
    }
    // Each call reads a separate copy and returns it as the owner of everything read, so a test
    // can change one root without touching another. The root is then marked as designing before
    // the designer works on it.
    std::unique_ptr<TComponent> Read(const char* Text) {
        auto root = ReadComponentText(Text, "form");
        root->SetDesigning(true);
        return root;
    }
};

// Only placed components have design bounds; the band and the form's root do not. Each component
// takes its unit from its form: millimetres in the report, pixels in the form. The bounds come
// back exactly as stored, 10.25 included.
TEST_F(FormDesignTest, ComponentsAreLaidOutInTheirFormsUnits) {
    auto report = Read(kReport);
    auto form = Read(kForm);
    TComponent& name = *report->FindComponent("Name");
    TComponent& ok = *form->FindComponent("OK");
    EXPECT_TRUE(HasDesignBounds(name));
    EXPECT_TRUE(HasDesignBounds(ok));
    EXPECT_FALSE(HasDesignBounds(*report->FindComponent("Detail")));
    EXPECT_FALSE(HasDesignBounds(*form));
    EXPECT_EQ(DesignUnit(name), TDesignUnit::duMillimetres);
    EXPECT_EQ(DesignUnit(ok), TDesignUnit::duPixels);
    EXPECT_EQ(DesignBounds(name), (TDesignBounds{10.25, 2, 60, 6}));
    EXPECT_EQ(DesignBounds(ok), (TDesignBounds{20, 30, 75, 25}));
}

TEST_F(FormDesignTest, SelectionByClickShiftAndRubberBand) {
    auto report = Read(kReport);
    TComponent* name = report->FindComponent("Name");
    TComponent* price = report->FindComponent("Price");
    TFormDesign design(*report);
    // A new design starts with the root as its current component.
    EXPECT_EQ(design.Current(), report.get());
    design.Select(name);
    // ToggleSelected adds a component not yet selected, and the one added last becomes current.
    // That current one is the reference the align and same-size rows line up with.
    design.ToggleSelected(price);
    EXPECT_EQ(design.Selection(), (std::vector<TComponent*>{name, price}));
    EXPECT_EQ(design.Current(), price);
    // Toggling a selected component removes it, leaving Price alone.
    design.ToggleSelected(name);
    EXPECT_EQ(design.Selection(), (std::vector<TComponent*>{price}));
    // With true, SelectAll keeps Price and appends Name after it, so the selection keeps the order
    // of selecting.
    design.SelectAll({name}, true);
    EXPECT_EQ(design.Selection(), (std::vector<TComponent*>{price, name}));
    // With false, SelectAll drops the previous selection and takes only the given list.
    design.SelectAll({name}, false);
    EXPECT_EQ(design.Selection(), (std::vector<TComponent*>{name}));
    // Selecting the root leaves the selection empty.
    design.Select(report.get());
    EXPECT_TRUE(design.Selection().empty());
}

// Each row: a change of the selection {Name} (or {OK}) and the bounds after.
TEST_F(FormDesignTest, MovesAndSizesKeepThePrecisionGivenAndSnapToTheGrid) {
    // One row: the fixture, the component to select, whether the grid is on, and which edges move
    // (deAll moves the whole component, other flags move only those edges). It also holds the
    // change in the form's units and the bounds expected after it.
    struct Case {
        const char* Form;
        const char* Component;
        bool Grid;
        unsigned Edges;
        double DX, DY;
        TDesignBounds Expected;
        const char* Note;
    };
    // Worked rows: 10.25 + 0.1 gives 10.35 as written, with no binary tail. Moving by -20,-5 would
    // give -9.75,-3, and the result is held at 0,0. On the grid, 10.45 rounds to 10 and 11.25 to
    // 11. Moving left and top by 0.5,1 keeps the right edge at 70.25 and the bottom at 8, hence
    // 59.5 by 5. In pixels, 20 + 5 = 25 lands on 24, the nearest multiple of 8.
    const Case cases[] = {
        // 0
        {kReport, "Name", false, deAll, 0.1, 0.3, {10.35, 2.3, 60, 6}, "tenths added to hundredths, no noise"},
        {kReport, "Name", false, deAll, -20, -5, {0, 0, 60, 6}, "never left of or above the band"},
        {kReport, "Name", true, deAll, 0.2, 0, {10, 2, 60, 6}, "the left edge snaps to the millimetre grid"},
        {kReport, "Name", true, deAll, 1.0, 1.0, {11, 3, 60, 6}, "a grid step lands on the grid"},
        {kReport, "Name", false, deRight | deBottom, 2.5, -1.2, {10.25, 2, 62.5, 4.8}, "right and bottom edges"},
        // 5
        {kReport, "Name", false, deLeft | deTop, 0.5, 1, {10.75, 3, 59.5, 5}, "left and top: the far ones stay"},
        {kReport, "Name", false, deRight, -100, 0, {10.25, 2, 0.1, 6}, "a width stays at least a tenth"},
        {kReport, "Price", false, deAll, 1, 0, {27.458333, 10, 30, 6}, "float noise read is cut at six decimals"},
        {kForm, "OK", true, deAll, 5, 0, {24, 30, 75, 25}, "pixels snap to the 8-pixel grid"},
        {kForm, "OK", false, deRight | deBottom, 3, -2, {20, 30, 78, 23}, "pixels without the grid"},
    };
    // Each row reads its fixture afresh, so no row sees another row's move.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(i) + ": " + c.Note);
        auto root = Read(c.Form);
        TFormDesign design(*root);
        design.SnapToGrid = c.Grid;
        design.Select(root->FindComponent(c.Component));
        // Every row changes the bounds, so AdjustSelection must report a change. The assertion
        // ends the row before the bounds check if it does not.
        ASSERT_TRUE(design.AdjustSelection(c.Edges, c.DX, c.DY));
        EXPECT_EQ(DesignBounds(*root->FindComponent(c.Component)), c.Expected);
    }
}

TEST_F(FormDesignTest, SeveralSelectedMoveTogetherAndAreWrittenAsTyped) {
    auto report = Read(kReport);
    TFormDesign design(*report);
    design.SnapToGrid = false;
    design.SelectAll({report->FindComponent("Price"), report->FindComponent("Name")}, false);
    // Both labels move by the same 0.3,0.2 in one call.
    design.MoveSelection(0.3, 0.2);
    const std::string text = WriteComponentText(*report);
    // 10.25 + 0.3 is written as 10.55 rather than with the tail a double sum carries. Price's
    // 26.458333333333332 + 0.3 is cut at six decimals to 26.758333.
    EXPECT_NE(text.find("Size.Left = 10.55\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Size.Top = 2.2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Size.Left = 26.758333\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Size.Top = 10.2\n"), std::string::npos) << text;
}

// Price (26.458333333333332, 10, 30 x 6) lines up with Name (10.25, 2,
// 60 x 6), the current one; each row: what is done and Price's bounds after.
TEST_F(FormDesignTest, SeveralComponentsAlignAndTakeTheCurrentOnesSize) {
    // One row: an action on the design, returning whether it changed anything, and Price's bounds
    // after it.
    struct Case {
        std::function<bool(TFormDesign&)> Do;
        TDesignBounds Expected;
        const char* Note;
    };
    // Name spans 10.25 to 70.25 across and 2 to 8 down. Centres: Name's centre 40.25 less half of
    // Price's width 30 gives 25.25. Rights: 70.25 - 30 = 40.25. Bottoms: 8 - 6 = 2, the same as
    // tops since both heights are 6. Same width takes Name's 60; same size also takes its height
    // 6, which Price already has.
    const Case cases[] = {
        // 0
        {[](TFormDesign& d) { return d.AlignSelection(TDesignAlign::daLefts); }, {10.25, 10, 30, 6}, "lefts"},
        {[](TFormDesign& d) { return d.AlignSelection(TDesignAlign::daCentres); }, {25.25, 10, 30, 6}, "centres"},
        {[](TFormDesign& d) { return d.AlignSelection(TDesignAlign::daRights); }, {40.25, 10, 30, 6}, "rights"},
        {[](TFormDesign& d) { return d.AlignSelection(TDesignAlign::daTops); }, {26.458333333333332, 2, 30, 6},
         "tops"},
        {[](TFormDesign& d) { return d.AlignSelection(TDesignAlign::daBottoms); }, {26.458333333333332, 2, 30, 6},
         "bottoms of equal heights"},
        // 5
        {[](TFormDesign& d) { return d.SameSize(true, false); }, {26.458333333333332, 10, 60, 6}, "same width"},
        {[](TFormDesign& d) { return d.SameSize(true, true); }, {26.458333333333332, 10, 60, 6}, "same size"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::to_string(i) + ": " + cases[i].Note);
        auto report = Read(kReport);
        TFormDesign design(*report);
        // With Price alone selected there is nothing to line up with, so the first call must
        // return false.
        design.Select(report->FindComponent("Price"));
        EXPECT_FALSE(cases[i].Do(design)) << "one component lines up with nothing";
        // Toggling Name in makes it current, and the second call lines Price up with it.
        design.ToggleSelected(report->FindComponent("Name"));
        ASSERT_TRUE(cases[i].Do(design));
        EXPECT_EQ(DesignBounds(*report->FindComponent("Price")), cases[i].Expected);
        // The current component is the reference and keeps its bounds in every row.
        EXPECT_EQ(DesignBounds(*report->FindComponent("Name")), (TDesignBounds{10.25, 2, 60, 6}));
    }
}

TEST_F(FormDesignTest, AddDeleteCopyAndPasteThroughTheFormsText) {
    auto report = Read(kReport);
    TFormDesign design(*report);
    // Counts the designer's OnRestored calls over the adds, pastes and delete below.
    int rebuilt = 0;
    design.OnRestored = [&] { ++rebuilt; };
    TComponent& detail = *report->FindComponent("Detail");

    // Added where the user clicked, on the grid, named after its class.
    TComponent* added = design.AddComponent(TQRLabel::ClassInfo, detail, 20.4, 30.6);
    EXPECT_EQ(added->Name(), "QRLabel1");
    EXPECT_EQ(added->GetParentComponent(), &detail);
    EXPECT_EQ(DesignBounds(*added), (TDesignBounds{20, 31, 40, 10}));
    EXPECT_EQ(design.Selection(), (std::vector<TComponent*>{added}));
    // A label dropped on the report's root instead of a band is refused with invalid_argument. No
    // half-made QRLabel2 is left in the report.
    EXPECT_THROW(design.AddComponent(TQRLabel::ClassInfo, *report, 0, 0), std::invalid_argument)
        << "a printable stands on a band";
    EXPECT_EQ(report->FindComponent("QRLabel2"), nullptr) << "nothing is left of the refused one";

    // Copied as the form writes it; pasted onto the band under new names.
    design.Select(report->FindComponent("Name"));
    // The copy is the selected object's block as the writer writes it. It starts at column 0 and
    // holds no second object.
    const std::string copied = design.CopySelection();
    EXPECT_EQ(copied.rfind("object Name: TQRLabel\n  Size.Left = 10.25\n  Size.Top = 2.0\n", 0), 0u) << copied;
    EXPECT_EQ(copied.find("object", 1), std::string::npos) << copied;
    // The block runs to its own end line, after a last property line that closes with ']'.
    EXPECT_EQ(copied.substr(copied.size() - 6), "]\nend\n") << "the block, de-indented, to its end";
    // Pasting onto Detail reads the block as a new child. Its name Name is already taken, so it
    // becomes Name1, while its bounds stay as copied.
    design.Paste(copied, *report->FindComponent("Detail"));
    ASSERT_EQ(design.Selection().size(), 1u);
    TComponent* pasted = design.Selection()[0];
    EXPECT_EQ(pasted->Name(), "Name1");
    EXPECT_EQ(pasted->GetParentComponent(), report->FindComponent("Detail"));
    EXPECT_EQ(DesignBounds(*pasted), (TDesignBounds{10.25, 2, 60, 6}));
    // An unknown class and an empty text both throw EReadError. Name1 from the earlier paste is
    // still there afterwards.
    EXPECT_THROW(design.Paste("object X: TNoSuchClass\nend\n", *report->FindComponent("Detail")), EReadError);
    EXPECT_THROW(design.Paste("", *report->FindComponent("Detail")), EReadError);
    EXPECT_NE(report->FindComponent("Name1"), nullptr) << "a refused paste leaves the form as it was";

    // A band goes with what stands on it.
    design.Select(report->FindComponent("Detail"));
    // Deleting the band takes what stands on it: Detail, Name, Price, QRLabel1 and Name1 make 5,
    // and the report is left with no components.
    EXPECT_EQ(design.DeleteSelection(), 5);
    EXPECT_EQ(report->ComponentCount(), 0);
    EXPECT_TRUE(design.Selection().empty());
    EXPECT_EQ(WriteComponentText(*report).find("object", 1), std::string::npos);
    // Over the add, the refused add, the pastes and the delete, OnRestored fires four times.
    EXPECT_EQ(rebuilt, 4);
}

TEST_F(FormDesignTest, ThePaletteOffersWhatTheFormCanHoldAndANewComponentsPlace) {
    auto report = Read(kReport);
    auto form = Read(kForm);
    TFormDesign reportDesign(*report), formDesign(*form);
    // Turns a palette into its class names so whole palettes can be compared in order.
    const auto names = [](const std::vector<TPaletteEntry>& Palette) {
        std::vector<std::string> list;
        for (const TPaletteEntry& e : Palette) list.emplace_back(e.Class->ClassName);
        return list;
    };
    // Registered classes only: this test registers the report pack and the
    // form kit, not the barcode components.
    EXPECT_EQ(names(reportDesign.Palette()),
              (std::vector<std::string>{"TQRBand", "TQRLabel", "TQRDBText", "TQRSysData"}));
    EXPECT_EQ(names(formDesign.Palette()),
              (std::vector<std::string>{"TLabel", "TEdit", "TCheckBox", "TComboBox", "TBitBtn"}));
    // DefaultParent gives where a new component of a class goes: a label on the band Detail, a
    // band on the report's root, an edit on the form's root.
    EXPECT_EQ(&reportDesign.DefaultParent(TQRLabel::ClassInfo), report->FindComponent("Detail"));
    EXPECT_EQ(&reportDesign.DefaultParent(TQRBand::ClassInfo), report.get());
    EXPECT_EQ(&formDesign.DefaultParent(TEdit::ClassInfo), form.get());
}

TEST_F(FormDesignTest, UndoAndRedoRestoreTheFormAndKeepTheSelection) {
    auto report = Read(kReport);
    TFormDesign design(*report);
    int restoring = 0, restored = 0;
    design.OnRestoring = [&] { ++restoring; };
    design.OnRestored = [&] { ++restored; };
    const std::string original = WriteComponentText(*report);
    design.Select(report->FindComponent("Name"));

    // BeginChange and EndChange bracket one undo step. EndChange reports whether a step was
    // recorded.
    design.BeginChange("Move");
    design.MoveSelection(3, 0);
    EXPECT_TRUE(design.EndChange());
    const std::string moved = WriteComponentText(*report);
    // A change that changes nothing is no step.
    design.BeginChange("Move");
    design.MoveSelection(0, 0);
    EXPECT_FALSE(design.EndChange());
    // Nested changes are one step.
    design.BeginChange("Dialog");
    design.BeginChange("Move");
    design.MoveSelection(0, 4);
    design.EndChange();
    design.ResizeSelection(1, 0);
    EXPECT_TRUE(design.EndChange());
    EXPECT_EQ(design.UndoName(), "Dialog");

    // The first Undo takes back the whole Dialog step and gives the moved text; the second gives
    // the original text and leaves nothing to undo.
    ASSERT_TRUE(design.Undo());
    EXPECT_EQ(WriteComponentText(*report), moved);
    ASSERT_TRUE(design.Undo());
    EXPECT_EQ(WriteComponentText(*report), original);
    EXPECT_FALSE(design.CanUndo());
    // Each Undo fires OnRestoring and OnRestored once, two Undo calls giving two of each.
    EXPECT_EQ(restoring, 2);
    EXPECT_EQ(restored, 2);
    // The selection is the new component of the same name.
    ASSERT_EQ(design.Selection().size(), 1u);
    // Undo rebuilds the components from text, so the selection now holds the rebuilt Name, found
    // by name, back at Left 10.25.
    EXPECT_EQ(design.Selection()[0], report->FindComponent("Name"));
    EXPECT_EQ(DesignBounds(*design.Selection()[0]).Left, 10.25);

    // Redo reapplies the first Move, which leaves Dialog as the next step to redo.
    ASSERT_TRUE(design.Redo());
    EXPECT_EQ(WriteComponentText(*report), moved);
    EXPECT_EQ(design.RedoName(), "Dialog");
    // A new change drops what could be redone.
    design.BeginChange("Move");
    design.MoveSelection(1, 0);
    design.EndChange();
    EXPECT_FALSE(design.CanRedo());
}

}  // namespace
TEST_F(FormDesignTest, ABandMovesAmongTheReportsBandsWithItsPrintablesAsOneStep) {
    auto report = Read(kReport);
    TFormDesign design(*report);
    // Adding the band is its own recorded step. The new band goes after Detail, so before holds
    // the text with both bands.
    design.BeginChange("Add");
    const std::string title = design.AddComponent(TQRBand::ClassInfo, *report, 0, 0)->Name();
    design.EndChange();
    const std::string before = WriteComponentText(*report);
    // Lists the report's bands in order, each name followed by a space.
    const auto order = [&] {
        std::string names;
        for (const TQRBand* b : dynamic_cast<TQuickRep&>(*report).Bands()) names += b->Name() + " ";
        return names;
    };
    ASSERT_EQ(order(), "Detail " + title + " ");

    design.Select(report->FindComponent("Name"));
    // MoveBand returns false for a selected printable, and for the first band moving up.
    EXPECT_FALSE(design.MoveBand(-1)) << "a printable is no band";
    design.Select(report->FindComponent("Detail"));
    EXPECT_FALSE(design.MoveBand(-1)) << "the first band goes no higher";
    design.BeginChange("Move band");
    // Moving Detail down by one swaps it with the new band. Its two printables travel with it,
    // Name still first, and Detail stays current.
    EXPECT_TRUE(design.MoveBand(1));
    EXPECT_TRUE(design.EndChange());
    EXPECT_EQ(order(), title + " Detail ");
    EXPECT_EQ(design.Current(), report->FindComponent("Detail")) << "the moved band stays selected";
    auto* detail = dynamic_cast<TQRBand*>(report->FindComponent("Detail"));
    ASSERT_EQ(detail->Printables().size(), 2u);
    EXPECT_EQ(detail->Printables()[0]->Name(), "Name");
    // Detail is now last, so a further move down returns false.
    EXPECT_FALSE(design.MoveBand(1)) << "the last band goes no lower";

    // One Undo restores before, so the band's move and its printables' move were one step.
    ASSERT_TRUE(design.Undo());
    EXPECT_EQ(WriteComponentText(*report), before);
}

// A root's value at its default is not in the form's text: undoing the
// change that set it brings the default back.
TEST_F(FormDesignTest, UndoBringsBackARootsValueThatTheTextLeavesOut) {
    auto root = Read(kReport);
    auto& report = dynamic_cast<TQuickRep&>(*root);
    TFormDesign design(report);
    design.BeginChange("Property");
    // Both root properties change inside one step.
    report.Columns = 3;
    report.Orientation = TQROrientation::poLandscape;
    EXPECT_TRUE(design.EndChange());
    // Undo resets Columns to 1 and Orientation to portrait, values the text leaves out as
    // defaults. The root's name Sheet is kept.
    ASSERT_TRUE(design.Undo());
    EXPECT_EQ(report.Columns, 1);
    EXPECT_EQ(report.Orientation, TQROrientation::poPortrait);
    EXPECT_EQ(report.Name(), "Sheet");
    ASSERT_TRUE(design.Redo());
    EXPECT_EQ(report.Columns, 3);
}

}  // namespace kdx
