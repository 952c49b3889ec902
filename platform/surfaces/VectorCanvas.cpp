#include "platform/surfaces/VectorCanvas.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <numbers>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/graphics/FontEngine.h"
#include "platform/surfaces/AtomicFile.h"

namespace kdx {

namespace {

void SetSource(cairo_t* Cr, TColor Color) {
    cairo_set_source_rgb(Cr, GetRValue(Color) / 255.0, GetGValue(Color) / 255.0, GetBValue(Color) / 255.0);
}

// True when the interiors of A and B share a point (rectangles that only
// touch do not overlap).
bool Overlap(const TRect& A, const TRect& B) {
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// The device rectangle (whole units, rounded outwards) that holds the box
// X0, Y0 .. X1, Y1 of text space after the text's transformation M.
TRect DeviceBox(const cairo_matrix_t& M, double X0, double Y0, double X1, double Y1) {
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (auto [x, y] : {std::pair{X0, Y0}, {X1, Y0}, {X0, Y1}, {X1, Y1}}) {
        cairo_matrix_transform_point(&M, &x, &y);
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    auto whole = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
    return Rect(whole(std::floor(left)), whole(std::floor(top)), whole(std::ceil(right)), whole(std::ceil(bottom)));
}

// ---- The same input gives the same bytes

// The creation date a PDF records: from SOURCE_DATE_EPOCH (the reproducible
// builds convention) as PDF writes dates, "20261213004501" (UTC), or ""
// when it is not set or not a time: the document then records none.
std::string SourceDate() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!epoch || !*epoch) return {};
    char* end = nullptr;
    errno = 0;
    const long long seconds = std::strtoll(epoch, &end, 10);
    if (*end || errno || seconds < 0 || seconds > 253402300799LL) return {};  // up to the year 9999
    const time_t t = static_cast<time_t>(seconds);
    struct tm utc {};
    if (!gmtime_r(&t, &utc)) return {};
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &utc);
    return text;
}

// Cairo names an SVG document's groups after its surfaces' numbers, which
// count every surface the process made before: "surface16" in one run is
// "surface6" in another. Renumbers them by their first appearance.
std::string RenumberSurfaces(const std::string& Svg) {
    static constexpr std::string_view kWord = "surface";
    std::string out;
    out.reserve(Svg.size());
    std::unordered_map<std::string, int> numbers;
    size_t from = 0;
    for (size_t at = Svg.find(kWord); at != std::string::npos; at = Svg.find(kWord, at + 1)) {
        size_t digits = at + kWord.size();
        size_t end = digits;
        while (end < Svg.size() && std::isdigit(static_cast<unsigned char>(Svg[end]))) ++end;
        if (end == digits) continue;
        const auto [it, fresh] = numbers.emplace(Svg.substr(digits, end - digits), int(numbers.size()) + 1);
        out.append(Svg, from, digits - from);
        out += std::to_string(it->second);
        from = end;
        at = end - 1;
    }
    out.append(Svg, from, std::string::npos);
    return out;
}

bool Inside(const TRect& Inner, const TRect& Outer) {
    return Inner.Left >= Outer.Left && Inner.Right <= Outer.Right && Inner.Top >= Outer.Top &&
           Inner.Bottom <= Outer.Bottom;
}

}  // namespace

struct VectorCanvas::Impl {
    Format Kind = Format::PDF;
    std::string Path;
    AtomicFile File;  // appears under Path only when Finish commits it
    VectorCanvas::ByteSink Sink;  // in place of File when set
    bool Discard = false;  // closing without Finish: drop the output
    bool Finished = false;
    cairo_surface_t* Surface = nullptr;
    cairo_t* Cr = nullptr;
    std::unordered_map<std::string, cairo_font_face_t*> Faces;  // per face file
    std::string Error;

    // What the page holds, newest last: the place of each fill with its
    // colour, and of each text's ink. A barcode paints every space in the
    // background colour over its own background; such a fill changes no
    // point of the page, and leaving it out halves a document's operators
    // (and the time Cairo takes to write them).
    struct Mark {
        TRect Box;
        TColor Color;
        bool Fill;
    };
    std::vector<Mark> Marks;
    // How far back a fill looks for one that already covers it; older marks
    // are forgotten, which only costs a fill that could have been left out.
    static constexpr size_t kLookBack = 1024;

