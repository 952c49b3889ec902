/*
 * The designer's main window around one root component, a form or a report. buildView shows it
 * either as a FormWidget or as band frames holding one KdxControlHost per printable, with a
 * LayoutOverlay on top for selection and dragging; beside it sit a structure tree and two
 * inspector trees whose rows point at property editors kept in m_editors. Every edit runs as
 * beginChange, the change, settle, then endChange, so m_design records one undo step that ends
 * after the hosts have painted. Undo and redo replace the components, so OnRestoring drops every
 * pointer into them and OnRestored rebuilds everything. write saves through AtomicFile, after a
 * check that every host draws and after database names have been rebased.
 */
#include "tools/kdx-design/DesignWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QStyledItemDelegate>
#include <QFileDialog>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTimer>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "design/KdxReg1.h"
#include "platform/classes/Filer.h"
#include "platform/db/Db.h"
#include "platform/forms/Forms.h"
#include "platform/qt/KdxControlHost.h"
#include "platform/qt/QtForms.h"
#include "platform/report/Report.h"
#include "platform/surfaces/AtomicFile.h"
#include "runtime/Check.h"
#include "runtime/QRKdx.h"
#include "runtime/Symbologies.h"
#include "tools/kdx-design/NewReport.h"
#include "tools/kdx-design/PreviewTab.h"
#include "tools/kdx-design/LayoutOverlay.h"
#include "tools/kdx-design/ZoomView.h"

namespace kdx::design {

namespace {
// Space in view pixels around the band frames and between a caption and the view's edge.
constexpr int kViewMargin = 8;
// 96 dots per inch over 25.4 millimetres per inch, about 3.78 pixels per millimetre.
constexpr double kPixelsPerMillimetre = 96.0 / 25.4;
// Vertical pixels left between one band frame and the next band's caption.
constexpr int kBandGap = 6;
// Minimum width of the property and event tabs; the constructor also uses it for the first window
// width.
constexpr int kInspectorWidth = 430;
// The zoom steps of View > Zoom in and Zoom out, and of the zoom box.
constexpr double kZoomSteps[] = {0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0};

// Columns of both inspector trees; ColDialog holds the "..." button of a property that has a
// dialog.
enum Column { ColName, ColValue, ColEditor, ColDialog };

// addRows stores the editor's address in ColName's UserRole. The editor is owned by m_editors and
// lives until the next refreshInspector clears it. A row with no stored address, such as the
// Fields row, gives null.
TPropertyEditor* EditorOf(const QTreeWidgetItem* Item) {
    return reinterpret_cast<TPropertyEditor*>(Item->data(ColName, Qt::UserRole).value<quintptr>());
}

// Rounds to the nearest pixel: 10 mm is 37.8 pixels, which gives 38.
int ToPixels(double Millimetres) { return static_cast<int>(std::lround(Millimetres * kPixelsPerMillimetre)); }

// The barcode settings of a component, if it has them.
// The component a structure row shows.
TComponent* ComponentOf(const QTreeWidgetItem* Item) {
    // rebuildTree stores the component's address in column 0; a null item gives null.
    return Item ? reinterpret_cast<TComponent*>(Item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// The width of a band between the page margins (the detail band: one column).
double BandWidth(const TQRBand& Band) {
    // Zero when the band has no report, so the frame is only as large as its printables. Example:
    // paper 210 wide with margins 10 and 10 gives 190 for a non-detail band.
    const TQuickRep* report = Band.Report();
    if (!report) return 0;
    return Band.BandType() == TQRBandType::rbDetail ? report->ColumnWidth()
                                                     : report->PaperWidth() - report->LeftMargin - report->RightMargin;
}

// Null for any component other than the two barcode classes, and settle then does nothing.
TCode* CodeOf(TComponent* Component) {
    if (auto* k = dynamic_cast<TKordix*>(Component)) return &k->Code();
    if (auto* q = dynamic_cast<TQRKordix*>(Component)) return &q->Code();
    return nullptr;
}

// The settings as a saved form reads them back: the reader hands every
// setting to its setter after the symbology, and a setter stores what the
// symbology forces (Code 93 always has its check characters), where an
// edit that changed only the symbology left the earlier value.
TCodeSettings AsReadBack(TCodeSettings S) {
    // value_or keeps the setting wherever the symbology forces nothing, so only the forced fields
    // can differ from S.
    const SymbologyRules& rules = RulesOf(S.Symbology);
    S.AutoSize = rules.Forced.AutoSize.value_or(S.AutoSize);
    S.Border = rules.Forced.Border.value_or(S.Border);
    S.TextOn = rules.Forced.TextOn.value_or(S.TextOn);
    S.TextAlignment = rules.Forced.TextAlignment.value_or(S.TextAlignment);
    S.ControlChars = rules.ForcedControlChars().value_or(S.ControlChars);
    return S;
}

// A query's database is a file: its row gets a file chooser besides the text.
void RegisterDataSetEditors() {
    // A function-local static runs its initialiser once per process, so later windows skip the
    // registration.
    static const bool registered = [] {
        RegisterPropertyEditor(StringTypeInfo, &TSQLiteQuery::ClassInfo, "DatabaseName",
                               PropertyEditorClass<TFileNameProperty>());
        return true;
    }();
    (void)registered;
}
}  // namespace

// Registers every class a stored form or report may name, and the barcode's property and component
// editors, before any form is read or inspected.
void RegisterDesignerClasses() {
    RegisterFormClasses();
    RegisterReportClasses();
    RegisterQRKdxClasses();
    RegisterClasses({&TSQLiteQuery::ClassInfo, &TDataSource::ClassInfo});
    RegisterPropertyEditor(TCode::ClassInfo, nullptr, "", PropertyEditorClass<TCodeProperty>());
    RegisterComponentEditor(TKordix::ClassInfo, ComponentEditorClass<TCodeEditor>());
}

// Editors that change a component through the designer call this, so the window's title mark
// follows their changes too.
void WindowDesigner::Modified() {
    TFormDesigner::Modified();
    FWindow.markModified();
}

// Values of enumerations and other lists are chosen from their list.
class ValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A combo box only in the value column of a property that has a value list; every other cell
    // gets the default line editor. this->parent() is the tree that makeTree passes in, so the
    // cast holds.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const auto* item = static_cast<const QTreeWidget*>(this->parent())->itemFromIndex(index);
        TPropertyEditor* editor = item ? EditorOf(item) : nullptr;
        if (!editor || index.column() != ColValue || !(editor->GetAttributes() & paValueList))
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        for (const std::string& v : editor->GetValues()) box->addItem(qt::FromCp1252(v));
        return box;
    }
    // The combo opens on the cell's current text.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentText(index.data().toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    // Writing the choice into the cell fires itemChanged, and makeTree's handler then types the
    // value into the property.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
};

// Member order matters: m_canvas exists before buildView, m_status before anything that may
// report, and m_undoAction before updateUndoActions does any work.
DesignWindow::DesignWindow(TComponent& Root, std::string Path, TFormBaseline Baseline, QWidget* parent)
    : QMainWindow(parent),
      m_root(Root),
      m_path(std::move(Path)),
      m_baseline(std::move(Baseline)),
      m_designer(*this),
      m_design(Root) {
    RegisterDataSetEditors();
    updateTitle();

    auto* splitter = new QSplitter(this);
    auto* side = new QSplitter(Qt::Vertical, splitter);
    m_structure = new QTreeWidget(side);
    m_structure->setObjectName(QStringLiteral("structure"));
    m_structure->setHeaderLabels({tr("Component"), tr("Class")});
    m_structure->setColumnWidth(0, 200);
    // m_syncingTree is set while code moves the current row (rebuildTree, showInTree), so only a
    // user's choice selects.
    connect(m_structure, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_syncingTree && item) select(ComponentOf(item));
    });
    m_pages = new QTabWidget(side);
    m_pages->setMinimumWidth(kInspectorWidth);
    m_inspector = makeTree(m_pages);
    m_events = makeTree(m_pages);
    m_pages->addTab(m_inspector, tr("Properties"));
    m_pages->addTab(m_events, tr("Events"));

    m_canvas = new ZoomView(splitter);
    m_canvas->setObjectName(QStringLiteral("canvas"));
    buildView();
    m_views = new QTabWidget(splitter);
    m_views->addTab(m_canvas, tr("Design"));
    // A Preview tab only when the root is a report or owns one. The tab gets a function rather
    // than the path, so it sees the new path after Save As.
    bool report = dynamic_cast<TQuickRep*>(&m_root);
    for (int i = 0; i < m_root.ComponentCount(); ++i) report = report || dynamic_cast<TQuickRep*>(m_root.Components(i));
    if (report) {
        m_preview = new PreviewTab(m_root, [this] { return m_path; }, m_views);
        m_views->addTab(m_preview, tr("Preview"));
    }
    side->setStretchFactor(1, 2);
    splitter->addWidget(side);
    splitter->addWidget(m_views);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);

    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);

    // The form as shown (its controls painted, autosized): a save compares with it.
    flush();
    // Taken after flush, so values that painting sets, such as an autosized width, count as
    // unchanged when saving.
    m_baseline.TakeValues(m_root);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New label report..."), QKeySequence::New, this, [this] { OpenNewReport(this); });
    file->addAction(tr("&Save"), QKeySequence::Save, this, [this] { save(); });
    file->addAction(tr("Save &As..."), QKeySequence::SaveAs, this, [this] { saveAs(); });
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, [this] { close(); });
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    m_undoAction = edit->addAction(tr("&Undo"), QKeySequence::Undo, this, [this] { undo(); });
    m_redoAction = edit->addAction(tr("&Redo"), this, [this] { redo(); });
    // Redo answers both Ctrl+Y and Ctrl+Shift+Z.
    m_redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    edit->addSeparator();
    edit->addAction(tr("Cu&t"), QKeySequence::Cut, this, [this] { cut(); });
    edit->addAction(tr("&Copy"), QKeySequence::Copy, this, [this] { copy(); });
    edit->addAction(tr("&Paste"), QKeySequence::Paste, this, [this] {
        std::string error;
        if (!paste(error)) m_status->setText(QString::fromStdString(error));
    });
    edit->addAction(tr("&Delete"), QKeySequence::Delete, this, [this] { deleteSelection(); });
    edit->addSeparator();
    // Named, so that scripts and tests find them.
    QMenu* align = edit->addMenu(tr("&Align"));
    const std::pair<TDesignAlign, QString> lines[] = {
        {TDesignAlign::daLefts, tr("&Left edges")},  {TDesignAlign::daCentres, tr("&Centres")},
        {TDesignAlign::daRights, tr("&Right edges")}, {TDesignAlign::daTops, tr("&Top edges")},
        {TDesignAlign::daMiddles, tr("&Middles")},   {TDesignAlign::daBottoms, tr("&Bottom edges")},
    };
    // Parallel to lines: same order and count, so index i names the action of lines[i].
    const char* alignNames[] = {"alignLefts", "alignCentres", "alignRights", "alignTops", "alignMiddles",
                                "alignBottoms"};
    for (size_t i = 0; i < std::size(lines); ++i)
        align->addAction(lines[i].second, this, [this, how = lines[i].first] { this->align(how); })
            ->setObjectName(QString::fromLatin1(alignNames[i]));
    QMenu* size = edit->addMenu(tr("Same &size"));
    size->addAction(tr("&Width"), this, [this] { sameSize(true, false); })->setObjectName("sameWidth");
    size->addAction(tr("&Height"), this, [this] { sameSize(false, true); })->setObjectName("sameHeight");
    size->addAction(tr("&Both"), this, [this] { sameSize(true, true); })->setObjectName("sameSize");
    // The bool is the action's checked state after the click.
    m_gridAction = edit->addAction(tr("Snap to &grid"), this, [this](bool on) { setSnapToGrid(on); });
    m_gridAction->setCheckable(true);
    m_gridAction->setChecked(m_design.SnapToGrid);
    m_gridAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    edit->addSeparator();
    m_bandUpAction = edit->addAction(tr("Move band &up"), this, [this] { moveBand(-1); });
    m_bandUpAction->setObjectName(QStringLiteral("moveBandUp"));
    m_bandDownAction = edit->addAction(tr("Move band do&wn"), this, [this] { moveBand(1); });
    m_bandDownAction->setObjectName(QStringLiteral("moveBandDown"));
    // The view menu connects to m_canvas and the palette reads m_design, so both come after those
    // exist.
    buildViewMenu();
    updateUndoActions();
    buildPalette();

    // Undo and redo read the form anew: the view and the inspector let go of
    // the old components first and show the new ones after.
    m_design.OnRestoring = [this] {
        // Everything that points into the old components goes first: editor rows and their
        // editors, tree rows (guarded so the cleared current row selects nothing), hosts and band
        // frames. m_overlay and m_view are only nulled, since they are cleared together with the
        // canvas content.
        m_inspector->clear();
        m_events->clear();
        m_editors.clear();
        m_syncingTree = true;
        m_structure->clear();
        m_syncingTree = false;
        m_hosts.clear();
        m_bandFrames.clear();
        m_overlay = nullptr;
        m_selected = nullptr;
        m_canvas->clearContent();
        m_view = nullptr;
    };
    m_design.OnRestored = [this] {
        // Rebuilt in order: the view and its paint, the selection as m_design now holds it,
        // positions, the tree, the inspector, the tree's current row and the band colours; a
        // restored form counts as modified.
        buildView();
        flush();
        m_selected = m_design.Current();
        placeAll();
        rebuildTree();
        refreshInspector();
        showInTree();
        markBands();
        markModified();
    };
    rebuildTree();

    // The first barcode is selected at the start (the form itself when it has none).
    TComponent* first = nullptr;
    // First in m_hosts order, the order in which buildView created the hosts.
    for (qt::KdxControlHost* host : m_hosts)
        if (!first && (dynamic_cast<TKordix*>(host->control()) || dynamic_cast<TQRKordix*>(host->control())))
            first = host->control();
    select(first ? first : &m_root);
    // Wide enough for the inspector, the view and three margins plus a little; at least 360 pixels
    // high.
    resize(kInspectorWidth + m_view->width() + 3 * kViewMargin + 40, std::max(360, m_view->height() + 90));
}

