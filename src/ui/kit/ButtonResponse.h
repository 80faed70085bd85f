#pragma once

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// The one press-and-hover response of the kit's three button styles: scale,
// brightness and the style's opacity, from the button's size and state.
//     ButtonResponse { id: r; style: ButtonResponse.Primary; width: b.width; ... }
//     transform: Scale { xScale: r.xScale; yScale: r.yScale; ... }
class ButtonResponse : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Style style READ style WRITE setStyle NOTIFY changed)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY changed)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(bool hovered READ isHovered WRITE setHovered NOTIFY changed)
    Q_PROPERTY(bool pressed READ isPressed WRITE setPressed NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    Q_PROPERTY(qreal xScale READ xScale NOTIFY changed)
    Q_PROPERTY(qreal yScale READ yScale NOTIFY changed)
    Q_PROPERTY(qreal brightness READ brightness NOTIFY changed)
    Q_PROPERTY(qreal opacity READ opacity NOTIFY changed)
    // Whether the latest change was a press (spring) or a hover (ease-out).
    Q_PROPERTY(bool pressChange READ pressChange NOTIFY changed)
    // How long the latest change animates; 0 with reduce motion.
    Q_PROPERTY(int animationMs READ animationMs NOTIFY changed)
public:
    enum Style { Primary, Secondary, Plain };
    Q_ENUM(Style)

    explicit ButtonResponse(QObject *parent = nullptr);

    // Hover growth of one axis: 4 pt or 1.5 %, whichever is less; extents
    // below 1 pt count as 1.
    static qreal hoverFactor(qreal extent);
    // The drawn scale of a button laid out at size.
    static QSizeF scale(QSizeF size, bool enabled, bool hovered, bool pressed, bool reduceMotion);
    // Brightness added while enabled and hovered (reduce motion keeps it).
    static qreal brightness(bool enabled, bool hovered);
    // The style's opacity: disabled 0.4, else its pressed opacity, else 1.
    static qreal opacity(Style style, bool enabled, bool pressed);

    static constexpr int pressAnimationMs = 240;
    static constexpr int hoverAnimationMs = 180;

    Style style() const { return m_style; }
    void setStyle(Style style);
    qreal width() const { return m_width; }
    void setWidth(qreal width);
    qreal height() const { return m_height; }
    void setHeight(qreal height);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    bool isPressed() const { return m_pressed; }
    void setPressed(bool pressed);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);

    qreal xScale() const;
    qreal yScale() const;
    qreal brightness() const { return brightness(m_enabled, m_hovered); }
    qreal opacity() const { return opacity(m_style, m_enabled, m_pressed); }
    bool pressChange() const { return m_pressChange; }
    int animationMs() const;

Q_SIGNALS:
    void changed();

private:
    Style m_style = Plain;
    qreal m_width = 0;
    qreal m_height = 0;
    bool m_enabled = true;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_reduceMotion = false;
    bool m_pressChange = false;
};
