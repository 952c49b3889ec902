#include "packages/designer/KdxDesignerPlugin.h"

#include <QAction>
#include <QDesignerFormEditorInterface>
#include <QDesignerFormWindowInterface>
#include <QDesignerPropertyEditorInterface>
#include <QDesignerPropertySheetExtension>
#include <QExtensionManager>
#include <QImage>
#include <QMetaProperty>
#include <QPixmap>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVariant>
#include <memory>
#include <utility>

#include "design/KdxReg.h"
#include "design/QRKdxReg.h"
#include "packages/PaletteBitmaps.h"
#include "platform/designer/DesignEditors.h"
#include "platform/designer/DesignIntf.h"
#include "platform/designer/Packages.h"
#include "platform/qt/QtForms.h"
#include "runtime/Kdx.h"
#include "runtime/QRKdx.h"
#include "widgets/KdxWidgets.h"

namespace kdx::designer {

namespace {

constexpr const char* kPackageName = "kdxdesigner";
// Set on the form editor once the task-menu factory is registered with it.
constexpr const char* kTaskMenuRegistered = "kdxTaskMenuRegistered";

// The units' Register procedures, once for the plugin's copy of the
// design-time interface: they name the palette pages and the editors.
void EnsureRegistered() {
    static const bool registered = [] {
        SetRegisteringPackage(kPackageName);
        KdxReg::Register();
        QRKdxReg::Register();
        SetRegisteringPackage("");
        return true;
    }();
    (void)registered;
}

// A palette bitmap in the standard 16 colours as an icon.
QIcon PaletteIcon(const palette::Image& Bitmap) {
    QImage image(Bitmap.W, Bitmap.H, QImage::Format_RGB32);
    for (int y = 0; y < Bitmap.H; ++y)
        for (int x = 0; x < Bitmap.W; ++x)
            image.setPixel(x, y, 0xFF000000u | StandardPalette16[Bitmap.Px[static_cast<size_t>(y) * Bitmap.W + x]]);
    return QIcon(QPixmap::fromImage(image));
}

// The widget's settings and colours: the properties its shared base declares.
QList<QByteArray> SettingNames() {
    const QMetaObject& mo = KdxBarcodeWidget::staticMetaObject;
    QList<QByteArray> names;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) names << mo.property(i).name();
    return names;
}

// In Designer a refusal opens a message box (the Qt front end's), as the
// design host does.
QWidget* InDesigner(KdxBarcodeWidget* widget) {
    widget->setRefusalMessageBox(true);
    return widget;
}

}  // namespace

KdxWidgetPlugin::KdxWidgetPlugin(QString className, const TClassInfo& component, QIcon icon, QString toolTip,
                                 Factory create, QObject* parent)
    : QObject(parent),
      m_className(std::move(className)),
      m_component(component),
      m_icon(std::move(icon)),
      m_toolTip(std::move(toolTip)),
      m_create(std::move(create)) {}

QString KdxWidgetPlugin::group() const {
    EnsureRegistered();
    for (const TPaletteEntry& e : PaletteEntries())
        if (e.Class == &m_component) return QString::fromStdString(e.Page);
    return QString();
}

void KdxWidgetPlugin::initialize(QDesignerFormEditorInterface* core) {
    if (m_initialized) return;
    m_initialized = true;
    EnsureRegistered();
    // The code editor dialog and message boxes as real Qt windows.
    static const bool frontEnd = [] {
        qt::InstallFrontEnd();
        return true;
    }();
    (void)frontEnd;
    if (core && !core->property(kTaskMenuRegistered).toBool()) {
        core->setProperty(kTaskMenuRegistered, true);
        QExtensionManager* manager = core->extensionManager();
        manager->registerExtensions(new KdxTaskMenuFactory(manager), Q_TYPEID(QDesignerTaskMenuExtension));
    }
}

QString KdxWidgetPlugin::domXml() const {
    // The object name Designer gives new instances: the class without
    // "Widget", starting lower case (kordix, qRKordix).
    QString objectName = m_className;
    objectName.chop(int(qstrlen("Widget")));
    objectName[0] = objectName[0].toLower();
    return QStringLiteral("<ui language=\"c++\">\n <widget class=\"%1\" name=\"%2\"/>\n</ui>\n")
        .arg(m_className, objectName);
}

KdxWidgetCollection::KdxWidgetCollection(QObject* parent) : QObject(parent) {
    EnsureRegistered();
    m_widgets << new KdxWidgetPlugin(
        QStringLiteral("KordixWidget"), TKordix::ClassInfo, PaletteIcon(palette::DrawKordix()),
        QStringLiteral("TKordix: barcode control"), [](QWidget* parent) { return InDesigner(new KordixWidget(parent)); },
        this);
    m_widgets << new KdxWidgetPlugin(
        QStringLiteral("QRKordixWidget"), TQRKordix::ClassInfo, PaletteIcon(palette::DrawReportKordix(false)),
        QStringLiteral("TQRKordix: report barcode"),
        [](QWidget* parent) { return InDesigner(new QRKordixWidget(parent)); }, this);
}

