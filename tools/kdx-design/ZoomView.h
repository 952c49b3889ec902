#pragma once
// The design view at a zoom: the widget that shows a form's components (at
// 96 pixels per inch, where a report's millimetres are their true size)
// stands in a graphics scene, so the whole of it, mouse included, scales by
// the zoom; rulers in millimetres run along the top and the left.
//
// The rulers count from origins the window gives: along the top from the
// left edge of what is laid out (a band's left, a form's client area), along
// the left from the top of each band anew (a form: one stretch from its top).

#include <QGraphicsView>
#include <QRectF>
#include <functional>
#include <vector>

class QGraphicsProxyWidget;

namespace kdx::design {

class Ruler;

class ZoomView : public QGraphicsView {
    Q_OBJECT

public:
    // A stretch of the content that a ruler counts in millimetres from its
    // start, in the content widget's (unzoomed) pixels.
    struct Stretch {
        int Start = 0, Length = 0;
    };
    using Stretches = std::function<std::vector<Stretch>()>;

    static constexpr double kLeastZoom = 0.5, kMostZoom = 4.0;

    explicit ZoomView(QWidget* Parent = nullptr);

    // Shows Content (owned from now on; the one before is deleted).
    void setContent(QWidget* Content);
    // Deletes the content now.
    void clearContent();
    QWidget* content() const;

    // The zoom (1: 100 %), kept between 50 and 400 %.
    double zoom() const { return m_zoom; }
    void setZoom(double Factor);
    // The zoom at which the whole content fits the view (within the limits).
    double fitZoom() const;

    void setStretches(Stretches Across, Stretches Down);
    // Where a rectangle of the content shows in the view's viewport, in pixels.
    QRect shownRect(const QRect& ContentRect) const;

signals:
    void zoomChanged(double Factor);

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int DX, int DY) override;

private:
    void placeRulers();

    QGraphicsProxyWidget* m_proxy = nullptr;
    Ruler* m_top = nullptr;
    Ruler* m_left = nullptr;
    double m_zoom = 1.0;
};

}  // namespace kdx::design
