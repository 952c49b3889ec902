/*
 * Shows a TForm as Qt widgets and keeps the model and the widgets in step. FormWidget builds one
 * widget per control, walking the control tree depth-first, and records the pairing both ways in
 * m_widgets and m_controls. Each windowed control's OnStateChange calls sync, which copies the
 * model's state into its widget with signals blocked, while widget signals call the model's user
 * actions (Click, Select, Toggle, TypeText, SetActiveControl). FormWindow puts a FormWidget in a
 * QDialog that runModal runs, and InstallFrontEnd routes the platform's modal runner, message box,
 * font dialog and popup menus to these Qt classes.
 */
#include "platform/qt/QtForms.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <algorithm>
#include <cstdlib>

#include "platform/controls/Application.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/qt/KdxControlHost.h"

namespace kdx::qt {

// ---- Environment, style and fonts

void PinEnvironment(bool Offscreen) {
    // Each of these variables would change scaling, font DPI or style; they are unset here, before
    // the QApplication exists, so Qt starts from its defaults.
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING",
                             "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_USE_PHYSICAL_DPI", "QT_STYLE_OVERRIDE"})
        unsetenv(name);
    // The last argument 1 overwrites a QT_QPA_PLATFORM that is already set; without Offscreen any
    // existing value stays.
    if (Offscreen) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

namespace {
// The installed faces that stand in for the common Windows faces. MS Sans
// Serif is narrower than Arial: its stand-in is drawn at 95 % width, so a
// caption laid out for it fits its rectangle (Liberation Sans at full width
// needs 77 pixels for the dialog's 75-pixel "Text alignment :").
struct Substitute {
    // The font name as a form stores it, matched without regard to case.
    const char* Name;
    const char* Family;
    // Horizontal stretch in percent for QFont::setStretch; 100 means no stretch is set.
    int Stretch;
};
constexpr Substitute kSubstitutes[] = {
    {"MS Sans Serif", "Liberation Sans", 95}, {"Arial", "Liberation Sans", 100},
    {"Helvetica", "Liberation Sans", 100},    {"Times New Roman", "Liberation Serif", 100},
    {"MS Serif", "Liberation Serif", 100},    {"Courier New", "Liberation Mono", 100},
};

// Linear search over the table, case-insensitive: "arial" finds the Arial entry. A name not in the
// table gives nullptr, and callers then keep the name.
const Substitute* SubstituteFor(const std::string& Name) {
    for (const Substitute& s : kSubstitutes)
        if (QString::fromLatin1(s.Name).compare(QString::fromStdString(Name), Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}
}  // namespace

QString FontFamilyFor(const std::string& Name) {
    const Substitute* s = SubstituteFor(Name);
    // A name not in the table is only converted from Windows-1252, so "Tahoma" stays "Tahoma".
    return s ? QString::fromLatin1(s->Family) : FromCp1252(Name);
}

QFont QtFont(const TFont& Font) {
    QFont f(FontFamilyFor(Font.Name()));
    // In the table only MS Sans Serif has a stretch other than 100, so it is the only face that
    // gets narrowed.
    if (const Substitute* s = SubstituteFor(Font.Name()); s && s->Stretch != 100) f.setStretch(s->Stretch);
    // A negative height is the character height without internal leading,
    // which is Qt's pixel size; a positive one is the whole cell.
    const int height = Font.Height();
    // Height -11 gives pixel size 11. Height 15 gives 15 * 4 / 5 = 12 in integer division. Height
    // 0 gives max(1, 0) = 1, so the pixel size is never below 1.
    f.setPixelSize(std::max(1, height < 0 ? -height : height * 4 / 5));
    // Each style flag is a bit test on the style set, so any combination of the four maps
    // independently.
    f.setBold(Font.Style() & fsBold);
    f.setItalic(Font.Style() & fsItalic);
    f.setUnderline(Font.Style() & fsUnderline);
    f.setStrikeOut(Font.Style() & fsStrikeOut);
    return f;
}

QString FromCp1252(const std::string& Text) { return QString::fromStdString(Cp1252ToUtf8(Text)); }

std::string ToCp1252(const QString& Text) { return Utf8ToCp1252Lossy(Text.toStdString()); }

QString FromMessageText(const std::string& Text) {
    // The test covers the whole string, so one invalid sequence makes the whole text be read as
    // Windows-1252.
    return IsValidUtf8(Text) ? QString::fromStdString(Text) : FromCp1252(Text);
}

namespace {
// The lowest byte is red, the next green and the third blue, so 0x0000FF gives pure red; bits
// above the third byte are ignored.
QColor QtColor(TColor Color) { return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF); }
}  // namespace

void SetUpApplication() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Fusion's own palette, not the desktop's, so colours do not depend on the system theme.
    QApplication::setPalette(QApplication::style()->standardPalette());
    // A default-constructed TFont, i.e. the platform's default face and height.
    QApplication::setFont(QtFont(TFont()));
    // With both animations off, a combo list or tooltip appears in one step instead of over
    // several frames.
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
}