DesignWindow::~DesignWindow() {
    // Inspector rows point at the editors in m_editors, so the rows are cleared before the
    // editors.
    m_inspector->clear();
    m_events->clear();
    m_editors.clear();
}

// Four fixed-width columns; the last one does not stretch, so the dialog button column stays 24
// pixels wide.
QTreeWidget* DesignWindow::makeTree(QWidget* Parent) {
    auto* tree = new QTreeWidget(Parent);
    tree->setColumnCount(4);
    tree->setHeaderLabels({tr("Property"), tr("Value"), tr("Editor"), QString()});
    tree->header()->setStretchLastSection(false);
    tree->setColumnWidth(ColName, 130);
    tree->setColumnWidth(ColValue, 130);
    tree->setColumnWidth(ColEditor, 120);
    tree->setColumnWidth(ColDialog, 24);
    tree->setItemDelegate(new ValueDelegate(tree));
    connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // itemChanged also fires when code fills the rows; m_filling marks those, and only the
        // value column is typed.
        if (m_filling || column != ColValue) return;
        TPropertyEditor* editor = EditorOf(item);
        if (!editor) return;
        std::string error;
        if (!typeValue(editor, qt::ToCp1252(item->text(ColValue)), error))
            m_status->setText(QString::fromStdString(error));
        // Re-read: a setter may store another value than the one typed.
        QMetaObject::invokeMethod(this, [this] { refreshInspector(); }, Qt::QueuedConnection);
    });
    return tree;
}

