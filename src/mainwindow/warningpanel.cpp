#include "warningpanel.h"

#include "startup/windowlook.h"
#include "windowparts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <array>

namespace {

namespace layout {
constexpr QRect fraWarning{0, 0, 633, 161};
constexpr QRect lblWarning{24, 8, 33, 89};
constexpr QRect tbWarning{72, 8, 537, 121};
} // namespace layout

const QString WarningText = QStringLiteral(
    "The Quillet utility is a very powerful tool for renaming large groups of files\r\n"
    "with the ability to delete files, as well. It's functionality can be very useful \r\n"
    "for organizing archives with meaningful file names or for obscuring filenames\r\n"
    "to be used in the creation of a website, and there are several other uses. \r\n"
    "Caution should be exercised when using the utility because, although 'system\r\n"
    "files' cannot be renamed, it is possible to 'mess up' your computer if you, say, \r\n"
    "try to rename the contents of a program directory, like C:\\Program Files\\ Microsoft Word. \r\n");

// Screen readers hear the panel as the dialog it is, with its whole text, when the keyboard
// enters it: a panel, even a named one, is only a name on the way to its control. The "!" is
// a picture of what the role already says.
class WarningPanelAccessible : public QAccessibleWidget {
public:
    explicit WarningPanelAccessible(WarningPanel *panel) : QAccessibleWidget(panel, QAccessible::Dialog) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return WarningText.simplified();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return int(reported().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> children = reported();
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(reported().indexOf(static_cast<QWidget *>(child->object())));
    }

private:
    QList<QWidget *> reported() const
    {
        QList<QWidget *> children;
        for (QObject *object : widget()->children()) {
            auto *control = qobject_cast<QWidget *>(object);
            if (control && !control->isWindow() && control->objectName() != QLatin1String("lblWarning"))
                children << control;
        }
        return children;
    }
};

QAccessibleInterface *warningPanel(const QString &className, QObject *object)
{
    if (className != QLatin1String("WarningPanel"))
        return nullptr;
    return new WarningPanelAccessible(static_cast<WarningPanel *>(object));
}

} // namespace

WarningPanel::WarningPanel(QWidget *window) : QFrame(window)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(warningPanel);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("fraWarning"));
    setGeometry(layout::fraWarning);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(QStringLiteral("Warning"));
    hide();
}

void WarningPanel::takeAnswers(QCheckBox *dontShowAgain, QPushButton *okay)
{
    m_hideWarning = dontShowAgain;
    m_warningOkay = okay;
    m_hideWarning->installEventFilter(this);
    m_warningOkay->setEnabled(false);
    m_warningOkay->installEventFilter(this);

    m_mark = windowparts::place<QLabel>(this, "lblWarning", layout::lblWarning);
    m_mark->setFont(windowparts::namedFont(font(), QStringLiteral("Arial"), 72));
    m_mark->setText(QStringLiteral("!"));
    m_mark->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    m_text = windowparts::place<QPlainTextEdit>(this, "tbWarning", layout::tbWarning);
    m_text->setFont(windowparts::namedFont(font(), QStringLiteral("MS Sans Serif"), 9.75));
    m_text->setPlainText(WarningText);
    m_text->setAccessibleName(QStringLiteral("Warning text"));
    m_text->setTabChangesFocus(true);
    // A message, not an input: it can be selected and read line by line with the keyboard,
    // as a screen reader does, but not changed.
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // In the design face the seven lines fill the box, as designed without scroll bars; only
    // the empty line after the last break would scroll. A wider face may wrap them and
    // needs the bar.
    if (windowlook::designFaceInstalled()) {
        m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_text->installEventFilter(this);
}

bool WarningPanel::shown() const { return isVisibleTo(parentWidget()); }

void WarningPanel::open()
{
    show();
    m_warningOkay->setEnabled(true);
    m_hideWarning->setEnabled(true);
    m_warningOkay->setFocus();
}

void WarningPanel::dismiss()
{
    hide();
    m_warningOkay->setEnabled(false);
    m_hideWarning->setEnabled(false);
}

bool WarningPanel::moveFocus(bool next, QWidget *focused)
{
    const std::array<QWidget *, 3> ring{m_text, m_hideWarning, m_warningOkay};
    const auto at = std::find(ring.begin(), ring.end(), focused);
    std::size_t index = at == ring.end() ? ring.size() - 1 : std::size_t(at - ring.begin());
    for (std::size_t step = 0; step < ring.size(); ++step) {
        index = (index + (next ? 1 : ring.size() - 1)) % ring.size();
        if (ring[index]->isEnabled()) {
            ring[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void WarningPanel::keepFocus(QWidget *focused)
{
    if (focused && shown() && parentWidget()->isAncestorOf(focused) && !isAncestorOf(focused))
        m_warningOkay->setFocus(Qt::OtherFocusReason);
}

void WarningPanel::applyColours(const QColor &background)
{
    QPalette red = m_mark->palette();
    red.setColor(QPalette::WindowText, windowlook::readableOn(Qt::red, background, windowlook::LargeTextContrast));
    m_mark->setPalette(red);
}

// Enter and Escape answer the warning as "Okay" does, wherever on it the focus is.
bool WarningPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    if (watched != m_text && watched != m_hideWarning && watched != m_warningOkay)
        return QFrame::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape)
        return QFrame::eventFilter(watched, event);
    if (m_warningOkay->isEnabled())
        m_warningOkay->click();
    return true;
}
