// The published events and properties of the barcode control and the report
// barcode: stored forms that wire every event to the form's handlers by name
// read and write back byte for byte; a handler whose parameters do not fit
// is refused; the platform's mouse and drag protocol raises the events; the
// popup menu and its items are components of the form; the inspector shows
// them all.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/classes/Filer.h"
#include "platform/designer/DesignEditors.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/report/Report.h"
#include "runtime/Kdx.h"
#include "runtime/QRKdx.h"

namespace kdx {
namespace {

// Gives the name a handler logs for an object: "nil" for a null pointer, the component's Name for
// a TComponent, and "?" for any other object.
std::string NameOf(TObject* Object) {
    if (!Object) return "nil";
    auto* c = dynamic_cast<TComponent*>(Object);
    return c ? c->Name() : "?";
}

// Turns a mouse button into the text the logs expect; a value outside the three listed buttons
// gives "?".
std::string ButtonText(TMouseButton Button) {
    switch (Button) {
        case TMouseButton::mbLeft: return "mbLeft";
        case TMouseButton::mbRight: return "mbRight";
        case TMouseButton::mbMiddle: return "mbMiddle";
    }
    return "?";
}

// Lists the set flags in bit order, with bit i named by kNames[i], so ssLeft | ssShift prints
// "[ssShift,ssLeft]" and an empty set prints "[]"; a comma goes in only once the text holds more
// than the opening bracket.
std::string ShiftText(TShiftState Shift) {
    static const char* const kNames[] = {"ssShift", "ssAlt", "ssCtrl", "ssLeft", "ssRight", "ssMiddle", "ssDouble"};
    std::string text = "[";
    for (int i = 0; i < 7; ++i)
        if (Shift & (1u << i)) text += (text.size() > 1 ? "," : "") + std::string(kNames[i]);
    return text + "]";
}

// Turns a drag state into its log text; a value outside the three states gives "?".
std::string StateText(TDragState State) {
    switch (State) {
        case TDragState::dsDragEnter: return "dsDragEnter";
        case TDragState::dsDragLeave: return "dsDragLeave";
        case TDragState::dsDragMove: return "dsDragMove";
    }
    return "?";
}

std::string At(int X, int Y) { return std::to_string(X) + "," + std::to_string(Y); }

// A form with a handler of every event type, each logging what it got.
class TLabelForm : public TForm {
public:
    // Class information for the reader and writer; the form's class here publishes only the
    // methods in kLabelFormMethods.
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }
    explicit TLabelForm(TComponent* AOwner) : TForm(AOwner) {}

    void BarcodeClick(TObject* Sender) { Log.push_back("Click " + NameOf(Sender)); }
    void BarcodeDblClick(TObject* Sender) { Log.push_back("DblClick " + NameOf(Sender)); }
    void BarcodeMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        Log.push_back("MouseDown " + NameOf(Sender) + " " + ButtonText(Button) + " " + ShiftText(Shift) + " " +
                      At(X, Y));
    }
    void BarcodeMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        Log.push_back("MouseUp " + NameOf(Sender) + " " + ButtonText(Button) + " " + ShiftText(Shift) + " " +
                      At(X, Y));
    }
    void BarcodeMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
        Log.push_back("MouseMove " + NameOf(Sender) + " " + ShiftText(Shift) + " " + At(X, Y));
    }
    void BarcodeDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept) {
        Log.push_back("DragOver " + NameOf(Sender) + " from " + NameOf(Source) + " " + At(X, Y) + " " +
                      StateText(State) + (Accept ? " asked" : " refused"));
        // The incoming Accept is logged as "asked" or "refused" before it is overwritten, so the
        // log shows what the platform passed in and AcceptDrops decides the answer.
        Accept = AcceptDrops;
    }
    void BarcodeDragDrop(TObject* Sender, TObject* Source, int X, int Y) {
        Log.push_back("DragDrop " + NameOf(Sender) + " from " + NameOf(Source) + " " + At(X, Y));
    }
    void BarcodeEndDrag(TObject* Sender, TObject* Target, int X, int Y) {
        Log.push_back("EndDrag " + NameOf(Sender) + " on " + NameOf(Target) + " " + At(X, Y));
    }
    void BarcodeMenuPopup(TObject* Sender) { Log.push_back("Popup " + NameOf(Sender)); }
    void CopyItemClick(TObject* Sender) { Log.push_back("Copy " + NameOf(Sender)); }

    // Looks a component up by name and casts it to the wanted type; a component of another type
    // throws std::bad_cast.
    template <class T>
    T& Get(std::string_view Name) {
        return dynamic_cast<T&>(*FindComponent(Name));
    }

    // Every handler appends one line here, so tests compare the whole order of events at once.
    std::vector<std::string> Log;
    // The answer BarcodeDragOver gives; tests set it to false to see a refused drop.
    bool AcceptDrops = true;
};

