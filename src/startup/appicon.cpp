#include "appicon.h"

#include <array>

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : std::array{16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/quillet/icons/%1x%1/apps/org.example.Quillet.png").arg(size), QSize(size, size));
    return icon;
}
