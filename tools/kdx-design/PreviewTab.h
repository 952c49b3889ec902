#pragma once
// The preview page of kdx-design: the report run over its data (or over
// sample records) with the band engine, its pages shown one at a time with
// zoom and page navigation, and beside them every record a barcode refused
// with the message.

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/classes/Classes.h"

class QComboBox;
class QLabel;
class QListWidget;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace kdx::design {

class PreviewTab : public QWidget {
    Q_OBJECT

public:
    // Root: the form being designed (not owned); Path gives the file it is
    // saved as ("" before its first save), where relative databases are.
    PreviewTab(TComponent& Root, std::function<std::string()> Path, QWidget* parent = nullptr);

    // Runs the report again and shows its first page.
    void run();
    // At most this many records of the data, or this many sample records
    // where there is no data (0: all records, ten samples); runs again when
    // shown.
    void setRecords(int Records);
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    int page() const { return m_page; }  // from 0
    void showPage(int Index);
    void nextPage() { showPage(m_page + 1); }
    void previousPage() { showPage(m_page - 1); }
    // Percent of true size at the screen's resolution; 0 fits the page to the view.
    void setZoom(int Percent);
    int zoom() const { return m_zoom; }
    QImage pageImage(int Index) const { return m_pages.at(static_cast<size_t>(Index)); }
    // "record 3: Ean: ..." for every refusal, then the error that stopped the run.
    QStringList refusals() const;
    QString pageText() const;
    QString sourceText() const;
    // The picture the view shows now.
    QImage shownImage() const;
    // Writes every page as PNG; "{page}" in Pattern is the page's number.
    bool savePages(const std::string& Pattern, std::string& Error) const;

protected:
    // Runs the report: the form may have changed while the page was hidden.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updatePage();

    TComponent& m_root;
    std::function<std::string()> m_path;
    std::vector<QImage> m_pages;
    int m_page = 0;
    int m_zoom = 0;
    int m_records = 0;
    QComboBox* m_zoomBox = nullptr;
    QSpinBox* m_recordsBox = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_pageText = nullptr;
    QLabel* m_source = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_view = nullptr;
    QListWidget* m_refusals = nullptr;
};

}  // namespace kdx::design