KdxTaskMenu::KdxTaskMenu(KdxBarcodeWidget* widget, QObject* parent) : QObject(parent), m_widget(widget) {
    TFormDesigner designer;
    const auto editor = GetComponentEditor(widget->component(), &designer);
    for (int i = 0; i < editor->GetVerbCount(); ++i) {
        const QString verb = qt::FromCp1252(editor->GetVerb(i));
        auto* action = new QAction(verb, this);
        connect(action, &QAction::triggered, this, [this, i, verb] { runVerb(i, verb); });
        m_actions << action;
    }
}

namespace {

// What a verb changed, as one undoable command of the form window: every
// setting before and after the dialog, put back as stored. Going through the
// setters again would not do: a setter stores the value that the symbology
// forces, so replaying the user's changes in another order gives settings the
// dialog never showed. The Qt properties that changed are marked changed in
// Designer's property sheet, so that the .ui file stores them.
class SettingsCommand : public QUndoCommand {
public:
    SettingsCommand(QDesignerFormWindowInterface* form, KdxBarcodeWidget* widget, const QString& text,
                    TCodeSettings before, TCodeSettings after, QList<QByteArray> changed)
        : QUndoCommand(text),
          m_form(form),
          m_widget(widget),
          m_before(std::move(before)),
          m_after(std::move(after)),
          m_changed(std::move(changed)) {
        if (QDesignerPropertySheetExtension* sheet = Sheet())
            for (const QByteArray& name : m_changed)
                m_wasChanged << sheet->isChanged(sheet->indexOf(QString::fromLatin1(name)));
    }

    void undo() override { Apply(m_before, false); }
    void redo() override { Apply(m_after, true); }

private:
    QDesignerPropertySheetExtension* Sheet() const {
        if (!m_form || !m_widget) return nullptr;
        return qt_extension<QDesignerPropertySheetExtension*>(m_form->core()->extensionManager(),
                                                               m_widget.data());
    }

    void Apply(const TCodeSettings& settings, bool forward) {
        if (!m_widget) return;
        m_widget->code().RestoreSettings(settings);
        QDesignerPropertySheetExtension* sheet = Sheet();
        if (!sheet) return;
        QDesignerPropertyEditorInterface* editor = m_form->core()->propertyEditor();
        for (int i = 0; i < m_changed.size(); ++i) {
            const int index = sheet->indexOf(QString::fromLatin1(m_changed[i]));
            if (index < 0) continue;
            const bool changed = forward || m_wasChanged.value(i);
            sheet->setChanged(index, changed);
            if (editor && editor->object() == m_widget)
                editor->setPropertyValue(QString::fromLatin1(m_changed[i]), m_widget->property(m_changed[i]), changed);
        }
    }

    QPointer<QDesignerFormWindowInterface> m_form;
    QPointer<KdxBarcodeWidget> m_widget;
    TCodeSettings m_before, m_after;
    QList<QByteArray> m_changed;
    QList<bool> m_wasChanged;
};

}  // namespace

void KdxTaskMenu::runVerb(int index, const QString& verb) {
    KdxBarcodeWidget* widget = m_widget;
    if (!widget) return;
    const QList<QByteArray> names = SettingNames();
    QVariantList before;
    for (const QByteArray& name : names) before << widget->property(name);
    const TCodeSettings settingsBefore = widget->code().Settings();
    {
        TFormDesigner designer;
        GetComponentEditor(widget->component(), &designer)->ExecuteVerb(index);
    }
    QDesignerFormWindowInterface* form = QDesignerFormWindowInterface::findFormWindow(widget);
    if (!form) return;  // not on a form: the live changes are all there is
    QList<QByteArray> changed;
    for (int i = 0; i < names.size(); ++i)
        if (widget->property(names[i]) != before[i]) changed << names[i];
    if (changed.isEmpty()) return;
    // Pushing runs the command once: the settings are already as the dialog
    // left them, so this only marks the properties changed.
    form->commandHistory()->push(
        new SettingsCommand(form, widget, verb, settingsBefore, widget->code().Settings(), changed));
}

KdxTaskMenuFactory::KdxTaskMenuFactory(QExtensionManager* parent) : QExtensionFactory(parent) {}

QObject* KdxTaskMenuFactory::createExtension(QObject* object, const QString& iid, QObject* parent) const {
    if (iid != Q_TYPEID(QDesignerTaskMenuExtension)) return nullptr;
    auto* widget = qobject_cast<KdxBarcodeWidget*>(object);
    if (!widget) return nullptr;
    // Only a component whose editor has verbs gets a task menu.
    auto* menu = new KdxTaskMenu(widget, parent);
    if (menu->taskActions().isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

}  // namespace kdx::designer
