#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Hands target to the desktop, which opens it with the program associated with it (the
// web browser for a web address). Nothing is returned and a refusal by the desktop is
// not reported; an error already pending in Err (pendingerror.h) is shown in a message box,
// and left pending.
using OpenUrlFn = std::function<bool(const QUrl &url)>;
using ShowErrorFn = std::function<void(const QString &text)>;

// Empty seams mean QDesktopServices::openUrl and a modal box titled "Quillet".
void ShellOpen(const QString &target, const OpenUrlFn &openUrl = {}, const ShowErrorFn &showError = {});
