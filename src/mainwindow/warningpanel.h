#pragma once

#include <QFrame>

class QCheckBox;
class QColor;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The start-up warning (fraWarning): a panel that covers the whole window until "Okay"
// answers it. While it is up the keyboard stays on it: Tab goes round its own controls
// only, and Enter or Escape on any of them answers it as "Okay" does.
class WarningPanel : public QFrame {
    Q_OBJECT
public:
    // Built hidden over the window's client area, with its "!" and its text.
    explicit WarningPanel(QWidget *window);

    // The panel's two answers, built on the panel by the window's control table; "Okay"
    // stays disabled until the panel opens.
    void takeAnswers(QCheckBox *dontShowAgain, QPushButton *okay);

    QPlainTextEdit *textBox() const { return m_text; }
    // Shown to the window (whether the window itself is on screen or not).
    bool shown() const;
    // Shows the panel with its answers enabled and the keyboard on "Okay".
    void open();
    // Hides the panel and disables its answers.
    void dismiss();

    // The next (or previous) control of the panel's own ring after focused; false when
    // none of them takes the keyboard.
    bool moveFocus(bool next, QWidget *focused);
    // Whatever moved it (a shortcut, code, a click that reached through), the keyboard must
    // not rest on a control of the window the panel hides: one Space would change it unseen.
    void keepFocus(QWidget *focused);

    // The "!" keeps the design's red on the given background, as large type that needs less
    // contrast than the captions.
    void applyColours(const QColor &background);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_mark = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QCheckBox *m_hideWarning = nullptr;
    QPushButton *m_warningOkay = nullptr;
};
