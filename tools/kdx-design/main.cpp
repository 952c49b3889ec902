// kdx-design (run as `kdx design`): opens a stored form holding barcode
// controls or report barcodes in a window beside an object inspector. With
// any of the scripting options it runs without a display, does what they
// say and exits.

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "design/KdxReg1.h"
#include "platform/classes/Filer.h"
#include "platform/controls/Application.h"
#include "platform/db/Db.h"
#include "platform/forms/Forms.h"
#include "platform/qt/QtForms.h"
#include "platform/report/Report.h"
#include "platform/surfaces/AtomicFile.h"
#include "runtime/QRKdx.h"
#include "platform/report/LabelSheets.h"
#include "tools/kdx-design/DesignWindow.h"
#include "tools/kdx-design/NewReport.h"
#include "tools/kdx-design/PreviewTab.h"

namespace {

using namespace kdx;

// Printed to standard output for --help and to standard error after a usage error.
constexpr const char* kUsage =
    "Usage: kdx design FORM [options]\n"
    "       kdx design --new SHEET [FORM] [options]\n"
    "\n"
    "Opens the stored form FORM (barcode controls on a form, or a report with\n"
    "report barcodes) beside an object inspector. Double-click a barcode or use\n"
    "its context menu to edit its settings; File > Save writes the form back.\n"
    "A report's Preview tab runs it over its data and lists refused records.\n"
    "\n"
    "  --new SHEET            start a new label report for the label sheet SHEET:\n"
    "                         a name from --sheets, or PAPER:ACROSSxDOWN:WxH\n"
    "                         [:LEFT,TOP[:COLUMNGAP,ROWGAP]] in millimetres, e.g.\n"
    "                         a4:3x8:70x37; FORM is then the file --save writes\n"
    "  --sheets               list the stock label sheets and exit\n"
    "  --records N            preview at most N records of the report's data, or\n"
    "                         N sample records where it has none (default: all\n"
    "                         records, 10 samples)\n"
    "\n"
    "Scripting (runs without a display and exits):\n"
    "  --select NAME          select the component NAME (default: the first barcode)\n"
    "  --verb TEXT            run the selected component's context-menu verb TEXT,\n"
    "                         e.g. \"Edit Code Properties\"\n"
"  --double-click         double-click the selected component with the mouse\n"
    "  --property NAME        press the dialog button of the selected component's\n"
    "                         property NAME, e.g. Code\n"
    "  --choose CONTROL=ITEM  in the dialog that opens, choose ITEM in the list\n"
    "                         CONTROL, e.g. CTBox=\"EAN 13\" (repeatable)\n"
    "  --type CONTROL=TEXT    in the dialog that opens, type TEXT into the edit\n"
    "                         CONTROL, e.g. TE=4006381333931 (repeatable); in a\n"
    "                         list of lines its property's name (--property SQL\n"
    "                         --type SQL=...), in a file chooser FileName=PATH\n"
    "  --preview PATTERN      run the preview and write its pages as PNG files,\n"
    "                         {page} in PATTERN being the page number; refused\n"
    "                         records are reported and fail the run\n"
    "  --drag NAME=DX,DY      move the component NAME by DX, DY in its form's units\n"
    "                         (millimetres in a report, pixels on a form), exactly\n"
    "                         as given, e.g. --drag Ean=12.5,-2 (repeatable)\n"
    "  --resize NAME=DW,DH    make NAME DW wider and DH taller (the same units)\n"
    "  --add CLASS@X,Y        add a component of the palette's CLASS at X, Y (form\n"
    "                         units, exactly as given): on a\n"
    "                         report on the selected band (or the band of the\n"
    "                         selected component, else the first band), e.g.\n"
    "                         --add TQRLabel@20,5; it becomes the selection\n"
    "  --delete NAME          delete the component NAME (a band with what is on it)\n"
    "  --set NAME.PROP=VALUE  type VALUE into the inspector's row PROP of NAME,\n"
    "                         e.g. --set Ean.Size.Left=12.5 or --set Ean.Code.TextOn=False;\n"
    "                         a list of lines (a query's SQL) takes VALUE's lines,\n"
    "                         e.g. --set $'Products.SQL=SELECT *\\nFROM products'\n"
    "  --move-band NAME=WAY   move the band NAME one place among the report's\n"
    "                         bands, WAY being up or down\n"
    "  --undo                 undo the last change (repeatable)\n"
    "  --redo                 redo the change last undone (repeatable)\n"
    "                         A dialog (--verb, --property, --double-click) comes\n"
    "                         first and is one change; then --drag, --resize,\n"
    "                         --add, --delete, --set, --move-band, --undo and --redo\n"
    "                         run in the order given.\n"
    "  --zoom PERCENT|fit     show the view at PERCENT (50 to 400) or fitted to the\n"
    "                         window, e.g. for --screenshot\n"
    "  --screenshot FILE      write a PNG of the screen: the window and the dialog\n"
    "                         while it is open (else the window)\n"
    "  --list                 print the selected component's properties and events\n"
    "                         (with the editor each gets) and its verbs\n"
    "  --tree                 print the form's structure: the report, its bands and\n"
    "                         what stands on them, its other components\n"
    "  --save                 write the form back to FORM\n"
    "  --save-as FILE         write the form to FILE (- : standard output)\n"
    "  -h, --help             show this help\n";

// Its own type so that main can tell bad arguments (exit 2) from other failures.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A layout change of the script, in the order given.
struct LayoutStep {
    // DX and DY hold the distances of Drag and Resize, X and Y for Add, and -1 (up) or +1 (down)
    // in DX for MoveBand.
    enum Kind { Drag, Resize, Add, Delete, Set, MoveBand, Undo, Redo } What;
    std::string Name;
    double DX = 0, DY = 0;
    std::string Value = {};  // of Set
};

struct Options {
    std::string Form;
    std::string Select;
    std::string Verb;
    std::string Property;
    std::vector<std::pair<std::string, std::string>> Choose;
    std::vector<std::pair<std::string, std::string>> Type;
    std::string Screenshot;
    std::string SaveAs;
    std::string New;
    std::string Preview;
    // 0 means the default: all records, or ten samples.
    int Records = 0;
    bool Sheets = false;
    std::vector<LayoutStep> Steps;
    bool Save = false;
    bool List = false;
    bool Tree = false;
    double Zoom = 0;  // 0: as it opens; -1: fitted to the window
    bool Help = false;
    bool DoubleClick = false;

