#pragma once

// What the folder boxes' tests share: the boxes' hints, a chooser that answers as told, and
// a drop sent to a box.
#include "windowfixture.h"

#include "mainwindow/nativedialogs.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <optional>

inline const QString ChooseText = QStringLiteral(
    "Either click here to choose the folder to use or drag and drop a folder here to choose the directory to use");
inline const QString DifferentText = QStringLiteral("Either click here to choose a different folder to use or drag and drop "
                                             "a folder here to choose a different directory to use");

// The chooser of a test: records what it was asked and answers as told.
struct StubChooser {
    std::optional<QString> answer;
    QList<FolderDialogRequest> requests;
    ChooseFolderFn fn()
    {
        return [this](const FolderDialogRequest &request) {
            requests << request;
            return answer;
        };
    }
};

inline bool sendDrop(QWidget *box, QMimeData *data)
{
    const QPointF at(10, 10);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &enter);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &drop);
    return enter.isAccepted() && drop.isAccepted();
}