// The reader resolves handler names in stored text against this table, and the writer turns a
// bound member back into its name; a name not listed here cannot be read for this form.
constinit const TMethodInfo kLabelFormMethods[] = {
    PublishedMethod<&TLabelForm::BarcodeClick>("BarcodeClick"),
    PublishedMethod<&TLabelForm::BarcodeDblClick>("BarcodeDblClick"),
    PublishedMethod<&TLabelForm::BarcodeMouseDown>("BarcodeMouseDown"),
    PublishedMethod<&TLabelForm::BarcodeMouseUp>("BarcodeMouseUp"),
    PublishedMethod<&TLabelForm::BarcodeMouseMove>("BarcodeMouseMove"),
    PublishedMethod<&TLabelForm::BarcodeDragOver>("BarcodeDragOver"),
    PublishedMethod<&TLabelForm::BarcodeDragDrop>("BarcodeDragDrop"),
    PublishedMethod<&TLabelForm::BarcodeEndDrag>("BarcodeEndDrag"),
    PublishedMethod<&TLabelForm::BarcodeMenuPopup>("BarcodeMenuPopup"),
    PublishedMethod<&TLabelForm::CopyItemClick>("CopyItemClick"),
};
// No published properties of its own ({}), TForm as parent, and the handler table above.
constinit const TClassInfo TLabelForm::ClassInfo =
    ComponentClassInfo<TLabelForm>("TLabelForm", TForm::ClassInfo, {}, kLabelFormMethods);

// Every published event and property of the barcode control away from its
// default, and a popup menu with a separator, a submenu, a checked and a
// hidden, disabled item; as the writer writes it.
constexpr std::string_view kLabelForm = R"(object LabelForm: TLabelForm
  Left = 0
  Top = 0
  Width = 400
  Height = 300
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clBlack
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Caption = 'Labels'
  PixelsPerInch = 96
  TextHeight = 13
  object BarcodeMenu: TPopupMenu
    OnPopup = BarcodeMenuPopup
    object CopyItem: TMenuItem
      Caption = '&Copy'
      OnClick = CopyItemClick
    end
    object TMenuItem
      Caption = '-'
    end
    object PrintItem: TMenuItem
      Caption = 'Print'
      Checked = True
      object PrintLabelItem: TMenuItem
        Caption = 'Label'
        OnClick = CopyItemClick
      end
    end
    object HiddenItem: TMenuItem
      Caption = 'Hidden'
      Enabled = False
      Visible = False
    end
  end
  object Article: TKordix
    Left = 16
    Top = 16
    Width = 100
    Height = 60
    DragCursor = crHandPoint
    DragMode = dmAutomatic
    OnEndDrag = BarcodeEndDrag
    OnMouseDown = BarcodeMouseDown
    OnMouseMove = BarcodeMouseMove
    OnMouseUp = BarcodeMouseUp
    OnClick = BarcodeClick
    OnDblClick = BarcodeDblClick
    Code.Symbology = Code_128
    Code.Caption = 'KDX-2026'
    Code.TextAutosize = False
    Code.Density = Medium
    Code.Border = False
    Code.ShowCtrlsChars = False
    Code.TextOn = True
    Code.TextAlignment = txLeft
    BackColor = clWhite
    BarColor = clBlack
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBlack
    Font.Height = -11
    Font.Name = 'Arial'
    Font.Style = []
    DataField = ''
    PopupMenu = BarcodeMenu
  end
  object Shelf: TKordix
    Left = 16
    Top = 96
    Width = 100
    DragCursor = crSizeAll
    OnDragDrop = BarcodeDragDrop
    OnDragOver = BarcodeDragOver
    OnEndDrag = BarcodeEndDrag
    OnMouseDown = BarcodeMouseDown
    OnMouseMove = BarcodeMouseMove
    OnMouseUp = BarcodeMouseUp
    OnClick = BarcodeClick
    OnDblClick = BarcodeDblClick
    Code.Symbology = Code_39
    Code.Caption = 'A12'
    Code.TextAutosize = False
    Code.Density = High
    Code.Border = False
    Code.ShowCtrlsChars = False
    Code.TextOn = True
    Code.TextAlignment = txLeft
    BackColor = clWhite
    BarColor = clBlack
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBlack
    Font.Height = -11
    Font.Name = 'Arial'
    Font.Style = []
    DataField = ''
  end
end
)";

// A report whose report barcode's mouse events have handlers.
class TShelfReport : public TQuickRep {
public:
    // Class information that publishes the three report handlers, read by the same name lookup as
    // the form's.
    static const TClassInfo ClassInfo;
    const TClassInfo& ClassType() const override { return ClassInfo; }
    explicit TShelfReport(TComponent* AOwner) : TQuickRep(AOwner) {}

    // Shift is left unnamed and unlogged here, so a report's down and up lines carry only button
    // and point.
    void PartMouseDown(TObject* Sender, TMouseButton Button, TShiftState, int X, int Y) {
        Log.push_back("MouseDown " + NameOf(Sender) + " " + ButtonText(Button) + " " + At(X, Y));
    }
    void PartMouseUp(TObject* Sender, TMouseButton Button, TShiftState, int X, int Y) {
        Log.push_back("MouseUp " + NameOf(Sender) + " " + ButtonText(Button) + " " + At(X, Y));
    }
    void PartMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
        Log.push_back("MouseMove " + NameOf(Sender) + " " + ShiftText(Shift) + " " + At(X, Y));
    }

    std::vector<std::string> Log;
};

