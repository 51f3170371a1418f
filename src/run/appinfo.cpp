#include "appinfo.h"

namespace appinfo {

QString name() { return QStringLiteral("Quillet"); }

QString commandName() { return QStringLiteral("quillet"); }

QString version() { return QString::fromUtf8(QUILLET_VERSION); }

} // namespace appinfo
