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
// The numbering choices of the window's menu: "Name", "Natural", "Modified" or "Taken"; a
// first number or "Next"; "True" or "False".
inline const SettingKey NumberingOrder{Section, QStringLiteral("NumberingOrder")};
inline const SettingKey StartNumber{Section, QStringLiteral("StartNumber")};
inline const SettingKey KeepPairs{Section, QStringLiteral("KeepPairs")};
} // namespace settingkeys
