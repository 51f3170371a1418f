#include "nativedialogs.h"

#include "run/appinfo.h"
#include "startup/windowlook.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextEdit>
#include <QPushButton>

#include <vector>

namespace nativedialogs {

namespace {

// A window manager cuts a title that is wider than its window. A short question such as
// "Clear current settings?" gives a box narrower than its own title, so the box is held
// at least as wide as the title needs, with room for the title bar's icon and buttons.
constexpr int TitleBarDecorationRoom = 120;

void makeRoomForTitle(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + TitleBarDecorationRoom;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// The save dialog would only open a folder typed or pasted into its name field and then
// wait, Save greyed, for a file name. Here the folder is the answer, as if the user had
// opened it and saved with the suggested name.
class FolderChooser : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    QString typedFolder() const { return m_typedFolder; }

    void accept() override
    {
        if (const auto *nameField = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
            QString typed = nameField->text();
            if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
                typed = QDir::homePath() + typed.mid(1);
            const QFileInfo folder(directory().filePath(typed));
            if (!typed.isEmpty() && folder.isDir()) {
                m_typedFolder = folder.absoluteFilePath();
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    QString m_typedFolder;
};

} // namespace

QString nameFilterOf(const QString &filter)
{
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    const QString label = bar < 0 ? filter : filter.left(bar);
    QString pattern = bar < 0 ? QStringLiteral("*") : filter.mid(bar + 1);
    // On this platform "*.*" would hide every name without a dot.
    if (pattern == QLatin1String("*.*"))
        pattern = QStringLiteral("*");
    return label + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

std::optional<QString> chooseFolder(QWidget *parent, const FolderDialogRequest &request)
{
    FolderChooser dialog(parent, request.title, request.startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Picking an existing file only names its folder, so there is nothing to confirm.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
    dialog.setNameFilter(nameFilterOf(request.filter));
    dialog.selectFile(request.suggestedName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    if (!dialog.typedFolder().isEmpty())
        return QDir(dialog.typedFolder()).filePath(request.suggestedName);
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

MessageButton showMessageBox(QWidget *parent, const MessageBoxRequest &request)
{
    QMessageBox box(parent);
    box.setWindowTitle(request.title.isEmpty() ? appinfo::name() : request.title);
    box.setText(request.text);
    box.setTextFormat(Qt::PlainText);
    if (!request.detailedText.isEmpty()) {
        box.setDetailedText(request.detailedText);
        // Qt's box leaves its details view unnamed for screen readers, and out of the
        // keyboard's reach: a list of steps longer than the view could be scrolled only
        // with the mouse.
        if (auto *details = box.findChild<QTextEdit *>()) {
            details->setAccessibleName(QStringLiteral("Details"));
            details->setFocusPolicy(Qt::StrongFocus);
            details->setTabChangesFocus(true);
            details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        }
    }
    switch (request.icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    }

    struct Choice {
        MessageButton answer;
        QMessageBox::StandardButton button;
    };
    std::vector<Choice> choices;
    MessageButton closedAnswer = MessageButton::Ok;
    switch (request.buttons) {
    case MessageButtons::Ok:
        choices = {{MessageButton::Ok, QMessageBox::Ok}};
        closedAnswer = MessageButton::Ok;
        break;
    case MessageButtons::OkCancel:
        choices = {{MessageButton::Ok, QMessageBox::Ok}, {MessageButton::Cancel, QMessageBox::Cancel}};
        closedAnswer = MessageButton::Cancel;
        break;
    case MessageButtons::YesNo:
        choices = {{MessageButton::Yes, QMessageBox::Yes}, {MessageButton::No, QMessageBox::No}};
        closedAnswer = MessageButton::No;
        break;
    }
    QMessageBox::StandardButton escape = QMessageBox::NoButton;
    for (const Choice &choice : choices) {
        QPushButton *button = box.addButton(choice.button);
        if (choice.answer == request.defaultButton)
            box.setDefaultButton(button);
        if (choice.answer == closedAnswer)
            escape = choice.button;
    }
    box.setEscapeButton(box.button(escape));
    makeRoomForTitle(box);
    windowlook::showFocusRing(&box);

    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    for (const Choice &choice : choices) {
        if (clicked && clicked == box.button(choice.button))
            return choice.answer;
    }
    return closedAnswer;
}

} // namespace nativedialogs