// Called again by rebuildView and after undo, each time onto a cleared canvas, so m_hosts and
// m_bandFrames start empty.
void DesignWindow::buildView() {
    if (auto* form = dynamic_cast<TForm*>(&m_root)) {
        auto* view = new qt::FormWidget(*form);
        m_view = view;
        // FormWidget makes the hosts itself; watch connects them like the report's.
        for (qt::KdxControlHost* host : view->hosts()) watch(host);
    } else {
        // A report: its bands one below the other, each printable on its band.
        m_view = new QWidget;
        m_view->setAutoFillBackground(true);
        // y walks down the view: a caption, its frame, then kBandGap before the next caption.
        int y = kViewMargin;
        int width = 0;
        // The bands as the report holds them, then any band outside a report.
        std::vector<TQRBand*> bands;
        // The report's own band order first, then bands the root owns that the report does not
        // list, in component order, each once.
        if (auto* report = dynamic_cast<TQuickRep*>(&m_root)) bands = report->Bands();
        for (int i = 0; i < m_root.ComponentCount(); ++i)
            if (auto* band = dynamic_cast<TQRBand*>(m_root.Components(i));
                band && std::find(bands.begin(), bands.end(), band) == bands.end())
                bands.push_back(band);
        for (TQRBand* band : bands) {
            auto* caption = new QLabel(qt::FromCp1252(band->Name()), m_view);
            caption->move(kViewMargin, y);
            y += caption->sizeHint().height();
            auto* frame = new QFrame(m_view);
            m_bandFrames.push_back({band, frame});
            frame->setFrameShape(QFrame::Box);
            frame->setAutoFillBackground(true);
            QPalette pal = frame->palette();
            pal.setColor(QPalette::Window, Qt::white);
            frame->setPalette(pal);
            // Painted once first: a printable's view may be wider than its
            // stored size (a barcode's whole symbol).
            for (TQRPrintable* p : band->Printables()) addHost(*p, frame, p->Left() + 1, p->Top() + 1);
            // The band at its true size: as wide as the page (a column) between the margins.
            int right = ToPixels(std::max(0.0, BandWidth(*band))), bottom = ToPixels(band->Height());
            // Bands are sized in millimetres, printables in pixels; the frame grows to hold every
            // printable. Example: a 190 mm band is 718 pixels, and a printable at left 700 and 40
            // wide widens it to 740.
            for (TQRPrintable* p : band->Printables()) {
                right = std::max(right, p->Left() + p->Width());
                bottom = std::max(bottom, p->Top() + p->Height());
            }
            // Two extra pixels for the frame line on each side; hosts stand one pixel in.
            frame->setGeometry(kViewMargin, y, right + 2, bottom + 2);
            y += bottom + 2 + kBandGap;
            width = std::max(width, right + 2);
        }
        m_view->resize(width + 2 * kViewMargin, y + kViewMargin);
    }
    // The overlay reads pictures, background and outlines through these functions each time it
    // needs them, so it always sees the current hosts and frames.
    m_overlay = new LayoutOverlay(m_design, [this] { return pictures(); }, m_view);
    m_overlay->setBackground([this](const QPoint& At) { return backgroundAt(At); });
    m_overlay->setOutlines([this] { return outlines(); });
    m_canvas->setContent(m_view);
    // The rulers count millimetres from a band's edges (a form's corner).
    m_canvas->setStretches(
        [this] {
            // A form has one stretch as wide as the view. A report has one stretch starting inside
            // the first frame's line and as wide as the widest band's inside.
            std::vector<ZoomView::Stretch> across;
            if (!m_view) return across;
            if (m_bandFrames.empty()) across.push_back({0, m_view->width()});
            int widest = 0;
            for (const auto& [band, frame] : m_bandFrames) widest = std::max(widest, frame->width() - 2);
            if (!m_bandFrames.empty()) across.push_back({m_bandFrames.front().second->x() + 1, widest});
            return across;
        },
        [this] {
            // One vertical stretch per band, inside its frame line, so each band's ruler starts at
            // zero.
            std::vector<ZoomView::Stretch> down;
            if (!m_view) return down;
            if (m_bandFrames.empty()) down.push_back({0, m_view->height()});
            for (const auto& [band, frame] : m_bandFrames) down.push_back({frame->y() + 1, frame->height() - 2});
            return down;
        });
    connect(m_overlay, &LayoutOverlay::selectionChanged, this, [this] {
        // The overlay has already changed m_design's selection; the window follows it.
        m_selected = m_design.Current();
        refreshInspector();
        showInTree();
        markBands();
    });
    connect(m_overlay, &LayoutOverlay::layoutChanged, this, [this] { layoutChanged(); });
    connect(m_overlay, &LayoutOverlay::doubleClicked, this, [this](TComponent* c) { editByDoubleClick(c); });
    // Queued: adding builds the view anew, the layer whose click asked for it too.
    connect(m_overlay, &LayoutOverlay::addRequested, this, [this](const QPoint& at) { addAt(at); },
            Qt::QueuedConnection);
    connect(m_overlay, &LayoutOverlay::contextMenuRequested, this,
            [this](TComponent* c, const QPoint& pos) { showContextMenu(c, pos); });
}

// Painted at once, so the host's size is known before its band frame is sized.
void DesignWindow::addHost(TControl& Control, QWidget* Parent, int X, int Y) {
    auto* host = new qt::KdxControlHost(&Control, Parent);
    host->move(X, Y);
    host->flush();
    watch(host);
}

// Runs after every repaint; a form sizes its own widgets.
void DesignWindow::holdHosts() {
    // A report's band frames and the view grow to hold what a repaint widened.
    if (dynamic_cast<TForm*>(&m_root)) return;
    for (qt::KdxControlHost* host : m_hosts) {
        QWidget* frame = host->parentWidget();
        // One pixel more to the right and bottom keeps the frame's line clear. Example: a host at
        // (1, 1) and 100 wide has right edge 100, so the frame becomes at least 102 wide.
        const QRect need = host->geometry().adjusted(0, 0, 1, 1);
        if (frame && frame != m_view && !frame->rect().contains(need))
            frame->resize(frame->size().expandedTo(QSize(need.right() + 1, need.bottom() + 1)));
        if (frame && frame != m_view) {
            const QRect outer = frame->geometry();
            // Only the width grows, to keep a margin to the right of the widest frame.
            if (outer.right() + kViewMargin >= m_view->width())
                m_view->resize(outer.right() + kViewMargin + 1, m_view->height());
        }
    }
}

// Each host is appended to m_hosts, and placeAll, flush, holdHosts and pictures walk that list;
// its signals select, edit or show the verbs of the control it hosts.
void DesignWindow::watch(qt::KdxControlHost* Host) {
    m_hosts.push_back(Host);
    TControl* c = Host->control();
    connect(Host, &qt::KdxControlHost::clicked, this, [this, c] { select(c); });
    connect(Host, &qt::KdxControlHost::doubleClicked, this, [this, c] { editByDoubleClick(c); });
    connect(Host, &qt::KdxControlHost::contextMenuRequested, this,
            [this, c](const QPoint& pos) { showContextMenu(c, pos); });
    connect(Host, &qt::KdxControlHost::repainted, this, [this] {
        holdHosts();
        placeSelectionFrame();
        scheduleRefresh();
    });
}

bool DesignWindow::select(const std::string& Name) {
    // The root is found by its own name; FindComponent only searches what it owns.
    TComponent* c = Name == m_root.Name() ? &m_root : m_root.FindComponent(Name);
    if (!c) return false;
    select(c);
    return true;
}

void DesignWindow::select(TComponent* Component) {
    m_design.Select(Component);
    // m_design receives the pointer as given, while the window falls back to the root for null.
    m_selected = Component ? Component : &m_root;
    placeSelectionFrame();
    refreshInspector();
    showInTree();
    markBands();
}

// Many repaints in one event-loop turn queue a single refresh. It is skipped while a cell editor
// inside either inspector has the focus, so a value being typed is not overwritten; focus on the
// rows' viewport itself does not count.
void DesignWindow::scheduleRefresh() {
    if (m_refreshPending) return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshPending = false;
            // An open cell editor has the focus inside the rows.
            QWidget* focus = QApplication::focusWidget();
            bool editing = false;
            for (QTreeWidget* tree : {m_inspector, m_events}) {
                QWidget* rows = tree->viewport();
                editing = editing || (focus && focus != rows && rows->isAncestorOf(focus));
            }
            if (!editing) updateValues();
        },
        Qt::QueuedConnection);
}

void DesignWindow::placeSelectionFrame() {
    if (m_overlay) m_overlay->update();
}

