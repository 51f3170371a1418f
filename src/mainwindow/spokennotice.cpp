#include "spokennotice.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class SpokenNoticeAccessible : public QAccessibleWidget {
public:
    explicit SpokenNoticeAccessible(QWidget *notice) : QAccessibleWidget(notice, QAccessible::Notification) {}
};

QAccessibleInterface *spokenNotice(const QString &className, QObject *object)
{
    if (className != QLatin1String("SpokenNotice"))
        return nullptr;
    return new SpokenNoticeAccessible(static_cast<QWidget *>(object));
}

} // namespace

SpokenNotice::SpokenNotice(QWidget *window) : QWidget(window)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(spokenNotice);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("spokenNotice"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
}

void SpokenNotice::tell(const QString &text)
{
    hide();
    setAccessibleName(text);
    // Showing it is what screen readers hear of it.
    show();
}

void SpokenNotice::withdraw() { hide(); }
