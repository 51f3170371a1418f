#pragma once

#include <QString>
#include <QWidget>

// Tells a screen reader something that the window already shows where its user would not
// hear it: a notification, as desktops send theirs, that screen readers speak the moment it
// appears. It draws nothing, takes no input and covers one pixel of nothing.
class SpokenNotice : public QWidget {
    Q_OBJECT
public:
    explicit SpokenNotice(QWidget *window);

    // Appears anew with the text, so it is spoken even when it says what it said before.
    void tell(const QString &text);
    // Leaves the screen reader's view of the window until the next notice.
    void withdraw();
    QString text() const { return accessibleName(); }
};
