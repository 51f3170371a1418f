#include "logobutton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPen>

LogoButton::LogoButton(QWidget *parent) : QAbstractButton(parent)
{
    // Reached by Tab only: a click opens the help and moves the focus elsewhere anyway.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void LogoButton::setPicture(std::function<QPixmap(qreal devicePixelRatio)> picture)
{
    m_source = std::move(picture);
    m_picture = QPixmap();
    updateGeometry();
    update();
}

const QPixmap &LogoButton::picture()
{
    const qreal ratio = devicePixelRatioF();
    if (m_source && (m_picture.isNull() || !qFuzzyCompare(m_picture.devicePixelRatio(), ratio)))
        m_picture = m_source(ratio);
    return m_picture;
}

QSize LogoButton::sizeHint() const
{
    return m_picture.isNull() && m_source ? m_source(1.0).size() : m_picture.deviceIndependentSize().toSize();
}

void LogoButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), picture());
    if (!hasFocus())
        return;
    // The style's own focus frame is a faint tint that vanishes on the dark picture.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void LogoButton::keyPressEvent(QKeyEvent *event)
{
    // Space is the button's own; Enter opens the help as well, as on a link.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
