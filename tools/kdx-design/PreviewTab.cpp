/*
 * Runs a report preview and shows its pages in a tab. run calls RunPreview with the root, the path
 * fetched from m_path at each run, and the record limit. It copies each page into a QImage, fills
 * the refusals list and sets the source line. updatePage redraws the current page at the chosen
 * zoom and updates the page label and arrow buttons; it is called after every run, page or zoom
 * change, and on resize while fitting. The tab runs itself when shown, and when the record count
 * changes while it is visible. savePages writes the kept images as PNG files.
 */
#include "tools/kdx-design/PreviewTab.h"

#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/surfaces/AtomicFile.h"
#include "tools/kdx-design/PreviewRun.h"

namespace kdx::design {

namespace {
// Zoom percents offered after Fit; setZoom clamps any other percent to the first and last of
// these.
constexpr int kZooms[] = {50, 75, 100, 150, 200, 300, 400};
// The refusal list's width in the splitter's first sizes; the side never gets narrower than half
// of it.
constexpr int kRefusalsWidth = 260;

// A message on one line of the list.
QString OneLine(const std::string& Text) { return QString::fromStdString(Text).simplified(); }
}  // namespace

PreviewTab::PreviewTab(TComponent& Root, std::function<std::string()> Path, QWidget* parent)
    : QWidget(parent), m_root(Root), m_path(std::move(Path)) {
    auto* bar = new QHBoxLayout;
    auto* refresh = new QPushButton(tr("&Run"), this);
    refresh->setToolTip(tr("Run the report again"));
    connect(refresh, &QPushButton::clicked, this, [this] { run(); });
    bar->addWidget(refresh);
    bar->addWidget(new QLabel(tr("Records:"), this));
    m_recordsBox = new QSpinBox(this);
    m_recordsBox->setRange(0, 100000);
    // At 0 the box shows "all": every record of the data, or ten sample records when there is
    // none.
    m_recordsBox->setSpecialValueText(tr("all"));
    m_recordsBox->setToolTip(tr("At most this many records, or this many sample records without data"));
    // Only a finished edit reruns the report, not each value typed on the way.
    connect(m_recordsBox, &QSpinBox::editingFinished, this, [this] { setRecords(m_recordsBox->value()); });
    bar->addWidget(m_recordsBox);
    bar->addWidget(new QLabel(tr("Zoom:"), this));
    m_zoomBox = new QComboBox(this);
    // Item data 0 stands for Fit, which setZoom keeps as 0.
    m_zoomBox->addItem(tr("Fit"), 0);
    for (int z : kZooms) m_zoomBox->addItem(QStringLiteral("%1 %").arg(z), z);
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) { setZoom(m_zoomBox->itemData(i).toInt()); });
    bar->addWidget(m_zoomBox);
    m_previous = new QToolButton(this);
    m_previous->setArrowType(Qt::LeftArrow);
    m_previous->setToolTip(tr("Previous page"));
    connect(m_previous, &QToolButton::clicked, this, [this] { previousPage(); });
    m_next = new QToolButton(this);
    m_next->setArrowType(Qt::RightArrow);
    m_next->setToolTip(tr("Next page"));
    connect(m_next, &QToolButton::clicked, this, [this] { nextPage(); });
    m_pageText = new QLabel(this);
    bar->addWidget(m_previous);
    bar->addWidget(m_pageText);
    bar->addWidget(m_next);
    bar->addStretch(1);

    auto* splitter = new QSplitter(this);
    m_scroll = new QScrollArea(splitter);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // The label is the scroll area's widget; updatePage sets its pixmap and resizes it to the
    // scaled page.
    m_view = new QLabel;
    m_scroll->setWidget(m_view);
    auto* side = new QWidget(splitter);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(new QLabel(tr("Refused records:"), side));
    m_refusals = new QListWidget(side);
    m_refusals->setWordWrap(true);
    sideLayout->addWidget(m_refusals);
    side->setMinimumWidth(kRefusalsWidth / 2);
    splitter->addWidget(m_scroll);
    splitter->addWidget(side);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({600, kRefusalsWidth});

    m_source = new QLabel(this);
    m_source->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_source);
    // Starts with no pages: both arrows are disabled and "no pages" is shown.
    updatePage();
}

void PreviewTab::run() {
    const PreviewResult result = RunPreview(m_root, m_path(), m_records);
    m_pages.clear();
    for (const PreviewPage& p : result.Pages)
        m_pages.push_back(QImage(p.Rgb.data(), p.Width, p.Height, p.Width * 3, QImage::Format_RGB888).copy());
    m_refusals->clear();
    for (const PreviewRefusal& r : result.Refusals)
        m_refusals->addItem((r.Record > 0 ? QStringLiteral("record %1: ").arg(r.Record) : QString()) +
                            OneLine(r.Message));
    if (!result.Error.empty()) {
        // The run's error goes last, in dark red; the pages printed before it are still shown.
        auto* item = new QListWidgetItem(OneLine(result.Error), m_refusals);
        item->setForeground(Qt::darkRed);
    }
    m_source->setText(tr("Previewing %1").arg(QString::fromStdString(result.Source)));
    // Each run starts again at the first page.
    m_page = 0;
    updatePage();
}