// ---- The notebook: a tab bar over a frame; its pages are children placed at
// their stored geometry, the active one shown.

namespace {

constexpr int kTabBarLeft = 2;
// Tab bar height. The frame starts one pixel above the bar's bottom edge.
constexpr int kTabBarHeight = 22;

class NotebookWidget : public QWidget {
public:
    explicit NotebookWidget(QWidget* parent) : QWidget(parent), Tabs(new QTabBar(this)) {
        // The frame is drawn by paintEvent below, so the tab bar's own base line is turned off;
        // without expanding, the tabs keep their natural widths.
        Tabs->setDrawBase(false);
        Tabs->setExpanding(false);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOptionTabWidgetFrame option;
        option.initFrom(this);
        // The frame rectangle begins at y = 21, which overlaps the tab bar's last pixel row so the
        // tabs join the frame.
        option.rect = QRect(0, kTabBarHeight - 1, width(), height() - kTabBarHeight + 1);
        option.shape = QTabBar::RoundedNorth;
        option.tabBarSize = Tabs->size();
        // The style gets the tab bar's size and place so it can draw the frame relative to the
        // tabs.
        option.tabBarRect = Tabs->geometry();
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
    }
    void placeTabs() {
        // The width is capped at the widget's width minus 2 pixels on each side: a 300-pixel
        // notebook with a 400-pixel hint gets a 296-pixel tab bar. Called again after each resize.
        Tabs->setGeometry(kTabBarLeft, 0, std::min(Tabs->sizeHint().width(), width() - 2 * kTabBarLeft),
                          kTabBarHeight);
    }
    QTabBar* Tabs;
};

// List entries of the combo box's item height.
class ItemHeightDelegate : public QStyledItemDelegate {
public:
    ItemHeightDelegate(int Height, QObject* parent) : QStyledItemDelegate(parent), FHeight(Height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Keeps the style's width and forces the height to the combo box's ItemHeight.
        return {QStyledItemDelegate::sizeHint(option, index).width(), FHeight};
    }

private:
    int FHeight;
};

// The controls on Parent in tab order (each control before those on it).
void InTabOrder(TWinControl& Parent, QList<TWinControl*>& List) {
    std::vector<TWinControl*> children = Parent.ChildControls();
    // stable_sort keeps ChildControls' order among controls with equal TabOrder.
    std::stable_sort(children.begin(), children.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TWinControl* c : children) {
        List.push_back(c);
        // Pre-order: a control comes before the controls on it, and it is followed by all of them
        // before its next sibling.
        InTabOrder(*c, List);
    }
}

}  // namespace

// ---- FormWidget

