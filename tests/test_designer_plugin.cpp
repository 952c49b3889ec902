// The Qt Designer plugin, loaded the way Qt Designer loads it: the form
// editor's plugin manager finds it on QT_PLUGIN_PATH (as README tells users
// to set it), the widget box lists its widgets, a form holds them, and the
// task menu's verb runs the code editor dialog, scripted as a user would
// drive it. The test knows the plugin only through Qt and Designer's own
// interfaces.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesignerComponents>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <QDesignerFormEditorInterface>
#include <QDesignerFormWindowCursorInterface>
#include <QDesignerFormWindowInterface>
#include <QDesignerFormWindowManagerInterface>
#include <QDesignerIntegration>
#include <QDesignerPropertyEditorInterface>
#include <QDesignerPropertySheetExtension>
#include <QDesignerTaskMenuExtension>
#include <QDesignerWidgetBoxInterface>
#include <QDesignerWidgetDataBaseInterface>
#include <QDialog>
#include <QExtensionManager>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMetaProperty>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>
#include <QtDesigner/private/formwindowbase_p.h>
#include <QtDesigner/private/pluginmanager_p.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/Filer.h"

// Qt's font database and Designer's components keep objects that the leak
// checker cannot follow or that live until exit (the sanitizer build).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libQt6Designer\nleak:libQt6DesignerComponents\n";
}

namespace {

constexpr const char* kVerb = "Edit Code Properties";

// One application and one form editor for the program: offscreen, the
// plugin directory of the build on QT_PLUGIN_PATH, settings in a directory
// of the test's own; the integration exists before any form window.
struct Designer {
    QDesignerFormEditorInterface* Core = nullptr;
    QDesignerWidgetBoxInterface* WidgetBox = nullptr;
};

Designer& TheDesigner() {
    static Designer* designer = [] {
        const std::filesystem::path config = std::filesystem::path(KDX_BIN_DIR) / ".." / "test-output" / "designer";
        std::filesystem::create_directories(config);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_PLUGIN_PATH", KDX_DESIGNER_PLUGIN_ROOT, 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        unsetenv("QT_SCALE_FACTOR");
        unsetenv("QT_FONT_DPI");
        static int argc = 1;
        static char name[] = "test_designer_plugin";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        auto* d = new Designer;
        QDesignerComponents::initializeResources();
        d->Core = QDesignerComponents::createFormEditor(nullptr);
        QDesignerComponents::createTaskMenu(d->Core, d->Core);
        QDesignerComponents::initializePlugins(d->Core);
        d->WidgetBox = QDesignerComponents::createWidgetBox(d->Core, nullptr);
        d->Core->setWidgetBox(d->WidgetBox);
        d->Core->setPropertyEditor(QDesignerComponents::createPropertyEditor(d->Core, nullptr));
        d->Core->setObjectInspector(QDesignerComponents::createObjectInspector(d->Core, nullptr));
        new QDesignerIntegration(d->Core, d->Core);
        return d;
    }();
    return *designer;
}

// A form holding one barcode control and one report barcode.
constexpr const char* kForm = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Labels</class>
 <widget class="QWidget" name="Labels">
  <property name="geometry"><rect><x>0</x><y>0</y><width>400</width><height>300</height></rect></property>
  <widget class="KordixWidget" name="kordix">
   <property name="geometry"><rect><x>10</x><y>10</y><width>100</width><height>50</height></rect></property>
  </widget>
  <widget class="QRKordixWidget" name="qRKordix">
   <property name="geometry"><rect><x>10</x><y>100</y><width>120</width><height>50</height></rect></property>
  </widget>
 </widget>
 <resources/>
 <connections/>
</ui>
)";

class DesignerPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        Designer& d = TheDesigner();
        core = d.Core;
        QDesignerFormWindowManagerInterface* manager = core->formWindowManager();
        form = manager->createFormWindow(nullptr);
        ASSERT_TRUE(form->setContents(QString::fromUtf8(kForm)));
        manager->setActiveFormWindow(form);
        form->setDirty(false);
        kordix = form->mainContainer()->findChild<QWidget*>("kordix");
        report = form->mainContainer()->findChild<QWidget*>("qRKordix");
        ASSERT_NE(kordix, nullptr);
        ASSERT_NE(report, nullptr);
    }
    void TearDown() override { delete form; }

    // The context menu Designer builds from a widget's task-menu extension.
    std::unique_ptr<QMenu> TaskMenu(QWidget* widget) {
        return std::unique_ptr<QMenu>(qdesigner_internal::FormWindowBase::createExtensionTaskMenu(form, widget, false));
    }

    QDesignerPropertySheetExtension* Sheet(QWidget* widget) {
        return qt_extension<QDesignerPropertySheetExtension*>(core->extensionManager(), widget);
    }

    QDesignerFormEditorInterface* core = nullptr;
    QDesignerFormWindowInterface* form = nullptr;
    QWidget* kordix = nullptr;
    QWidget* report = nullptr;
};

// Runs Script on the modal dialog that Action opens, once it is shown. A
// message box that opens instead (a refused drawing) is noted and closed,
// so that the test fails rather than waits.
void WithModalDialog(const std::function<void(QDialog&)>& Script, const std::function<void()>& Action) {
    QObject guard;  // ends the polling when this function returns
    bool ran = false;
    QStringList messages;
    std::function<void()> poll = [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            messages << box->text();
            box->button(QMessageBox::Ok)->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()); dialog && !ran) {
            ran = true;
            Script(*dialog);
        }
        QTimer::singleShot(10, &guard, poll);
    };
    QTimer::singleShot(0, &guard, poll);
    Action();
    EXPECT_TRUE(ran) << "no modal dialog was shown";
    EXPECT_EQ(messages, QStringList());
}

TEST_F(DesignerPlugin, ThePluginManagerLoadsBothWidgetsWithGroupsAndIcons) {
    struct Case {
        const char* ClassName;
        const char* Group;
        const char* Bitmap;  // the host-4 package's palette bitmap
    };
    const Case cases[] = {
        {"KordixWidget", "Data Controls", "Kdx4-TKORDIX.bmp"},     // 0: TKordix's palette page
        {"QRKordixWidget", "QReport", "Kdx4-TQRKORDIX.bmp"},       // 1: TQRKordix's palette page
    };
    const auto widgets = core->pluginManager()->registeredCustomWidgets();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ClassName);
        QDesignerCustomWidgetInterface* found = nullptr;
        for (QDesignerCustomWidgetInterface* w : widgets)
            if (w->name() == c.ClassName) found = w;
        ASSERT_NE(found, nullptr) << core->pluginManager()->failedPlugins().join(", ").toStdString();
        EXPECT_EQ(found->group(), c.Group);
        EXPECT_TRUE(found->isInitialized());
        // A .ui file includes the widget library's installed header.
        EXPECT_EQ(found->includeFile(), "kdx/widgets/KdxWidgets.h");
        const QImage icon = found->icon().pixmap(24, 24).toImage();
        ASSERT_EQ(icon.size(), QSize(24, 24));
        EXPECT_EQ(icon.pixelColor(0, 0), QColor(0xC0, 0xC0, 0xC0)) << "silver ground";
#ifdef KDX_PACKAGE_BITMAPS
        // Pixel for pixel the bitmap the package embeds.
        const QImage bitmap(QStringLiteral(KDX_PACKAGE_BITMAPS "/") + c.Bitmap);
        ASSERT_FALSE(bitmap.isNull());
        EXPECT_EQ(icon.convertToFormat(QImage::Format_RGB32), bitmap.convertToFormat(QImage::Format_RGB32));
#endif
        // The widget database knows the class with the same group and icon.
        QDesignerWidgetDataBaseInterface* db = core->widgetDataBase();
        const int index = db->indexOfClassName(c.ClassName);
        ASSERT_GE(index, 0);
        EXPECT_EQ(db->item(index)->group(), c.Group);
        EXPECT_TRUE(db->item(index)->isCustom());
    }
}

// The plugin links the layers' shared libraries: what it calls is the code
// this program calls (one class registry, one Application in the process).
TEST_F(DesignerPlugin, ThePluginSharesTheProcesssLayers) {
    const std::string path = std::string(KDX_DESIGNER_PLUGIN_ROOT) + "/designer/libkdxdesigner.so";
    void* plugin = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(plugin, nullptr) << "Designer has not loaded " << path;
    const kdx::TClassInfo* (*getClass)(std::string_view) = &kdx::GetClass;
    EXPECT_EQ(dlsym(plugin, "_ZN3kdx8GetClassESt17basic_string_viewIcSt11char_traitsIcEE"),
              reinterpret_cast<void*>(getClass));
    dlclose(plugin);
}

