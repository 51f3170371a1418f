#pragma once

#include <QLineEdit>
#include <QString>

// A folder box of the main window (tbFromFolder, tbToFolder). A left click asks for the
// chooser; typing needs the keyboard to reach the box. Hovering shows the folder it holds
// as its tooltip. Only a drop of local files is taken: it replaces the whole text with the
// folder it means, where a line edit's own handling would insert dragged text at the
// cursor.
class FolderBox : public QLineEdit {
    Q_OBJECT
public:
    FolderBox(const QString &text, const QString &toolTip, QWidget *parent = nullptr);

signals:
    // The box was clicked with the left button: the window opens the chooser.
    void clicked();
    // A drop of local files was taken, meaning folder; the drop is accepted once the
    // window has shown it.
    void folderDropped(const QString &folder);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void showFolderAsToolTip();
};