// Only these three names resolve when kShelfReport is read; any other handler name in it would
// fail.
constinit const TMethodInfo kShelfReportMethods[] = {
    PublishedMethod<&TShelfReport::PartMouseDown>("PartMouseDown"),
    PublishedMethod<&TShelfReport::PartMouseUp>("PartMouseUp"),
    PublishedMethod<&TShelfReport::PartMouseMove>("PartMouseMove"),
};
constinit const TClassInfo TShelfReport::ClassInfo =
    ComponentClassInfo<TShelfReport>("TShelfReport", TQuickRep::ClassInfo, {}, kShelfReportMethods);

constexpr std::string_view kShelfReport = R"(object ShelfReport: TShelfReport
  LeftMargin = 10.0
  TopMargin = 10.0
  RightMargin = 10.0
  BottomMargin = 10.0
  object Detail: TQRBand
    Height = 30.0
    object Part: TQRKordix
      Size.Left = 5.0
      Size.Top = 4.0
      Size.Width = 40.0
      Size.Height = 20.0
      Code.Symbology = Code_39
      Code.Caption = 'A12'
      Code.TextAutosize = False
      Code.Density = Medium
      Code.Border = False
      Code.ShowCtrlsChars = False
      Code.TextOn = True
      Code.TextAlignment = txLeft
      DataField = ''
      BarColor = clBlack
      BackColor = clWhite
      OnMouseDown = PartMouseDown
      OnMouseUp = PartMouseUp
      OnMouseMove = PartMouseMove
    end
  end
end
)";

// Each test gets a new fixture, so every test starts from a fresh form read from kLabelForm.
class Events : public ::testing::Test {
protected:
    // Registration runs once for the suite, before any read, so the class names in the stored text
    // resolve.
    static void SetUpTestSuite() {
        RegisterFormClasses();
        RegisterReportClasses();
        RegisterQRKdxClasses();
    }
    void SetUp() override { ReadRootComponentText(form, kLabelForm, "labels.kfm"); }
    // The drag source is static and shared, so a test that stops midway would otherwise leave a
    // drag running into the next test; EndDrag(false) ends it without a drop.
    void TearDown() override {
        if (TControl* dragged = TControl::DragSource()) dragged->EndDrag(false);
    }

    // The form has no owner; it lives and dies with the fixture and owns every component read into
    // it.
    TLabelForm form{nullptr};
    TKordix& Article() { return form.Get<TKordix>("Article"); }
    TKordix& Shelf() { return form.Get<TKordix>("Shelf"); }
};

// ---- Stored forms

TEST_F(Events, AFormUsingEveryEventAndPropertyWritesBackByteForByte) {
    // The form read in SetUp must write back the same text it was read from.
    EXPECT_EQ(WriteComponentText(form), kLabelForm);
    TKordix& article = Article();
    EXPECT_EQ(article.DragCursor(), crHandPoint);
    EXPECT_EQ(article.DragMode(), TDragMode::dmAutomatic);
    EXPECT_EQ(article.PopupMenu(), &form.Get<TPopupMenu>("BarcodeMenu"));
    // Shelf stores no DragMode or PopupMenu, so it shows the defaults: dmManual and no menu.
    EXPECT_EQ(Shelf().DragCursor(), crSizeAll);
    EXPECT_EQ(Shelf().DragMode(), TDragMode::dmManual);
    EXPECT_EQ(Shelf().PopupMenu(), nullptr);

    // Read again into a new form: the same text.
    TLabelForm again(nullptr);
    // A second round trip shows the written text is itself readable and gives the same result.
    ReadRootComponentText(again, WriteComponentText(form), "again.kfm");
    EXPECT_EQ(WriteComponentText(again), kLabelForm);
}

TEST_F(Events, TheMenuHoldsItsItemsInOrder) {
    const TPopupMenu& menu = form.Get<TPopupMenu>("BarcodeMenu");
    // Four top-level items: the unnamed separator counts; PrintLabelItem does not, since it
    // belongs to PrintItem.
    ASSERT_EQ(menu.Items().size(), 4u);
    EXPECT_EQ(menu.Items()[0]->Caption(), "&Copy");
    EXPECT_TRUE(menu.Items()[1]->IsLine());
    // The separator is stored as "object TMenuItem" with no name, so it reads with an empty Name.
    EXPECT_EQ(menu.Items()[1]->Name(), "");
    const TMenuItem& print = *menu.Items()[2];
    EXPECT_TRUE(print.Checked());
    ASSERT_EQ(print.Items().size(), 1u);
    EXPECT_EQ(print.Items()[0]->Name(), "PrintLabelItem");
    // A nested item knows the item it hangs under.
    EXPECT_EQ(print.Items()[0]->ParentItem(), &print);
    EXPECT_FALSE(menu.Items()[3]->Enabled());
    EXPECT_FALSE(menu.Items()[3]->Visible());
    EXPECT_TRUE(menu.AutoPopup());
    // Each top-level item points back to its menu.
    for (TMenuItem* item : menu.Items()) EXPECT_EQ(item->Menu(), &menu);
}

