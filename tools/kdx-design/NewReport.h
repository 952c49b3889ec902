#pragma once
// New label reports: a report laid out for a label sheet (a stock sheet or
// one measured by the user) with a text and a barcode on its label, as a
// stored form's text, and the dialog that chooses the sheet.

#include <memory>
#include <string>

#include "platform/classes/Filer.h"
#include "platform/report/LabelSheets.h"

class QWidget;

namespace kdx::design {

// The stored form of a new report for Sheet: the sheet's paper, margins and
// columns, a detail band one label high holding a text and a Code 128
// barcode inside the label. Throws std::invalid_argument when the labels do
// not fit the paper.
std::string LabelReportText(const TLabelSheet& Sheet);

// A form read from Text as a designer opens a file: its handlers kept by
// name, its entries told to Baseline. Name names the text in messages.
struct OpenedForm {
    TMethodNames Handlers;  // outlives the form's components
    TFormBaseline Baseline;
    std::unique_ptr<TComponent> Root;
};
std::unique_ptr<OpenedForm> ReadDesignForm(const std::string& Text, const std::string& Name);

// Asks for a label sheet: one of the table, or a custom sheet from its
// measurements. False when cancelled.
bool ChooseLabelSheet(QWidget* Parent, TLabelSheet& Sheet);

// File > New: asks for a sheet and opens the new report in a window of its
// own (not yet saved; it is freed when the window closes).
void OpenNewReport(QWidget* Parent);

}  // namespace kdx::design