    // True when Box lies inside an earlier fill of Color and nothing drawn
    // since overlaps it.
    bool Covered(const TRect& Box, TColor Color) const {
        const size_t oldest = Marks.size() > kLookBack ? Marks.size() - kLookBack : 0;
        for (size_t i = Marks.size(); i-- > oldest;) {
            const Mark& m = Marks[i];
            if (!Overlap(m.Box, Box)) continue;
            return m.Fill && m.Color == Color && Inside(Box, m.Box);
        }
        return false;
    }

    void Remember(const TRect& Box, TColor Color, bool Fill) {
        if (Marks.size() >= 2 * kLookBack) Marks.erase(Marks.begin(), Marks.end() - kLookBack);
        Marks.push_back({Box, Color, Fill});
    }

    void Fail(std::string Message) {
        if (Error.empty()) Error = std::move(Message);
    }

    // Picks up a failure cairo or the output file reported since the last look.
    void Check() {
        if (!Error.empty()) return;
        if (!SinkError.empty()) Fail(SinkError);
        else if (!File.Error().empty()) Fail(File.Error());
        else if (Surface && cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS)
            Fail("cannot write " + Path + ": " + cairo_status_to_string(cairo_surface_status(Surface)));
        else if (Cr && cairo_status(Cr) != CAIRO_STATUS_SUCCESS)
            Fail("drawing on " + Path + " failed: " + cairo_status_to_string(cairo_status(Cr)));
    }

    // SVG: the whole document, renumbered when it is complete. PDF with a
    // source date: the last bytes written, where cairo's creation date may
    // still be cut in two.
    std::string Held;
    std::string Date;  // for a PDF's creation date; "" to record none
    static constexpr size_t kDateWindow = 64;

    std::string SinkError;
    double Inset = 0;  // units each filled rectangle is drawn smaller on each side

    // The document's bytes go to the file or the sink.
    bool Put(const void* Data, size_t Size) {
        if (!Sink) return File.Write(Data, Size);
        if (!SinkError.empty()) return false;
        if (Sink(Data, Size)) return true;
        SinkError = "cannot write " + Path;
        return false;
    }