void PreviewTab::setRecords(int Records) {
    m_records = std::max(0, Records);
    // The box is set only when it differs, as after a call from code or a negative value clamped
    // to 0.
    if (m_recordsBox->value() != m_records) m_recordsBox->setValue(m_records);
    // A hidden preview runs when it is shown.
    if (isVisible()) run();
}

void PreviewTab::showPage(int Index) {
    if (m_pages.empty()) return;
    // Clamped into the pages: index 7 with 3 pages shows the third page.
    m_page = std::clamp(Index, 0, pageCount() - 1);
    updatePage();
}

void PreviewTab::setZoom(int Percent) {
    // Zero or negative means Fit; other values are clamped, so 30 becomes 50 and 500 becomes 400.
    // A value missing from the list, such as 120, finds no item, and the box keeps its current
    // entry.
    m_zoom = Percent <= 0 ? 0 : std::clamp(Percent, kZooms[0], kZooms[std::size(kZooms) - 1]);
    const int at = m_zoomBox->findData(m_zoom);
    if (at >= 0) m_zoomBox->setCurrentIndex(at);
    updatePage();
}

QStringList PreviewTab::refusals() const {
    QStringList list;
    for (int i = 0; i < m_refusals->count(); ++i) list << m_refusals->item(i)->text();
    return list;
}

QString PreviewTab::pageText() const { return m_pageText->text(); }

QString PreviewTab::sourceText() const { return m_source->text(); }

QImage PreviewTab::shownImage() const { return m_view->pixmap().toImage(); }

void PreviewTab::updatePage() {
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < pageCount());
    if (m_pages.empty()) {
        m_pageText->setText(tr("no pages"));
        m_view->clear();
        m_view->adjustSize();
        return;
    }
    m_pageText->setText(tr("Page %1 of %2").arg(m_page + 1).arg(pageCount()));
    const QImage& page = m_pages[static_cast<size_t>(m_page)];
    QSize size = page.size() * (m_zoom / 100.0);
    // Fit scales to the viewport minus 4 pixels, keeping the aspect ratio: a 1000x1400 page in a
    // 604x704 viewport fits 600x700 and becomes 500x700.
    if (m_zoom == 0) size = page.size().scaled(m_scroll->maximumViewportSize() - QSize(4, 4), Qt::KeepAspectRatio);
    // At least 1x1, so an empty viewport never asks for an empty scaled image.
    size = size.expandedTo(QSize(1, 1));
    // Down-scaled pages are smoothed to stay readable; enlarged ones keep their pixels.
    const auto mode = size.width() < page.width() ? Qt::SmoothTransformation : Qt::FastTransformation;
    // The page is scaled only when the size differs; at 100 % it is shown as it is.
    m_view->setPixmap(QPixmap::fromImage(size == page.size() ? page : page.scaled(size, Qt::IgnoreAspectRatio, mode)));
    m_view->adjustSize();
}

bool PreviewTab::savePages(const std::string& Pattern, std::string& Error) const {
    // With several pages, the pattern must hold {page}, or every page would go to the same file.
    if (m_pages.size() > 1 && Pattern.find("{page}") == std::string::npos) {
        Error = "the preview has " + std::to_string(m_pages.size()) + " pages: put {page} in the file name '" +
                Pattern + "'";
        return false;
    }
    for (size_t i = 0; i < m_pages.size(); ++i) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // {page} becomes the page number counted from 1: "label-{page}.png" gives label-1.png,
        // label-2.png and so on.
        const std::string path = QString::fromStdString(Pattern)
                                     .replace(QStringLiteral("{page}"), QString::number(i + 1))
                                     .toStdString();
        AtomicFile file;
        if (!m_pages[i].save(&buffer, "PNG")) {
            Error = path + ": cannot encode the page";
            return false;
        }
        // Each page is written and committed through AtomicFile; a failure stops at that page, and
        // the files already written stay.
        if (!file.Open(path) || !file.Write(bytes.constData(), static_cast<size_t>(bytes.size())) || !file.Commit()) {
            Error = file.Error();
            return false;
        }
    }
    return true;
}

void PreviewTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs each time the tab is shown, so a change made while it was hidden takes effect here.
    run();
}

void PreviewTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only Fit depends on the viewport's size, so other zooms need no redraw.
    if (m_zoom == 0) updatePage();
}

}  // namespace kdx::design
