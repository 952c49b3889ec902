#pragma once
// The window of kdx-design: a stored form's components (barcode controls on
// a form, report barcodes on their bands) at a zoom with rulers, beside the
// form's structure (report, bands, printables, data sets) and an object
// inspector listing the selected component's published properties and, on a
// page of their own, its events, with the editor each gets.

#include <QMainWindow>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/classes/Filer.h"
#include "platform/controls/Controls.h"
#include "platform/designer/DesignEditors.h"
#include "platform/designer/FormDesign.h"

class QAction;
class QComboBox;
class QDialog;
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

class LayoutOverlay;
class ZoomView;

// Registers what kdx design reads and edits: the classes a form of barcodes
// may hold (form controls, the report's, the barcodes, SQLite queries and
// data sources) and the barcode's editors. Tests call it to see forms as
// the program does.
void RegisterDesignerClasses();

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
    // Called with each dialog the window opens itself (a list of lines, a
    // file chooser) once it shows, before the user acts in it: a script
    // fills it in and closes it.
    void setDialogHook(std::function<void(QDialog&)> Hook) { m_dialogHook = std::move(Hook); }
    // Writes the form to Path (the one it was read from when empty); false
    // with Error on failure, and when a shown component's drawing is refused
    // (nothing is written then).
    bool save(const std::string& Path, std::string& Error);
    // The barcodes whose data would draw a symbol no reader reads back as
    // it (no data, bars the colour of the background, a POSTNET letter, a
    // Code 128 function character): "Name: why", one each.
    std::vector<std::string> dataProblems() const;
    // Saves to Path, which the window then shows and saves to. Written to
    // another directory (by either), SQLite databases named relative to the
    // form are named so that they still reach the same files.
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

    // ---- Layout (TFormDesign: selection, moves, sizes, undo).
    TFormDesign& design() { return m_design; }
    // The layer over the view that takes the mouse and the keys.
    LayoutOverlay* layoutView() const { return m_overlay; }
    // Where the component's picture is in the layout view (empty: not shown).
    QRect pictureOf(const TComponent* Component) const;
    // The stored size of each printable on the report's bands, in the
    // layout view's pixels: the dotted frames the view draws.
    std::vector<QRect> outlines() const;
    // Selects Name alone and moves it by DX, DY, or sizes it by DW, DH, in
    // its form's units exactly (no grid), as one undo step; false when the
    // form has no component of that name that is laid out.
    bool moveBy(const std::string& Name, double DX, double DY);
    bool resizeBy(const std::string& Name, double DW, double DH);
    // The selection lined up with the current component, or given its size;
    // one undo step each.
    bool align(TDesignAlign How);
    bool sameSize(bool Width, bool Height);
    // The palette's class ClassName added at X, Y (form units) on Parent
    // (nullptr: where TFormDesign puts it), one undo step; nullptr with
    // Error when the form cannot take it.
    TComponent* addComponent(const std::string& ClassName, TComponent* Parent, double X, double Y,
                             std::string& Error);
    // Deletes the selection (one undo step); false when nothing was selected.
    bool deleteSelection();
    // The selection as stored-form text on the clipboard (Cut also deletes it).
    void copy();
    bool cut();
    // Pastes the clipboard's form text where a new component goes; false
    // with Error when it is no objects this form takes.
    bool paste(std::string& Error);
    // Types Value into the inspector row of Path (Name.Property, through
    // sub-properties: Ean.Size.Left), as a user does: one undo step. False
    // with Error when there is no such row or the value is refused.
    bool setValue(const std::string& Path, const std::string& Value, std::string& Error);
    bool undo();
    bool redo();
    void setSnapToGrid(bool On);
    // Moves the selected band Delta places among the report's bands (-1: up),
    // one undo step; false when a band is not selected or has no place there.
    bool moveBand(int Delta);

    // ---- The structure tree: the form, its bands and printables, its other
    // components; it selects what it shows and follows the selection.
    QTreeWidget* structure() const { return m_structure; }
    // Its rows as "Name: Class", indented two spaces a level.
    QStringList structureLines() const;

    // ---- Zoom (1: 100 %, 50 to 400 %); the view and its rulers follow.
    double zoom() const;
    void setZoom(double Factor);
    // The zoom at which the whole view fits the window.
    void zoomToFit();
    // Where the component's picture shows on the screen at the zoom, in the
    // view's viewport pixels (empty: not shown).
    QRect shownRectOf(const TComponent* Component) const;
    ZoomView* canvas() const { return m_canvas; }

