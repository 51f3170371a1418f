#pragma once

#include <QString>

// One value of the store: the section it lives in and its name there.
struct SettingKey {
    QString section;
    QString valueName;
};

// Every value the program keeps between starts. All of them live in one section.
namespace settingkeys {
inline const QString Section = QStringLiteral("Other");
inline const SettingKey ShowWarning{Section, QStringLiteral("ShowWarning")};
inline const SettingKey LastFromFolder{Section, QStringLiteral("LastFromFolder")};
inline const SettingKey LastToFolder{Section, QStringLiteral("LastToFolder")};
} // namespace settingkeys