FormWidget::FormWidget(TForm& form, QWidget* parent) : QWidget(parent), m_form(form) {
    setFont(QtFont(form.Font()));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QtColor(form.Font().Color()));
    setPalette(pal);
    setAutoFillBackground(true);
    // The widget is the client area, so it takes ClientWidth x ClientHeight, not the form's outer
    // size.
    resize(form.ClientWidth(), form.ClientHeight());
    build(form, this);
    // Custom controls owned by the form and placed on no windowed control
    // (barcode controls on a form) sit on the client area.
    std::vector<TControl*> loose;
    // Collects first and makes the widgets afterwards, outside the GetChildren callback; windowed
    // controls are skipped because build has already made them.
    form.GetChildren(
        [&](TComponent* c) {
            auto* control = dynamic_cast<TControl*>(c);
            if (control && !dynamic_cast<TWinControl*>(c)) loose.push_back(control);
        },
        &form);
    // Each goes through make, which picks its widget by the control's type.
    for (TControl* c : loose) make(*c, this);
    // Runs after every widget exists, because setTabOrder looks each control up in m_widgets.
    setTabOrder();
    // The form's own changes reach sync too; it is kept in m_hooked so that the destructor unhooks
    // it.
    form.OnStateChange = [this](TObject*) { sync(m_form); };
    m_hooked.push_back(&form);
    connect(qApp, &QApplication::focusChanged, this, &FormWidget::focusChanged);
}

FormWidget::~FormWidget() {
    // These handlers capture this, so they are cleared before the object goes; a later state
    // change would otherwise call into a destroyed widget.
    for (TWinControl* c : m_hooked) c->OnStateChange = nullptr;
    // The widgets go while this object is whole: their removal moves the
    // focus, whose signals reach the handlers here.
    disconnect(qApp, nullptr, this, nullptr);
    // Only direct children are deleted; each takes its own child widgets with it.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    m_widgets.clear();
    m_controls.clear();
}

TControl* FormWidget::controlFor(const QWidget* widget) const {
    // Walks up to the nearest mapped ancestor, so an inner part of a widget (such as a combo box's
    // line edit) resolves to its control. The walk stops at this widget.
    for (const QWidget* w = widget; w && w != this; w = w->parentWidget())
        if (TControl* c = m_controls.value(w, nullptr)) return c;
    return nullptr;
}

// Searches recursively, so hosts inside notebook pages and panels are found as well.
QList<KdxControlHost*> FormWidget::hosts() const { return findChildren<KdxControlHost*>(); }

void FormWidget::build(TWinControl& parent, QWidget* parentWidget) {
    for (TWinControl* child : parent.ChildControls()) {
        // The child's widget is made before its own children, so they can be parented to it.
        QWidget* w = make(*child, parentWidget);
        build(*child, w);
    }
    // Runs after the page widgets exist, so that only the active page is shown.
    if (dynamic_cast<TTabbedNotebook*>(&parent)) syncPages(parent);
}

