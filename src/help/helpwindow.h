#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The help window, opened by the main window's logo. Every close destroys it, so the
// next logo click makes a fresh one.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // Hands a link's caption to the shell; shellOpen unless a test replaces it.
    using OpenLinkFn = std::function<void(const QString &target)>;

    explicit HelpWindow(QWidget *parent = nullptr);
    explicit HelpWindow(OpenLinkFn openLink, QWidget *parent = nullptr);

    // 0 to 3 show that section; 4 is the Close button.
    void showSection(int index);
    void showAnswer(int index);
    void openAboutUsLink(int index);

signals:
    // The Close button, not the title bar's close box, closed the window.
    void closedByCloseButton();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One builder for each part of the window, in the order they are made.
    void createButtons();
    void createPanels();
    void createIntroduction();
    QPlainTextEdit *createBasicUse();
    void createStepByStep();
    QPlainTextEdit *createAboutUs();
    void fillTexts();
    void applyColours();
    void paintQuestions(int hoveredQuestion);

    OpenLinkFn m_openLink;
    std::array<QPushButton *, 5> m_sectionButtons{};
    std::array<QFrame *, 4> m_sections{};
    std::array<QLabel *, 3> m_questions{};
    std::array<QLabel *, 4> m_links{};
    QPlainTextEdit *m_answerBox = nullptr;
    QPlainTextEdit *m_stepByStepBox = nullptr;
};
