#pragma once
// The Qt Designer plugin: a collection of two custom widgets, the barcode
// control and the report barcode, on the widget-box groups their
// registrations name ("Data Controls", "QReport") with the palette bitmaps
// as icons, and a task menu that offers the verbs of each component's
// registered component editor ("Edit Code Properties" for the barcode
// control, nothing for the report barcode).

#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <QDesignerTaskMenuExtension>
#include <QExtensionFactory>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class KdxBarcodeWidget;

namespace kdx {
struct TClassInfo;
}

namespace kdx::designer {

// One component class as Designer sees it.
class KdxWidgetPlugin : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    using Factory = std::function<QWidget*(QWidget* parent)>;
    // ClassName: the widget's Qt class; Component: the component class whose
    // palette registration gives the group; Bitmap: its palette image.
    KdxWidgetPlugin(QString className, const kdx::TClassInfo& component, QIcon icon, QString toolTip,
                    Factory create, QObject* parent);

    QString name() const override { return m_className; }
    QString group() const override;
    QString toolTip() const override { return m_toolTip; }
    QString whatsThis() const override { return m_toolTip; }
    // The installed header of the widget library: a .ui file that names it
    // builds in an application against an installed Kdx.
    QString includeFile() const override { return QStringLiteral("kdx/widgets/KdxWidgets.h"); }
    QIcon icon() const override { return m_icon; }
    bool isContainer() const override { return false; }
    QWidget* createWidget(QWidget* parent) override { return m_create(parent); }
    bool isInitialized() const override { return m_initialized; }
    void initialize(QDesignerFormEditorInterface* core) override;
    QString domXml() const override;

private:
    QString m_className;
    const kdx::TClassInfo& m_component;
    QIcon m_icon;
    QString m_toolTip;
    Factory m_create;
    bool m_initialized = false;
};

class KdxWidgetCollection : public QObject, public QDesignerCustomWidgetCollectionInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetCollectionInterface")
    Q_INTERFACES(QDesignerCustomWidgetCollectionInterface)

public:
    explicit KdxWidgetCollection(QObject* parent = nullptr);
    QList<QDesignerCustomWidgetInterface*> customWidgets() const override { return m_widgets; }

private:
    QList<QDesignerCustomWidgetInterface*> m_widgets;
};

// The verbs of a widget's component editor as task-menu actions. Running
// one works on the live settings (the widget repaints while a dialog is
// open); afterwards the settings before and after go to the form window as
// one undoable command that puts either state back exactly, and Designer
// marks the changed properties so that it stores them.
class KdxTaskMenu : public QObject, public QDesignerTaskMenuExtension {
    Q_OBJECT
    Q_INTERFACES(QDesignerTaskMenuExtension)

public:
    KdxTaskMenu(KdxBarcodeWidget* widget, QObject* parent);

    QList<QAction*> taskActions() const override { return m_actions; }
    QAction* preferredEditAction() const override { return m_actions.value(0); }

private:
    void runVerb(int index, const QString& verb);

    QPointer<KdxBarcodeWidget> m_widget;
    QList<QAction*> m_actions;
};

class KdxTaskMenuFactory : public QExtensionFactory {
    Q_OBJECT

public:
    explicit KdxTaskMenuFactory(QExtensionManager* parent = nullptr);

protected:
    QObject* createExtension(QObject* object, const QString& iid, QObject* parent) const override;
};

}  // namespace kdx::designer
