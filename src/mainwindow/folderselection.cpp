#include "folderselection.h"

#include "frmrenamingutility.h"
#include "myglobals.h"
#include "nativedialogs.h"
#include "run/fileoperations.h"
#include "run/trimspaces.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>

namespace folderselection {

namespace {
// Several trailing separators would otherwise survive into the box and into every path
// the run builds from it.
QString withOneTrailingSlash(QString folder)
{
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QLatin1Char('/');
}
} // namespace

std::optional<QString> folderOfChosenPath(QString path)
{
    // A returned folder (ending in "/") counts as a file name inside its parent, as a
    // file picked in the dialog does.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    if (lastSlash < 0)
        return std::nullopt;
    return withOneTrailingSlash(path.left(lastSlash));
}

std::optional<QString> folderOfDrop(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        QString path = url.toLocalFile();
        if (!url.isLocalFile() || path.isEmpty())
            continue;
        // A photo dropped instead of its folder means the folder it lies in (a link to a
        // file, the folder the link lies in); a folder, or a path that is not there, is taken
        // as it is.
        if (QFileInfo(path).isFile())
            path = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
        return withOneTrailingSlash(path);
    }
    return std::nullopt;
}

QString folderBoxToolTip(const QString &boxText)
{
    if (boxText.isEmpty())
        return QStringLiteral("Either click here to choose the folder to use or drag and drop a folder here to "
                              "choose the directory to use");
    return QStringLiteral("Either click here to choose a different folder to use or drag and drop a folder here "
                          "to choose a different directory to use");
}

} // namespace folderselection

QString GetMyDocsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).trimmed();
    return documents.isEmpty() ? QStringLiteral("/") : documents;
}

QLineEdit *frmRenamingUtility::folderBox(Side side) const
{
    return side == Side::From ? m_tbFromFolder : m_tbToFolder;
}

bool frmRenamingUtility::chooseDirectory(Side side)
{
    QLineEdit *box = folderBox(side);
    const QString before = TrimSpaces(box->text());
    const QString &remembered = side == Side::From ? m_options.LastFromFolder : m_options.LastToFolder;

    FolderDialogRequest request;
    request.title = side == Side::From ? folderselection::FromDialogTitle : folderselection::ToDialogTitle;
    request.startFolder = !remembered.isEmpty() && FileExists(m_fileSystem, remembered) ? remembered
                                                                                        : MyGlobals::MyDocsFolder;
    request.filter = folderselection::DialogFilter;
    request.suggestedName = folderselection::SuggestedFileName;

    const std::optional<QString> chosen =
        m_chooseFolder ? m_chooseFolder(request) : nativedialogs::chooseFolder(this, request);
    const std::optional<QString> folder =
        chosen ? folderselection::folderOfChosenPath(*chosen) : std::optional<QString>();
    if (!folder) {
        box->setText(before);
        return false;
    }
    box->setText(*folder);
    return true;
}

bool frmRenamingUtility::ChooseFromDirectory() { return chooseDirectory(Side::From); }
bool frmRenamingUtility::ChooseToDirectory() { return chooseDirectory(Side::To); }

void frmRenamingUtility::enableRunWhenBothFoldersSet()
{
    if (!TrimSpaces(m_tbFromFolder->text()).isEmpty() && !TrimSpaces(m_tbToFolder->text()).isEmpty())
        m_cmdRunQuillet->setEnabled(true);
}

void frmRenamingUtility::cmdSetFromFolder_Click()
{
    if (!ChooseFromDirectory())
        return;
    m_lblStatus->clear();
    enableRunWhenBothFoldersSet();
}

void frmRenamingUtility::cmdSetToFolder_Click()
{
    if (ChooseToDirectory())
        enableRunWhenBothFoldersSet();
}

void frmRenamingUtility::tbFromFolder_Click() { cmdSetFromFolder_Click(); }
void frmRenamingUtility::tbToFolder_Click() { cmdSetToFolder_Click(); }

void frmRenamingUtility::tbFromFolder_Change()
{
    m_options.FromFolder = m_tbFromFolder->text();
    m_options.LastFromFolder = m_options.FromFolder;
    m_store.WriteSetting(QStringLiteral("Other"), QStringLiteral("LastFromFolder"), m_options.LastFromFolder);
    m_dirFromFolderPath = m_options.FromFolder;
}

void frmRenamingUtility::tbToFolder_Change()
{
    m_options.ToFolder = m_tbToFolder->text();
    m_options.LastToFolder = m_options.ToFolder;
    m_store.WriteSetting(QStringLiteral("Other"), QStringLiteral("LastToFolder"), m_options.LastToFolder);
}

void frmRenamingUtility::folderBoxMouseMove(QLineEdit *box)
{
    box->setToolTip(folderselection::folderBoxToolTip(box->text()));
}

void frmRenamingUtility::tbFromFolder_MouseMove() { folderBoxMouseMove(m_tbFromFolder); }
void frmRenamingUtility::tbToFolder_MouseMove() { folderBoxMouseMove(m_tbToFolder); }

bool frmRenamingUtility::folderBoxDrop(Side side, const QList<QUrl> &urls)
{
    const std::optional<QString> folder = folderselection::folderOfDrop(urls);
    if (!folder)
        return false;
    folderBox(side)->setText(*folder);
    if (!TrimSpaces(m_tbFromFolder->text()).isEmpty() && !TrimSpaces(m_tbToFolder->text()).isEmpty()) {
        m_cmdRunQuillet->setEnabled(true);
        QCoreApplication::processEvents();
    }
    return true;
}

bool frmRenamingUtility::tbFromFolder_OLEDragDrop(const QList<QUrl> &urls) { return folderBoxDrop(Side::From, urls); }
bool frmRenamingUtility::tbToFolder_OLEDragDrop(const QList<QUrl> &urls) { return folderBoxDrop(Side::To, urls); }

bool frmRenamingUtility::folderDropAcceptable(const QMimeData *mimeData) const
{
    return mimeData && folderselection::folderOfDrop(mimeData->urls()).has_value();
}

bool frmRenamingUtility::eventFilter(QObject *watched, QEvent *event)
{
    const auto leftButton = [event] { return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton; };
    if (answerWarningByKey(watched, event))
        return true;
    if (watched != m_tbFromFolder && watched != m_tbToFolder)
        return QWidget::eventFilter(watched, event);

    const Side side = watched == m_tbFromFolder ? Side::From : Side::To;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (!leftButton())
            return false;
        side == Side::From ? tbFromFolder_Click() : tbToFolder_Click();
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return leftButton();
    case QEvent::Enter:
    case QEvent::MouseMove:
        side == Side::From ? tbFromFolder_MouseMove() : tbToFolder_MouseMove();
        return event->type() == QEvent::MouseMove;
    // The line edit's own handling would insert dragged text at the cursor; only file
    // drops are taken, and they replace the whole text.
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (folderDropAcceptable(drag->mimeData()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QList<QUrl> urls = drop->mimeData() ? drop->mimeData()->urls() : QList<QUrl>();
        const bool taken = side == Side::From ? tbFromFolder_OLEDragDrop(urls) : tbToFolder_OLEDragDrop(urls);
        if (taken)
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