    // Any option that acts or reports runs without a display; --new or --records alone still opens
    // the window for a user.
    bool Scripted() const {
        return DoubleClick || !Verb.empty() || !Property.empty() || !Screenshot.empty() || Save || !SaveAs.empty() ||
               List || Tree || Zoom != 0 || !Select.empty() || !Preview.empty() || Sheets || !Steps.empty();
    }
};

// Splits at the first '=': "CTBox=EAN 13" gives ("CTBox", "EAN 13"), and "a=b=c" gives ("a",
// "b=c"); an empty name is refused, but an empty value is allowed.
std::pair<std::string, std::string> Assignment(const std::string& Option, const std::string& Value) {
    const size_t eq = Value.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError(Option + " takes CONTROL=VALUE, not '" + Value + "'");
    return {Value.substr(0, eq), Value.substr(eq + 1)};
}

// NAME=DX,DY: a component and two distances.
LayoutStep Distances(LayoutStep::Kind What, const std::string& Option, const std::string& Value) {
    const auto [name, pair] = Assignment(Option, Value);
    LayoutStep step{What, name};
    const size_t comma = pair.find(',');
    // Takes the whole text as one number: "12.5" passes, while "", "12x" and "2,3" fail.
    const auto number = [&](std::string_view Text, double& Out) {
        const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), Out);
        return error == std::errc() && end == Text.data() + Text.size() && !Text.empty();
    };
    // "Ean=12.5,-2" gives DX 12.5 and DY -2; "Ean=12.5" (no comma) and "Ean=1,2,3" (the second
    // part is "2,3") are refused.
    if (comma == std::string::npos || !number(std::string_view(pair).substr(0, comma), step.DX) ||
        !number(std::string_view(pair).substr(comma + 1), step.DY))
        throw UsageError(Option + " takes NAME=DX,DY (two numbers), not '" + Value + "'");
    return step;
}