TEST_F(Events, TheReportBarcodesMouseEventsWriteBackByteForByte) {
    TShelfReport report(nullptr);
    // The report is read with its own class so the three handler names resolve against
    // kShelfReport's table.
    ReadRootComponentText(report, kShelfReport, "shelf.kfm");
    EXPECT_EQ(WriteComponentText(report), kShelfReport);
    auto& part = dynamic_cast<TQRKordix&>(*report.FindComponent("Part"));
    // Calling the event methods directly runs the bound handlers; MouseUp's shift of 0 would not
    // appear anyway, as the report's handlers log none.
    part.MouseDown(TMouseButton::mbRight, ssRight, 3, 4);
    part.MouseMove(ssShift, 5, 6);
    part.MouseUp(TMouseButton::mbRight, 0, 7, 8);
    EXPECT_EQ(report.Log, (std::vector<std::string>{"MouseDown Part mbRight 3,4", "MouseMove Part [ssShift] 5,6",
                                                    "MouseUp Part mbRight 7,8"}));
    std::vector<std::string> names;
    // Method-kind properties come out in declaration order, so the list shows the report barcode
    // publishes exactly the three mouse events and no click or drag events.
    for (const TPropInfo* p : GetPropList(TQRKordix::ClassInfo))
        if (p->Kind() == TTypeKind::tkMethod) names.emplace_back(p->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"OnMouseDown", "OnMouseUp", "OnMouseMove"}));
}

TEST_F(Events, NewPropertiesKeepTheirDefaultsOutOfTheForm) {
    // A new barcode on a form of its own, all at defaults.
    TLabelForm plain(nullptr);
    plain.SetName("Plain");
    (new TKordix(&plain))->SetName("K");
    const std::string text = WriteComponentText(plain);
    // "OnDrag" and "OnMouse" are prefixes, so each covers every drag or mouse event name at once.
    for (const char* name : {"DragCursor", "DragMode", "OnDrag", "OnEndDrag", "OnMouse", "OnClick", "OnDblClick",
                             "PopupMenu"})
        EXPECT_EQ(text.find(name), std::string::npos) << name;
    // Back to the defaults: left out again.
    Article().SetDragCursor(crDrag);
    Article().SetDragMode(TDragMode::dmManual);
    Article().SetPopupMenu(nullptr);
    const std::string written = WriteComponentText(form);
    // Only the old value is looked for here, not whether a DragCursor line remains.
    EXPECT_EQ(written.find("DragCursor = crHandPoint"), std::string::npos);
    EXPECT_EQ(written.find("DragMode"), std::string::npos);
    // The " =" is needed: the text still holds "TPopupMenu" as the menu's class, which a search
    // for "PopupMenu" alone would find.
    EXPECT_EQ(written.find("PopupMenu ="), std::string::npos);
}

TEST_F(Events, CursorsAreWrittenByNameOrNumber) {
    struct Case {
        const char* Value;
        TCursor Cursor;
        const char* Written;
    };
    // Each case gives the text read, the cursor it must yield, and the text written back; "crSize"
    // reads as crSizeAll and is written by that name.
    const Case cases[] = {
        {"crSize", crSizeAll, "crSizeAll"},  // the older name of the same cursor
        {"crNone", crNone, "crNone"},
        {"crDefault", crDefault, "crDefault"},
        {"-5", -5, "-5"},  // no standard cursor
        {"7", 7, "7"},     // a program's own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        std::string text(kLabelForm);
        // Replaces Article's "crHandPoint", 11 characters and the only one in the text, with the
        // case's value.
        text.replace(text.find("crHandPoint"), 11, c.Value);
        TLabelForm other(nullptr);
        ReadRootComponentText(other, text, "cursor.kfm");
        EXPECT_EQ(other.Get<TKordix>("Article").DragCursor(), c.Cursor);
        // The trailing newline makes the match cover the whole value, so "-5" cannot pass by
        // matching the start of a longer one.
        EXPECT_NE(WriteComponentText(other).find(std::string("DragCursor = ") + c.Written + "\n"), std::string::npos);
    }
}

