#include "buttonkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace buttonkeys {

namespace {

class EnterPressesButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *button = qobject_cast<QPushButton *>(watched);
        if (!button)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // With Shift, Ctrl or Alt it is some other command; a button in a dialog presses
        // itself (its dialog's default button may even be another one).
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || button->autoDefault())
            return false;
        // A held key would press the button again and again: a run, then another.
        if (!key->isAutoRepeat() && button->isEnabled() && button->isVisible())
            button->click();
        return true;
    }
};

} // namespace

void pressFocusedButtonsOnEnter()
{
    static QPointer<EnterPressesButtons> filter;
    if (filter)
        return;
    filter = new EnterPressesButtons(qApp);
    qApp->installEventFilter(filter);
}

} // namespace buttonkeys
