#pragma once
// The preview of a report with data, as `kdx report` prints it: the form as
// it would be saved runs with the band engine over its data set (or over
// sample records when it has none, or when its data cannot be read; without
// either, and without a field to fill, its detail band prints once), each
// bound barcode taking its record's data; a record that a barcode refuses
// is listed with the message and printed without that barcode.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/classes/Classes.h"

namespace kdx::design {

struct PreviewPage {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;  // rows of R, G, B bytes
};

struct PreviewRefusal {
    int Record = 0;  // 0: not a record's (the run itself)
    std::string Message;
};

struct PreviewResult {
    std::vector<PreviewPage> Pages;
    std::vector<PreviewRefusal> Refusals;
    // What the preview shows, for people: "12 records of Products",
    // "10 sample records (Products: cannot open labels.db ...)".
    std::string Source;
    // Why the run stopped ("" when it ran to its end); the pages printed
    // until then are kept.
    std::string Error;
};

// Runs the report of Root (a report, or a form holding one), read from
// FormPath (relative database names are found beside it; "" for a form not
// yet saved). Records: at most that many records of the data (0: all), and
// the number of sample records where there is no data (0: ten).
PreviewResult RunPreview(TComponent& Root, const std::string& FormPath, int Records);

}  // namespace kdx::design