TEST_F(Events, AHandlerMustFitTheEvent) {
    struct Case {
        const char* From;
        const char* To;
        const char* Message;  // empty: read
    };
    // From is the first text of that kind in kLabelForm and To what replaces it; an empty Message
    // means the changed form must read without error.
    const Case cases[] = {
        {"OnMouseDown = BarcodeMouseDown", "OnMouseDown = BarcodeClick",
         "method 'BarcodeClick' of TLabelForm does not fit property 'OnMouseDown' of TKordix (a TMouseEvent)"},
        {"OnClick = BarcodeClick", "OnClick = BarcodeMouseUp",
         "method 'BarcodeMouseUp' of TLabelForm does not fit property 'OnClick' of TKordix (a TNotifyEvent)"},
        {"OnMouseMove = BarcodeMouseMove", "OnMouseMove = BarcodeMouseDown",
         "method 'BarcodeMouseDown' of TLabelForm does not fit property 'OnMouseMove' of TKordix (a "
         "TMouseMoveEvent)"},
        {"OnDragDrop = BarcodeDragDrop", "OnDragDrop = BarcodeDragOver",
         "method 'BarcodeDragOver' of TLabelForm does not fit property 'OnDragDrop' of TKordix (a "
         "TDragDropEvent)"},
        {"OnDblClick = BarcodeDblClick", "OnDblClick = BarcodeDoubleClick",
         "unknown method 'BarcodeDoubleClick' of TLabelForm for property 'OnDblClick' of TKordix"},
        {"PopupMenu = BarcodeMenu", "PopupMenu = CopyItem",
         "property 'PopupMenu' of TKordix needs a TPopupMenu, not 'CopyItem' (a TMenuItem)"},
        {"DragMode = dmAutomatic", "DragMode = dmDrag", "unknown value 'dmDrag' for property 'DragMode' of TKordix"},
        {"DragCursor = crHandPoint", "DragCursor = crPointer",
         "unknown value 'crPointer' for property 'DragCursor' of TKordix"},
        {"DragCursor = crHandPoint", "DragCursor = 40000",
         "value 40000 out of range for property 'DragCursor' of TKordix (-32768 to 32767)"},
        // The same parameter list fits: a drop and an end of a drag both
        // name a control and a point.
        {"OnDragDrop = BarcodeDragDrop", "OnDragDrop = BarcodeEndDrag", ""},
        {"OnMouseUp = BarcodeMouseUp", "OnMouseUp = BarcodeMouseDown", ""},
        {"OnMouseUp = BarcodeMouseUp", "OnMouseUp = nil", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.To);
        std::string text(kLabelForm);
        // Only the first occurrence is changed; ASSERT stops the case before replace could run
        // with npos.
        const size_t at = text.find(c.From);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string_view(c.From).size(), c.To);
        TLabelForm other(nullptr);
        try {
            ReadRootComponentText(other, text, "bad.kfm");
            // Reached only when the read did not throw; it fails, showing the expected message, if
            // one was expected.
            EXPECT_STREQ(c.Message, "");
        } catch (const EReadError& e) {
            // A case meant to read fails here too if it throws, since its expected message is
            // empty.
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

TEST_F(Events, AHandlerIsNamedOnlyWhenItIsTheFormsMethod) {
    int calls = 0;
    // Lambdas are bound instead of form methods; they run but have no name the form publishes.
    Article().OnDblClick = [&](TObject*) { ++calls; };
    Article().OnMouseMove = [&](TObject*, TShiftState, int, int) { ++calls; };
    const std::string text = WriteComponentText(form);
    // find equal to rfind means the name occurs once, so Article's lambda-bound event is left out
    // and only Shelf's line is written.
    EXPECT_EQ(text.find("OnDblClick"), text.rfind("OnDblClick")) << "only Shelf's";
    EXPECT_EQ(text.find("OnMouseMove"), text.rfind("OnMouseMove"));
    // A handler bound from a form method reports its published name; a lambda reports an empty
    // one.
    EXPECT_EQ(MethodName(*GetPropInfo(TKordix::ClassInfo, "OnMouseDown"), Article(), &form), "BarcodeMouseDown");
    EXPECT_EQ(MethodName(*GetPropInfo(TKordix::ClassInfo, "OnMouseMove"), Article(), &form), "");
}

// Handlers known by name only (kdx design has not the form's class): read
// into a plain form, they do nothing and are written back by their names.
TEST_F(Events, HandlersKnownByNameOnlyAreKeptAndDoNothing) {
    std::string text(kLabelForm);
    // Replaces the root's class, the first "TLabelForm" and 10 characters long, with TForm, which
    // publishes none of the handlers.
    text.replace(text.find("TLabelForm"), 10, "TForm");
    TMethodNames names;
    TReader reader(text, "plain.kfm");
    // The reader gets its handler-name lookup from names, to resolve names that the form's class
    // does not publish.
    reader.OnFindMethod = names.Finder();
    TForm plain(nullptr);
    // The same text read without that lookup fails, since TForm knows none of the handler names.
    EXPECT_THROW(ReadRootComponentText(plain, text, "plain.kfm"), EReadError) << "no handlers without the names";
    TForm kept(nullptr);
    // Read through the reader with the lookup: every handler name is accepted.
    reader.ReadRootComponent(&kept);
    // The kept names write back exactly, with TForm as the root's class.
    EXPECT_EQ(WriteComponentText(kept), text);
    auto& article = dynamic_cast<TKordix&>(*kept.FindComponent("Article"));
    // These calls only check that handlers without code can be run; kept has no log to inspect.
    article.MouseDown(TMouseButton::mbLeft, ssLeft, 1, 2);
    article.Click();
    bool accept = true;
    dynamic_cast<TKordix&>(*kept.FindComponent("Shelf")).DragOver(&article, 1, 1, TDragState::dsDragEnter, accept);
    EXPECT_TRUE(accept) << "a handler without code leaves Accept as it was";
    // Two names that differ only in case give the same result from Find.
    EXPECT_EQ(names.Find("barcodeclick"), names.Find("BarcodeClick")) << "one method per name";
}

// ---- The mouse

TEST_F(Events, APressAndReleaseOverTheControlIsAClick) {
    // Shelf is dmManual, so a press is a press and not the start of a drag.
    TKordix& shelf = Shelf();
    shelf.MouseMoved(0, 10, 20);
    // The handler gets the shift exactly as passed, so ssLeft | ssShift logs "[ssShift,ssLeft]".
    shelf.MousePressed(TMouseButton::mbLeft, ssLeft | ssShift, 10, 20);
    shelf.MouseMoved(ssLeft, 11, 21);
    // The release at 12,22 is still inside the control, so Click fires, and it fires before
    // MouseUp.
    shelf.MouseReleased(TMouseButton::mbLeft, 0, 12, 22);
    // A release away from the control: no click.
    shelf.MousePressed(TMouseButton::mbLeft, ssLeft, 10, 20);
    // X of -1 lies left of the control: MouseUp still fires but Click does not.
    shelf.MouseReleased(TMouseButton::mbLeft, 0, -1, 22);
    // The right button: no click.
    shelf.MousePressed(TMouseButton::mbRight, ssRight, 1, 2);
    shelf.MouseReleased(TMouseButton::mbRight, 0, 1, 2);
    // The right button gives down and up only, with no Click.
    EXPECT_EQ(form.Log, (std::vector<std::string>{
                            "MouseMove Shelf [] 10,20",
                            "MouseDown Shelf mbLeft [ssShift,ssLeft] 10,20",
                            "MouseMove Shelf [ssLeft] 11,21",
                            "Click Shelf",
                            "MouseUp Shelf mbLeft [] 12,22",
                            "MouseDown Shelf mbLeft [ssLeft] 10,20",
                            "MouseUp Shelf mbLeft [] -1,22",
                            "MouseDown Shelf mbRight [ssRight] 1,2",
                            "MouseUp Shelf mbRight [] 1,2",
                        }));
}

TEST_F(Events, ADoubleClickIsAClickThenADblClickAndAPressWithDouble) {
    TKordix& shelf = Shelf();
    shelf.MousePressed(TMouseButton::mbLeft, ssLeft, 5, 6);
    shelf.MouseReleased(TMouseButton::mbLeft, 0, 5, 6);
    // The platform's double click fires DblClick first, then MouseDown with ssDouble added to the
    // shift it passed.
    shelf.MouseDoubleClicked(TMouseButton::mbLeft, ssLeft, 5, 6);
    // The release after a double click gives MouseUp but no second Click.
    shelf.MouseReleased(TMouseButton::mbLeft, 0, 5, 6);
    EXPECT_EQ(form.Log, (std::vector<std::string>{
                            "MouseDown Shelf mbLeft [ssLeft] 5,6",
                            "Click Shelf",
                            "MouseUp Shelf mbLeft [] 5,6",
                            "DblClick Shelf",
                            "MouseDown Shelf mbLeft [ssLeft,ssDouble] 5,6",
                            "MouseUp Shelf mbLeft [] 5,6",
                        }));
}

TEST_F(Events, AControlInTheDesignerGetsNoMouse) {
    // In design mode the control gets no mouse events, and no handler of Shelf or Article runs.
    form.SetDesigning(true);
    Shelf().MousePressed(TMouseButton::mbLeft, ssLeft, 5, 6);
    Shelf().MouseReleased(TMouseButton::mbLeft, 0, 5, 6);
    Shelf().MouseDoubleClicked(TMouseButton::mbLeft, ssLeft, 5, 6);
    Shelf().MouseMoved(0, 5, 6);
    // Article is dmAutomatic, yet in the designer the press starts no drag.
    Article().MousePressed(TMouseButton::mbLeft, ssLeft, 5, 6);
    EXPECT_FALSE(Article().Dragging()) << "no drag in the designer";
    EXPECT_EQ(form.Log, std::vector<std::string>{});
}

// ---- Drag and drop

TEST_F(Events, AnAutomaticDragDropsOnAControlThatAccepts) {
    TKordix& article = Article();
    TKordix& shelf = Shelf();
    // With dmAutomatic the press starts a drag at once, and neither MouseDown nor Click is raised
    // for it.
    article.MousePressed(TMouseButton::mbLeft, ssLeft, 4, 4);
    ASSERT_TRUE(article.Dragging()) << "dmAutomatic: the press starts a drag";
    EXPECT_EQ(TControl::DragSource(), &article);
    // DragTo returns whether the control under the point accepts; Article has no OnDragOver, so it
    // refuses and nothing is logged.
    EXPECT_FALSE(article.DragTo(&article, 4, 4)) << "the control itself has no OnDragOver";
    // The first move over Shelf gives dsDragEnter and the next dsDragMove, each with the point
    // passed to DragTo.
    EXPECT_TRUE(article.DragTo(&shelf, 7, 8));
    EXPECT_TRUE(article.DragTo(&shelf, 9, 10));
    EXPECT_TRUE(article.DragAccepted());
    // Ending with a drop onto an accepting target raises DragDrop on it, then EndDrag on the
    // source, both at the last point, here 9,10.
    article.EndDrag(true);
    EXPECT_FALSE(article.Dragging());
    EXPECT_EQ(TControl::DragSource(), nullptr);
    EXPECT_EQ(form.Log, (std::vector<std::string>{
                            "DragOver Shelf from Article 7,8 dsDragEnter asked",
                            "DragOver Shelf from Article 9,10 dsDragMove asked",
                            "DragDrop Shelf from Article 9,10",
                            "EndDrag Article on Shelf 9,10",
                        }))
        << "no MouseDown or Click for a press that drags";
}

TEST_F(Events, ARefusedOrCancelledDragEndsOnNothing) {
    TKordix& article = Article();
    TKordix& shelf = Shelf();
    // Every DragOver now answers false.
    form.AcceptDrops = false;
    article.BeginDrag();
    EXPECT_FALSE(article.DragTo(&shelf, 1, 2));
    // With no accepting target, ending the drag first leaves Shelf with dsDragLeave at the last
    // point over it (1,2), then gives EndDrag with no target at 0,0.
    article.EndDrag(true);
    form.AcceptDrops = true;
    article.BeginDrag();
    EXPECT_TRUE(article.DragTo(&shelf, 3, 4));
    // Moving over no control makes Shelf see dsDragLeave at its last point, 3,4, not 0,0.
    EXPECT_FALSE(article.DragTo(nullptr, 0, 0)) << "over no control";
    // Coming back over Shelf starts over with dsDragEnter.
    EXPECT_TRUE(article.DragTo(&shelf, 5, 6));
    // EndDrag(false) cancels: Shelf gets dsDragLeave at 5,6 and the source EndDrag with no target,
    // with no DragDrop even though Shelf accepted.
    article.EndDrag(false);
    EXPECT_EQ(form.Log, (std::vector<std::string>{
                            "DragOver Shelf from Article 1,2 dsDragEnter asked",
                            "DragOver Shelf from Article 1,2 dsDragLeave asked",
                            "EndDrag Article on nil 0,0",
                            "DragOver Shelf from Article 3,4 dsDragEnter asked",
                            "DragOver Shelf from Article 3,4 dsDragLeave asked",
                            "DragOver Shelf from Article 5,6 dsDragEnter asked",
                            "DragOver Shelf from Article 5,6 dsDragLeave asked",
                            "EndDrag Article on nil 0,0",
                        }));
}

TEST_F(Events, AControlThatGoesLeavesTheDrag) {
    // The new control is owned by the form, has no handlers, and so logs nothing.
    auto* extra = new TKordix(&form);
    extra->SetDragMode(TDragMode::dmAutomatic);
    extra->MousePressed(TMouseButton::mbLeft, ssLeft, 1, 1);
    ASSERT_EQ(TControl::DragSource(), extra);
    // Deleting the control that is dragged clears the shared drag source.
    delete extra;
    EXPECT_EQ(TControl::DragSource(), nullptr);

    Article().BeginDrag();
    auto* target = new TKordix(&form);
    // The lambda leaves Accept unchanged, so the target accepts.
    target->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool&) {};
    EXPECT_TRUE(Article().DragTo(target, 1, 1));
    // Deleting the accepting target drops its acceptance; the drag ends with no target, and no
    // DragDrop is raised.
    delete target;
    EXPECT_FALSE(Article().DragAccepted());
    Article().EndDrag(true);
    EXPECT_EQ(form.Log, std::vector<std::string>{"EndDrag Article on nil 0,0"});
}

// ---- The popup menu

TEST_F(Events, TheMenuRunsThroughTheRunnerAndItsItemsClick) {
    TPopupMenu& menu = *Article().PopupMenu();
    int shownAt = -1;
    // The runner stands in for showing the menu: it gets the menu and the point and decides which
    // items are clicked; the previous runner is kept to restore.
    const TPopupRunner old = TPopupMenu::SetPopupRunner([&](TPopupMenu& Menu, int X, int Y) {
        // Packs the point into one number: 12,34 gives 12 * 1000 + 34 = 12034.
        shownAt = X * 1000 + Y;
        // OnPopup is raised through DoPopup, which the runner calls, and logs "Popup BarcodeMenu".
        Menu.DoPopup();
        Menu.Items()[0]->Click();
        Menu.Items()[3]->Click();  // disabled: nothing
        // PrintLabelItem shares CopyItemClick, so it logs as "Copy PrintLabelItem".
        Menu.Items()[2]->Items()[0]->Click();
    });
    menu.Popup(12, 34);
    // The old runner is restored before the checks, so a failed check does not leave this runner
    // set.
    TPopupMenu::SetPopupRunner(old);
    EXPECT_EQ(shownAt, 12034);
    EXPECT_EQ(form.Log,
              (std::vector<std::string>{"Popup BarcodeMenu", "Copy CopyItem", "Copy PrintLabelItem"}));
    menu.Popup(1, 1);  // no runner: nothing shown
    // The log still holds the three lines from the first popup.
    EXPECT_EQ(form.Log.size(), 3u);
}

TEST_F(Events, AMenuThatGoesIsNoLongerTheControlsMenu) {
    TPopupMenu* menu = Article().PopupMenu();
    // The menu is told which control it was opened over.
    menu->SetPopupComponent(&Article());
    EXPECT_EQ(menu->PopupComponent(), &Article());
    // PrintItem is owned by the form, so deleting it is allowed; its child PrintLabelItem stays on
    // the form and keeps its name.
    delete &form.Get<TMenuItem>("PrintItem");
    ASSERT_EQ(menu->Items().size(), 3u) << "an item that goes leaves its menu";
    // The orphaned child no longer has a parent item.
    EXPECT_EQ(form.Get<TMenuItem>("PrintLabelItem").ParentItem(), nullptr);
    delete menu;
    // Deleting the menu clears Article's PopupMenu and the Menu of each item that was in it.
    EXPECT_EQ(Article().PopupMenu(), nullptr);
    EXPECT_EQ(form.Get<TMenuItem>("CopyItem").Menu(), nullptr);
    // The form writes what is left.
    const std::string text = WriteComponentText(form);
    EXPECT_EQ(text.find("PopupMenu"), std::string::npos);
    // The items left over are written as direct children of the form, at two spaces of indent.
    EXPECT_NE(text.find("  object CopyItem: TMenuItem\n"), std::string::npos) << "on the form itself";
    TLabelForm again(nullptr);
    ReadRootComponentText(again, text, "again.kfm");
    // That text reads back and writes the same again.
    EXPECT_EQ(WriteComponentText(again), text);
}

TEST_F(Events, MenuItemsStandOnlyInMenusAndItems) {
    std::string text(kLabelForm);
    // The first place this three-line text occurs is the end of Shelf, since Article's DataField
    // is followed by PopupMenu.
    const std::string_view last = "    DataField = ''\n  end\nend";
    // last.find("  end") is the length of the DataField line, so the stray item goes in just
    // before Shelf's "  end", making it a child of Shelf.
    text.replace(text.find(last) + last.find("  end"), 0, "    object Stray: TMenuItem\n    end\n");
    TLabelForm other(nullptr);
    try {
        ReadRootComponentText(other, text, "stray.kfm");
        // A read that succeeds fails the test here.
        FAIL() << "read";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "a TMenuItem cannot be placed inside a TKordix");
    }
}

