/*
 * Creates a new label report and opens it for design. LabelReportText builds a report in memory,
 * laid out by LayOutLabelSheet, and writes it as a stored form's text. ReadDesignForm reads that
 * text back the way the designer opens a file. OpenNewReport runs these in order: it asks for a
 * sheet, makes the text, reads the form and opens a DesignWindow on the read root, so a new report
 * goes through the same reader as a saved one.
 */
#include "tools/kdx-design/NewReport.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "runtime/QRKdx.h"
#include "runtime/Symbologies.h"
#include "tools/kdx-design/DesignWindow.h"

namespace kdx::design {

namespace {
// Where the text and the barcode stand inside a label, in millimetres.
constexpr double kInset = 2;
// Upper limit for the text's height; on a short label, a third of the label's height is used
// instead.
constexpr double kTextHeight = 5;
constexpr double kLeastBarcodeHeight = 5;
}  // namespace

std::string LabelReportText(const TLabelSheet& Sheet) {
    // The report is a local that lives only until its text is written; the designer works on the
    // form read back from that text.
    TQuickRep report(nullptr);
    report.SetName("LabelReport");
    TQRBand* band = LayOutLabelSheet(report, Sheet, &report);
    band->SetName("Label");
    const double width = std::max(1.0, Sheet.LabelWidth - 2 * kInset);
    auto* text = new TQRLabel(&report);
    text->SetName("LabelText");
    text->Caption = "Label";
    text->SetBand(band);
    // Example: on a 70 x 37 mm label, the text sits at (2, 1) and is 66 wide and min(5, 12.33) = 5
    // high.
    text->SetSize(kInset, kInset / 2, width, std::min(kTextHeight, Sheet.LabelHeight / 3));
    auto* barcode = new TQRKordix(&report);
    barcode->SetName("Barcode");
    barcode->Code().SetCode(TBarCodeType::Code_128);
    barcode->Code().SetCaption(std::string(RulesOf(TBarCodeType::Code_128).Sample));
    barcode->SetBand(band);
    // The barcode starts half an inset below the text; with the 5 mm text, that is 1 + 5 + 1 = 7
    // mm.
    const double top = kInset / 2 + text->Size().Height() + kInset / 2;
    // The barcode fills the label down to half an inset above its bottom, but never less than
    // kLeastBarcodeHeight: 37 - 7 - 1 = 29 mm, while a 10 mm label gives 2, which is raised to 5.
    barcode->SetSize(kInset, top, width, std::max(kLeastBarcodeHeight, Sheet.LabelHeight - top - kInset / 2));
    return WriteComponentText(report);
}

std::unique_ptr<OpenedForm> ReadDesignForm(const std::string& Text, const std::string& Name) {
    auto form = std::make_unique<OpenedForm>();
    TReader reader(Text, Name);
    // The finder is set before reading, so the form's handlers are kept by name while the text is
    // read.
    reader.OnFindMethod = form->Handlers.Finder();
    form->Baseline.Listen(reader);
    // Root takes ownership of the root component that the reader creates.
    form->Root.reset(reader.ReadRootComponent(nullptr, nullptr));
    return form;
}

bool ChooseLabelSheet(QWidget* Parent, TLabelSheet& Sheet) {
    QDialog dialog(Parent);
    dialog.setWindowTitle(QObject::tr("New label report"));
    auto* sheets = new QComboBox(&dialog);
    for (const TLabelSheet& s : LabelSheets()) sheets->addItem(QString::fromStdString(s.Title));
    sheets->addItem(QObject::tr("Custom sheet"));
    auto* paper = new QComboBox(&dialog);
    paper->addItems({QStringLiteral("A4"), QStringLiteral("Letter")});
    const auto count = [&](int Value) {
        auto* box = new QSpinBox(&dialog);
        box->setRange(1, 100);
        box->setValue(Value);
        return box;
    };
    const auto measure = [&](double Value) {
        auto* box = new QDoubleSpinBox(&dialog);
        box->setRange(0, 400);
        box->setDecimals(2);
        box->setSuffix(QStringLiteral(" mm"));
        box->setValue(Value);
        return box;
    };
    QSpinBox* across = count(3);
    QSpinBox* down = count(8);
    QDoubleSpinBox* width = measure(70);
    QDoubleSpinBox* height = measure(37);
    QDoubleSpinBox* left = measure(0);
    QDoubleSpinBox* top = measure(0.5);
    QDoubleSpinBox* columnGap = measure(0);
    QDoubleSpinBox* rowGap = measure(0);
    auto* custom = new QWidget(&dialog);
    auto* form = new QFormLayout(custom);
    form->addRow(QObject::tr("Paper:"), paper);
    form->addRow(QObject::tr("Labels across:"), across);
    form->addRow(QObject::tr("Labels down:"), down);
    form->addRow(QObject::tr("Label width:"), width);
    form->addRow(QObject::tr("Label height:"), height);
    form->addRow(QObject::tr("Left margin:"), left);
    form->addRow(QObject::tr("Top margin:"), top);
    form->addRow(QObject::tr("Gap between columns:"), columnGap);
    form->addRow(QObject::tr("Gap between rows:"), rowGap);
    // The custom measurements start disabled, following the combo's first entry, and are enabled
    // only while "Custom sheet" is chosen.
    custom->setEnabled(false);
    // "Custom sheet" is added after every table sheet, so its index is the count minus one.
    const int customIndex = sheets->count() - 1;
    QObject::connect(sheets, &QComboBox::currentIndexChanged, custom,
                     [=](int Index) { custom->setEnabled(Index == customIndex); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QObject::tr("Label sheet:"), &dialog));
    layout->addWidget(sheets);
    layout->addWidget(custom);
    layout->addWidget(buttons);
    // Loops so that a custom sheet that fails to parse or check shows a warning and reopens the
    // dialog, keeping the user's values.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) return false;
        if (sheets->currentIndex() != customIndex) {
            Sheet = LabelSheets()[static_cast<size_t>(sheets->currentIndex())];
            return true;
        }
        char text[200];
        // Builds the text that ParseLabelSheet reads; the defaults on A4 give
        // "a4:3x8:70x37:0,0.5:0,0".
        std::snprintf(text, sizeof text, "%s:%dx%d:%gx%g:%g,%g:%g,%g", paper->currentIndex() == 0 ? "a4" : "letter",
                      across->value(), down->value(), width->value(), height->value(), left->value(), top->value(),
                      columnGap->value(), rowGap->value());
        std::string problem = ParseLabelSheet(text, Sheet);
        // A sheet that parses is still checked by LabelSheetProblem before it is accepted.
        if (problem.empty()) problem = LabelSheetProblem(Sheet);
        if (problem.empty()) return true;
        QMessageBox::warning(Parent, QObject::tr("kdx design"), QString::fromStdString(problem));
    }
}

void OpenNewReport(QWidget* Parent) {
    TLabelSheet sheet;
    if (!ChooseLabelSheet(Parent, sheet)) return;
    // Held as shared_ptr because the lambda connected to the window's destroyed signal keeps a
    // copy as the form's last owner.
    std::shared_ptr<OpenedForm> form;
    try {
        // Reading can throw, for example LabelReportText's std::invalid_argument when the labels
        // do not fit the paper; the message is shown and no window opens.
        form = ReadDesignForm(LabelReportText(sheet), sheet.Name);
    } catch (const std::exception& e) {
        QMessageBox::warning(Parent, QObject::tr("kdx design"), QString::fromStdString(e.what()));
        return;
    }
    form->Root->SetDesigning(true);
    // The empty path leaves the report unsaved, and the baseline is moved into the window.
    auto* window = new DesignWindow(*form->Root, std::string(), std::move(form->Baseline));
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The form goes once the window and the views of its components are gone.
    QObject::connect(window, &QObject::destroyed, [form] {});
    window->show();
}

}  // namespace kdx::design