TEST_F(DesignerPlugin, TheWidgetBoxListsEachClassInItsGroupWithItsIcon) {
    struct Case {
        const char* Group;
        const char* ClassName;
        QRgb Pixel;  // of the icon at (12, 3)
    };
    const Case cases[] = {
        {"Data Controls", "KordixWidget", qRgb(0xFF, 0xFF, 0xFF)},  // 0: a white cell of the table grid
        {"QReport", "QRKordixWidget", qRgb(0x00, 0x00, 0xFF)},      // 1: the blue title line
    };
    QDesignerWidgetBoxInterface* box = TheDesigner().WidgetBox;
    auto* tree = box->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ClassName);
        int category = -1;
        for (int i = 0; i < box->categoryCount(); ++i)
            if (box->category(i).name() == c.Group) category = i;
        ASSERT_GE(category, 0) << "no group " << c.Group;
        const QDesignerWidgetBoxInterface::Category group = box->category(category);
        ASSERT_EQ(group.widgetCount(), 1);
        EXPECT_EQ(group.widget(0).name(), c.ClassName);
        EXPECT_TRUE(group.widget(0).domXml().contains(QStringLiteral("class=\"%1\"").arg(c.ClassName)));
        // What the user sees: the group's item in the tree, its entry with
        // the palette bitmap as icon.
        const auto groups = tree->findItems(c.Group, Qt::MatchExactly);
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0]->childCount(), 1);
        // A group's entries are a list view in the group item's one child.
        auto* list = qobject_cast<QAbstractItemView*>(tree->itemWidget(groups[0]->child(0), 0));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->model(), nullptr);
        bool iconShown = false;
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QModelIndex i = list->model()->index(r, 0);
            if (i.data(Qt::DisplayRole).toString() != c.ClassName) continue;
            const QImage img = i.data(Qt::DecorationRole).value<QIcon>().pixmap(24, 24).toImage();
            iconShown = img.size() == QSize(24, 24) && img.pixel(12, 3) == c.Pixel;
        }
        EXPECT_TRUE(iconShown);
    }
}

TEST_F(DesignerPlugin, TheTaskMenuOffersTheVerbOnTheBarcodeControlOnly) {
    // Designer's context menu: the extension's actions first, then
    // Designer's own (object name, tool tip, ...).
    const auto menu = TaskMenu(kordix);
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().first()->text(), kVerb);
    int verbs = 0;
    for (QAction* a : menu->actions()) verbs += a->text() == kVerb;
    EXPECT_EQ(verbs, 1);
    EXPECT_EQ(qt_extension<QDesignerTaskMenuExtension*>(core->extensionManager(), kordix)->preferredEditAction()->text(),
              kVerb);
    // The report barcode has no component editor, so no verb.
    const auto reportMenu = TaskMenu(report);
    ASSERT_NE(reportMenu, nullptr);
    for (QAction* a : reportMenu->actions()) EXPECT_NE(a->text(), kVerb);
    EXPECT_EQ(qt_extension<QDesignerTaskMenuExtension*>(core->extensionManager(), report), nullptr);
}

