// kdx sheet: a page of samples of every symbology, as PNG and PDF.

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/surfaces/AtomicFile.h"
#include "platform/surfaces/RecordingCanvas.h"
#include "runtime/Symbologies.h"
#include "tools/kdx/Commands.h"
#include "tools/kdx/Output.h"

namespace kdx::cli {

namespace {

// One sample of the sheet: a symbology with data that suits it, and what
// distinguishes a variant from the plain sample.
struct Sample {
    TBarCodeType Symbology;
    std::string Data;
    std::string Variant;  // shown after the display name; empty for the plain sample
    std::function<void(RenderOptions&)> Adjust = [](RenderOptions&) {};
    bool Backdrop = false;  // a tinted area behind it, so that transparency shows
};

// The plain sample of every symbology, from the symbology table, with the
// variants of Code 39 after its plain sample.
std::vector<Sample> SheetSamples() {
    const std::string code39(RulesOf(TBarCodeType::Code_39).Sample);
    const std::vector<Sample> variants = {
        {TBarCodeType::Code_39, code39, "Medium", [](RenderOptions& o) { o.Density = TDensity::Medium; }},
        {TBarCodeType::Code_39, code39, "Low", [](RenderOptions& o) { o.Density = TDensity::Low; }},
        {TBarCodeType::Code_39, "A-B. C", "check shown", [](RenderOptions& o) { o.ShowCtrlsChars = true; }},
        {TBarCodeType::Code_39, "HELLO-123", "text per character",
         [](RenderOptions& o) { o.Alignment = TAlignment::txDensity; }},
        {TBarCodeType::Code_39, "Z4", "border", [](RenderOptions& o) { o.Border = true; }},
        {TBarCodeType::Code_39, "Z4", "transparent", [](RenderOptions& o) { o.Transparent = true; }, true},
        {TBarCodeType::Code_39, "NAVY", "colours",
         [](RenderOptions& o) {
             o.BarColor = RGB(0x00, 0x00, 0x80);
             o.BackColor = RGB(0xFF, 0xF8, 0xDC);
         }},
        {TBarCodeType::Code_39, code39, "vertical",
         [](RenderOptions& o) {
             o.Direction = TDirection::Vertical;
             o.Width = 60;
         }},
    };
    std::vector<Sample> samples;
    for (const SymbologyRules& rules : Symbologies) {
        samples.push_back({rules.Type, std::string(rules.Sample), ""});
        if (rules.Type == TBarCodeType::Code_39) samples.insert(samples.end(), variants.begin(), variants.end());
    }
    return samples;
}

// A sample that drew, placed on the page.
struct Cell {
    std::unique_ptr<TKordix> Control;
    std::string Label;
    bool Backdrop = false;
    int X = 0, Y = 0;           // top-left corner of the label
    int Width = 0, Height = 0;  // of the symbol
};

constexpr int kMargin = 24;
constexpr int kGap = 24;      // between cells
constexpr int kLabelGap = 4;  // between a label and its symbol
constexpr int kContentWidth = 760;
constexpr int kSampleHeight = 60;  // control height of the horizontal samples
constexpr TColor kBackdrop = RGB(0xDD, 0xEE, 0xFF);

void UseFont(TCanvas& Canvas, int Points, TFontStyles Style) {
    TFont font;
    font.SetName("Arial");
    font.SetSize(Points);
    font.SetStyle(Style);
    Canvas.Font.Assign(font);  // also drops a rotated font a drawing left behind
    SetTextAlign(Canvas.Handle(), TA_LEFT | TA_TOP);
    SetBkMode(Canvas.Handle(), TRANSPARENT);
}

const std::string kTitle = "Kdx barcode samples";

}  // namespace

int RunSheet(const SheetOptions& O, std::ostream& Out, std::ostream& Err) {
    Messages msg(Err);
    std::error_code ec;
    std::filesystem::create_directories(O.Directory, ec);
    if (ec) {
        msg.Error("cannot create " + O.Directory + ": " + ec.message());
        return msg.Status();
    }

    RecordingCanvas measure;  // text metrics only
    UseFont(measure, 14, fsBold);
    const int titleHeight = measure.TextHeight(kTitle);
    UseFont(measure, 9, 0);
    const int labelHeight = measure.TextHeight("Ag");

    // Try every sample; those whose encoder is not in place yet are left out.
    std::vector<Cell> cells;
    std::vector<std::string> missing;
    for (const Sample& s : SheetSamples()) {
        RenderOptions o;
        o.Symbology = s.Symbology;
        o.Data = s.Data;
        o.Height = kSampleHeight;
        s.Adjust(o);
        auto control = std::make_unique<TKordix>();
        ApplySettings(*control, o);
        const std::string name(RulesOf(s.Symbology).DisplayName);
        const Drawing d = Measure(*control, 1.0);
        if (!d.Drawn) {
            if (d.Message == "Not implemented") {
                if (s.Variant.empty()) missing.push_back(name);
            } else {
                msg.Error("sample " + name + " \"" + s.Data + "\" refused: " + d.Message);
            }
            continue;
        }
        Cell c;
        c.Control = std::move(control);
        c.Label = s.Variant.empty() ? name : name + " (" + s.Variant + ")";
        c.Backdrop = s.Backdrop;
        c.Width = std::max(1, d.Width);
        c.Height = std::max(1, d.Height);
        cells.push_back(std::move(c));
    }

    // Rows from left to right, wrapping at the content width.
    int pageWidth = kContentWidth + 2 * kMargin;
    int x = kMargin, y = kMargin + titleHeight + kGap, rowHeight = 0;
    for (Cell& c : cells) {
        const int w = std::max(c.Width, measure.TextWidth(c.Label));
        const int h = labelHeight + kLabelGap + c.Height;
        if (x > kMargin && x + w > kMargin + kContentWidth) {
            x = kMargin;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        c.X = x;
        c.Y = y;
        x += w + kGap;
        rowHeight = std::max(rowHeight, h);
        pageWidth = std::max(pageWidth, c.X + w + kMargin);
    }
    const int pageHeight = y + rowHeight + kMargin;
    CheckImageSize(pageWidth, pageHeight);

    auto paint = [&](TCanvas& canvas, std::string& why) {
        canvas.Brush.SetColor(clWhite);
        canvas.FillRect(Rect(0, 0, pageWidth, pageHeight));
        UseFont(canvas, 14, fsBold);
        canvas.TextOut(kMargin, kMargin, kTitle);
        for (Cell& c : cells) {
            const int top = c.Y + labelHeight + kLabelGap;
            if (c.Backdrop) {
                canvas.Brush.SetColor(kBackdrop);
                canvas.FillRect(Rect(c.X, top, c.X + c.Width, top + c.Height));
            }
            UseFont(canvas, 9, 0);
            canvas.TextOut(c.X, c.Y, c.Label);
            const Drawing d = Draw(*c.Control, canvas, c.X, top, 1.0);
            if (!d.Drawn) {
                why = c.Label + ": " + d.Message;
                return false;
            }
        }
        return true;
    };

    // The two files appear together or not at all.
    FileGroup files;
    std::vector<std::string> written;
    {
        FileGroup::Activation active(files);
        for (const auto& [file, kind] :
             {std::pair{"sheet.png", OutputKind::PNG}, std::pair{"sheet.pdf", OutputKind::PDF}}) {
            const std::string path = (std::filesystem::path(O.Directory) / file).string();
            std::string error;
            if (!WriteImage(path, kind, pageWidth, pageHeight, 0, paint, error)) {
                msg.Error(error + "; nothing written");
                return msg.Status();
            }
            written.push_back(path);
        }
    }
    if (!files.Commit()) {
        msg.Error(files.Error());
        return msg.Status();
    }
    for (const auto& path : written) Out << "wrote " << path << "\n";
    if (O.Verbose) {
        Out << cells.size() << " samples";
        if (!missing.empty()) {
            Out << "; not implemented yet:";
            for (const auto& m : missing) Out << " " << m << (&m == &missing.back() ? "" : ",");
        }
        Out << "\n";
    }
    return msg.Status();
}

}  // namespace kdx::cli
