#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Hands target to the desktop, which opens it with the program associated with it (the
// web browser for a web address). Nothing is returned and a refusal by the desktop is
// not reported.
using OpenUrlFn = std::function<bool(const QUrl &url)>;

// An empty seam means QDesktopServices::openUrl.
void shellOpen(const QString &target, const OpenUrlFn &openUrl = {});