Options Parse(const std::vector<std::string>& Args) {
    Options o;
    for (size_t i = 0; i < Args.size(); ++i) {
        const std::string& a = Args[i];
        // Moves i past the value, so a value that starts with '-' is never read as an option.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= Args.size()) throw UsageError(a + " needs a value");
            return Args[++i];
        };
        if (a == "-h" || a == "--help") o.Help = true;
        else if (a == "--select") o.Select = value();
        else if (a == "--verb") o.Verb = value();
        else if (a == "--property") o.Property = value();
        else if (a == "--double-click") o.DoubleClick = true;
        else if (a == "--choose") o.Choose.push_back(Assignment(a, value()));
        else if (a == "--type") o.Type.push_back(Assignment(a, value()));
        else if (a == "--screenshot") o.Screenshot = value();
        else if (a == "--drag") o.Steps.push_back(Distances(LayoutStep::Drag, a, value()));
        else if (a == "--resize") o.Steps.push_back(Distances(LayoutStep::Resize, a, value()));
        else if (a == "--add") {
            const std::string& v = value();
            const size_t at = v.find('@');
            if (at == std::string::npos || at == 0)
                throw UsageError("--add takes CLASS@X,Y, not '" + v + "'");
            try {
                // "TQRLabel@20,5" becomes "TQRLabel=20,5" for Distances; its error is replaced so
                // the message names the @ form.
                o.Steps.push_back(Distances(LayoutStep::Add, a, v.substr(0, at) + "=" + v.substr(at + 1)));
            } catch (const UsageError&) {
                throw UsageError("--add takes CLASS@X,Y, not '" + v + "'");
            }
        }
        else if (a == "--delete") o.Steps.push_back({LayoutStep::Delete, value()});
        else if (a == "--set") {
            const auto [path, text] = Assignment(a, value());
            LayoutStep step{LayoutStep::Set, path};
            step.Value = text;
            o.Steps.push_back(step);
        }
        else if (a == "--move-band") {
            const auto [name, way] = Assignment(a, value());
            if (way != "up" && way != "down")
                throw UsageError("--move-band takes NAME=up or NAME=down, not '" + way + "'");
            // The way travels as -1 or +1 in DX, and Run hands it to moveBand as an int.
            o.Steps.push_back({LayoutStep::MoveBand, name, way == "up" ? -1.0 : 1.0});
        }
        else if (a == "--zoom") {
            const std::string& z = value();
            char* end = nullptr;
            // "fit" is checked before the number; the negated range test also refuses NaN, and
            // "150" gives a zoom of 1.5.
            const double percent = std::strtod(z.c_str(), &end);
            if (z == "fit") o.Zoom = -1;
            else if (z.empty() || *end || !(percent >= 50 && percent <= 400))
                throw UsageError("--zoom takes a percentage from 50 to 400 or 'fit', not '" + z + "'");
            else o.Zoom = percent / 100;
        }
        else if (a == "--tree") o.Tree = true;
        else if (a == "--undo") o.Steps.push_back({LayoutStep::Undo, {}});
        else if (a == "--redo") o.Steps.push_back({LayoutStep::Redo, {}});
        else if (a == "--save") o.Save = true;
        else if (a == "--save-as") o.SaveAs = value();
        else if (a == "--list") o.List = true;
        else if (a == "--new") o.New = value();
        else if (a == "--sheets") o.Sheets = true;
        else if (a == "--preview") o.Preview = value();
        else if (a == "--records") {
            const std::string& n = value();
            char* end = nullptr;
            const long records = std::strtol(n.c_str(), &end, 10);
            // 0 is refused, so Records is 0 only when --records is not given.
            if (n.empty() || *end || records < 1 || records > 100000)
                throw UsageError("--records takes a number from 1 to 100000, not '" + n + "'");
            o.Records = static_cast<int>(records);
        }
        else if (!a.empty() && a[0] == '-') throw UsageError("unknown option " + a);
        else if (o.Form.empty()) o.Form = a;
        else throw UsageError("one form at a time (got '" + o.Form + "' and '" + a + "')");
    }
    // --help and --sheets need no form, so they skip the checks below.
    if (o.Help || o.Sheets) return o;
    if (o.Form.empty() && o.New.empty()) throw UsageError("no form given");
    // With --new and no FORM, --save has no file to write.
    if (o.Save && o.Form.empty()) throw UsageError("--save with --new writes FORM: give it, or use --save-as");
    // The bools add up to the number of dialog openers given.
    if (!o.Verb.empty() + !o.Property.empty() + o.DoubleClick > 1)
        throw UsageError("--verb, --property and --double-click open one dialog each; give one");
    if ((!o.Choose.empty() || !o.Type.empty()) && o.Verb.empty() && o.Property.empty() && !o.DoubleClick)
        throw UsageError("--choose and --type act in a dialog: give --verb, --property or --double-click");
    return o;
}