TEST_F(DesignerPlugin, TheVerbRunsTheDialogAndDesignerTakesTheChanges) {
    const auto menu = TaskMenu(kordix);
    ASSERT_NE(menu, nullptr);
    QAction* verb = menu->actions().value(0);
    ASSERT_NE(verb, nullptr);
    ASSERT_EQ(kordix->property("symbology").toString(), "Codabar");
    const QImage before = kordix->grab().toImage();
    QString title;
    QImage whileOpen;
    WithModalDialog(
        [&](QDialog& dialog) {
            title = dialog.windowTitle();
            // The widgets are named after the dialog's controls: TE on the
            // third page holds the data, CTBox on the first the symbology.
            // The data goes in first and is applied as the focus leaves the
            // edit, so that EAN 13 finds digits it can draw.
            auto* pages = dialog.findChild<QTabBar*>();
            auto* data = dialog.findChild<QLineEdit*>("TE");
            auto* symbology = dialog.findChild<QComboBox*>("CTBox");
            ASSERT_NE(pages, nullptr);
            ASSERT_NE(data, nullptr);
            ASSERT_NE(symbology, nullptr);
            pages->setCurrentIndex(2);
            ASSERT_TRUE(data->isVisible());
            data->setFocus();
            data->selectAll();
            data->insert("400638133393");
            pages->setCurrentIndex(0);
            ASSERT_TRUE(symbology->isVisible());
            const int ean13 = symbology->findText("EAN 13");
            ASSERT_GE(ean13, 0);
            symbology->setCurrentIndex(ean13);
            emit symbology->activated(ean13);
            QApplication::processEvents();
            whileOpen = kordix->grab().toImage();
            for (QPushButton* b : dialog.findChildren<QPushButton*>())
                if (b->isDefault()) b->click();
        },
        [&] { verb->trigger(); });
    EXPECT_EQ(title, "BarCode Properties Editor");
    EXPECT_NE(whileOpen, before) << "the barcode repaints while the dialog is open";
    // The widget holds the new settings, and Designer knows them as changed
    // properties of the form.
    EXPECT_EQ(kordix->property("symbology").toString(), "EAN_13");
    EXPECT_EQ(kordix->property("caption").toString(), "400638133393");
    QDesignerPropertySheetExtension* sheet = Sheet(kordix);
    ASSERT_NE(sheet, nullptr);
    for (const char* name : {"symbology", "caption"}) {
        SCOPED_TRACE(name);
        const int index = sheet->indexOf(name);
        ASSERT_GE(index, 0);
        EXPECT_TRUE(sheet->isVisible(index));
        EXPECT_TRUE(sheet->isChanged(index));
    }
    EXPECT_TRUE(form->isDirty());
    const QString ui = form->contents();
    EXPECT_TRUE(ui.contains("<property name=\"caption\">")) << ui.toStdString();
    EXPECT_TRUE(ui.contains("EAN_13")) << ui.toStdString();
    // The header an application compiles the form with: the widget library's.
    EXPECT_TRUE(ui.contains("<header>kdx/widgets/KdxWidgets.h</header>")) << ui.toStdString();
    // The stored form loads back with the new settings.
    {
        std::unique_ptr<QDesignerFormWindowInterface> reloaded(core->formWindowManager()->createFormWindow(nullptr));
        ASSERT_TRUE(reloaded->setContents(ui));
        QWidget* again = reloaded->mainContainer()->findChild<QWidget*>("kordix");
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->property("symbology").toString(), "EAN_13");
        EXPECT_EQ(again->property("caption").toString(), "400638133393");
    }
    // One command: one undo brings the opening's settings back.
    form->commandHistory()->undo();
    EXPECT_EQ(kordix->property("symbology").toString(), "Codabar");
    EXPECT_EQ(kordix->property("caption").toString(), "123456");
}

// The dialog's controls and the widget properties they stand for.
struct DialogControl {
    const char* Control;
    const char* Property;
};
constexpr DialogControl kDialogControls[] = {
    {"CTBox", "symbology"},          {"TE", "caption"},
    {"AutoSizeBox", "autoSize"},     {"DensityBox", "density"},
    {"DirectionBox", "direction"},   {"TransparentBox", "transparent"},
    {"BorderBox", "border"},         {"CtrlCharsBox", "controlChars"},
    {"ShowCtrlsCharsBox", "showCtrlsChars"}, {"TextOnBox", "textOn"},
    {"TextAlignmentBox", "textAlignment"},
};
// Every setting of the widget (TextAutosize has no control in the dialog).
constexpr const char* kSettings[] = {"symbology", "caption", "autoSize", "textAutosize", "density", "border",
                                     "direction", "transparent", "controlChars", "showCtrlsChars", "textOn",
                                     "textAlignment"};