// Rectangles in m_view's coordinates. A form gives only its visible controls that have design
// bounds; a report gives every host.
std::vector<std::pair<TComponent*, QRect>> DesignWindow::pictures() const {
    std::vector<std::pair<TComponent*, QRect>> list;
    if (!m_view) return list;
    const auto add = [&](TComponent* Component, QWidget* Picture) {
        if (Picture && Picture->isVisibleTo(m_view))
            list.push_back({Component, QRect(Picture->mapTo(m_view, QPoint(0, 0)), Picture->size())});
    };
    if (auto* form = qobject_cast<qt::FormWidget*>(m_view)) {
        for (int i = 0; i < m_root.ComponentCount(); ++i) {
            auto* c = dynamic_cast<TControl*>(m_root.Components(i));
            if (c && HasDesignBounds(*c)) add(c, form->widgetFor(c));
        }
    } else {
        for (qt::KdxControlHost* host : m_hosts) add(host->control(), host);
    }
    return list;
}

// The stored size in millimetres is converted to pixels and placed one pixel inside the band frame
// at the printable's stored Left and Top.
std::vector<QRect> DesignWindow::outlines() const {
    std::vector<QRect> list;
    // A printable stands inside its band's frame line, its picture at its
    // stored place; a barcode's picture may be wider than its stored size.
    for (const auto& [band, frame] : m_bandFrames)
        for (TQRPrintable* p : static_cast<TQRBand*>(band)->Printables())
            list.emplace_back(frame->pos() + QPoint(1 + p->Left(), 1 + p->Top()),
                              QSize(ToPixels(p->Size().Width()), ToPixels(p->Size().Height())));
    return list;
}

// An empty rectangle when the component has no picture.
QRect DesignWindow::pictureOf(const TComponent* Component) const {
    for (const auto& [c, picture] : pictures())
        if (c == Component) return picture;
    return {};
}

// Moves every picture to its component's stored place. A form's widgets take the whole stored
// geometry; a report's hosts only move, because painting sizes them.
void DesignWindow::placeAll() {
    if (auto* form = qobject_cast<qt::FormWidget*>(m_view)) {
        for (int i = 0; i < m_root.ComponentCount(); ++i) {
            auto* c = dynamic_cast<TControl*>(m_root.Components(i));
            QWidget* w = c && HasDesignBounds(*c) ? form->widgetFor(c) : nullptr;
            if (w) w->setGeometry(c->Left(), c->Top(), c->Width(), c->Height());
        }
    } else {
        // A printable's picture stands inside its band's frame line.
        for (qt::KdxControlHost* host : m_hosts) host->move(host->control()->Left() + 1, host->control()->Top() + 1);
    }
    // The move may repaint, and a repaint may widen a host, so the frames grow after painting.
    flush();
    holdHosts();
    placeSelectionFrame();
}

// The layout step is already recorded; this shows it and allows undo.
void DesignWindow::layoutChanged() {
    placeAll();
    markModified();
    updateUndoActions();
    scheduleRefresh();
}

void DesignWindow::beginChange(const char* What) {
    // Failures go to the status bar and are not thrown, so every caller still reaches its
    // endChange.
    try {
        m_design.BeginChange(What);
    } catch (const std::exception& e) {
        m_status->setText(QString::fromStdString(e.what()));
    }
}

bool DesignWindow::endChange() {
    // The step ends as the form shows: a barcode's paint may size it.
    flush();
    bool changed = false;
    try {
        changed = m_design.EndChange();
    } catch (const std::exception& e) {
        m_status->setText(QString::fromStdString(e.what()));
    }
    updateUndoActions();
    return changed;
}

void DesignWindow::updateUndoActions() {
    // Null until the constructor builds the Edit menu; redo is built with it.
    if (!m_undoAction) return;
    m_undoAction->setEnabled(m_design.CanUndo());
    m_undoAction->setText(m_design.CanUndo() ? tr("&Undo %1").arg(QString::fromStdString(m_design.UndoName()))
                                             : tr("&Undo"));
    m_redoAction->setEnabled(m_design.CanRedo());
    m_redoAction->setText(m_design.CanRedo() ? tr("&Redo %1").arg(QString::fromStdString(m_design.RedoName()))
                                             : tr("&Redo"));
}

bool DesignWindow::align(TDesignAlign How) {
    // The change is opened and closed even when nothing was aligned, and the layout is redone only
    // when it was.
    beginChange("Align");
    const bool done = m_design.AlignSelection(How);
    endChange();
    if (done) layoutChanged();
    return done;
}

bool DesignWindow::sameSize(bool Width, bool Height) {
    beginChange("Size");
    const bool done = m_design.SameSize(Width, Height);
    endChange();
    if (done) layoutChanged();
    return done;
}

// One checkable action per palette entry; ExclusiveOptional allows one or none to be checked. The
// label drops a leading T ("TQRLabel" shows "QRLabel"), while the object name keeps the class name
// for scripts.
void DesignWindow::buildPalette() {
    QToolBar* bar = addToolBar(tr("Palette"));
    bar->setObjectName(QStringLiteral("palette"));
    auto* group = new QActionGroup(bar);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const TPaletteEntry& entry : m_design.Palette()) {
        const TClassInfo* c = entry.Class;
        const QString name = QString::fromLatin1(c->ClassName.data(), static_cast<int>(c->ClassName.size()));
        QAction* action = bar->addAction(name.mid(name.startsWith(QLatin1Char('T')) ? 1 : 0));
        action->setObjectName(name);
        action->setToolTip(tr("%1 (%2): click where it goes").arg(name, QString::fromStdString(entry.Page)));
        action->setCheckable(true);
        group->addAction(action);
        connect(action, &QAction::toggled, this, [this, c](bool on) {
            // When another class is chosen, the old action's untoggle may arrive after the new
            // one's toggle; comparing with c keeps it from clearing the new choice.
            if (on) m_adding = c;
            else if (m_adding == c) m_adding = nullptr;
            if (m_overlay) m_overlay->setAdding(m_adding != nullptr);
        });
    }
}

void DesignWindow::addAt(const QPoint& At) {
    // Read before the palette is unchecked, because unchecking clears m_adding through the toggled
    // handler.
    const TClassInfo* c = m_adding;
    if (auto* bar = findChild<QToolBar*>(QStringLiteral("palette")))
        for (QAction* a : bar->actions()) a->setChecked(false);
    if (!c) return;
    TComponent* parent = &m_root;
    QPoint origin(0, 0);
    const bool printable = c->InheritsFrom(TQRPrintable::ClassInfo);
    if (printable) {
        // The band whose frame is under the click, else the one a new one goes on.
        parent = &m_design.DefaultParent(*c);
        // Without a frame under the click the default parent stays; origin becomes the inside
        // corner of the chosen band's frame.
        for (const auto& [band, frame] : m_bandFrames)
            if (frame->geometry().contains(At)) parent = band;
        for (const auto& [band, frame] : m_bandFrames)
            if (band == parent) origin = frame->geometry().topLeft() + QPoint(1, 1);
    }
    // Printables are placed in millimetres rounded to one decimal, relative to the band's inside
    // corner; other components in whole pixels from the view's corner.
    const double perUnit = PixelsPerUnit(printable ? TDesignUnit::duMillimetres : TDesignUnit::duPixels);
    const int decimals = printable ? 1 : 0;
    std::string error;
    if (!addComponent(std::string(c->ClassName), parent, RoundToDecimals((At.x() - origin.x()) / perUnit, decimals),
                      RoundToDecimals((At.y() - origin.y()) / perUnit, decimals), error))
        m_status->setText(QString::fromStdString(error));
}

TComponent* DesignWindow::addComponent(const std::string& ClassName, TComponent* Parent, double X, double Y,
                                       std::string& Error) {
    // The class must be on this form's palette; with equal names the last entry wins.
    const TClassInfo* c = nullptr;
    for (const TPaletteEntry& entry : m_design.Palette())
        if (entry.Class->ClassName == ClassName) c = entry.Class;
    if (!c) {
        Error = "the palette has no " + ClassName + " for this form";
        return nullptr;
    }
    TComponent* added = nullptr;
    beginChange("Add");
    try {
        // A null Parent means wherever m_design puts a new component of this class. Null is
        // returned when adding failed, with the reason in Error.
        added = m_design.AddComponent(*c, Parent ? *Parent : m_design.DefaultParent(*c), X, Y);
    } catch (const std::exception& e) {
        Error = e.what();
    }
    endChange();
    return added;
}

