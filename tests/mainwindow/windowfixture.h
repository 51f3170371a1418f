#pragma once

#include "support/testfiles.h"
#include "support/testhome.h"

#include "mainwindow/mainwindow.h"
#include "platform/filesystem.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

// Keeps every test away from the real user's home, settings and trash. Call from
// initTestCase, before anything asks for a standard path or the trash.
inline void isolateFromUser(const TestHome &home) { QVERIFY(home.enter()); }

// A fresh settings store and the real file system, as the start-up gives them to the
// window.
struct WindowFixture {
    QTemporaryDir storeDir;
    std::unique_ptr<platform::Registry> registry;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<platform::FileSystem> fileSystem = platform::makeNativeFileSystem();

    WindowFixture()
    {
        registry = platform::makeUserRegistry(storeDir.path().toStdString());
        store = std::make_unique<SettingsStore>(*registry);
        store->setUpKeys();
    }

    // What a later start would read: through a second store over the same folder.
    QString stored(const QString &name, const QString &defaultValue = QStringLiteral("<none>")) const
    {
        auto reader = platform::makeUserRegistry(storeDir.path().toStdString());
        SettingsStore readerStore(*reader);
        return readerStore.readSetting(QStringLiteral("Other"), name, defaultValue);
    }
    void storeSetting(const QString &name, const QString &value) { store->writeSetting(QStringLiteral("Other"), name, value); }

    std::unique_ptr<MainWindow> makeWindow(ChooseFolderFn chooser = {}, MessageBoxFn messages = {},
                                                   RunJournal *journal = nullptr)
    {
        auto window = std::make_unique<MainWindow>(*store, *fileSystem, std::move(chooser),
                                                           std::move(messages), journal);
        window->show();
        return window;
    }
};

template <typename T>
T *child(QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no control named %s", name);
    return widget;
}

// Hides the start-up warning the way a user does.
inline void dismissWarning(QWidget &window)
{
    auto *okay = child<QWidget>(window, "cmdWarning");
    if (okay->isVisibleTo(&window) && okay->isEnabled())
        QTest::mouseClick(okay, Qt::LeftButton);
}

// Drops the folder (or file) at path on a folder box the way a file manager does; answers
// whether the box took it.
inline bool dropOn(QWidget *box, const QString &path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

// One tick of a timer, driven directly rather than waited for.
inline void tick(QTimer *timer) { QMetaObject::invokeMethod(timer, "timeout"); }

// Answers the next real modal dialog of type Dialog once it is on screen. The check runs
// from a zero interval timer, so it happens inside the dialog's own event loop.
template <typename Dialog>
void answerNextModal(std::function<void(Dialog *)> answer)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        answer(dialog);
    });
    poll->start();
}

inline void answerNextMessageBox(std::function<void(QMessageBox *)> answer)
{
    answerNextModal<QMessageBox>(std::move(answer));
}
