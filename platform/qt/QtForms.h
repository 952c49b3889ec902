#pragma once
// The Qt 6 front end of the toolkit-neutral forms: a TForm shown as Qt
// widgets at its stored geometry (pixels at 96 pixels per inch, no layouts),
// with widget state and events kept in step both ways: a user action in Qt
// runs the model's user action (Select, Toggle, TypeText, focus, Click), so
// the form's handlers run as the stored form wires them; a change the program
// makes to the model updates its widget. Controls that are no windowed
// controls of the form kit (a barcode control on a form) are shown through
// KdxControlHost.
//
// InstallFrontEnd makes the platform's modal runner, message box, font
// dialog and popup menus real Qt windows in a GUI program.

#include <QDialog>
#include <QFont>
#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/graphics/Graphics.h"
#include <kdx/Export.h>

class QTabBar;

KDX_PUBLIC_BEGIN
namespace kdx {
class TControl;
class TForm;
class TWinControl;
}  // namespace kdx

namespace kdx::qt {

class KdxControlHost;

// Before the QApplication is made: drops what would make pixels differ
// between machines (scale factors and font DPI from the environment) and,
// with Offscreen, selects the offscreen platform (no display needed).
void PinEnvironment(bool Offscreen);

// After the QApplication is made: the fixed style (Fusion), the font
// substitutes and the platform's default font as the application font.
void SetUpApplication();

// Makes the forms' modal runner a Qt modal loop, the message box sink a
// QMessageBox, the font dialog a QFontDialog and a popup menu's Popup a
// QMenu (ShowPopupMenu), for the calling (GUI) thread.
void InstallFrontEnd();

// The installed face that stands in for a font name: "MS Sans Serif" and
// "Arial" resolve to Liberation Sans (metric-compatible with Arial, installed
// by the project's scripts), the other common Windows faces to their
// Liberation counterparts; any other name is kept. The stand-in is never
// written back: a font keeps its name.
QString FontFamilyFor(const std::string& Name);
// A Qt font for a platform font: the character height in pixels, the style,
// and for MS Sans Serif its stand-in narrowed to MS Sans Serif's widths.
QFont QtFont(const TFont& Font);
QString FromCp1252(const std::string& Text);
std::string ToCp1252(const QString& Text);
// A message box text: UTF-8, or Windows-1252 when it is not valid UTF-8.
QString FromMessageText(const std::string& Text);

// The client area of a form with its controls.
class FormWidget : public QWidget {
    Q_OBJECT

public:
    // The form must outlive the widget.
    explicit FormWidget(TForm& form, QWidget* parent = nullptr);
    ~FormWidget() override;

    TForm& form() const { return m_form; }
    // The widget showing a control of the form (a notebook page's widget for
    // a TTabPage), or nullptr.
    QWidget* widgetFor(const TControl* control) const { return m_widgets.value(control, nullptr); }
    // The control a widget shows (the notebook for its tab bar), or nullptr.
    TControl* controlFor(const QWidget* widget) const;
    // The hosts of the form's barcode controls and other custom controls.
    QList<KdxControlHost*> hosts() const;

signals:
    // A button's press set the form's ModalResult.
    void modalResultSet();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(TWinControl& parent, QWidget* parentWidget);
    QWidget* make(TControl& control, QWidget* parentWidget);
    void sync(TWinControl& control);
    void syncPages(TWinControl& notebook);
    void setTabOrder();
    void focusChanged(QWidget* old, QWidget* now);

    TForm& m_form;
    QHash<const TControl*, QWidget*> m_widgets;
    QHash<const QWidget*, TControl*> m_controls;
    QList<TWinControl*> m_hooked;
};

// A form as a window: a dialog holding its FormWidget, titled with the
// caption, at the form's position and client size.
class FormWindow : public QDialog {
    Q_OBJECT

public:
    explicit FormWindow(TForm& form, QWidget* parent = nullptr);

    FormWidget* formWidget() const { return m_widget; }
    // Runs the window modally until a button sets the form's ModalResult or
    // the window is closed (which closes the form: mrCancel).
    int runModal();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    FormWidget* m_widget;
};

// The window of the modal form being run (by the runner InstallFrontEnd
// installs), or nullptr.
FormWindow* CurrentModalWindow();
// Called with each modal window once it is shown and its events are
// processed (before its loop runs): a headless program takes its screenshot
// there or scripts the user, and may close the window.
using ModalShownHook = std::function<void(FormWindow& Window)>;
void SetModalShownHook(ModalShownHook Hook);

}  // namespace kdx::qt

KDX_PUBLIC_END