    static cairo_status_t Write(void* Closure, const unsigned char* Data, unsigned int Length) {
        auto* self = static_cast<Impl*>(Closure);
        if (self->Discard) return CAIRO_STATUS_SUCCESS;
        if (self->Kind == Format::SVG || !self->Date.empty()) {
            self->Held.append(reinterpret_cast<const char*>(Data), Length);
            if (self->Kind == Format::SVG) return CAIRO_STATUS_SUCCESS;
            self->StampDate();
            if (self->Held.size() <= kDateWindow) return CAIRO_STATUS_SUCCESS;
            const size_t out = self->Held.size() - kDateWindow;
            const bool ok = self->Put(self->Held.data(), out);
            self->Held.erase(0, out);
            return ok ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
        }
        return self->Put(Data, Length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    }

    // Cairo writes the time of the run, "/CreationDate (D:20261213004501Z)";
    // the source date takes its place, digit for digit, so that no offset
    // in the document moves.
    void StampDate() {
        static constexpr std::string_view kKey = "/CreationDate (D:";
        const size_t at = Held.find(kKey);
        if (at == std::string::npos || Held.size() - at - kKey.size() < Date.size()) return;
        const size_t digits = at + kKey.size();
        if (std::all_of(Held.begin() + long(digits), Held.begin() + long(digits + Date.size()),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            Held.replace(digits, Date.size(), Date);
    }

    // The bytes held back, once cairo has written the whole document.
    void WriteHeld() {
        if (Discard || Held.empty()) return;
        const std::string out = Kind == Format::SVG ? RenumberSurfaces(Held) : Held;
        if (!Put(out.data(), out.size())) Fail(Sink ? SinkError : File.Error());
        Held.clear();
    }

    bool Open() {
        if (Sink || File.Open(Path)) return true;
        Fail(File.Error());
        return false;
    }

    // Ends the document. Keep: report failures and put the file in place
    // under Path; otherwise (or after any failure) the file is dropped.
    void Close(bool Keep) {
        if (Keep) Check();
        if (Cr) {
            cairo_destroy(Cr);
            Cr = nullptr;
        }
        if (Surface) {
            cairo_surface_finish(Surface);
            if (Keep) WriteHeld();
            if (Keep) Check();
            cairo_surface_destroy(Surface);
            Surface = nullptr;
        }
        for (auto& entry : Faces) cairo_font_face_destroy(entry.second);
        Faces.clear();
        if (Keep && Error.empty() && !Sink && !File.Commit()) Fail(File.Error());
        File.Discard();
        Finished = true;
    }

    // One cairo face per face file; cairo opens and owns the FreeType face.
    cairo_font_face_t* FaceFor(const std::string& FacePath) {
        auto it = Faces.find(FacePath);
        if (it != Faces.end()) return it->second;
        FcPattern* pattern = FcPatternCreate();
        if (FacePath.empty()) {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        } else {
            FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(FacePath.c_str()));
            FcPatternAddInteger(pattern, FC_INDEX, 0);
        }
        cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
        FcPatternDestroy(pattern);
        Faces.emplace(FacePath, face);
        return face;
    }
};

VectorCanvas::VectorCanvas(Format Kind, const std::string& Path, int Width, int Height, double PointsPerUnit)
    : d(std::make_unique<Impl>()), FWidth(Width), FHeight(Height) {
    d->Kind = Kind;
    d->Path = Path;
    Start(Width, Height, PointsPerUnit);
}

VectorCanvas::VectorCanvas(Format Kind, ByteSink Sink, const std::string& Name, int Width, int Height,
                           double PointsPerUnit)
    : d(std::make_unique<Impl>()), FWidth(Width), FHeight(Height) {
    d->Kind = Kind;
    d->Path = Name;
    d->Sink = std::move(Sink);
    Start(Width, Height, PointsPerUnit);
}

void VectorCanvas::Start(int Width, int Height, double PointsPerUnit) {
    const std::string& Path = d->Path;
    const Format Kind = d->Kind;
    if (Width <= 0 || Height <= 0 || !(PointsPerUnit > 0)) {
        d->Fail("cannot write " + Path + ": invalid size " + std::to_string(Width) + " x " + std::to_string(Height));
        d->Finished = true;
        return;
    }
    if (!d->Open()) {
        d->Finished = true;
        return;
    }
    if (Kind == Format::PDF) {
        d->Surface =
            cairo_pdf_surface_create_for_stream(&Impl::Write, d.get(), Width * PointsPerUnit, Height * PointsPerUnit);
        // No date but the source date: the same pages give the same bytes.
        d->Date = SourceDate();
        if (d->Date.empty()) cairo_pdf_surface_set_metadata(d->Surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
    } else if (PointsPerUnit == 1.0) {
        d->Surface = cairo_svg_surface_create_for_stream(&Impl::Write, d.get(), Width, Height);
        // One canvas unit is one px in the document's width and height.
        cairo_svg_surface_set_document_unit(d->Surface, CAIRO_SVG_UNIT_PX);
    } else {
        // A scaled document is sized in millimetres: cairo writes the numbers
        // it is given with the unit's name, so the page is given in them.
        constexpr double kMmPerPoint = 25.4 / 72;
        PointsPerUnit *= kMmPerPoint;
        d->Surface =
            cairo_svg_surface_create_for_stream(&Impl::Write, d.get(), Width * PointsPerUnit, Height * PointsPerUnit);
        cairo_svg_surface_set_document_unit(d->Surface, CAIRO_SVG_UNIT_MM);
    }
    d->Cr = cairo_create(d->Surface);
    cairo_scale(d->Cr, PointsPerUnit, PointsPerUnit);
    // Rectangles lie on whole units; no fractional coverage at their edges.
    cairo_set_antialias(d->Cr, CAIRO_ANTIALIAS_NONE);
    d->Check();
    if (!d->Error.empty()) d->Close(false);
}

// Without Finish the document is abandoned: nothing appears under Path.
VectorCanvas::~VectorCanvas() {
    if (!d->Finished) {
        d->Discard = true;
        d->Close(false);
    }
}

bool VectorCanvas::Ok() const {
    d->Check();
    return d->Error.empty();
}

const std::string& VectorCanvas::Error() const {
    d->Check();
    return d->Error;
}

void VectorCanvas::SetFillInset(double Units) { d->Inset = Units; }

void VectorCanvas::SetOrigin(int X, int Y) {
    if (d->Cr) cairo_translate(d->Cr, X, Y);
}

void VectorCanvas::NewPage() {
    // An SVG document holds a single picture: drawing simply continues on it.
    if (d->Cr && d->Kind == Format::PDF) {
        cairo_show_page(d->Cr);
        d->Marks.clear();  // a blank page
    }
}

bool VectorCanvas::Finish() {
    if (!d->Finished) d->Close(true);
    return d->Error.empty();
}

void VectorCanvas::DoFillRect(const TRect& R, TColor Color) {
    if (!d->Cr || R.Right <= R.Left || R.Bottom <= R.Top || d->Covered(R, Color)) return;
    SetSource(d->Cr, Color);
    const double inset = d->Inset;
    cairo_rectangle(d->Cr, R.Left + inset, R.Top + inset, double(R.Right) - R.Left - 2 * inset,
                    double(R.Bottom) - R.Top - 2 * inset);
    cairo_fill(d->Cr);
    d->Remember(R, Color, true);
}

void VectorCanvas::DoTextOut(int X, int Y, const std::string& Text, const LOGFONT& Font, TColor TextColor,
                             bool Opaque, TColor BackColor) {
    if (!d->Cr || Text.empty()) return;
    cairo_t* cr = d->Cr;
    FontEngine& engine = FontEngine::ForThisThread();
    const TTextMetrics metrics = engine.Metrics(Font);
    const int width = engine.TextWidth(Font, Text);

    // Text space: x along the text, y down the cell, origin at the cell's
    // top-left corner. The reference is pixel (X, Y); the cell's top-left
    // corner is that pixel's corner which the turn brings there, so a quarter
    // turn counter-clockwise puts the cell over columns X .. X + height - 1
    // and rows Y - width + 1 .. Y, the text starting on row Y.
    const int tenths = ((Font.lfEscapement % 3600) + 3600) % 3600;
    double c, s;
    switch (tenths) {  // exact quarter turns keep the document's numbers whole
        case 0: c = 1, s = 0; break;
        case 900: c = 0, s = 1; break;
        case 1800: c = -1, s = 0; break;
        case 2700: c = 0, s = -1; break;
        default:
            c = std::cos(tenths * std::numbers::pi / 1800);
            s = std::sin(tenths * std::numbers::pi / 1800);
    }
    // Counter-clockwise on screen is clockwise in y-down coordinates.
    cairo_matrix_t m;
    cairo_matrix_init(&m, c, -s, s, c, X + 0.5 - 0.5 * (c + s), Y + 0.5 + 0.5 * (s - c));

    cairo_save(cr);
    cairo_transform(cr, &m);
    if (Opaque && width > 0 && metrics.Height() > 0) {
        // A cell turned by quarter turns covers whole units: it is a fill
        // like any other and is left out when it changes nothing.
        const TRect cell = DeviceBox(m, 0, 0, width, metrics.Height());
        const bool square = tenths % 900 == 0;
        if (!square || !d->Covered(cell, BackColor)) {
            SetSource(cr, BackColor);
            cairo_rectangle(cr, 0, 0, width, metrics.Height());
            cairo_fill(cr);
            // A cell at another angle is marked as ink: nothing counts as covered by it.
            d->Remember(cell, BackColor, square);
        }
    }

    cairo_set_font_face(cr, d->FaceFor(engine.FacePath(Font)));
    cairo_set_font_size(cr, engine.PixelSize(Font));
    SetSource(cr, TextColor);

    const std::string utf8 = Cp1252ToUtf8(Text);
    cairo_glyph_t* glyphs = nullptr;
    int glyphCount = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int clusterCount = 0;
    cairo_text_cluster_flags_t flags{};
    if (cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr), 0, metrics.Ascent, utf8.data(), int(utf8.size()),
                                         &glyphs, &glyphCount, &clusters, &clusterCount,
                                         &flags) == CAIRO_STATUS_SUCCESS) {
        // One glyph per character: place each where the font engine's advances
        // put it, so the text fills exactly the cell that TextWidth measured.
        if (glyphCount == int(Text.size())) {
            std::string one(1, ' ');
            for (int i = 0, x = 0; i < glyphCount; ++i) {
                glyphs[i].x = x;
                one[0] = Text[size_t(i)];
                x += engine.TextWidth(Font, one);
            }
        }
        cairo_show_text_glyphs(cr, utf8.data(), int(utf8.size()), glyphs, glyphCount, clusters, clusterCount, flags);
        // The ink, a unit wider on every side for the rasteriser's rounding.
        cairo_text_extents_t ink;
        cairo_scaled_font_glyph_extents(cairo_get_scaled_font(cr), glyphs, glyphCount, &ink);
        if (ink.width > 0 && ink.height > 0) {
            TRect box = DeviceBox(m, ink.x_bearing, ink.y_bearing, ink.x_bearing + ink.width,
                                  ink.y_bearing + ink.height);
            d->Remember(Rect(box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1), TextColor, false);
        }
    }
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
    cairo_restore(cr);
}

}  // namespace kdx
