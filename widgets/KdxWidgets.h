#pragma once
// The barcode widgets for Qt applications and Qt Designer: the barcode
// control (TKordix) and the report barcode (TQRKordix), each owned by a
// widget that shows it through KdxControlHost. The settings (Code), the
// colours and the font are Qt properties, so that Designer's property
// editor shows them and a .ui file stores them; every change repaints the
// component at once. The data (caption) is the user property, so that
// QDataWidgetMapper binds it to a model's column like any other widget.
//
// A refused drawing (data the symbology cannot encode, text with no
// Windows-1252 form) shows its message in the widget instead of bars and
// is signalled by drawingRefused; an application gets no modal box.

#include <QColor>
#include <QFont>
#include <QString>
#include <memory>

#include "platform/qt/KdxControlHost.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {
class TCode;
class TCustomControl;
class TFont;
class TKordix;
class TQRKordix;
}  // namespace kdx

// What both widgets share: the settings, colours and font as properties.
// The font is QWidget's own font property: setting it (in code, in
// Designer, through a parent's font) sets the barcode's font.
class KdxBarcodeWidget : public kdx::qt::KdxControlHost {
    Q_OBJECT
    Q_PROPERTY(Symbology symbology READ symbology WRITE setSymbology)
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY captionChanged USER true)
    Q_PROPERTY(Density density READ density WRITE setDensity)
    Q_PROPERTY(Direction direction READ direction WRITE setDirection)
    Q_PROPERTY(TextAlignment textAlignment READ textAlignment WRITE setTextAlignment)
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(bool border READ border WRITE setBorder)
    Q_PROPERTY(bool controlChars READ controlChars WRITE setControlChars)
    Q_PROPERTY(bool showCtrlsChars READ showCtrlsChars WRITE setShowCtrlsChars)
    Q_PROPERTY(bool textOn READ textOn WRITE setTextOn)
    Q_PROPERTY(bool transparent READ transparent WRITE setTransparent)
    Q_PROPERTY(bool textAutosize READ textAutosize WRITE setTextAutosize)
    Q_PROPERTY(QColor barColor READ barColor WRITE setBarColor)
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor)

public:
    // The values of the settings' enumerations, with their names and ordinals.
    enum Symbology {
        Code_39, Code_93, Code_128, ITF, Industrial, IATA, Codabar,
        EAN_13, EAN_8, EAN_13_2AddOn, EAN_13_5AddOn, UPC_A, POSTNET,
    };
    Q_ENUM(Symbology)
    enum Density { High, Medium, Low };
    Q_ENUM(Density)
    enum Direction { Horizontal, Vertical };
    Q_ENUM(Direction)
    enum TextAlignment { txLeft, txDensity };
    Q_ENUM(TextAlignment)

    ~KdxBarcodeWidget() override;

    // The component's settings (shared with its inner control).
    virtual kdx::TCode& code() const = 0;
    // The component the widget owns and shows.
    virtual kdx::TCustomControl& component() const = 0;

    Symbology symbology() const;
    void setSymbology(Symbology value);
    // The data, as Windows-1252 text in the settings.
    QString caption() const;
    // Refuses a text with a character that has no Windows-1252 form, rather
    // than store other data than was given: the data is kept, the widget
    // shows the refusal instead of bars (a message box as well where the
    // refusal message box is on, as in Designer) and drawingRefused says why.
    void setCaption(const QString& value);
    Density density() const;
    void setDensity(Density value);
    Direction direction() const;
    void setDirection(Direction value);
    TextAlignment textAlignment() const;
    void setTextAlignment(TextAlignment value);
    bool autoSize() const;
    void setAutoSize(bool value);
    bool border() const;
    void setBorder(bool value);
    bool controlChars() const;
    void setControlChars(bool value);
    bool showCtrlsChars() const;
    void setShowCtrlsChars(bool value);
    bool textOn() const;
    void setTextOn(bool value);
    bool transparent() const;
    void setTransparent(bool value);
    bool textAutosize() const;
    void setTextAutosize(bool value);
    // Opaque colours: the components have no transparency in their colours.
    virtual QColor barColor() const = 0;
    virtual void setBarColor(const QColor& value) = 0;
    virtual QColor backColor() const = 0;
    virtual void setBackColor(const QColor& value) = 0;

    // Why the widget shows no barcode: the last refusal of the data or of
    // the drawing, or what keeps the data from reading back (no data, bars
    // in the background's colour, a POSTNET letter, a Code 128 character
    // drawn as a function character); empty while it shows one.
    QString refusalText() const;

signals:
    void captionChanged(const QString& caption);

protected:
    explicit KdxBarcodeWidget(QWidget* parent);
    // The component's font, and setting it (which repaints the component).
    virtual const kdx::TFont& componentFont() const = 0;
    virtual void setComponentFont(const kdx::TFont& font) = 0;
    // The barcode control that draws (the report barcode's inner one).
    virtual const kdx::TKordix* drawingControl() const = 0;
    // Gives the widget's font the component's one; the subclasses' constructors
    // call it once the component exists.
    void takeComponentFont();
    // Gives the component the widget's size (Designer resizing it on the form).
    void resizeEvent(QResizeEvent* event) override;
    // A font change of the widget becomes the component's font.
    void changeEvent(QEvent* event) override;
    // The component's pixels, or the refusal where it refused.
    void paintEvent(QPaintEvent* event) override;

private:
    // What the data rules find in the drawing control's data, or "".
    QString dataRefusal() const;

    QString m_captionRefusal;  // a caption refused, until one is taken
    QString m_dataRefusal;     // the data rules' last finding, signalled once
    bool m_takingFont = false;
};

// The barcode control; in the widget box under "Data Controls".
class KordixWidget : public KdxBarcodeWidget {
    Q_OBJECT

public:
    explicit KordixWidget(QWidget* parent = nullptr);
    ~KordixWidget() override;

    kdx::TKordix& kordix() const { return *m_kordix; }
    kdx::TCode& code() const override;
    kdx::TCustomControl& component() const override;
    QColor barColor() const override;
    void setBarColor(const QColor& value) override;
    QColor backColor() const override;
    void setBackColor(const QColor& value) override;

protected:
    const kdx::TFont& componentFont() const override;
    void setComponentFont(const kdx::TFont& font) override;
    const kdx::TKordix* drawingControl() const override;

private:
    std::unique_ptr<kdx::TKordix> m_kordix;
};

// The report barcode; in the widget box under "QReport".
class QRKordixWidget : public KdxBarcodeWidget {
    Q_OBJECT

public:
    explicit QRKordixWidget(QWidget* parent = nullptr);
    ~QRKordixWidget() override;

    kdx::TQRKordix& report() const { return *m_report; }
    kdx::TCode& code() const override;
    kdx::TCustomControl& component() const override;
    QColor barColor() const override;
    void setBarColor(const QColor& value) override;
    QColor backColor() const override;
    void setBackColor(const QColor& value) override;

protected:
    // The font of the control inside the report barcode, which draws its text.
    const kdx::TFont& componentFont() const override;
    void setComponentFont(const kdx::TFont& font) override;
    const kdx::TKordix* drawingControl() const override;

private:
    std::unique_ptr<kdx::TQRKordix> m_report;
};

KDX_PUBLIC_END
