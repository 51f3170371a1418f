#include "fittedcontrols.h"

#include "startup/windowlook.h"

#include <algorithm>

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

void paintElided(QAbstractButton *button, QStyleOptionButton &option, QStyle::SubElement contents,
                 QStyle::ControlElement control)
{
    QStylePainter painter(button);
    const QRect textRect = button->style()->subElementRect(contents, &option, button);
    option.text = button->fontMetrics().elidedText(button->text(), Qt::ElideRight, textRect.width());
    painter.drawControl(control, option);
}

// The common styles draw an unticked box or circle in a faint shade of its surface, which
// on many themes cannot be told from it; a line in the caption's colour, as readable as a
// frame's line must be, marks where the indicator is.
void outlineIndicator(QAbstractButton *button, const QStyleOptionButton &option, QStyle::SubElement indicator,
                      bool round)
{
    // Inside the control: a short box may have a taller indicator than itself.
    const QRect box = button->style()->subElementRect(indicator, &option, button).intersected(button->rect());
    if (box.width() < 4 || box.height() < 4)
        return;
    const QColor line = windowlook::readableOn(button->palette().color(button->foregroundRole()),
                                               windowlook::fillBehind(button), windowlook::LineContrast);
    QPainter painter(button);
    painter.setBrush(Qt::NoBrush);
    if (round) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(line, 1.25));
        painter.drawEllipse(QRectF(box).adjusted(0.75, 0.75, -0.75, -0.75));
    } else {
        painter.setPen(QPen(line, 0));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    }
}

} // namespace

void FittedCheckBox::paintEvent(QPaintEvent *)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    paintElided(this, option, QStyle::SE_CheckBoxContents, QStyle::CE_CheckBox);
    outlineIndicator(this, option, QStyle::SE_CheckBoxIndicator, false);
}

void FittedRadioButton::paintEvent(QPaintEvent *)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    paintElided(this, option, QStyle::SE_RadioButtonContents, QStyle::CE_RadioButton);
    outlineIndicator(this, option, QStyle::SE_RadioButtonIndicator, true);
}

FittedLabel::FittedLabel(QWidget *parent, Qt::TextElideMode elideMode) : QLabel(parent), m_elideMode(elideMode) {}

void FittedLabel::paintEvent(QPaintEvent *event)
{
    // Pictures and captions that fit are QLabel's own business.
    if (text().isEmpty() || fontMetrics().horizontalAdvance(text()) <= contentsRect().width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QString shown = fontMetrics().elidedText(text(), m_elideMode, contentsRect().width());
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

int captionShortfall(QWidget *control)
{
    if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.rect = button->rect();
        const QStyle::SubElement contents =
            qobject_cast<QRadioButton *>(button) ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
        const int room = button->style()->subElementRect(contents, &option, button).width();
        return std::max(0, button->fontMetrics().horizontalAdvance(button->text()) - room);
    }
    if (auto *label = qobject_cast<QLabel *>(control))
        return std::max(0, label->fontMetrics().horizontalAdvance(label->text()) - label->contentsRect().width());
    return std::max(0, control->sizeHint().width() - control->width());
}

void widenToFit(QWidget *control, int minLeft, int maxRight)
{
    QRect box = control->geometry();
    const int shortfall = captionShortfall(control);
    if (shortfall == 0)
        return;
    const int needed = box.width() + shortfall;
    box.setRight(std::max(box.right(), std::min(maxRight, box.left() + needed - 1)));
    box.setLeft(std::min(box.left(), std::max(minLeft, box.right() - needed + 1)));
    control->setGeometry(box);
}
