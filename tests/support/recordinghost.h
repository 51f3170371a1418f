#pragma once

#include "run/renameoptions.h"
#include "run/runhost.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A host that records everything a run asks of it and tells it, each call in events under
// the name of the RunHost call ("setStatus: Checking ...", "reported SettingsKept").
// Message boxes answer from a script (then OK / No); the cleaned filter and extension texts
// are kept as the run's reports leave them.
class RecordingHost : public RunHost {
public:
    RecordingHost() = default;
    // The texts start as the options hold them at the start of the run.
    explicit RecordingHost(const RenameOptions &options)
        : filterText(options.filterText), extensionText(options.extensionText)
    {
    }

    void setStatus(const QString &text) override
    {
        statuses << text;
        events << QStringLiteral("setStatus: ") + text;
    }

    MessageButton showMessage(const MessageBoxRequest &request) override
    {
        messages << request;
        events << QStringLiteral("showMessage: ") + request.title;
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
            filterText = event.text;
            filterCleanings << event.text;
            events << QStringLiteral("reported FilterCleaned: ") + event.text;
            break;
        case RunEvent::Kind::ExtensionCleaned:
            extensionText = event.text;
            events << QStringLiteral("reported ExtensionCleaned: ") + event.text;
            break;
        case RunEvent::Kind::ClosingReached:
            events << QStringLiteral("reported ClosingReached");
            break;
        case RunEvent::Kind::SettingsCleared:
            events << QStringLiteral("reported SettingsCleared");
            break;
        case RunEvent::Kind::SettingsKept:
            events << QStringLiteral("reported SettingsKept");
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

    // The filter and extension texts as the run's reports left them.
    QString filterText, extensionText;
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
    QStringList filterCleanings; // every step of cleaning the filter, in order
    int pumps = 0;
};