QWidget* FormWidget::make(TControl& control, QWidget* parentWidget) {
    QWidget* w = nullptr;
    auto* win = dynamic_cast<TWinControl*>(&control);
    // The first matching type decides. Any other windowed control becomes a plain QWidget, and
    // anything that is not windowed becomes a KdxControlHost.
    if (auto* b = dynamic_cast<TBitBtn*>(&control)) {
        auto* button = new QPushButton(parentWidget);
        if (b->Kind() == TBitBtnKind::bkOK) button->setIcon(button->style()->standardIcon(QStyle::SP_DialogOkButton));
        else if (b->Kind() == TBitBtnKind::bkCancel)
            button->setIcon(button->style()->standardIcon(QStyle::SP_DialogCancelButton));
        button->setDefault(b->Default());
        // With auto-default off, moving focus onto another button does not make that button react
        // to Enter; only the stored Default does.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, b] {
            b->Click();
            // The model's Click runs the handlers. If they set ModalResult, the signal lets
            // FormWindow end its modal loop.
            if (m_form.ModalResult() != mrNone) emit modalResultSet();
        });
        w = button;
    } else if (auto* book = dynamic_cast<TTabbedNotebook*>(&control)) {
        auto* nb = new NotebookWidget(parentWidget);
        nb->Tabs->setFont(QtFont(book->TabFont()));
        for (TTabPage* page : book->Pages()) nb->Tabs->addTab(FromCp1252(page->Caption()));
        connect(nb->Tabs, &QTabBar::currentChanged, this, [this, book](int index) {
            // syncPages sets the index with signals blocked, so this runs for user tab changes;
            // SelectPage is skipped when the model is already on that page.
            if (index != book->PageIndex()) book->SelectPage(index);
            syncPages(*book);
        });
        // The tab bar is mapped to the notebook, so focus landing on the tabs resolves to the
        // notebook in controlFor.
        m_controls.insert(nb->Tabs, book);
        w = nb;
    } else if (dynamic_cast<TTabPage*>(&control)) {
        w = new QWidget(parentWidget);
    } else if (auto* combo = dynamic_cast<TComboBox*>(&control)) {
        auto* box = new QComboBox(parentWidget);
        box->setEditable(combo->Style() != TComboBoxStyle::csDropDownList);
        // An ItemHeight of 0 or less keeps the style's row height.
        if (combo->ItemHeight() > 0) box->setItemDelegate(new ItemHeightDelegate(combo->ItemHeight(), box));
        // activated fires only on a user choice, not on the setCurrentIndex that sync performs.
        connect(box, &QComboBox::activated, this, [combo](int index) { combo->Select(index); });
        if (box->isEditable())
            connect(box, &QComboBox::editTextChanged, this, [combo](const QString& text) {
                // TypeText only runs when the text differs from the model's, so an echo of the
                // model's own text does not type it again.
                if (text != FromCp1252(combo->Text())) combo->TypeText(ToCp1252(text));
            });
        w = box;
    } else if (auto* check = dynamic_cast<TCheckBox*>(&control)) {
        auto* box = new QCheckBox(parentWidget);
        // The caption left of the box.
        if (check->Alignment() == TLeftRight::taLeftJustify) box->setLayoutDirection(Qt::RightToLeft);
        connect(box, &QCheckBox::clicked, this, [check](bool checked) {
            // Toggle only runs when the states differ, so the model flips at most once per click
            // and ends in the box's state.
            if (checked != check->Checked()) check->Toggle();
        });
        w = box;
    } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
        auto* line = new QLineEdit(parentWidget);
        // textEdited fires only for user edits, never for setText, so sync does not feed back into
        // TypeText.
        connect(line, &QLineEdit::textEdited, this, [edit](const QString& text) { edit->TypeText(ToCp1252(text)); });
        w = line;
    } else if (dynamic_cast<TLabel*>(&control)) {
        w = new QLabel(parentWidget);
    } else if (win) {
        w = new QWidget(parentWidget);
    } else {
        // The host shows the control but does not own it; the form keeps it.
        auto* host = new KdxControlHost(&control, parentWidget);
        w = host;
    }
    // Stored pixel geometry relative to the parent widget; no layouts are involved.
    w->setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
    if (win) {
        w->setFont(QtFont(win->Font()));
        if (!dynamic_cast<TTabbedNotebook*>(win) && !dynamic_cast<TTabPage*>(win)) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::WindowText, QtColor(win->Font().Color()));
            w->setPalette(pal);
        }
        // NoFocus removes both tab and click focus from a control that has TabStop off.
        if (!win->TabStop()) w->setFocusPolicy(Qt::NoFocus);
        // Only windowed controls get this handler, so the sender is always a TWinControl.
        win->OnStateChange = [this](TObject* sender) { sync(*static_cast<TWinControl*>(sender)); };
        m_hooked.push_back(win);
    }
    // Named after its component, so that Qt-level scripts and tools find it.
    w->setObjectName(FromCp1252(control.Name()));
    m_widgets.insert(&control, w);
    m_controls.insert(w, &control);
    // Placed after setGeometry, so the tab bar is capped to the notebook's final width.
    if (auto* nb = dynamic_cast<NotebookWidget*>(w)) nb->placeTabs();
    // The model's state is copied in before the widget is first shown.
    if (win) sync(*win);
    w->show();
    return w;
}

