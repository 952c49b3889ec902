/*
 * Implements the graphics layer: published type information for colours, font styles and charsets,
 * face-name handling of the logical font record, change notification for brush, pen and font, the
 * default drawing of TCanvas, and the drawing-API calls on a canvas handle. A TFont keeps its
 * attributes and builds an immutable LOGFONT handle only when asked for, dropping it whenever an
 * attribute that belongs to the record changes. TCanvas resolves brush, pen, font and background
 * mode, then passes plain values and that record to the virtual surface hooks of derived canvases.
 */
#include "platform/graphics/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/classes/TypInfo.h"
#include "platform/graphics/FontEngine.h"

namespace kdx {

// ---- Type information

namespace {
// Names the sixteen basic colours and clWindowText for published colour properties; any other
// value is read and written as a plain integer.
constinit const TIdentMapEntry kColorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"},     {clOlive, "clOlive"},
    {clNavy, "clNavy"},   {clPurple, "clPurple"}, {clTeal, "clTeal"},       {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"},     {clLime, "clLime"},       {clYellow, "clYellow"},
    {clBlue, "clBlue"},   {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"},     {clWhite, "clWhite"},
    {clWindowText, "clWindowText"},
};
constinit const std::string_view kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constinit const TIdentMapEntry kCharsetNames[] = {
    {ANSI_CHARSET, "ANSI_CHARSET"}, {DEFAULT_CHARSET, "DEFAULT_CHARSET"}, {2, "SYMBOL_CHARSET"}};
}  // namespace

constinit const TTypeInfo ColorTypeInfo{TTypeKind::tkInteger, "TColor", {}, kColorNames};
constinit const TTypeInfo FontStylesTypeInfo{TTypeKind::tkSet, "TFontStyles", kFontStyleNames};
// Charsets are bounded to 0 to 255, the range of the uint8_t they set.
constinit const TTypeInfo FontCharsetTypeInfo{TTypeKind::tkInteger, "TFontCharset", {}, kCharsetNames, 0, 255};

// ---- LOGFONT

std::string LOGFONT::FaceName() const {
    // strnlen stops at the array end, so a name filling all 32 bytes with no terminator still
    // yields at most 32 characters.
    return std::string(lfFaceName.data(), strnlen(lfFaceName.data(), lfFaceName.size()));
}

void LOGFONT::SetFaceName(std::string_view name) {
    // Clearing first removes the tail of a longer previous name; copying at most LF_FACESIZE - 1
    // bytes keeps the last byte a terminator, so a 40-character name keeps its first 31.
    lfFaceName.fill('\0');
    std::memcpy(lfFaceName.data(), name.data(), std::min<size_t>(name.size(), LF_FACESIZE - 1));
}

// ---- Brush and pen

namespace {
void Notify(const TNotifyEvent& Event, TObject* Sender) {
    if (Event) Event(Sender);
}
}  // namespace

void TBrush::SetStyle(TBrushStyle Value) {
    // Changed also tells the owning canvas, which resets its background mode: bsSolid makes text
    // opaque, bsClear transparent.
    if (FStyle == Value) return;
    FStyle = Value;
    Changed();
}

void TPen::SetColor(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;
    // Pen changes only raise OnChange; the canvas reads the pen each time it draws.
    Notify(OnChange, this);
}

void TPen::SetWidth(int Value) {
    if (FWidth == Value) return;
    FWidth = Value;
    Notify(OnChange, this);
}

// ---- Font

namespace {
// MulDiv of the drawing API: a * b / c rounded to nearest, halves away from
// 0; results beyond the int range are held at its ends (never INT_MIN, so
// that the result can be negated).
int MulDiv(int a, int b, int c) {
    // The product is formed in 64 bits so that two ints cannot overflow before the division.
    const long long n = static_cast<long long>(a) * b;
    // (2|n| + c) / 2c is |n|/c plus one half, truncated; with a = -11, b = 72, c = 96 it gives
    // (1584 + 96) / 192 = 8.
    const long long q = (std::llabs(n) * 2 + c) / (2LL * c);
    constexpr long long kMax = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(n < 0 ? -q : q, -kMax, kMax));
}

// 1048576 * 72 / 96 = 786432 points, the size whose height at 96 pixels per inch is the largest
// accepted.
constexpr int64_t kMaxFontPoints = kMaxDrawingPixels * 72 / TFont::DefaultPixelsPerInch;
constinit const TTypeInfo kFontHeightInfo{TTypeKind::tkInteger, "Integer", {}, {}, -kMaxDrawingPixels,
                                          kMaxDrawingPixels};
constinit const TTypeInfo kFontSizeInfo{TTypeKind::tkInteger, "Integer", {}, {}, -kMaxFontPoints, kMaxFontPoints};

// Size is NotStored, so a stored form keeps only Height and Size follows from it on reading.
constinit const TPropInfo kFontProperties[] = {
    Published<&TFont::Charset, &TFont::SetCharset>("Charset", FontCharsetTypeInfo),
    Published<&TFont::Color, &TFont::SetColor>("Color", ColorTypeInfo),
    Published<&TFont::Height, &TFont::SetHeight>("Height", kFontHeightInfo),
    Published<&TFont::Name, &TFont::SetName>("Name", StringTypeInfo),
    NotStored(Published<&TFont::Size, &TFont::SetSize>("Size", kFontSizeInfo)),
    Published<&TFont::Style, &TFont::SetStyle>("Style", FontStylesTypeInfo),
};
}  // namespace

constinit const TClassInfo TFont::ClassInfo =
    PersistentClassInfo<TFont>("TFont", TPersistent::ClassInfo, kFontProperties);

TFont::TFont() = default;

// With the default height -11 at 96 pixels per inch, MulDiv gives -8 and Size returns 8.
int TFont::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }

// SetSize(8) at 96 pixels per inch gives MulDiv(8, 96, 72) = 11, so Height -11, which reads back
// as Size 8.
void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, FPixelsPerInch, 72)); }

void TFont::SetName(const std::string& Value) {
    // An unchanged value still goes through Changed while a handle is installed, so setting any
    // record attribute drops an installed font such as a rotated one.
    if (FName == Value && !FHandleInstalled) return;
    FName = Value;
    Changed();
}

void TFont::SetHeight(int Value) {
    if (FHeight == Value && !FHandleInstalled) return;
    FHeight = Value;
    Changed();
}

void TFont::SetStyle(TFontStyles Value) {
    if (FStyle == Value && !FHandleInstalled) return;
    FStyle = Value;
    Changed();
}

void TFont::SetColor(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;  // the colour is not part of the font object
    Notify(OnChange, this);
}

void TFont::SetCharset(uint8_t Value) {
    if (FCharset == Value && !FHandleInstalled) return;
    FCharset = Value;
    Changed();
}

const HFONT& TFont::Handle() const {
    // Built on first use and kept until Changed resets it; FHandle is mutable so this const
    // accessor can fill the cache.
    if (!FHandle) {
        LOGFONT lf;
        lf.lfHeight = FHeight;
        lf.lfWeight = (FStyle & fsBold) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (FStyle & fsItalic) ? 1 : 0;
        lf.lfUnderline = (FStyle & fsUnderline) ? 1 : 0;
        lf.lfStrikeOut = (FStyle & fsStrikeOut) ? 1 : 0;
        lf.lfCharSet = FCharset;
        lf.SetFaceName(FName);
        // Escapement, width and the other fields keep their LOGFONT defaults, so a built font is
        // never rotated.
        FHandle = std::make_shared<const LOGFONT>(lf);
    }
    return FHandle;
}

void TFont::SetHandle(HFONT Value) {
    // An empty Value clears the installed flag, so the next Handle call builds from the attributes
    // again; the attributes themselves stay as they were.
    FHandle = std::move(Value);
    FHandleInstalled = static_cast<bool>(FHandle);
    Notify(OnChange, this);
}

void TFont::Assign(const TFont& Source) {
    if (&Source == this) return;
    FName = Source.FName;
    FHeight = Source.FHeight;
    FStyle = Source.FStyle;
    FColor = Source.FColor;
    FCharset = Source.FCharset;
    FPixelsPerInch = Source.FPixelsPerInch;
    // The font object is immutable, so both fonts can share Source's (built
    // now if need be); this keeps a drawing that assigns its font every
    // time from building a new object every time.
    if (const HFONT& h = Source.Handle(); FHandle != h) FHandle = h;
    // A handle installed on Source stays installed here; a handle Source merely built is shared
    // but counts as cached.
    FHandleInstalled = Source.FHandleInstalled;
    Notify(OnChange, this);
}

void TFont::Changed() {
    FHandle.reset();
    FHandleInstalled = false;
    Notify(OnChange, this);
}

// ---- Canvas

TCanvas::TCanvas() { Brush.FCanvas = this; }

TCanvas::~TCanvas() = default;