bool DesignWindow::deleteSelection() {
    beginChange("Delete");
    // Done only when at least one component was deleted.
    const bool done = m_design.DeleteSelection() > 0;
    endChange();
    return done;
}

// Form text is UTF-8, as in a file.
void DesignWindow::copy() { QApplication::clipboard()->setText(QString::fromStdString(m_design.CopySelection())); }

bool DesignWindow::cut() {
    // The clipboard gets the text even when the delete removes nothing.
    copy();
    return deleteSelection();
}

bool DesignWindow::paste(std::string& Error) {
    const std::string text = QApplication::clipboard()->text().toStdString();
    // What is pasted goes where a new component of its first class goes.
    const TClassInfo* first = nullptr;
    // Reads the class from the first line, "object Name: TClass": the word after the colon up to a
    // space or line end, e.g. "TQRLabel" from "object Label1: TQRLabel". An unknown class gives
    // null, and the paste then goes onto the root.
    const size_t colon = text.find(':');
    if (text.rfind("object ", 0) == 0 && colon != std::string::npos) {
        const size_t start = text.find_first_not_of(' ', colon + 1);
        const size_t end = text.find_first_of(" \r\n", start);
        first = GetClass(text.substr(start, end - start));
    }
    beginChange("Paste");
    bool done = true;
    try {
        m_design.Paste(text, first ? m_design.DefaultParent(*first) : m_root);
    } catch (const std::exception& e) {
        Error = e.what();
        done = false;
    }
    endChange();
    return done;
}

bool DesignWindow::setValue(const std::string& Path, const std::string& Value, std::string& Error) {
    // Path is "Component.Property" with deeper parts for nested rows, e.g. "Barcode1.Font.Size";
    // selecting first rebuilds the inspector on that component.
    const size_t dot = Path.find('.');
    if (dot == std::string::npos || !select(Path.substr(0, dot))) {
        Error = "no component for " + Path;
        return false;
    }
    // The row of each part of the path in turn, as the inspector nests them.
    QTreeWidgetItem* row = nullptr;
    for (size_t start = dot + 1; start <= Path.size();) {
        const size_t end = std::min(Path.find('.', start), Path.size());
        const QString part = QString::fromStdString(Path.substr(start, end - start));
        QTreeWidgetItem* next = nullptr;
        const int count = row ? row->childCount() : m_inspector->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* item = row ? row->child(i) : m_inspector->topLevelItem(i);
            // Names are matched without regard to case; the first match at each level is taken.
            if (item->text(ColName).compare(part, Qt::CaseInsensitive) == 0) next = item;
        }
        if (!next) {
            Error = m_selected->Name() + " has no property " + Path.substr(dot + 1);
            return false;
        }
        row = next;
        start = end + 1;
    }
    // A list of lines is not typed into its cell but takes text all the same.
    if (!(row->flags() & Qt::ItemIsEditable) && !dynamic_cast<TStringsProperty*>(EditorOf(row))) {
        Error = Path + " cannot be typed into";
        return false;
    }
    const bool done = typeValue(EditorOf(row), Value, Error);
    refreshInspector();
    return done;
}

// The change is recorded even when the setter throws. Afterwards a positioned component only
// moves, while anything else, such as a band's height or a name, rebuilds the whole view and its
// frames.
bool DesignWindow::typeValue(TPropertyEditor* Editor, const std::string& Value, std::string& Error) {
    bool done = true;
    beginChange("Property");
    try {
        Editor->SetValue(Value);
        // settle before Modified, so what the editor reports is the settled settings.
        settle(m_selected);
        Editor->Modified();
    } catch (const std::exception& e) {
        Error = e.what();
        done = false;
    }
    endChange();
    // A typed position or size moves the picture; a band's or the report's
    // measures (or a name) change the frames the pictures stand in.
    if (m_selected && HasDesignBounds(*m_selected))
        placeAll();
    else
        rebuildView();
    rebuildTree();
    showInTree();
    return done;
}

bool DesignWindow::undo() {
    // OnRestoring and OnRestored do the view work; this only updates the menu texts.
    const bool done = m_design.Undo();
    updateUndoActions();
    return done;
}

bool DesignWindow::redo() {
    const bool done = m_design.Redo();
    updateUndoActions();
    return done;
}

void DesignWindow::setSnapToGrid(bool On) {
    m_design.SnapToGrid = On;
    if (m_gridAction) m_gridAction->setChecked(On);
}

void DesignWindow::editByDoubleClick(TComponent* Component) {
    // The double-click editor works through m_designer and may change the settings without
    // reporting it, so the window is marked modified regardless.
    select(Component);
    beginChange("Edit");
    DoubleClick(*Component, &m_designer);
    settle(Component);
    endChange();
    markModified();
    refreshInspector();
}

bool DesignWindow::adjustByName(const std::string& Name, unsigned Edges, double DX, double DY) {
    TComponent* c = m_root.FindComponent(Name);
    if (!c || !HasDesignBounds(*c)) return false;
    select(c);
    // A distance given in numbers is taken as it is, on the grid or off it.
    const bool snap = m_design.SnapToGrid;
    m_design.SnapToGrid = false;
    beginChange(Edges == deAll ? "Move" : "Size");
    m_design.AdjustSelection(Edges, DX, DY);
    endChange();
    m_design.SnapToGrid = snap;
    layoutChanged();
    return true;
}

// deAll moves all edges, so the component keeps its size.
bool DesignWindow::moveBy(const std::string& Name, double DX, double DY) { return adjustByName(Name, deAll, DX, DY); }

bool DesignWindow::resizeBy(const std::string& Name, double DW, double DH) {
    // Only the right and bottom edges move, so the top-left corner stays.
    return adjustByName(Name, deRight | deBottom, DW, DH);
}

// Empty when nothing is selected; otherwise the verbs of the selected component's editor, in its
// order.
std::vector<std::string> DesignWindow::verbs() {
    std::vector<std::string> list;
    if (!m_selected) return list;
    const auto editor = GetComponentEditor(*m_selected, &m_designer);
    for (int i = 0; i < editor->GetVerbCount(); ++i) list.push_back(editor->GetVerb(i));
    return list;
}

bool DesignWindow::runVerb(const std::string& Verb) {
    if (!m_selected) return false;
    const auto editor = GetComponentEditor(*m_selected, &m_designer);
    // The first verb whose text matches exactly is run as one undoable change.
    for (int i = 0; i < editor->GetVerbCount(); ++i) {
        if (editor->GetVerb(i) != Verb) continue;
        beginChange("Edit");
        editor->ExecuteVerb(i);
        settle(m_selected);
        endChange();
        markModified();
        refreshInspector();
        return true;
    }
    return false;
}

// Sends press, release and double click at the host's centre, the order Qt delivers for a real
// double click, so the host's own signal leads to editByDoubleClick. False when the selection has
// no host.
bool DesignWindow::doubleClickSelected() {
    for (qt::KdxControlHost* host : m_hosts) {
        if (host->control() != m_selected) continue;
        const QPointF at(host->width() / 2.0, host->height() / 2.0);
        const QPointF global = host->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(host, &release);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host, &twice);
        return true;
    }
    return false;
}

// Only top-level rows with exactly this name; false when the property has no dialog.
bool DesignWindow::editProperty(const std::string& Name) {
    for (QTreeWidgetItemIterator it(m_inspector); *it; ++it) {
        TPropertyEditor* editor = EditorOf(*it);
        if (!editor || (*it)->parent() || (*it)->text(ColName).toStdString() != Name) continue;
        if (!(editor->GetAttributes() & paDialog)) return false;
        runDialog(editor);
        refreshInspector();
        return true;
    }
    return false;
}

bool DesignWindow::runDialog(TPropertyEditor* Editor) {
    // String lists and file names get this window's own dialogs, which type their result through
    // typeValue; other editors run their own Edit inside a recorded change.
    if (auto* lines = dynamic_cast<TStringsProperty*>(Editor)) return editLines(*lines);
    if (auto* file = dynamic_cast<TFileNameProperty*>(Editor)) return chooseFile(*file);
    beginChange("Edit");
    Editor->Edit();
    settle(m_selected);
    const bool changed = endChange();
    // The editors change the settings directly and may not say so.
    markModified();
    return changed;
}