// Shows the model's state in the widget; signals are blocked, so the widget
// reports no user action back.
void FormWidget::sync(TWinControl& control) {
    if (&control == &m_form) {
        // The title is set only when this widget sits inside another window, such as a FormWindow;
        // as its own top-level window it leaves the title alone.
        if (window() != this) window()->setWindowTitle(FromCp1252(m_form.Caption()));
        setFont(QtFont(m_form.Font()));
        return;
    }
    QWidget* w = m_widgets.value(&control, nullptr);
    // A control that make never handled has no widget and is ignored.
    if (!w) return;
    const QSignalBlocker block(w);
    w->setEnabled(control.Enabled());
    // The notebook keeps the font make gave it, so its tab font is not overwritten.
    if (!dynamic_cast<TTabbedNotebook*>(&control)) w->setFont(QtFont(control.Font()));
    if (auto* b = dynamic_cast<TBitBtn*>(&control)) {
        static_cast<QPushButton*>(w)->setText(FromCp1252(b->Caption()));
    } else if (auto* combo = dynamic_cast<TComboBox*>(&control)) {
        auto* box = static_cast<QComboBox*>(w);
        QStringList items;
        for (const std::string& item : combo->Items()) items << FromCp1252(item);
        QStringList shown;
        for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
        // The list is cleared and refilled only when its texts differ, since clearing also resets
        // the current item and edit text.
        if (shown != items) {
            box->clear();
            box->addItems(items);
        }
        box->setCurrentIndex(combo->ItemIndex());
        // Runs after setCurrentIndex, which replaces the edit text with the item's text; a typed
        // text that matches no item is restored here.
        if (box->isEditable() && box->currentText() != FromCp1252(combo->Text()))
            box->setEditText(FromCp1252(combo->Text()));
    } else if (auto* check = dynamic_cast<TCheckBox*>(&control)) {
        auto* box = static_cast<QCheckBox*>(w);
        box->setText(FromCp1252(check->Caption()));
        box->setChecked(check->Checked());
    } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
        auto* line = static_cast<QLineEdit*>(w);
        // Only set when it differs, since setText moves the cursor and would disturb typing that
        // is in progress.
        if (line->text() != FromCp1252(edit->Text())) line->setText(FromCp1252(edit->Text()));
    } else if (auto* label = dynamic_cast<TLabel*>(&control)) {
        static_cast<QLabel*>(w)->setText(FromCp1252(label->Caption()));
    } else if (auto* page = dynamic_cast<TTabPage*>(&control)) {
        if (auto* book = dynamic_cast<TTabbedNotebook*>(page->ParentControl())) {
            const std::vector<TTabPage*> pages = book->Pages();
            const int index = static_cast<int>(std::find(pages.begin(), pages.end(), page) - pages.begin());
            if (auto* nb = static_cast<NotebookWidget*>(m_widgets.value(book, nullptr)))
                nb->Tabs->setTabText(index, FromCp1252(page->Caption()));
        }
    } else if (dynamic_cast<TTabbedNotebook*>(&control)) {
        syncPages(control);
    }
}

void FormWidget::syncPages(TWinControl& notebook) {
    auto* book = dynamic_cast<TTabbedNotebook*>(&notebook);
    auto* nb = static_cast<NotebookWidget*>(m_widgets.value(book, nullptr));
    // Returns when the control is not a notebook or has no widget yet.
    if (!book || !nb) return;
    {
        // Blocked so that moving the tab does not emit currentChanged and call SelectPage again.
        const QSignalBlocker block(nb->Tabs);
        nb->Tabs->setCurrentIndex(book->PageIndex());
    }
    const std::vector<TTabPage*> pages = book->Pages();
    for (size_t i = 0; i < pages.size(); ++i)
        if (QWidget* page = m_widgets.value(pages[i], nullptr))
            page->setVisible(static_cast<int>(i) == book->PageIndex());
}