// The PNG is encoded in memory first, so a failed encoding leaves the file alone; the file's own
// error is reported when opening, writing or committing fails.
bool WritePng(const QImage& Image, const std::string& Path, std::string& Error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!Image.save(&buffer, "PNG")) {
        Error = "cannot encode the screenshot";
        return false;
    }
    AtomicFile file;
    if (!file.Open(Path) || !file.Write(bytes.constData(), static_cast<size_t>(bytes.size())) || !file.Commit()) {
        Error = file.Error();
        return false;
    }
    return true;
}

// Window frames as a desktop of 96 pixels per inch draws them: a sizing
// frame and a caption bar around the client area.
constexpr int kFrame = 4;
// Caption height; the caption bar is drawn one pixel shorter.
constexpr int kCaption = 19;

// The screen as the offscreen platform holds it: every shown top-level
// window at its position with its frame and caption, later ones on top.
// The offscreen platform draws no frames, so they are drawn here; a form's
// stored Width and Height are the size of the framed window.
QImage Screen(const std::vector<QWidget*>& Windows) {
    // Starts at the origin so the image always holds (0, 0) and is never empty, even with no
    // visible window.
    QRect area(0, 0, 1, 1);
    for (QWidget* w : Windows)
        if (w && w->isVisible())
            area |= QRect(w->pos(), w->size()).adjusted(0, 0, 2 * kFrame, 2 * kFrame + kCaption);
    QImage image(area.right() + 1, area.bottom() + 1, QImage::Format_RGB32);
    image.fill(QColor(0x3a, 0x6e, 0xa5));
    QPainter painter(&image);
    for (QWidget* w : Windows) {
        if (!w || !w->isVisible()) continue;
        const QRect outer = QRect(w->pos(), w->size()).adjusted(0, 0, 2 * kFrame, 2 * kFrame + kCaption);
        painter.fillRect(outer, QColor(0xd4, 0xd0, 0xc8));
        painter.setPen(QColor(0x40, 0x40, 0x40));
        painter.drawRect(outer.adjusted(0, 0, -1, -1));
        const QRect caption(outer.left() + kFrame, outer.top() + kFrame, outer.width() - 2 * kFrame, kCaption - 1);
        painter.fillRect(caption, QColor(0x0a, 0x24, 0x6a));
        painter.setPen(Qt::white);
        QFont f = QApplication::font();
        f.setBold(true);
        painter.setFont(f);
        QString title = w->windowTitle();
        // "[*]" in a title is Qt's mark for unsaved changes: a star when modified, else nothing.
        title.replace(QLatin1String("[*]"), w->isWindowModified() ? QStringLiteral("*") : QString());
        painter.drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
        // The window's own picture goes inside the frame, below the caption.
        painter.drawPixmap(outer.left() + kFrame, outer.top() + kFrame + kCaption, w->grab());
    }
    return image;
}

// Brings the notebook pages holding Control to the front, as a user clicks
// their tabs before using it.
void ShowPageOf(TWinControl& Control) {
    // Walks outward from the control, so a notebook inside a notebook page gets both pages shown.
    for (TWinControl* c = &Control; c && c->ParentControl(); c = c->ParentControl()) {
        auto* page = dynamic_cast<TTabPage*>(c);
        auto* book = page ? dynamic_cast<TTabbedNotebook*>(page->ParentControl()) : nullptr;
        if (!book) continue;
        const std::vector<TTabPage*> pages = book->Pages();
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i] == page) book->SelectPage(static_cast<int>(i));
    }
}