protected:
    // Asks to save changes not yet saved.
    void closeEvent(QCloseEvent* event) override;

private:
    // save and saveAs: Moving keeps the database names made for Path.
    bool write(const std::string& Path, bool Moving, std::string& Error);
    void buildView();
    // The view, the structure tree and the inspector anew, after the
    // components changed (undo, a band's or the report's measures).
    void rebuildView();
    void rebuildTree();
    // The tree's current row follows the selection.
    void showInTree();
    // The band whose frame is under At (view pixels), else the root.
    TComponent* backgroundAt(const QPoint& At) const;
    // The band frames show which band is selected.
    void markBands();
    // Rows of the data set (or a data source's) shown in the inspector.
    void addFieldRow(TComponent* Component);
    void buildViewMenu();
    void addHost(TControl& Control, QWidget* Parent, int X, int Y);
    // Band frames and the view grow to hold every hosted control's picture.
    void holdHosts();
    // Selection, double-click, context menu and repaints of a hosted control.
    void watch(qt::KdxControlHost* Host);
    void addRows(QTreeWidget* Tree, QTreeWidgetItem* Parent, std::vector<std::unique_ptr<TPropertyEditor>> Editors);
    QTreeWidget* makeTree(QWidget* Parent);
    void showContextMenu(TComponent* Component, const QPoint& GlobalPos);
    void placeSelectionFrame();
    std::vector<std::pair<TComponent*, QRect>> pictures() const;
    // The pictures follow the components' bounds after a move or size.
    void placeAll();
    void layoutChanged();
    // Around an edit through an editor or a dialog: one undo step.
    void beginChange(const char* What);
    // Whether the form changed (one undo step more).
    bool endChange();
    void updateUndoActions();
    void editByDoubleClick(TComponent* Component);
    // The dialog button of Editor's row: the window's own dialog for a list
    // of lines or a file's name (the choice one undo step), else the
    // editor's Edit. Returns whether the user confirmed a change.
    bool runDialog(TPropertyEditor* Editor);
    bool editLines(TStringsProperty& Editor);
    bool chooseFile(TFileNameProperty& Editor);
    // Runs Dialog modally, through the dialog hook when one is set.
    int execDialog(QDialog& Dialog);
    bool adjustByName(const std::string& Name, unsigned Edges, double DX, double DY);
    void buildPalette();
    // A value typed into the inspector for Editor: one undo step.
    bool typeValue(TPropertyEditor* Editor, const std::string& Value, std::string& Error);
    // A click with a palette class chosen: the band or form under At and
    // the place on it in form units.
    void addAt(const QPoint& At);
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
    TFormDesign m_design;
    TComponent* m_selected = nullptr;
    QWidget* m_view = nullptr;
    ZoomView* m_canvas = nullptr;
    QTreeWidget* m_structure = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QAction* m_bandUpAction = nullptr;
    QAction* m_bandDownAction = nullptr;
    bool m_syncingTree = false;
    LayoutOverlay* m_overlay = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QAction* m_gridAction = nullptr;
    const TClassInfo* m_adding = nullptr;  // the palette's choice
    std::vector<std::pair<TComponent*, QWidget*>> m_bandFrames;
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
    std::function<void(QDialog&)> m_dialogHook;
};

}  // namespace kdx::design