// Goes through the virtual hook so a surface can draw rectangles its own way; the default calls
// DoFillRect directly, bypassing FillRect and its DidFillRect.
void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) { DoRectangle(X1, Y1, X2, Y2); }

void TCanvas::DoRectangle(int X1, int Y1, int X2, int Y2) {
    // Corners are ordered first, so Rectangle(10, 5, 0, 0) draws the same as Rectangle(0, 0, 10,
    // 5).
    if (X2 < X1) std::swap(X1, X2);
    if (Y2 < Y1) std::swap(Y1, Y2);
    // The outline lies inside the rectangle: Pen.Width pixels (0 counts as 1).
    const int w = std::max(1, Pen.Width());
    // A clear brush leaves the interior untouched; the outline is drawn with the pen either way.
    if (Brush.Style() == TBrushStyle::bsSolid)
        DoFillRect(Rect(X1 + w, Y1 + w, X2 - w, Y2 - w), Brush.Color());
    const TColor p = Pen.Color();
    // Top, bottom, left and right bands: for 0, 0, 10, 5 with width 2 they are (0,0,10,2),
    // (0,3,10,5), (0,2,2,3) and (8,2,10,3), and the interior is (2,2,8,3).
    DoFillRect(Rect(X1, Y1, X2, std::min(Y2, Y1 + w)), p);
    DoFillRect(Rect(X1, std::max(Y1, Y2 - w), X2, Y2), p);
    DoFillRect(Rect(X1, Y1 + w, std::min(X2, X1 + w), Y2 - w), p);
    DoFillRect(Rect(std::max(X1, X2 - w), Y1 + w, X2, Y2 - w), p);
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
    // The cell is filled with the brush colour when the background mode, set by SetBkMode or by
    // the brush style, is OPAQUE.
    DoTextOut(X, Y, Text, *Font.Handle(), Font.Color(), FBkMode == OPAQUE, Brush.Color());
}

int TCanvas::TextWidth(const std::string& Text) { return DoTextWidth(Text, *Font.Handle()); }

// The result is the font's cell height and is the same for any text.
int TCanvas::TextHeight(const std::string&) { return DoTextMetrics(*Font.Handle()).Height(); }

// The base canvas draws no text; surfaces that show text override this.
void TCanvas::DoTextOut(int, int, const std::string&, const LOGFONT&, TColor, bool, TColor) {}

int TCanvas::DoTextWidth(const std::string& Text, const LOGFONT& Font) {
    return FontEngine::ForThisThread().TextWidth(Font, Text);
}

TTextMetrics TCanvas::DoTextMetrics(const LOGFONT& Font) { return FontEngine::ForThisThread().Metrics(Font); }

// ---- Drawing-API calls

unsigned SetTextAlign(HDC DC, unsigned Flags) {
    // Each device-context setter stores the new value, tells its DidSet hook so a recording
    // surface can keep the call, and returns the old value.
    const unsigned old = DC->FTextAlign;
    DC->FTextAlign = Flags;
    DC->DidSetTextAlign(Flags);
    return old;
}

int SetBkMode(HDC DC, int Mode) {
    const int old = DC->FBkMode;
    DC->FBkMode = Mode;
    DC->DidSetBkMode(Mode);
    return old;
}

int GetObject(const HFONT& Font, int Size, void* Buffer) {
    // For a non-null font, a non-null buffer and a positive size, copies at most sizeof(LOGFONT),
    // 60 bytes, so a smaller buffer receives the front of the record.
    if (!Font || !Buffer || Size <= 0) return 0;
    const int n = std::min<int>(Size, sizeof(LOGFONT));
    std::memcpy(Buffer, Font.get(), n);
    return n;
}

HFONT CreateFontIndirect(const LOGFONT& Font) {
    // Font objects are immutable, so an equal one made recently on this
    // thread is handed out again (turning the text of every vertical drawing
    // would otherwise allocate each time).
    constexpr size_t kRecent = 8;
    // Each thread keeps its own eight recent fonts; a lookup compares whole records with
    // operator==.
    thread_local std::array<HFONT, kRecent> recent;
    thread_local size_t next = 0;
    for (const HFONT& f : recent)
        if (f && *f == Font) return f;
    HFONT f = std::make_shared<const LOGFONT>(Font);
    // Slots are overwritten in turn, so the ninth distinct font replaces the first.
    recent[next] = f;
    next = (next + 1) % kRecent;
    return f;
}

}  // namespace kdx