int DesignWindow::execDialog(QDialog& Dialog) {
    // A zero-delay timer fires inside the dialog's modal loop, so a hook can fill in the open
    // dialog and close it.
    if (m_dialogHook) QTimer::singleShot(0, &Dialog, [this, &Dialog] { m_dialogHook(Dialog); });
    return Dialog.exec();
}

bool DesignWindow::editLines(TStringsProperty& Editor) {
    const QString name = QString::fromUtf8(Editor.GetName().data(), static_cast<int>(Editor.GetName().size()));
    QDialog dialog(this);
    dialog.setWindowTitle(tr("%1 of %2").arg(name, qt::FromCp1252(m_selected ? m_selected->Name() : std::string())));
    auto* text = new QPlainTextEdit(&dialog);
    text->setObjectName(name);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setPlainText(qt::FromCp1252(Editor.GetText()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog.resize(520, 300);
    // Cancel leaves the property and the undo history untouched.
    if (execDialog(dialog) != QDialog::Accepted) return false;
    std::string error;
    if (!typeValue(&Editor, qt::ToCp1252(text->toPlainText()), error)) {
        m_status->setText(QString::fromStdString(error));
        return false;
    }
    return true;
}

bool DesignWindow::chooseFile(TFileNameProperty& Editor) {
    // A name relative to the form is found beside it, as a run finds it.
    const QDir formDir = QFileInfo(QString::fromStdString(m_path)).absoluteDir();
    QFileDialog dialog(this, tr("Choose %1").arg(QString::fromUtf8(Editor.GetName().data(),
                                                                    static_cast<int>(Editor.GetName().size()))));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("SQLite databases (*.db *.sqlite *.sqlite3)"), tr("All files (*)")});
    const QString current = qt::FromCp1252(Editor.GetValue());
    dialog.setDirectory(formDir);
    if (!current.isEmpty()) dialog.selectFile(formDir.absoluteFilePath(current));
    if (execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    QString chosen = dialog.selectedFiles().front();
    const QString relative = formDir.relativeFilePath(chosen);
    // A choice inside the form's directory is stored relative to it, else absolute. Example: form
    // /a/f.kfm with /a/data/x.db gives "data/x.db", but /b/x.db would give "../b/x.db" and so
    // stays absolute.
    if (!relative.startsWith(QLatin1String(".."))) chosen = relative;
    std::string error;
    if (!typeValue(&Editor, qt::ToCp1252(QDir::toNativeSeparators(chosen)), error)) {
        m_status->setText(QString::fromStdString(error));
        return false;
    }
    return true;
}

void DesignWindow::showContextMenu(TComponent* Component, const QPoint& GlobalPos) {
    // Selected even when there are no verbs; the menu only opens when there are some.
    select(Component);
    QMenu menu(this);
    const std::vector<std::string> list = verbs();
    for (size_t i = 0; i < list.size(); ++i)
        menu.addAction(qt::FromCp1252(list[i]), this, [this, verb = list[i]] { runVerb(verb); });
    if (!list.empty()) menu.exec(GlobalPos);
}

void DesignWindow::addRows(QTreeWidget* Tree, QTreeWidgetItem* Parent,
                           std::vector<std::unique_ptr<TPropertyEditor>> Editors) {
    // Each editor moves into m_editors while its row keeps the raw address; sub-properties become
    // child rows, recursively.
    for (auto& editor : Editors) {
        TPropertyEditor* e = editor.get();
        const TPropertyAttributes attributes = e->GetAttributes();
        auto* item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(Tree);
        item->setText(ColName, QString::fromUtf8(e->GetName().data(), static_cast<int>(e->GetName().size())));
        item->setText(ColValue, qt::FromCp1252(e->GetValue()));
        item->setText(ColEditor, QString::fromUtf8(e->EditorName().data(), static_cast<int>(e->EditorName().size())));
        item->setData(ColName, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(e)));
        if (!(attributes & paReadOnly)) item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (auto* lines = dynamic_cast<TStringsProperty*>(e))
            item->setToolTip(ColValue, qt::FromCp1252(lines->GetText()));
        if (attributes & paValueList) {
            QStringList values;
            for (const std::string& v : e->GetValues()) values << qt::FromCp1252(v);
            item->setToolTip(ColValue, values.join(QStringLiteral(", ")));
        }
        if (attributes & paDialog) {
            auto* button = new QToolButton(Tree);
            button->setText(QStringLiteral("..."));
            button->setToolTip(tr("Edit %1").arg(item->text(ColName)));
            // runDialog may rebuild the rows, and this button with them, during its own click, so
            // the refresh is queued until the click has finished.
            connect(button, &QToolButton::clicked, this, [this, e] {
                runDialog(e);
                // The button goes with the rows: rebuild them after its click.
                QMetaObject::invokeMethod(this, [this] { refreshInspector(); }, Qt::QueuedConnection);
            });
            Tree->setItemWidget(item, ColDialog, button);
        }
        std::vector<std::unique_ptr<TPropertyEditor>> sub;
        if (attributes & paSubProperties) sub = e->GetProperties();
        m_editors.push_back(std::move(editor));
        if (!sub.empty()) addRows(Tree, item, std::move(sub));
    }
}

void DesignWindow::refreshInspector() {
    if (!m_inspector) return;
    // m_filling keeps filling the rows from firing the typing handler.
    m_filling = true;
    m_inspector->clear();
    m_events->clear();
    m_editors.clear();
    if (auto* p = dynamic_cast<TPersistent*>(m_selected)) {
        TInspectorModel model = InspectComponent(*p, &m_designer);
        std::vector<std::unique_ptr<TPropertyEditor>> editors;
        for (TInspectorRow& row : model.Properties) editors.push_back(std::move(row.Editor));
        addRows(m_inspector, nullptr, std::move(editors));
        // The Fields row comes after the properties and has no editor.
        addFieldRow(m_selected);
        m_inspector->expandAll();
        std::vector<std::unique_ptr<TPropertyEditor>> events;
        for (TInspectorRow& row : model.Events) events.push_back(std::move(row.Editor));
        addRows(m_events, nullptr, std::move(events));
        m_status->setText(QStringLiteral("%1: %2")
                              .arg(qt::FromCp1252(m_selected->Name()),
                                   QString::fromUtf8(m_selected->ClassName().data(),
                                                     static_cast<int>(m_selected->ClassName().size()))));
    }
    m_filling = false;
}

// Updates only the value texts and keeps the rows, their expansion and any open editor widgets.
void DesignWindow::updateValues() {
    m_filling = true;
    for (QTreeWidget* tree : {m_inspector, m_events})
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (TPropertyEditor* editor = EditorOf(*it)) (*it)->setText(ColValue, qt::FromCp1252(editor->GetValue()));
    m_filling = false;
}

namespace {
// One line per row, indented two spaces per level, e.g. "  Size=10 (editor name)" for a child of
// Font.
QStringList Lines(QTreeWidget* Tree) {
    QStringList lines;
    for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
        lines << QStringLiteral("%1%2=%3 (%4)")
                     .arg(QString(depth * 2, QLatin1Char(' ')), (*it)->text(ColName), (*it)->text(ColValue),
                          (*it)->text(ColEditor));
    }
    return lines;
}
}  // namespace

QStringList DesignWindow::inspectorLines() const { return Lines(m_inspector); }

QStringList DesignWindow::eventLines() const { return Lines(m_events); }

void DesignWindow::flush() {
    // Paints every host, so its size and refusal state are current.
    for (qt::KdxControlHost* host : m_hosts) host->flush();
}

// Rewrites the settings only when reading them back would differ, so an edit that changed only the
// symbology ends with what a saved form gives.
void DesignWindow::settle(TComponent* Component) {
    TCode* code = CodeOf(Component);
    if (!code) return;
    const TCodeSettings read = AsReadBack(code->Settings());
    if (read != code->Settings()) code->RestoreSettings(read);
}

void DesignWindow::markModified() {
    m_modified = true;
    setWindowModified(true);
}