void FormWidget::setTabOrder() {
    QList<TWinControl*> order;
    InTabOrder(m_form, order);
    QWidget* previous = nullptr;
    for (TWinControl* c : order) {
        QWidget* w = m_widgets.value(c, nullptr);
        if (auto* nb = dynamic_cast<NotebookWidget*>(w)) w = nb->Tabs;
        // A control without a widget or without TabStop is skipped, and the chain links its
        // neighbours: stops A, B (off), C give A then C.
        if (!w || !c->TabStop()) continue;
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// The Qt focus moving onto a control of the form moves the form's focus,
// which runs the leaving control's OnExit.
void FormWidget::focusChanged(QWidget*, QWidget* now) {
    // Ignores focus leaving the application or moving to widgets outside this form.
    if (!now || (now != this && !isAncestorOf(now))) return;
    auto* control = dynamic_cast<TWinControl*>(controlFor(now));
    // Skipped when the control is already active, so re-focusing it runs no OnExit.
    if (control && control != &m_form && control != m_form.ActiveControl()) m_form.SetActiveControl(control);
}

void FormWidget::resizeEvent(QResizeEvent*) {
    // Controls aligned to the top stretch over the client width.
    for (TWinControl* c : m_form.ChildControls())
        if (c->Align() == TAlign::alTop || c->Align() == TAlign::alClient)
            if (QWidget* w = m_widgets.value(c, nullptr)) {
                // Only direct children of the form are stretched, and only in width; an alClient
                // control keeps its stored height.
                w->resize(width(), w->height());
                if (auto* nb = dynamic_cast<NotebookWidget*>(w)) nb->placeTabs();
            }
}

// ---- FormWindow

namespace {
// The window currently run by runModal; nested runs save and restore it.
FormWindow* gModalWindow = nullptr;
ModalShownHook& ShownHook() {
    static ModalShownHook hook;
    return hook;
}
}  // namespace

FormWindow* CurrentModalWindow() { return gModalWindow; }

void SetModalShownHook(ModalShownHook Hook) { ShownHook() = std::move(Hook); }

FormWindow::FormWindow(TForm& form, QWidget* parent) : QDialog(parent), m_widget(new FormWidget(form, this)) {
    setWindowTitle(FromCp1252(form.Caption()));
    if (form.BorderStyle() != TFormBorderStyle::bsSizeable && form.BorderStyle() != TFormBorderStyle::bsSizeToolWin)
        setFixedSize(form.ClientWidth(), form.ClientHeight());
    resize(form.ClientWidth(), form.ClientHeight());
    move(form.Left(), form.Top());
    connect(m_widget, &FormWidget::modalResultSet, this, [this] {
        // done only when modal, so the value exec returns in runModal is the form's ModalResult.
        if (isModal()) done(m_widget->form().ModalResult());
    });
}

int FormWindow::runModal() {
    FormWindow* outer = gModalWindow;
    // The previous window is kept in outer and restored when this run returns, so a nested dialog
    // hands back to the one it opened from.
    gModalWindow = this;
    setModal(true);
    show();
    activateWindow();
    // Processes pending events so the window is shown and painted before the hook sees it.
    QApplication::processEvents();
    int result = mrCancel;
    if (ShownHook()) ShownHook()(*this);
    // The hook may close the window or set a result. exec only runs while the window is still
    // visible with no result; otherwise the form's ModalResult is returned as is.
    if (isVisible() && m_widget->form().ModalResult() == mrNone) result = exec();
    else result = m_widget->form().ModalResult();
    gModalWindow = outer;
    return result;
}

// The form widget always fills the dialog.
void FormWindow::resizeEvent(QResizeEvent*) { m_widget->resize(size()); }

void FormWindow::closeEvent(QCloseEvent* event) {
    // Closing through the window frame closes the form as well, unless a button has already set a
    // result.
    if (m_widget->form().ModalResult() == mrNone) m_widget->form().Close();
    QDialog::closeEvent(event);
}

// Without a cancel button Escape does not close the form.
void FormWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Ignoring the key passes it on to the parent, so QDialog never treats Escape as reject.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FormWindow::reject() {
    // The form is closed before the dialog is rejected, as closeEvent does.
    if (m_widget->form().ModalResult() == mrNone) m_widget->form().Close();
    QDialog::reject();
}

// ---- The platform's runners

void InstallFrontEnd() {
    TPopupMenu::SetPopupRunner([](TPopupMenu& Menu, int X, int Y) {
        // X and Y are a screen point; the active window becomes the menu's parent.
        ShowPopupMenu(Menu, QPoint(X, Y), QApplication::activeWindow());
    });
    TForm::SetModalRunner([](TForm& Form) {
        // The window lives on the stack for the length of one modal run; the form keeps its
        // ModalResult afterwards.
        FormWindow window(Form, QApplication::activeWindow());
        window.runModal();
    });
    Application.SetMessageSink([](const std::string& Text, const std::string& Caption, int) {
        QMessageBox box(QMessageBox::NoIcon, FromMessageText(Caption), FromMessageText(Text), QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
        // The box has only an OK button, so the sink answers IDOK and ignores its third argument.
        return IDOK;
    });
    TFontDialog::SetRunner([](TFontDialog& Dialog) {
        // Qt's own dialog, not the native one, so its group boxes exist as widgets that
        // findChildren can hide.
        QFontDialog::FontDialogOptions options = QFontDialog::DontUseNativeDialog;
        if (Dialog.Options() & fdTrueTypeOnly) options |= QFontDialog::ScalableFonts;
        if (Dialog.Options() & fdFixedPitchOnly) options |= QFontDialog::MonospacedFonts;
        QFontDialog dialog(QtFont(Dialog.Font()), QApplication::activeWindow());
        dialog.setOptions(options);
        // Without the effects option there is no underline, strike-out or colour.
        // (the group of check boxes; the sample stays).
        if (!(Dialog.Options() & fdEffects))
            for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
                if (!group->findChildren<QCheckBox*>().isEmpty()) group->hide();
        // The font as the dialog first shows it, kept so the size comparison below detects a
        // change the user made.
        const QFont shown = dialog.currentFont();
        if (dialog.exec() != QDialog::Accepted) return false;
        const QFont f = dialog.selectedFont();
        TFont& font = Dialog.Font();
        // The face shown for the font's name is its stand-in on this machine,
        // not the user's choice: the name stays unless another face is chosen.
        if (f.family().compare(FontFamilyFor(font.Name()), Qt::CaseInsensitive) != 0)
            font.SetName(ToCp1252(f.family()));
        // Likewise the height, which the dialog shows in whole points.
        if (f.pixelSize() != shown.pixelSize() || f.pointSizeF() != shown.pointSizeF()) {
            // A pixel size becomes a negative height, which QtFont reads back as the character
            // height. Otherwise the points are rounded: 10.5 becomes 11.
            if (f.pixelSize() > 0) font.SetHeight(-f.pixelSize());
            else font.SetSize(static_cast<int>(f.pointSizeF() + 0.5));
        }
        // Without fdEffects the font's own underline and strike-out are kept; with it they come
        // from the dialog. Bold and italic always come from the dialog.
        TFontStyles style = font.Style() & (fsUnderline | fsStrikeOut);
        if (Dialog.Options() & fdEffects) style = (f.underline() ? fsUnderline : 0) | (f.strikeOut() ? fsStrikeOut : 0);
        font.SetStyle(style | (f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0));
        return true;
    });
}

}  // namespace kdx::qt
