#pragma once

#include "run/renameoptions.h"
#include "run/reviewsummary.h"
#include "run/runhost.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A window stand-in that records everything a run asks of it. Message boxes answer from a
// script (then OK / No); the box setters update the options the way the window's change
// handlers do.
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
    QString fromFolderBoxText() const override { return fromBox; }
    QString toFolderBoxText() const override { return toBox; }
    void emptyFromFolderBox() override
    {
        fromBox.clear();
        options.FromFolder.clear();
        events << QStringLiteral("empty from box");
    }
    void emptyToFolderBox() override
    {
        toBox.clear();
        options.ToFolder.clear();
        events << QStringLiteral("empty to box");
    }

    void processEvents() override
    {
        ++pumps;
        if (onProcessEvents)
            onProcessEvents();
    }
    bool stopRequested() const override { return stop; }

    void ResetToDefaults() override { events << QStringLiteral("ResetToDefaults"); }
    void startGraceNoteTimer() override { events << QStringLiteral("grace note timer"); }
    void WriteSetting(const QString &section, const QString &valueName, const QString &value) override
    {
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
