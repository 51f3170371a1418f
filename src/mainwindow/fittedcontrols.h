#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

// Captions in boxes of fixed size. The layout was drawn for a narrower font than many
// systems have: a caption that does not fit is shortened with an ellipsis when painted,
// so it is never cut mid-letter, while text() keeps the whole caption.

class FittedCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class FittedRadioButton : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class FittedLabel : public QLabel {
    Q_OBJECT
public:
    explicit FittedLabel(QWidget *parent = nullptr, Qt::TextElideMode elideMode = Qt::ElideRight);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode m_elideMode;
};

// The pixels the control's caption lacks to be painted whole in its current box.
int captionShortfall(QWidget *control);

// Widens the control when its caption needs it, to the right first and then to the left,
// without leaving the free room between minLeft and maxRight.
void widenToFit(QWidget *control, int minLeft, int maxRight);
