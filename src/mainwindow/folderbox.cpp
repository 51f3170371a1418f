#include "folderbox.h"

#include "folderselection.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>

#include <limits>
#include <optional>

namespace {

std::optional<QString> folderOf(const QMimeData *mimeData)
{
    return mimeData ? folderselection::folderOfDrop(mimeData->urls()) : std::nullopt;
}

} // namespace

FolderBox::FolderBox(const QString &text, const QString &toolTip, QWidget *parent) : QLineEdit(parent)
{
    setText(text);
    setToolTip(toolTip);
    // Anything up to what the widget can hold, not Qt's default of 32,767.
    setMaxLength(std::numeric_limits<int>::max());
    setAcceptDrops(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
}

void FolderBox::showFolderAsToolTip()
{
    QString tip = folderselection::folderBoxToolTip(text());
    // A path wider than the box shows only in part; its tooltip shows the whole of it.
    const QRect shown = style()->subElementRect(QStyle::SE_LineEditContents, nullptr, this);
    const int room = (shown.isValid() ? shown.width() : width()) - 2 * textMargins().left() - 4;
    if (fontMetrics().horizontalAdvance(text()) > room)
        tip += QStringLiteral("\n\n") + text();
    setToolTip(tip);
}

void FolderBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QLineEdit::mousePressEvent(event);
    emit clicked();
}

void FolderBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        QLineEdit::mouseReleaseEvent(event);
}

void FolderBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        QLineEdit::mouseDoubleClickEvent(event);
}

// The line edit's own handling would select text under a dragging mouse.
void FolderBox::mouseMoveEvent(QMouseEvent *) { showFolderAsToolTip(); }

void FolderBox::enterEvent(QEnterEvent *event)
{
    showFolderAsToolTip();
    QLineEdit::enterEvent(event);
}

void FolderBox::dragEnterEvent(QDragEnterEvent *event) { dragMoveEvent(event); }

void FolderBox::dragMoveEvent(QDragMoveEvent *event)
{
    if (folderOf(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FolderBox::dragLeaveEvent(QDragLeaveEvent *) {}

void FolderBox::dropEvent(QDropEvent *event)
{
    const std::optional<QString> folder = folderOf(event->mimeData());
    if (!folder) {
        event->ignore();
        return;
    }
    emit folderDropped(*folder);
    event->acceptProposedAction();
}
