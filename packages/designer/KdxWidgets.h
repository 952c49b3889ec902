#pragma once
// The widgets of the Qt Designer plugin: the barcode control (TKordix) and
// the report barcode (TQRKordix), each owned by a widget that shows it
// through KdxControlHost. The settings (Code) and the colours are Qt
// properties, so that Designer's property editor shows them and a .ui file
// stores them; every change repaints the component at once.

#include <QColor>
#include <QString>
#include <memory>

#include "platform/qt/KdxControlHost.h"

namespace kdx {
class TCode;
class TCustomControl;
class TKordix;
class TQRKordix;
}  // namespace kdx

// What both widgets share: the settings and colours as properties.
class KdxBarcodeWidget : public kdx::qt::KdxControlHost {
    Q_OBJECT
    Q_PROPERTY(Symbology symbology READ symbology WRITE setSymbology)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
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
    // Refuses (with a message) a text with a character that has no
    // Windows-1252 form, rather than store other data than was typed.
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

protected:
    explicit KdxBarcodeWidget(QWidget* parent);
    // Gives the component the widget's size (Designer resizing it on the form).
    void resizeEvent(QResizeEvent* event) override;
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

private:
    std::unique_ptr<kdx::TQRKordix> m_report;
};