// ---- The inspector

TEST_F(Events, TheInspectorShowsEveryEventAndProperty) {
    TFormDesigner designer;
    // The inspector model shows Article's events and properties as the designer would.
    const TInspectorModel model = InspectComponent(Article(), &designer);
    std::vector<std::string> events;
    // Events come out in name order, each with its handler's name or an empty value; Article binds
    // no drag-drop or drag-over handler, so those two are empty.
    for (const TInspectorRow& row : model.Events) events.push_back(row.Name + "=" + row.Value);
    EXPECT_EQ(events, (std::vector<std::string>{"OnClick=BarcodeClick", "OnDblClick=BarcodeDblClick",
                                                "OnDragDrop=", "OnDragOver=", "OnEndDrag=BarcodeEndDrag",
                                                "OnMouseDown=BarcodeMouseDown", "OnMouseMove=BarcodeMouseMove",
                                                "OnMouseUp=BarcodeMouseUp"}));
    TPropertyEditor* cursor = nullptr;
    TPropertyEditor* mode = nullptr;
    TPropertyEditor* popup = nullptr;
    for (const TInspectorRow& row : model.Properties) {
        if (row.Name == "DragCursor") cursor = row.Editor.get();
        if (row.Name == "DragMode") mode = row.Editor.get();
        if (row.Name == "PopupMenu") popup = row.Editor.get();
    }
    ASSERT_TRUE(cursor && mode && popup);
    EXPECT_EQ(cursor->GetValue(), "crHandPoint");
    // Writing a cursor by name sets the property.
    cursor->SetValue("crCross");
    EXPECT_EQ(Article().DragCursor(), crCross);
    EXPECT_EQ(mode->GetValue(), "dmAutomatic");
    // The value list shows the enum's names in declaration order.
    EXPECT_EQ(mode->GetValues(), (std::vector<std::string>{"dmManual", "dmAutomatic"}));
    mode->SetValue("dmManual");
    EXPECT_EQ(Article().DragMode(), TDragMode::dmManual);

    // PopupMenu is edited as a reference to a component by name.
    EXPECT_EQ(popup->EditorName(), "TComponentProperty");
    EXPECT_EQ(popup->GetValue(), "BarcodeMenu");
    EXPECT_TRUE(popup->GetAttributes() & paValueList);
    auto* second = new TPopupMenu(&form);
    second->SetName("AnotherMenu");
    // The value list starts with the empty choice, then names the form's TPopupMenu components in
    // sorted order; CopyItem is a TMenuItem and is left out.
    EXPECT_EQ(popup->GetValues(), (std::vector<std::string>{"", "AnotherMenu", "BarcodeMenu"}));
    popup->SetValue("AnotherMenu");
    EXPECT_EQ(Article().PopupMenu(), second);
    // A component of the wrong type and an unknown name both throw and change nothing.
    EXPECT_THROW(popup->SetValue("CopyItem"), std::invalid_argument) << "not a popup menu";
    EXPECT_THROW(popup->SetValue("Nothing"), std::invalid_argument);
    popup->SetValue("");
    EXPECT_EQ(Article().PopupMenu(), nullptr);
    // Four edits succeeded (crCross, dmManual, AnotherMenu, the empty choice); the two that threw
    // do not count.
    EXPECT_EQ(designer.ModifiedCount, 4);
}

}  // namespace
}  // namespace kdx
