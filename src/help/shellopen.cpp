#include "shellopen.h"

#include <QDesktopServices>

void shellOpen(const QString &target, const OpenUrlFn &openUrl)
{
    // The links show bare host names; the desktop needs a scheme to pick the browser.
    const QUrl url = QUrl::fromUserInput(target);
    if (openUrl)
        openUrl(url);
    else
        QDesktopServices::openUrl(url);
}
