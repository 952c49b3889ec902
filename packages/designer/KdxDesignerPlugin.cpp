#include "packages/designer/KdxDesignerPlugin.h"

#include <QAction>
#include <QDesignerFormEditorInterface>
#include <QDesignerFormWindowCursorInterface>
#include <QDesignerFormWindowInterface>
#include <QExtensionManager>
#include <QImage>
#include <QMetaProperty>
#include <QPixmap>
#include <QVariant>
#include <memory>
#include <utility>

#include "design/KdxReg.h"
#include "design/QRKdxReg.h"
#include "packages/PaletteBitmaps.h"
#include "packages/designer/KdxWidgets.h"
#include "platform/designer/DesignEditors.h"
#include "platform/designer/DesignIntf.h"
#include "platform/designer/Packages.h"
#include "platform/qt/QtForms.h"
#include "runtime/Kdx.h"
#include "runtime/QRKdx.h"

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
        QStringLiteral("TKordix: barcode control"), [](QWidget* parent) { return new KordixWidget(parent); }, this);
    m_widgets << new KdxWidgetPlugin(
        QStringLiteral("QRKordixWidget"), TQRKordix::ClassInfo, PaletteIcon(palette::DrawReportKordix(false)),
        QStringLiteral("TQRKordix: report barcode"), [](QWidget* parent) { return new QRKordixWidget(parent); },
        this);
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

void KdxTaskMenu::runVerb(int index, const QString& verb) {
    KdxBarcodeWidget* widget = m_widget;
    if (!widget) return;
    const QList<QByteArray> names = SettingNames();
    QVariantList before;
    for (const QByteArray& name : names) before << widget->property(name);
    {
        TFormDesigner designer;
        GetComponentEditor(widget->component(), &designer)->ExecuteVerb(index);
    }
    QDesignerFormWindowInterface* form = QDesignerFormWindowInterface::findFormWindow(widget);
    if (!form) return;  // not on a form: the live changes are all there is
    QList<std::pair<QByteArray, QVariant>> changed;
    for (int i = 0; i < names.size(); ++i) {
        const QVariant after = widget->property(names[i]);
        if (after != before[i]) changed.emplace_back(names[i], after);
    }
    if (changed.isEmpty()) return;
    // Back to the values of the opening, then forward through the form
    // window's cursor: one undoable command, and Designer marks the
    // properties changed, so the .ui file stores them. The symbology goes
    // first both ways: it decides what the other settings may hold.
    for (int i = 0; i < names.size(); ++i) widget->setProperty(names[i], before[i]);
    form->beginCommand(verb);
    for (const auto& [name, value] : changed) form->cursor()->setWidgetProperty(widget, QString::fromLatin1(name), value);
    form->endCommand();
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