// A printable barcode is checked through the barcode it holds; one message per refused component,
// in component order.
std::vector<std::string> DesignWindow::dataProblems() const {
    std::vector<std::string> problems;
    for (int i = 0; i < m_root.ComponentCount(); ++i) {
        TComponent* c = m_root.Components(i);
        const TKordix* barcode = dynamic_cast<const TKordix*>(c);
        if (const auto* printable = dynamic_cast<const TQRKordix*>(c)) barcode = printable->Barcode();
        if (!barcode) continue;
        if (const TBarCodeCheck check = CheckBarCodeData(*barcode); !check)
            problems.push_back(c->Name() + ": " + check.Message);
    }
    return problems;
}

namespace {

// The directory a form's relative file names start from: the form's own, or
// the working directory for a form not saved yet.
std::filesystem::path FormDirectory(const std::string& FormPath) {
    // An empty path when the directory cannot be found; callers then skip rebasing.
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(FormPath).parent_path();
    const std::filesystem::path dir =
        parent.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(parent, ec);
    return ec ? std::filesystem::path() : dir.lexically_normal();
}

// Gives the SQLite databases named relative to a form in From the names
// that reach the same files from To, where the form is written; returns
// what to put back. A name whose file is not there is left as it is.
std::vector<std::pair<TSQLiteQuery*, std::string>> RebaseDatabases(TComponent& Root,
                                                                   const std::filesystem::path& From,
                                                                   const std::filesystem::path& To) {
    // Example: From /a, To /a/sub and "data.db" existing in /a give "../data.db". Absolute names,
    // empty names and names whose file is missing are left alone.
    std::vector<std::pair<TSQLiteQuery*, std::string>> old;
    if (From.empty() || To.empty() || From == To) return old;
    for (int i = 0; i < Root.ComponentCount(); ++i) {
        auto* query = dynamic_cast<TSQLiteQuery*>(Root.Components(i));
        if (!query || query->DatabaseName().empty()) continue;
        const std::filesystem::path name = query->DatabaseName();
        std::error_code ec;
        if (!name.is_relative() || !std::filesystem::exists(From / name, ec)) continue;
        const std::filesystem::path moved = (From / name).lexically_normal().lexically_relative(To);
        if (moved.empty()) continue;
        old.emplace_back(query, query->DatabaseName());
        query->SetDatabaseName(moved.generic_string());
    }
    return old;
}

}  // namespace

bool DesignWindow::save(const std::string& Path, std::string& Error) { return write(Path, false, Error); }

// Moving is true for Save As: the rebased names then stay, because the form now lives at the
// target.
bool DesignWindow::write(const std::string& Path, bool Moving, std::string& Error) {
    const std::string target = Path.empty() ? m_path : Path;
    // A component whose drawing is refused would be saved as something that
    // does not draw: nothing is written until it draws again.
    flush();
    // Every host was painted just above, so each refusal is current.
    for (qt::KdxControlHost* host : m_hosts) {
        if (host->refusal().isEmpty()) continue;
        Error = "not saved: " + host->control()->Name() + " does not draw (" + host->refusal().toStdString() +
                "); change it so that it draws, then save";
        return false;
    }
    // Written elsewhere, the form keeps reaching its database files; a copy
    // (a save to another place from a script) leaves the window's form as it
    // was, and so does a save that fails.
    std::vector<std::pair<TSQLiteQuery*, std::string>> rebased;
    // /dev/stdout is not a place the form lives in, so its names are left as they are.
    if (target != "/dev/stdout") rebased = RebaseDatabases(m_root, FormDirectory(m_path), FormDirectory(target));
    // Restores the names on every path where the window's form must stay as it was.
    const auto putBack = [&] {
        for (auto& [query, name] : rebased) query->SetDatabaseName(name);
    };
    std::string text;
    try {
        text = WriteComponentText(m_root, m_baseline);
    } catch (const std::exception& e) {
        putBack();
        Error = e.what();
        return false;
    }
    AtomicFile file;
    // Open, Write and Commit stop at the first failure, whose message file.Error gives.
    if (!file.Open(target) || !file.Write(text.data(), text.size()) || !file.Commit()) {
        putBack();
        Error = file.Error();
        return false;
    }
    if (!Moving) putBack();
    m_modified = false;
    setWindowModified(false);
    // The save still counts; only the first problem is shown.
    if (const auto problems = dataProblems(); !problems.empty() && m_status)
        m_status->setText(tr("Saved; a run would refuse %1").arg(QString::fromStdString(problems.front())));
    return true;
}

void DesignWindow::closeEvent(QCloseEvent* event) {
    // A hidden window, such as one run from a script, closes without asking.
    if (!m_modified || !isVisible()) return event->accept();
    const QString name = m_path.empty() ? tr("the new report") : QString::fromStdString(m_path);
    const auto answer = QMessageBox::question(this, tr("kdx design"), tr("Save the changes to %1?").arg(name),
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return event->ignore();
    if (answer == QMessageBox::Save && m_path.empty()) {
        // A new form: Save As names its file; it stays open unless saved.
        saveAs();
        // A cancelled or failed Save As leaves m_modified set, and the window stays open.
        if (m_modified) return event->ignore();
    } else if (answer == QMessageBox::Save) {
        std::string error;
        if (!save(std::string(), error)) {
            QMessageBox::warning(this, tr("kdx design"), QString::fromStdString(error));
            return event->ignore();
        }
    }
    event->accept();
}

void DesignWindow::save() {
    // A form with no file yet goes to Save As.
    if (m_path.empty()) return saveAs();
    std::string error;
    if (save(std::string(), error))
        m_status->setText(tr("Saved %1").arg(QString::fromStdString(m_path)));
    else
        QMessageBox::warning(this, tr("kdx design"), QString::fromStdString(error));
}

bool DesignWindow::saveAs(const std::string& Path, std::string& Error) {
    // m_path changes only after a successful write.
    if (!write(Path, true, Error)) return false;
    m_path = Path;
    updateTitle();
    return true;
}

void DesignWindow::saveAs() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Save As"), QString::fromStdString(m_path),
                                                      tr("Stored forms (*.kfm *.dfm);;All files (*)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    std::string error;
    if (saveAs(path.toStdString(), error))
        m_status->setText(tr("Saved %1").arg(path));
    else
        QMessageBox::warning(this, tr("kdx design"), QString::fromStdString(error));
}

void DesignWindow::updateTitle() {
    // Qt shows the "[*]" mark only while the window is flagged as modified.
    setWindowTitle(QStringLiteral("kdx design - %1[*]")
                       .arg(m_path.empty() ? tr("untitled") : QString::fromStdString(m_path)));
}

void DesignWindow::rebuildView() {
    // The focus is noted before the old overlay goes and given to the new overlay.
    const bool focused = m_overlay && m_overlay->hasFocus();
    m_hosts.clear();
    m_bandFrames.clear();
    m_overlay = nullptr;
    m_canvas->clearContent();
    m_view = nullptr;
    buildView();
    flush();
    placeAll();
    markBands();
    if (focused) m_overlay->setFocus();
}

void DesignWindow::rebuildTree() {
    m_syncingTree = true;
    m_structure->clear();
    const auto row = [](QTreeWidgetItem* Item, TComponent* C) {
        Item->setText(0, qt::FromCp1252(C->Name()));
        Item->setText(1, QString::fromUtf8(C->ClassName().data(), static_cast<int>(C->ClassName().size())));
        Item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(C)));
        return Item;
    };
    QTreeWidgetItem* top = row(new QTreeWidgetItem(m_structure), &m_root);
    // Each component under the one it stands in (a printable on its band, a
    // band in its report), the others under the form; a report's bands in
    // its order, each component once.
    std::vector<TComponent*> order;
    // Each component once, the root excluded; a report's bands follow the report in its band
    // order.
    const auto once = [&](TComponent* C) {
        if (C != &m_root && std::find(order.begin(), order.end(), C) == order.end()) order.push_back(C);
    };
    const auto add = [&](TComponent* C) {
        once(C);
        if (auto* report = dynamic_cast<TQuickRep*>(C))
            for (TQRBand* b : report->Bands()) once(b);
    };
    add(&m_root);
    for (int i = 0; i < m_root.ComponentCount(); ++i) add(m_root.Components(i));
    std::map<TComponent*, QTreeWidgetItem*> items = {{&m_root, top}};
    // Parents come before what stands in them, so two rounds place every row.
    for (int round = 0; round < 2; ++round)
        for (TComponent* c : order) {
            if (items.count(c)) continue;
            TComponent* parent = c->GetParentComponent();
            if (!parent || !items.count(parent)) {
                if (parent && round == 0) continue;
                parent = &m_root;
            }
            items[c] = row(new QTreeWidgetItem(items[parent]), c);
        }
    m_structure->expandAll();
    m_syncingTree = false;
}

