#pragma once

#include "run/renameoptions.h"
#include "run/runhost.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A window stand-in that records everything a run asks of it and tells it. Message boxes
// answer from a script (then OK / No); the run's events are recorded as they come, the
// texts they carry kept as the boxes would show them.
class RecordingHost : public RunHost {
public:
    RecordingHost() = default;
    // The boxes start as the options say they stand at the click.
    explicit RecordingHost(const RenameOptions &options)
        : filterBox(options.FilterText), extensionBox(options.ExtensionText)
    {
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

    void processEvents() override
    {
        ++pumps;
        if (onProcessEvents)
            onProcessEvents();
    }
    bool stopRequested() const override { return stop; }
    bool showsPlan() const override { return plans; }

    void reported(const RunEvent &event) override
    {
        reports << event;
        switch (event.kind) {
        case RunEvent::Kind::FilterCleaned:
            filterBox = event.text;
            filterWrites << event.text;
            events << QStringLiteral("filter: ") + event.text;
            break;
        case RunEvent::Kind::ExtensionCleaned:
            extensionBox = event.text;
            events << QStringLiteral("extension: ") + event.text;
            break;
        case RunEvent::Kind::ClosingReached:
            events << QStringLiteral("grace note timer");
            break;
        case RunEvent::Kind::SettingsCleared:
            events << QStringLiteral("forget folders");
            break;
        case RunEvent::Kind::SettingsKept:
            events << QStringLiteral("remember folders");
            break;
        }
        if (onReported)
            onReported(event);
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const MessageBoxRequest &request : messages)
            texts << request.text;
        return texts;
    }

    // The filter and extension boxes as the run's events left them.
    QString filterBox, extensionBox;
    bool stop = false;
    bool plans = true; // whether the review's details are asked for, as the window does
    QList<MessageButton> answers;
    std::function<void()> onProcessEvents;
    std::function<void(const MessageBoxRequest &)> onShowMessage;
    std::function<void(const RunEvent &)> onReported;

    QStringList statuses;
    QStringList events;
    QList<MessageBoxRequest> messages;
    QList<RunEvent> reports;
    QStringList filterWrites;
    int pumps = 0;
};
