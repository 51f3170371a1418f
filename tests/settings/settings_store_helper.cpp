// A second process over a store folder, for what one test process cannot do to itself:
// be killed in the middle of a write, or run as another user.
//   settings_store_helper read <store> <value name> <default>   prints the value
//   settings_store_helper write <store> <value name> <value>
//   settings_store_helper write-loop <store> <first> <second>   alternates both folders
//                                                               until killed
#include "platform/registry.h"
#include "settings/settingsstore.h"

#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc != 5)
        return 2;
    const auto registry = platform::makeUserRegistry(argv[2]);
    SettingsStore store(*registry);
    const QString mode = QString::fromUtf8(argv[1]);
    if (mode == QLatin1String("read")) {
        const QByteArray value =
            store.readSetting(QStringLiteral("Other"), QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4])).toUtf8();
        std::fwrite(value.constData(), 1, std::size_t(value.size()), stdout);
        return 0;
    }
    if (mode == QLatin1String("write")) {
        store.setUpKeys();
        store.writeSetting(QStringLiteral("Other"), QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]));
        return 0;
    }
    if (mode == QLatin1String("write-loop")) {
        store.setUpKeys();
        const QString values[2] = {QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4])};
        for (unsigned long i = 0;; ++i) {
            store.writeSetting(QStringLiteral("Other"), QStringLiteral("LastFromFolder"), values[i % 2]);
            store.writeSetting(QStringLiteral("Other"), QStringLiteral("LastToFolder"), values[(i + 1) % 2]);
            if (i == 0) {
                std::fputs("ready\n", stdout);
                std::fflush(stdout);
            }
        }
    }
    return 2;
}
