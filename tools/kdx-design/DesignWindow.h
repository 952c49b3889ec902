#pragma once
// The window of kdx-design: a stored form's components (barcode controls on
// a form, report barcodes on their bands) beside an object inspector listing
// the selected component's published properties and, on a page of their
// own, its events, with the editor each gets.

#include <QMainWindow>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/classes/Filer.h"
#include "platform/controls/Controls.h"
#include "platform/designer/DesignEditors.h"

class QFrame;
class QLabel;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kdx::qt {
class KdxControlHost;
}

namespace kdx::design {

class DesignWindow;
class PreviewTab;

// Tells the window of every modification made through an editor.
class WindowDesigner : public TFormDesigner {
public:
    explicit WindowDesigner(DesignWindow& Window) : FWindow(Window) {}
    void Modified() override;

private:
    DesignWindow& FWindow;
};

class DesignWindow : public QMainWindow {
    Q_OBJECT

public:
    // Shows Root (not owned), read from Path with the entries in Baseline;
    // the values shown at the start are those a save compares with.
    DesignWindow(TComponent& Root, std::string Path, TFormBaseline Baseline, QWidget* parent = nullptr);
    ~DesignWindow() override;

    TComponent* selected() const { return m_selected; }
    // Selects a component by name; false when the form has none of that name.
    bool select(const std::string& Name);
    void select(TComponent* Component);
    // The selected component's verbs (its component editor's context menu).
    std::vector<std::string> verbs();
    // Runs the verb of that text; false when the component has no such verb.
    bool runVerb(const std::string& Verb);
    // A double-click with the mouse on the selected component's picture, as
    // a user makes it; false when it has none in the view.
    bool doubleClickSelected();
    // The dialog button of the selected component's property Name; false
    // when it has no such property or the property has no dialog.
    bool editProperty(const std::string& Name);
    // Writes the form to Path (the one it was read from when empty); false
    // with Error on failure, and when a shown component's drawing is refused
    // (nothing is written then).
    bool save(const std::string& Path, std::string& Error);
    // Saves to Path, which the window then shows and saves to.
    bool saveAs(const std::string& Path, std::string& Error);
    const std::string& path() const { return m_path; }
    // The preview page, and bringing it to the front.
    PreviewTab* preview() const { return m_preview; }
    void showPreview();
    // The inspector's rows as "Name=Value (Editor)", sub-properties indented.
    QStringList inspectorLines() const;
    // The same for the events page (an event's value: its handler's name).
    QStringList eventLines() const;
    // Paints every pending change of the shown components now.
    void flush();
    void refreshInspector();
    void markModified();
    // After an edit: a component's barcode settings become those its saved
    // form reads back as, so the view shows what a reload shows.
    void settle(TComponent* Component);

protected:
    // Asks to save changes not yet saved.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildView();
    void addHost(TControl& Control, QWidget* Parent, int X, int Y);
    // Band frames and the view grow to hold every hosted control's picture.
    void holdHosts();
    // Selection, double-click, context menu and repaints of a hosted control.
    void watch(qt::KdxControlHost* Host);
    void addRows(QTreeWidget* Tree, QTreeWidgetItem* Parent, std::vector<std::unique_ptr<TPropertyEditor>> Editors);
    QTreeWidget* makeTree(QWidget* Parent);
    void showContextMenu(TComponent* Component, const QPoint& GlobalPos);
    void placeSelectionFrame();
    // After a repaint: the inspector shows the new values (unless a value is
    // being typed into it). The rows stay: an editor of one of them may be
    // running its dialog.
    void scheduleRefresh();
    void updateValues();
    void save();
    void saveAs();
    void updateTitle();

    TComponent& m_root;
    std::string m_path;
    TFormBaseline m_baseline;
    WindowDesigner m_designer;
    TComponent* m_selected = nullptr;
    QWidget* m_view = nullptr;
    QFrame* m_selectionFrame = nullptr;
    QTabWidget* m_pages = nullptr;
    QTabWidget* m_views = nullptr;  // the design view and the preview
    PreviewTab* m_preview = nullptr;
    QTreeWidget* m_inspector = nullptr;
    QTreeWidget* m_events = nullptr;
    QLabel* m_status = nullptr;
    std::vector<qt::KdxControlHost*> m_hosts;
    std::vector<std::unique_ptr<TPropertyEditor>> m_editors;
    bool m_modified = false;
    bool m_filling = false;
    bool m_refreshPending = false;
};

}  // namespace kdx::design
