#pragma once

#include <QAbstractButton>
#include <QPixmap>

// The logo that opens the help: a picture to the eye, and a button to the keyboard and to
// screen readers, so that the help is not reserved for mouse users.
class LogoButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LogoButton(QWidget *parent = nullptr);

    void setPicture(const QPixmap &picture);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPixmap m_picture;
};