// What a control of the dialog shows: a list's item index, a box's check,
// the edit's text; and the same of a widget property.
std::string ShownBy(QDialog& Dialog, const char* Control) {
    if (auto* list = Dialog.findChild<QComboBox*>(Control)) return std::to_string(list->currentIndex());
    if (auto* box = Dialog.findChild<QCheckBox*>(Control)) return box->isChecked() ? "true" : "false";
    if (auto* edit = Dialog.findChild<QLineEdit*>(Control)) return edit->text().toStdString();
    ADD_FAILURE() << "no control " << Control;
    return {};
}
std::string HeldBy(QWidget* Widget, const char* Property) {
    const QVariant v = Widget->property(Property);
    if (v.metaType().flags() & QMetaType::IsEnumeration) return std::to_string(v.toInt());
    return v.toString().toStdString();
}
// Every setting of the widget, "name=value" one after the other.
std::string Settings(QWidget* Widget) {
    std::string values;
    for (const char* name : kSettings) values += std::string(name) + "=" + HeldBy(Widget, name) + " ";
    return values;
}

// The dialog writes every change into the settings at once, and the verb's
// one undoable command keeps them as the dialog left them: its undo and redo
// put back the states before and after, not the user's clicks again (which,
// with the symbology's forced values, would give settings the dialog never
// showed).
TEST_F(DesignerPlugin, TheVerbKeepsTheSettingsAsTheDialogLeftThemAndUndoRestoresStates) {
    struct Step {
        const char* Control;
        const char* Choice;  // a list's item; empty: click the box
    };
    struct Case {
        std::vector<Step> Steps;
        const char* Property;  // the setting the case is about
        const char* Kept;      // its value at close, and after the verb
        const char* DrawnOff;  // a setting the drawing switched off while the dialog was open, or ""
        const char* note;
    };
    const Case cases[] = {
        {{{"AutoSizeBox", ""}, {"CTBox", "POSTNET"}}, "autoSize", "false", "textOn",
         "AutoSize cleared, then POSTNET, which forces only later writes of AutoSize (and has no text)"},
        {{{"CTBox", "Code 3 of 9"}, {"CtrlCharsBox", ""}, {"CTBox", "Code 128"}}, "controlChars", "false", "",
         "ControlChars cleared under Code 39, then Code 128, which forces only later writes"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << c.note);
        TearDown();
        SetUp();
        const std::string opening = Settings(kordix);
        std::string atClose;
        WithModalDialog(
            [&](QDialog& dialog) {
                for (const Step& step : c.Steps) {
                    if (*step.Choice) {
                        auto* list = dialog.findChild<QComboBox*>(step.Control);
                        ASSERT_NE(list, nullptr);
                        const int item = list->findText(step.Choice);
                        ASSERT_GE(item, 0);
                        list->setCurrentIndex(item);
                        emit list->activated(item);
                    } else {
                        auto* box = dialog.findChild<QCheckBox*>(step.Control);
                        ASSERT_NE(box, nullptr);
                        box->click();
                    }
                }
                QApplication::processEvents();
                // Setting by setting, the dialog shows what the settings
                // hold; only the drawing's own switch differs.
                for (const DialogControl& d : kDialogControls) {
                    SCOPED_TRACE(d.Property);
                    if (qstrcmp(d.Property, c.DrawnOff) == 0)
                        EXPECT_NE(HeldBy(kordix, d.Property), ShownBy(dialog, d.Control));
                    else
                        EXPECT_EQ(HeldBy(kordix, d.Property), ShownBy(dialog, d.Control));
                }
                EXPECT_EQ(HeldBy(kordix, c.Property), c.Kept) << "at close";
                atClose = Settings(kordix);
                for (QPushButton* b : dialog.findChildren<QPushButton*>())
                    if (b->isDefault()) b->click();
            },
            [&] { TaskMenu(kordix)->actions().value(0)->trigger(); });
        ASSERT_FALSE(atClose.empty());
        EXPECT_EQ(Settings(kordix), atClose) << "after the verb: as the dialog left them";
        EXPECT_EQ(HeldBy(kordix, c.Property), c.Kept);
        QDesignerPropertySheetExtension* sheet = Sheet(kordix);
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isChanged(sheet->indexOf("symbology")));
        EXPECT_TRUE(form->isDirty());
        QUndoStack* history = form->commandHistory();
        EXPECT_EQ(history->undoText(), kVerb) << "one command named after the verb";
        history->undo();
        EXPECT_EQ(Settings(kordix), opening) << "undo: the settings of the opening";
        EXPECT_FALSE(sheet->isChanged(sheet->indexOf("symbology")));
        EXPECT_FALSE(form->isDirty());
        history->redo();
        EXPECT_EQ(Settings(kordix), atClose) << "redo: as the dialog left them";
        EXPECT_TRUE(sheet->isChanged(sheet->indexOf("symbology")));
        EXPECT_TRUE(form->isDirty());
    }
}