void DesignWindow::showInTree() {
    if (!m_structure) return;
    m_syncingTree = true;
    // The first row of the selected component becomes current; no selection follows from it.
    for (QTreeWidgetItemIterator it(m_structure); *it; ++it)
        if (ComponentOf(*it) == m_selected) {
            m_structure->setCurrentItem(*it);
            break;
        }
    m_syncingTree = false;
}

QStringList DesignWindow::structureLines() const {
    QStringList lines;
    for (QTreeWidgetItemIterator it(m_structure); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
        // One line per row, "Name: Class", indented two spaces per level.
        lines << QStringLiteral("%1%2: %3").arg(QString(depth * 2, QLatin1Char(' ')), (*it)->text(0), (*it)->text(1));
    }
    return lines;
}

TComponent* DesignWindow::backgroundAt(const QPoint& At) const {
    // The first frame that contains the point, else the root.
    for (const auto& [band, frame] : m_bandFrames)
        if (frame->geometry().contains(At)) return band;
    return &m_root;
}

void DesignWindow::markBands() {
    // Null when the selection is not a band; both move actions are then disabled.
    const auto* band = dynamic_cast<TQRBand*>(m_design.Current());
    for (const auto& [b, frame] : m_bandFrames) {
        QPalette pal = frame->palette();
        // Selected bands get a dark blue frame line, the others black.
        pal.setColor(QPalette::WindowText, m_design.Selected(b) ? QColor(0, 0, 160) : QColor(Qt::black));
        frame->setPalette(pal);
    }
    if (m_bandUpAction) {
        const auto& bands = band && band->Report() ? band->Report()->Bands() : std::vector<TQRBand*>();
        m_bandUpAction->setEnabled(!bands.empty() && bands.front() != band);
        m_bandDownAction->setEnabled(!bands.empty() && bands.back() != band);
    }
}

bool DesignWindow::moveBand(int Delta) {
    // Errors go to the status bar; the change is closed either way.
    beginChange(Delta < 0 ? "Move band up" : "Move band down");
    bool done = false;
    try {
        done = m_design.MoveBand(Delta);
    } catch (const std::exception& e) {
        m_status->setText(QString::fromStdString(e.what()));
    }
    endChange();
    return done;
}

void DesignWindow::addFieldRow(TComponent* Component) {
    // A data source is shown with the fields of its data set.
    TDataSet* data = dynamic_cast<TDataSet*>(Component);
    if (auto* source = dynamic_cast<TDataSource*>(Component)) data = source->DataSet();
    if (!data) return;
    // The fields as the query returns them, from a query of its own (the
    // form's data set stays closed); a database named relative to the form
    // is found beside it.
    QString text;
    try {
        std::vector<std::string> names;
        if (data->Active()) {
            for (int i = 0; i < data->FieldCount(); ++i) names.push_back(data->Fields(i)->FieldName());
        } else if (auto* query = dynamic_cast<TSQLiteQuery*>(data)) {
            // A relative name is joined to the form's directory; an unsaved form leaves it
            // relative to the working directory.
            std::filesystem::path database = query->DatabaseName();
            if (database.is_relative() && !m_path.empty())
                database = std::filesystem::path(m_path).parent_path() / database;
            // A separate unidirectional query with the same SQL gives the field names without
            // opening the form's own data set.
            TSQLiteQuery probe(nullptr);
            probe.SetUniDirectional(true);
            probe.SetDatabaseName(database.string());
            probe.SetSQL(query->SQL());
            probe.Open();
            for (int i = 0; i < probe.FieldCount(); ++i) names.push_back(probe.Fields(i)->FieldName());
            probe.Close();
        } else {
            return;
        }
        QStringList list;
        for (const std::string& n : names) list << qt::FromCp1252(n);
        text = list.join(QStringLiteral(", "));
    } catch (const std::exception& e) {
        // A failure becomes the row's text instead of an error.
        text = tr("(cannot be read: %1)").arg(QString::fromStdString(e.what()));
    }
    auto* item = new QTreeWidgetItem(m_inspector);
    item->setText(ColName, tr("Fields"));
    item->setText(ColValue, text);
    item->setToolTip(ColValue, text);
    item->setText(ColEditor, tr("read from the query"));
}

void DesignWindow::buildViewMenu() {
    QMenu* view = menuBar()->addMenu(tr("&View"));
    // Zoom in takes the first step above the current zoom, zoom out the last step below it; with
    // no such step the zoom stays. Example: at 1.2, in gives 1.5 and out gives 1.0.
    const auto step = [this](int Direction) {
        const double z = zoom();
        double next = z;
        for (double s : kZoomSteps)
            if ((Direction > 0 && s > z + 1e-9 && next == z) || (Direction < 0 && s < z - 1e-9)) next = s;
        setZoom(next);
    };
    view->addAction(tr("Zoom &in"), QKeySequence::ZoomIn, this, [step] { step(1); })->setObjectName("zoomIn");
    view->addAction(tr("Zoom &out"), QKeySequence::ZoomOut, this, [step] { step(-1); })->setObjectName("zoomOut");
    view->addAction(tr("&Actual size"), QKeySequence(Qt::CTRL | Qt::Key_0), this, [this] { setZoom(1); })
        ->setObjectName("zoomActual");
    view->addAction(tr("&Fit"), this, [this] { zoomToFit(); })->setObjectName("zoomFit");

    QToolBar* bar = addToolBar(tr("View"));
    bar->setObjectName(QStringLiteral("viewBar"));
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("zoomBox"));
    m_zoomBox->setEditable(true);
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    // Only a click puts the keys there: Ctrl+Z stays the form's undo.
    m_zoomBox->setFocusPolicy(Qt::ClickFocus);
    // The box lists the steps as percentages ("50 %" .. "400 %") and then Fit.
    for (double s : kZoomSteps) m_zoomBox->addItem(QStringLiteral("%1 %").arg(std::lround(s * 100)));
    m_zoomBox->addItem(tr("Fit"));
    m_zoomBox->setEditText(QStringLiteral("100 %"));
    bar->addWidget(m_zoomBox);
    connect(m_zoomBox, &QComboBox::textActivated, this, [this](const QString& Text) {
        // Takes a number with or without "%": "150 %" gives 1.5. Text that is no number, or a
        // number not above zero, shows the current zoom again.
        if (Text == tr("Fit")) return zoomToFit();
        QString digits = Text;
        digits.remove(QLatin1Char('%'));
        bool ok = false;
        const double percent = digits.trimmed().toDouble(&ok);
        if (ok && percent > 0)
            setZoom(percent / 100);
        else
            setZoom(zoom());  // shows the zoom as it is
    });
    connect(m_canvas, &ZoomView::zoomChanged, this,
            [this](double Z) { m_zoomBox->setEditText(QStringLiteral("%1 %").arg(std::lround(Z * 100))); });
}

double DesignWindow::zoom() const { return m_canvas->zoom(); }

void DesignWindow::setZoom(double Factor) {
    m_canvas->setZoom(Factor);
    // Shows the zoom the canvas ended with, read back after the call, rather than Factor.
    if (m_zoomBox) m_zoomBox->setEditText(QStringLiteral("%1 %").arg(std::lround(zoom() * 100)));
}

void DesignWindow::zoomToFit() { setZoom(m_canvas->fitZoom()); }

QRect DesignWindow::shownRectOf(const TComponent* Component) const {
    const QRect picture = pictureOf(Component);
    // Empty when the component has no picture; otherwise its picture as the canvas shows it.
    return picture.isEmpty() ? QRect() : m_canvas->shownRect(picture);
}

void DesignWindow::showPreview() {
    // Does nothing for a form, which has no Preview tab.
    if (m_preview) m_views->setCurrentWidget(m_preview);
}

}  // namespace kdx::design