// Scripts the user in the dialog that opened: chooses and types, takes the
// screenshot, closes it with its default button.
struct DialogScript {
    const Options& Opts;
    design::DesignWindow& Window;
    std::string Error;
    bool Opened = false;
    bool ScreenshotTaken = false;

    // For stored forms shown modally (the modal-shown hook); the QDialog overload serves the
    // window's own dialogs.
    void operator()(qt::FormWindow& Dialog) {
        Opened = true;
        TForm& form = Dialog.formWidget()->form();
        try {
            // Typed text is applied when the focus leaves the edit, so the
            // caption is in place before a symbology that needs it.
            for (const auto& [name, text] : Opts.Type) {
                // Only TEdit components count for --type here; any other kind of control under the
                // name is reported as missing.
                auto* edit = dynamic_cast<TEdit*>(form.FindComponent(name));
                if (!edit) throw std::runtime_error("the dialog has no edit named " + name);
                ShowPageOf(*edit);
                edit->TypeText(text);
            }
            for (const auto& [name, item] : Opts.Choose) {
                auto* combo = dynamic_cast<TComboBox*>(form.FindComponent(name));
                auto* box = combo ? dynamic_cast<QComboBox*>(Dialog.formWidget()->widgetFor(combo)) : nullptr;
                if (!box) throw std::runtime_error("the dialog has no list named " + name);
                // The argument's 8-bit text is converted before it is looked up among the items;
                // no match is an error.
                const int index = box->findText(qt::FromCp1252(item));
                if (index < 0) throw std::runtime_error("the list " + name + " has no item '" + item + "'");
                ShowPageOf(*combo);
                // What a user's choice does: the list shows the item and reports it.
                box->setCurrentIndex(index);
                // setCurrentIndex alone emits currentIndexChanged, not activated, which Qt emits
                // only for a user's choice.
                emit box->activated(index);
            }
            // Lets what was typed and chosen reach the widgets before the window is flushed and
            // the screen grabbed.
            QApplication::processEvents();
            Window.flush();
            if (!Opts.Screenshot.empty()) {
                ScreenshotTaken = true;
                if (!WritePng(Screen({&Window, &Dialog}), Opts.Screenshot, Error)) throw std::runtime_error(Error);
            }
        } catch (const std::exception& e) {
            // The error is kept rather than thrown, so the dialog below is still closed and its
            // modal run returns.
            Error = e.what();
        }
        // Closing with the default button applies typed text, as a user's press does.
        for (QPushButton* b : Dialog.findChildren<QPushButton*>())
            if (b->isDefault()) b->click();
        // A dialog with no default button, or one that stayed open, is closed here.
        if (Dialog.isVisible()) Dialog.close();
    }

    // A dialog of the window's own: text typed into its text box named after
    // the property (SQL=...), or a file's name chosen (FileName=...); closed
    // with OK when something was typed, else cancelled.
    void operator()(QDialog& Dialog) {
        Opened = true;
        bool typed = false;
        try {
            for (const auto& [name, text] : Opts.Type) {
                const QString value = qt::FromCp1252(text);
                // A file chooser takes FileName; any other name must be a text box with that
                // object name.
                auto* files = qobject_cast<QFileDialog*>(&Dialog);
                auto* box = Dialog.findChild<QPlainTextEdit*>(QString::fromStdString(name));
                if (files && name == "FileName")
                    files->selectFile(value);
                else if (box)
                    box->setPlainText(value);
                else
                    throw std::runtime_error("the dialog has no text box named " + name);
                typed = true;
            }
            QApplication::processEvents();
            if (!Opts.Screenshot.empty()) {
                ScreenshotTaken = true;
                if (!WritePng(Screen({&Window, &Dialog}), Opts.Screenshot, Error)) throw std::runtime_error(Error);
            }
        } catch (const std::exception& e) {
            Error = e.what();
            // Any failure cancels the dialog rather than accepting half of what was typed.
            typed = false;
        }
        if (typed)
            Dialog.accept();
        else
            Dialog.reject();
    }
};

