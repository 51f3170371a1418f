#pragma once

#include "run/renameoptions.h"
#include "run/reviewsummary.h"
#include "run/runhost.h"
#include "settings/settingkeys.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A window stand-in that records everything a run asks of it. Message boxes answer from a
// script (then OK / No); the box setters, and forgetting or remembering the folders, update
// the options and the settings the way the window does.
class RecordingHost : public RunHost {
public:
    explicit RecordingHost(RenameOptions &windowOptions) : options(windowOptions)
    {
        fromBox = options.FromFolder;
        toBox = options.ToFolder;
        filterBox = options.FilterText;
        filterChecked = options.FilterOn;
        extensionBox = options.ExtensionText;
    }

    void setStatus(const QString &text) override
    {
        statuses << text;
        events << QStringLiteral("status: ") + text;
    }

    MessageButton showMessage(const MessageBoxRequest &request) override
    {
        messages << request;
        events << QStringLiteral("box: ") + request.title;
        if (onShowMessage)
            onShowMessage(request);
        if (!answers.isEmpty())
            return answers.takeFirst();
        return request.buttons == MessageButtons::YesNo ? MessageButton::No : MessageButton::Ok;
    }

    bool filterBoxChecked() const override { return filterChecked; }
    QString filterBoxText() const override { return filterBox; }
    void setFilterBoxText(const QString &text) override
    {
        filterBox = text;
        filterWrites << text;
        options.FilterText = text;
    }
    QString extensionBoxText() const override { return extensionBox; }
    void setExtensionBoxText(const QString &text) override
    {
        extensionBox = text;
        options.ExtensionText = text;
        if (options.ExtensionMode == ExtensionMode::Replace)
            options.ExtensionDescription = ExtensionDescriptionFor(ExtensionMode::Replace, text);
    }

    void processEvents() override
    {
        ++pumps;
        if (onProcessEvents)
            onProcessEvents();
    }
    bool stopRequested() const override { return stop; }

    void startGraceNoteTimer() override { events << QStringLiteral("grace note timer"); }
    // As the window does: both folders emptied, in the boxes, the options and the store.
    void forgetFolders() override
    {
        events << QStringLiteral("forget folders");
        fromBox.clear();
        toBox.clear();
        options.FromFolder.clear();
        options.LastFromFolder.clear();
        options.ToFolder.clear();
        options.LastToFolder.clear();
        writeSetting(settingkeys::LastFromFolder, QString());
        writeSetting(settingkeys::LastToFolder, QString());
    }
    void rememberFolders() override
    {
        events << QStringLiteral("remember folders");
        writeSetting(settingkeys::LastFromFolder, fromBox);
        writeSetting(settingkeys::LastToFolder, toBox);
    }
    void writeSetting(const SettingKey &setting, const QString &value)
    {
        const QString &section = setting.section;
        const QString &valueName = setting.valueName;
        settings << section + u'/' + valueName + u'=' + value;
        events << QStringLiteral("setting: ") + valueName + u'=' + value;
        if (onWriteSetting)
            onWriteSetting(section, valueName, value);
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const MessageBoxRequest &request : messages)
            texts << request.text;
        return texts;
    }

    RenameOptions &options;
    QString fromBox, toBox, filterBox, extensionBox;
    bool filterChecked = false;
    bool stop = false;
    QList<MessageButton> answers;
    std::function<void()> onProcessEvents;
    std::function<void(const MessageBoxRequest &)> onShowMessage;
    // Called after each write is recorded, to pass it on to a real store.
    std::function<void(const QString &section, const QString &valueName, const QString &value)> onWriteSetting;

    QStringList statuses;
    QStringList events;
    QList<MessageBoxRequest> messages;
    QStringList filterWrites;
    QStringList settings;
    int pumps = 0;
};
