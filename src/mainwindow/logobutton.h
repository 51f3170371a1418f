#pragma once

#include <QAbstractButton>
#include <QPixmap>

#include <functional>

// The logo that opens the help: a picture to the eye, and a button to the keyboard and to
// screen readers, so that the help is not reserved for mouse users.
class LogoButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LogoButton(QWidget *parent = nullptr);

    // The picture for a screen of the given device pixel ratio; asked again when the
    // button comes to a screen of another ratio.
    void setPicture(std::function<QPixmap(qreal devicePixelRatio)> picture);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    const QPixmap &picture();

    std::function<QPixmap(qreal)> m_source;
    QPixmap m_picture;
};
