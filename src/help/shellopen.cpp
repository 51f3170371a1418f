#include "shellopen.h"

#include "pendingerror.h"

#include "run/appinfo.h"

#include <QDesktopServices>
#include <QMessageBox>

void ShellOpen(const QString &target, const OpenUrlFn &openUrl, const ShowErrorFn &showError)
{
    // The links show bare host names; the desktop needs a scheme to pick the browser.
    const QUrl url = QUrl::fromUserInput(target);
    if (openUrl)
        openUrl(url);
    else
        QDesktopServices::openUrl(url);

    const PendingError &err = Err;
    if (!err.isPending())
        return;
    const QString text = QStringLiteral("Number: ") + QString::number(err.Number) + QStringLiteral(" Description ")
        + err.Description;
    if (showError) {
        showError(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, appinfo::name(), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