int Run(const Options& Opts) {
    if (Opts.Sheets) {
        // Lists the stock sheets before any class is registered or any form read.
        for (const TLabelSheet& s : LabelSheets()) std::cout << s.Name << "  " << s.Title << "\n";
        return 0;
    }
    // Reads the form with every class a form of barcodes may hold.
    design::RegisterDesignerClasses();

    // The form's handlers are kept by name: the form's class is not here.
    TMethodNames handlers;
    // The form's entries, so that a save writes back what the form had and
    // what was edited, and no more.
    TFormBaseline baseline;
    // Exactly one of root and made is set once the try succeeds.
    std::unique_ptr<TComponent> root;
    // A new report: read from its text as a file would be.
    std::unique_ptr<design::OpenedForm> made;
    try {
        if (!Opts.New.empty()) {
            TLabelSheet sheet;
            std::string problem = ParseLabelSheet(Opts.New, sheet);
            // A sheet that parses is still checked; the first problem found is the error.
            if (problem.empty()) problem = LabelSheetProblem(sheet);
            if (!problem.empty()) throw std::runtime_error(problem);
            // The made form carries the sheet's name; its baseline moves to the window below.
            made = design::ReadDesignForm(design::LabelReportText(sheet), sheet.Name);
            baseline = std::move(made->Baseline);
        } else {
            root = ReadComponentFile(Opts.Form, handlers.Finder(), &baseline);
        }
    } catch (const std::exception& e) {
        std::cerr << "kdx design: " << e.what() << "\n";
        return 1;
    }
    TComponent& form = made ? *made->Root : *root;
    form.SetDesigning(true);

    int refusals = 0;
    if (Opts.Scripted()) {
        // No one to close a box: refusals go to stderr and fail the run.
        Application.SetMessageSink([&](const std::string& Text, const std::string& Caption, int) {
            std::cerr << "kdx design: " << Caption << ": " << Text << "\n";
            ++refusals;
            return IDOK;
        });
    } else {
        qt::InstallFrontEnd();
    }
    if (Opts.Scripted()) {
        // Modal forms run through a FormWindow; the hook set below lets the script act in them
        // while they are open.
        TForm::SetModalRunner([](TForm& Form) {
            qt::FormWindow window(Form);
            window.runModal();
        });
    }

    // Opts.Form is empty for --new without FORM; --save was refused for that case in Parse.
    design::DesignWindow window(form, Opts.Form, std::move(baseline));
    // Off the top-left corner, where the dialogs open.
    window.move(48, 32);
    window.show();
    // Lets the show take effect before the window is flushed and the inspector filled.
    QApplication::processEvents();
    window.flush();
    window.refreshInspector();
    if (!Opts.Scripted()) {
        // --records applies only when the form holds a report with a preview page.
        if (Opts.Records > 0 && window.preview()) window.preview()->setRecords(Opts.Records);
        return QApplication::exec();
    }

    // A selection given but not found fails the run before any dialog opens.
    if (!Opts.Select.empty() && !window.select(Opts.Select)) {
        std::cerr << "kdx design: " << Opts.Form << " has no component named " << Opts.Select << "\n";
        return 1;
    }
    DialogScript script{Opts, window, {}, false, false};
    // The hooks stay only around the three dialog openers and are removed at once after them, so
    // later steps open no scripted dialog.
    qt::SetModalShownHook([&](qt::FormWindow& Dialog) { script(Dialog); });
    window.setDialogHook([&](QDialog& Dialog) { script(Dialog); });
    // Kept for the messages below and for --list, should nothing be selected later.
    const std::string selectedName = window.selected() ? window.selected()->Name() : std::string();
    if (!Opts.Verb.empty() && !window.runVerb(Opts.Verb)) {
        std::string list;
        // Builds a list such as "Edit Code Properties", "Other" for the message.
        for (const std::string& v : window.verbs()) list += (list.empty() ? "\"" : ", \"") + v + "\"";
        std::cerr << "kdx design: " << selectedName << " has no verb \"" << Opts.Verb << "\" ("
                  << (list.empty() ? "it has none" : "its verbs: " + list) << ")\n";
        return 1;
    }
    if (!Opts.Property.empty() && !window.editProperty(Opts.Property)) {
        std::cerr << "kdx design: " << selectedName << " has no property " << Opts.Property
                  << " with a dialog\n";
        return 1;
    }
    if (Opts.DoubleClick && !window.doubleClickSelected()) {
        std::cerr << "kdx design: " << selectedName << " is not shown in the window, so it cannot be double-clicked\n";
        return 1;
    }
    qt::SetModalShownHook(nullptr);
    window.setDialogHook(nullptr);
    // An error inside the dialog fails the run only after the dialog has closed and the hooks are
    // cleared.
    if (!script.Error.empty()) {
        std::cerr << "kdx design: " << script.Error << "\n";
        return 1;
    }
    if ((!Opts.Verb.empty() || !Opts.Property.empty() || Opts.DoubleClick) && !script.Opened)
        std::cerr << "kdx design: note: no dialog opened\n";
    // --choose and --type with no dialog to act in already got the note above; here they fail.
    if ((!Opts.Choose.empty() || !Opts.Type.empty()) && !script.Opened) return 1;
    // Numbers given are taken as they are: no grid.
    window.setSnapToGrid(false);
    // Steps run in the order given; the first one that fails ends the run with 1 before anything
    // is saved.
    for (const LayoutStep& step : Opts.Steps) {
        bool done = false;
        switch (step.What) {
            case LayoutStep::Drag: done = window.moveBy(step.Name, step.DX, step.DY); break;
            case LayoutStep::Resize: done = window.resizeBy(step.Name, step.DX, step.DY); break;
            case LayoutStep::Add: {
                std::string error;
                // Add carries the component's X and Y in DX and DY.
                if (!window.addComponent(step.Name, nullptr, step.DX, step.DY, error)) {
                    std::cerr << "kdx design: cannot add " << step.Name << ": " << error << "\n";
                    return 1;
                }
                done = true;
                break;
            }
            case LayoutStep::Delete:
                // The root cannot be deleted; naming it counts as not found.
                done = window.select(step.Name) && window.selected() != &window.design().Root() &&
                       window.deleteSelection();
                if (!done) {
                    std::cerr << "kdx design: " << Opts.Form << " has no component named " << step.Name
                              << " to delete\n";
                    return 1;
                }
                break;
            case LayoutStep::Set: {
                std::string error;
                if (!window.setValue(step.Name, step.Value, error)) {
                    std::cerr << "kdx design: --set " << step.Name << ": " << error << "\n";
                    return 1;
                }
                done = true;
                break;
            }
            case LayoutStep::MoveBand:
                // Only a band can be moved; DX is -1 or +1 from Parse.
                if (!window.select(step.Name) || !dynamic_cast<TQRBand*>(window.selected())) {
                    std::cerr << "kdx design: " << Opts.Form << " has no band named " << step.Name << "\n";
                    return 1;
                }
                if (!window.moveBand(static_cast<int>(step.DX))) {
                    std::cerr << "kdx design: " << step.Name << " is already the " << (step.DX < 0 ? "first" : "last")
                              << " band\n";
                    return 1;
                }
                done = true;
                break;
            case LayoutStep::Undo: done = window.undo(); break;
            case LayoutStep::Redo: done = window.redo(); break;
        }
        // Only Drag, Resize, Undo and Redo reach here on failure; the other kinds have already
        // returned.
        if (done) continue;
        if (step.What == LayoutStep::Undo || step.What == LayoutStep::Redo)
            std::cerr << "kdx design: nothing to " << (step.What == LayoutStep::Undo ? "undo" : "redo") << "\n";
        else
            std::cerr << "kdx design: " << Opts.Form << " has no component named " << step.Name
                      << " that can be moved or sized\n";
        return 1;
    }
    QApplication::processEvents();
    window.flush();
    // After the steps, so a screenshot shows the zoom; 0 leaves the view as it opened.
    if (Opts.Zoom > 0) window.setZoom(Opts.Zoom);
    if (Opts.Zoom < 0) window.zoomToFit();

    std::string error;
    if (!Opts.Preview.empty()) {
        design::PreviewTab* preview = window.preview();
        if (!preview) {
            std::cerr << "kdx design: " << Opts.Form << " holds no report to preview\n";
            return 1;
        }
        // Room for a page beside the refused records.
        window.resize(window.size().expandedTo(QSize(1100, 760)));
        // 0 asks for the default count; showing the page runs the report, and processEvents lets
        // that happen before the refusals are read.
        preview->setRecords(Opts.Records);
        window.showPreview();
        QApplication::processEvents();
        // Each refused record adds to the message-box refusals counted above.
        for (const QString& line : preview->refusals()) {
            std::cerr << "kdx design: preview: " << line.toStdString() << "\n";
            ++refusals;
        }
        // Pages are written even when records were refused; the refusals fail the run at the end.
        if (!preview->savePages(Opts.Preview, error)) {
            std::cerr << "kdx design: " << error << "\n";
            return 1;
        }
    }
    // A screenshot already taken inside a dialog is not written again.
    if (!Opts.Screenshot.empty() && !script.ScreenshotTaken && !WritePng(Screen({&window}), Opts.Screenshot, error)) {
        std::cerr << "kdx design: " << error << "\n";
        return 1;
    }
    if (Opts.List) {
        // The current selection's name, or the one from the start when nothing is selected now.
        std::cout << "component " << (window.selected() ? window.selected()->Name() : selectedName) << "\n";
        for (const QString& line : window.inspectorLines()) std::cout << "  " << line.toStdString() << "\n";
        std::cout << "events\n";
        for (const QString& line : window.eventLines()) std::cout << "  " << line.toStdString() << "\n";
        for (const std::string& v : window.verbs()) std::cout << "verb " << v << "\n";
    }
    if (Opts.Tree)
        for (const QString& line : window.structureLines()) std::cout << line.toStdString() << "\n";
    // Saved all the same (the data may come from a field at run time), with
    // what a run would refuse named.
    if (Opts.Save || !Opts.SaveAs.empty())
        for (const std::string& problem : window.dataProblems())
            std::cerr << "kdx design: warning: " << problem << "\n";
    // --save and --save-as may both be given; FORM is written first, then FILE.
    for (const std::string& target : {Opts.Save ? Opts.Form : std::string(), Opts.SaveAs}) {
        if (target.empty()) continue;
        // "-" is standard output, as everywhere in kdx.
        if (!window.save(target == "-" ? "/dev/stdout" : target, error)) {
            std::cerr << "kdx design: " << error << "\n";
            return 1;
        }
    }
    // Refusals fail the run only after every output has been written.
    if (refusals > 0) {
        std::cerr << "kdx design: " << refusals << " drawing(s) refused\n";
        return 1;
    }
    return 0;
}

// Drops the offscreen platform's two known notes and all debug messages; anything else goes to
// standard error.
void QuietOffscreen(QtMsgType Type, const QMessageLogContext&, const QString& Message) {
    if (Message.contains(QLatin1String("propagateSizeHints")) || Message.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    if (Type != QtDebugMsg) std::fprintf(stderr, "kdx design: %s\n", qPrintable(Message));
}

}  // namespace

// Exit codes: 2 for a usage error, 0 for help, else Run's 0 or 1.
int main(int argc, char** argv) {
    Options opts;
    try {
        opts = Parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "kdx design: " << e.what() << "\n" << kUsage;
        return 2;
    }
    if (opts.Help) {
        std::cout << kUsage;
        return 0;
    }
    kdx::InstallInterruptCleanup();
    kdx::qt::PinEnvironment(opts.Scripted());
    // The offscreen platform's notes about what it cannot do are no news.
    if (opts.Scripted()) qInstallMessageHandler(QuietOffscreen);
    // Qt sees no arguments of ours.
    int qtArgc = 1;
    // Qt gets only the program name, so none of the user's arguments is read as a Qt option;
    // qtArgc lives until main returns, as QApplication needs.
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    kdx::qt::SetUpApplication();
    return Run(opts);
}
