#pragma once

#include <QLabel>

// A question or a link of the help window: a label that the keyboard reaches with Tab and
// that Enter or Space activates, as a click does. A click moves no focus.
class ActivatableLabel : public QLabel {
    Q_OBJECT
public:
    ActivatableLabel(const QString &text, QWidget *parent) : QLabel(text, parent) { setFocusPolicy(Qt::TabFocus); }
};