TEST_F(DesignerPlugin, ThePropertySheetShowsAndSetsEverySetting) {
    struct Case {
        const char* Name;
        QVariant Value;  // a value other than the new component's
        const char* Shown;  // as the property reads back
    };
    const Case cases[] = {
        {"symbology", QVariant(0), "Code_39"},  // 0: enumerations by ordinal; a check character is optional
        {"caption", QVariant("ABC-123"), "ABC-123"},
        {"density", QVariant(2), "Low"},
        {"direction", QVariant(1), "Vertical"},  // 3
        {"textAlignment", QVariant(1), "txDensity"},
        {"autoSize", QVariant(false), "false"},  // 5
        {"border", QVariant(true), "true"},
        {"controlChars", QVariant(false), "false"},
        {"showCtrlsChars", QVariant(true), "true"},
        {"textOn", QVariant(false), "false"},
        {"transparent", QVariant(true), "true"},  // 10
        {"textAutosize", QVariant(true), "true"},
        {"barColor", QVariant(QColor(0x00, 0x00, 0x80)), "#000080"},
        {"backColor", QVariant(QColor(0xFF, 0xFF, 0x00)), "#ffff00"},
    };
    for (QWidget* widget : {kordix, report}) {
        SCOPED_TRACE(widget->metaObject()->className());
        QDesignerPropertySheetExtension* sheet = Sheet(widget);
        ASSERT_NE(sheet, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            const int index = sheet->indexOf(c.Name);
            ASSERT_GE(index, 0);
            EXPECT_TRUE(sheet->isVisible(index));
            EXPECT_EQ(sheet->propertyGroup(index), "KdxBarcodeWidget");
            const QVariant old = widget->property(c.Name);
            form->cursor()->setWidgetProperty(widget, c.Name, c.Value);
            EXPECT_EQ(widget->property(c.Name).toString(), c.Shown);
            EXPECT_TRUE(sheet->isChanged(index));
            EXPECT_NE(old.toString(), c.Shown);
        }
    }
}

TEST_F(DesignerPlugin, ASettingChangedInDesignerRepaintsTheWidget) {
    QDesignerPropertySheetExtension* sheet = Sheet(kordix);
    ASSERT_NE(sheet, nullptr);
    QApplication::processEvents();
    const QImage black = kordix->grab().toImage();
    form->cursor()->setWidgetProperty(kordix, "barColor", QColor(Qt::red));
    QApplication::processEvents();
    const QImage red = kordix->grab().toImage();
    ASSERT_EQ(red.size(), black.size());
    // The bars turn red; the rest (the ground, the text in the font's
    // colour) stays as it was.
    int redPixels = 0, otherChanges = 0;
    for (int y = 0; y < red.height(); ++y)
        for (int x = 0; x < red.width(); ++x) {
            const QColor was = black.pixelColor(x, y), now = red.pixelColor(x, y);
            if (was == QColor(Qt::black) && now == QColor(Qt::red))
                ++redPixels;
            else
                otherChanges += was != now;
        }
    EXPECT_GT(redPixels, 100);
    EXPECT_EQ(otherChanges, 0);
}

TEST_F(DesignerPlugin, ACaptionWithoutAWindows1252FormIsRefusedWithAMessage) {
    form->cursor()->setWidgetProperty(kordix, "caption", QStringLiteral("12-34"));
    ASSERT_EQ(kordix->property("caption").toString(), "12-34");
    QObject guard;
    QString shown, title;
    std::function<void()> poll = [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            title = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
            return;
        }
        QTimer::singleShot(10, &guard, poll);
    };
    QTimer::singleShot(0, &guard, poll);
    kordix->setProperty("caption", QStringLiteral("12\u03a934"));  // a Greek capital omega
    EXPECT_EQ(shown, "Caption: character 3 '\u03a9' (U+03A9) has no Windows-1252 form");
    EXPECT_EQ(title, "Message Box");
    EXPECT_EQ(kordix->property("caption").toString(), "12-34") << "the data is kept";
}

}  // namespace
