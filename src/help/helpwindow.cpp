#include "helpwindow.h"

#include "activatablelabel.h"
#include "helptexts.h"
#include "shellopen.h"
#include "startup/buttonkeys.h"
#include "startup/windowlook.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QShortcut>

namespace {

// The window's fixed layout, in pixels; the panels' contents are relative to their panel.
constexpr QSize ClientSize(685, 351);
constexpr std::array<QRect, 5> CmdHelpGeometry{{
    {5, 32, 81, 33},
    {5, 72, 81, 33},
    {5, 112, 81, 33},
    {5, 152, 81, 33},
    {5, 312, 81, 33},
}};
constexpr QRect Shape1Geometry(88, 24, 593, 321);
constexpr QRect FraHelpGeometry(96, 32, 577, 305);
constexpr QRect HeaderGeometry(0, 0, 145, 25);
constexpr std::array<QRect, 3> LblIntroductionGeometry{{
    {16, 40, 153, 17},
    {208, 40, 121, 17},
    {352, 40, 201, 17},
}};
constexpr QRect TbIntroductionGeometry(0, 64, 577, 241);
constexpr QRect TbBasicUseGeometry(0, 24, 577, 273);
constexpr QRect TbStepByStepGeometry(0, 32, 577, 273);
constexpr QRect TbAboutUsGeometry(8, 56, 561, 73);
constexpr std::array<int, 4> AboutUsTops{136, 160, 184, 208};
constexpr int AboutUsLeft = 8;
constexpr QSize AboutUsSize(145, 17);
constexpr int LinkLabelLeft = 176;
constexpr std::array<int, 4> LinkLabelWidths{257, 257, 257, 297};
constexpr int LinkLabelHeight = 17;
// Between a link and its description, as designed.
constexpr int LinkDescriptionGap = LinkLabelLeft - AboutUsLeft - AboutUsSize.width();
constexpr int MinQuestionGap = 8;

constexpr qreal WindowPointSize = 8.25;
constexpr qreal HeaderPointSize = 13.5;
constexpr qreal TextPointSize = 9.75;
constexpr qreal LinkPointSize = 12;

const QColor HoverBlue(0, 0, 255);
const QColor HoverBlack(0, 0, 0);
// The questions start in the window's text colour, far above what text needs; the shades the
// mouse gives them keep at least this much, so a hover does not make them harder to read.
constexpr double QuestionContrast = 7.0;

// Screen readers hear a question or a link as a link that can be pressed.
class ActivatableLabelAccessible : public QAccessibleWidget {
public:
    explicit ActivatableLabelAccessible(QWidget *label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        return QStringList{QAccessibleActionInterface::pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action != QAccessibleActionInterface::pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &press);
    }
};

QAccessibleInterface *activatableLabel(const QString &className, QObject *object)
{
    if (className != QLatin1String("ActivatableLabel"))
        return nullptr;
    return new ActivatableLabelAccessible(static_cast<QWidget *>(object));
}

bool isActivationKey(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The design fonts are not found on Linux; a face with their metrics, or the program's sans,
// at the design's point size stands in.
QFont sansAt(qreal pointSize) { return windowlook::designFont(pointSize); }

// A stand-in font may be wider than the one the labels were sized for; a label grows
// rather than cut its text off.
void growToText(QLabel *label)
{
    const QSize needed = label->sizeHint();
    label->resize(std::max(label->width(), needed.width()), std::max(label->height(), needed.height()));
}

// The questions keep their design places while they fit there; otherwise they share the
// row from the first one's place, with equal gaps.
void fitQuestionRow(const std::array<QLabel *, 3> &questions, int rowWidth)
{
    for (QLabel *question : questions)
        growToText(question);
    bool fits = questions[2]->geometry().right() < rowWidth;
    for (std::size_t j = 0; j + 1 < questions.size(); ++j)
        fits = fits && questions[j]->geometry().right() < questions[j + 1]->x();
    if (fits)
        return;
    int used = 0;
    for (QLabel *question : questions)
        used += question->width();
    const int gap = std::max(MinQuestionGap, (rowWidth - questions[0]->x() - used) / 2);
    int left = questions[0]->x();
    for (QLabel *question : questions) {
        question->move(left, question->y());
        left += question->width() + gap;
    }
}

// The designed colour, or the nearest shade of it that can be read on the window.
void setTextColour(QWidget *widget, const QColor &colour, double minimum = windowlook::TextContrast)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText,
                     windowlook::readableOn(colour, widget->window()->palette().color(QPalette::Window), minimum));
    widget->setPalette(palette);
}

// The face the style paints for the button: the palette's button colour under most
// styles, the system's own light face under Windows' native one, whatever the palette.
QColor paintedFace(const QPushButton *button)
{
    QPushButton blank;
    blank.setPalette(button->palette());
    blank.setFont(button->font());
    blank.resize(button->size());
    QImage image(blank.size(), QImage::Format_ARGB32);
    image.fill(button->window()->palette().color(QPalette::Window));
    blank.render(&image);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The caption in a shade that reads on the face the style paints.
void setCaptionColour(QPushButton *button)
{
    QPalette palette = button->palette();
    const QColor caption = QApplication::palette().color(QPalette::ButtonText);
    palette.setColor(QPalette::ButtonText, windowlook::readableOn(caption, paintedFace(button)));
    button->setPalette(palette);
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &geometry,
                  bool activatable = false)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(activatableLabel);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    auto *label = activatable ? new ActivatableLabel(text, parent) : new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

QLabel *makeHeader(QWidget *panel, int index, const QString &text)
{
    QLabel *header = makeLabel(panel, QStringLiteral("lblHeader%1").arg(index), text, HeaderGeometry);
    header->setFont(sansAt(HeaderPointSize));
    growToText(header);
    return header;
}

QPlainTextEdit *makeTextBox(QWidget *panel, const QString &name, const QRect &geometry, bool scrollBar,
                            const QString &accessibleName)
{
    auto *box = new QPlainTextEdit(panel);
    box->setObjectName(name);
    box->setAccessibleName(accessibleName);
    box->setGeometry(geometry);
    box->setFont(sansAt(TextPointSize));
    box->setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes on to the next control, as in the other windows, rather than into the text.
    box->setTabChangesFocus(true);
    // Texts to read, not to write: the arrows, Page Up and Down and Ctrl+A move through and
    // select the text, as a screen reader does, and no key changes it.
    box->setReadOnly(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return box;
}

// A click counts when the left button is let go over the control it was pressed on.
bool isClick(const QWidget *control, const QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    return mouse->button() == Qt::LeftButton && control->rect().contains(mouse->position().toPoint());
}

} // namespace

HelpWindow::HelpWindow(QWidget *parent) : HelpWindow(OpenLinkFn{}, parent) {}

HelpWindow::HelpWindow(OpenLinkFn openLink, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_openLink(openLink ? std::move(openLink) : OpenLinkFn([](const QString &target) { shellOpen(target); }))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Help File"));
    setFixedSize(ClientSize);
    // Every control has its place in a fixed design, left to right: mirrored by a
    // right-to-left language or -reverse, only the captions and tick boxes would turn, and
    // the captions would run into the boxes beside them.
    setLayoutDirection(Qt::LeftToRight);
    setFont(sansAt(WindowPointSize));
    windowlook::reportWindowsAsFrames();
    windowlook::showFocusRing(this);
    buttonkeys::pressFocusedButtonsOnEnter();
    applyColours();
    setAutoFillBackground(true);
    setMouseTracking(true);
    installEventFilter(this);

    // Escape closes the window as its close box does, as it closes a dialog.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("escapeShortcut"));
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    createButtons();
    createPanels();
    createIntroduction();
    QPlainTextEdit *basicUse = createBasicUse();
    createStepByStep();
    QPlainTextEdit *aboutUs = createAboutUs();

    // The buttons, then whichever panel is shown, in reading order, then Close.
    const QWidget *order[] = {m_sectionButtons[3],        m_questions[0], m_questions[1], m_questions[2],
                              m_answerBox,    basicUse,             m_stepByStepBox,       aboutUs,
                              m_links[0],     m_links[1],      m_links[2],      m_links[3],
                              m_sectionButtons[4]};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget *>(order[i - 1]), const_cast<QWidget *>(order[i]));

    fillTexts();
}

void HelpWindow::createButtons()
{
    // A drawing only: the mouse goes through it to the window.
    auto *shape1 = new QFrame(this);
    shape1->setObjectName(QStringLiteral("Shape1"));
    shape1->setGeometry(Shape1Geometry);
    shape1->setFrameStyle(QFrame::Box | QFrame::Plain);
    shape1->setLineWidth(1);
    shape1->setAttribute(Qt::WA_TransparentForMouseEvents);
    windowlook::markDecorative(shape1);

    const std::array<QString, 5> captions{QStringLiteral("Introduction"), QStringLiteral("Basic Use"),
                                          QStringLiteral("Step by Step"), QStringLiteral("About Us"),
                                          QStringLiteral("Close")};
    for (int i = 0; i < 5; ++i) {
        auto *button = new QPushButton(captions[i], this);
        button->setObjectName(QStringLiteral("cmdHelp%1").arg(i));
        button->setGeometry(CmdHelpGeometry[i]);
        connect(button, &QPushButton::clicked, this, [this, i] { showSection(i); });
        setCaptionColour(button);
        m_sectionButtons[i] = button;
    }
}

void HelpWindow::createPanels()
{
    const std::array<QString, 4> sections{QStringLiteral("Introduction"), QStringLiteral("Basic Use"),
                                          QStringLiteral("Step by Step"), QStringLiteral("About Us")};
    for (int k = 0; k < 4; ++k) {
        auto *panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("fraHelp%1").arg(k));
        panel->setAccessibleName(sections[k]);
        panel->setGeometry(FraHelpGeometry);
        panel->setFrameShape(QFrame::NoFrame);
        panel->setMouseTracking(true);
        panel->installEventFilter(this);
        panel->setVisible(k == 0);
        m_sections[k] = panel;
    }
}

void HelpWindow::createIntroduction()
{
    makeHeader(m_sections[0], 3, QStringLiteral("Introduction"));
    const std::array<QString, 3> questions{QStringLiteral("Who might find this utility useful"),
                                           QStringLiteral("What exactly does it do"),
                                           QStringLiteral("Can't I just right click and choose Rename")};
    for (int j = 0; j < 3; ++j) {
        QLabel *question = makeLabel(m_sections[0], QStringLiteral("lblIntroduction%1").arg(j), questions[j],
                                     LblIntroductionGeometry[j], true);
        question->setToolTip(QStringLiteral("Click me"));
        question->setMouseTracking(true);
        question->installEventFilter(this);
        m_questions[j] = question;
    }
    fitQuestionRow(m_questions, FraHelpGeometry.width());
    m_answerBox =
        makeTextBox(m_sections[0], QStringLiteral("tbIntroduction"), TbIntroductionGeometry, true, QStringLiteral("Answer"));
    m_answerBox->viewport()->setMouseTracking(true);
    m_answerBox->viewport()->installEventFilter(this);
}

QPlainTextEdit *HelpWindow::createBasicUse()
{
    makeHeader(m_sections[1], 2, QStringLiteral("Basic Use"));
    QPlainTextEdit *basicUse = makeTextBox(m_sections[1], QStringLiteral("tbBasicUse"), TbBasicUseGeometry, true, QStringLiteral("Basic Use"));
    basicUse->setPlainText(helptexts::basicUse());
    return basicUse;
}

void HelpWindow::createStepByStep()
{
    makeHeader(m_sections[2], 1, QStringLiteral("Step by Step"));
    m_stepByStepBox = makeTextBox(m_sections[2], QStringLiteral("tbStepByStep"), TbStepByStepGeometry, true,
                                 QStringLiteral("Step by Step"));
}

QPlainTextEdit *HelpWindow::createAboutUs()
{
    makeHeader(m_sections[3], 0, QStringLiteral("About Us"));
    QPlainTextEdit *aboutUs = makeTextBox(m_sections[3], QStringLiteral("tbAboutUs"), TbAboutUsGeometry, false, QStringLiteral("About Us"));
    aboutUs->setPlainText(helptexts::aboutUs());
    const QStringList addresses = helptexts::aboutUsAddresses();
    const QStringList descriptions = helptexts::aboutUsDescriptions();
    int descriptionLeft = LinkLabelLeft;
    for (int i = 0; i < 4; ++i) {
        QLabel *link = makeLabel(m_sections[3], QStringLiteral("lblAboutUs%1").arg(i), addresses[i],
                                 QRect(QPoint(AboutUsLeft, AboutUsTops[i]), AboutUsSize), true);
        link->setFont(sansAt(LinkPointSize));
        link->setToolTip(QStringLiteral("Click to visit ") + addresses[i]);
        setTextColour(link, HoverBlue);
        link->installEventFilter(this);
        growToText(link);
        descriptionLeft = std::max(descriptionLeft, link->geometry().right() + 1 + LinkDescriptionGap);
        m_links[i] = link;
    }
    // The descriptions stay one column, beside the widest link.
    for (int i = 0; i < 4; ++i) {
        QLabel *description = makeLabel(m_sections[3], QStringLiteral("lblLinkLabels%1").arg(i), descriptions[i],
                                        QRect(descriptionLeft, AboutUsTops[i], LinkLabelWidths[i], LinkLabelHeight));
        description->setFont(sansAt(TextPointSize));
        growToText(description);
    }
    return aboutUs;
}

// The window and its panels have the text-box colour, as the design asks for the system
// window colour rather than the dialog grey.
void HelpWindow::applyColours()
{
    setPalette(windowlook::surfacePalette(QPalette::Base));
    for (QPushButton *button : m_sectionButtons) {
        if (button)
            setCaptionColour(button);
    }
    for (QLabel *link : m_links) {
        if (link)
            setTextColour(link, HoverBlue);
    }
}

bool HelpWindow::event(QEvent *event)
{
    // A hovered question takes the new theme's shade at the next hover.
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyColours();
    return QWidget::event(event);
}

void HelpWindow::fillTexts()
{
    m_answerBox->setPlainText(helptexts::introductionAnswer(0));
    m_stepByStepBox->setPlainText(helptexts::stepByStep());
}

void HelpWindow::showSection(int index)
{
    for (QFrame *panel : m_sections)
        panel->hide();
    if (index != 4) {
        m_sections[index]->show();
        return;
    }
    emit closedByCloseButton();
    close();
}

void HelpWindow::showAnswer(int index)
{
    m_answerBox->setPlainText(helptexts::introductionAnswer(index));
}

void HelpWindow::openAboutUsLink(int index)
{
    m_openLink(m_links[index]->text());
}

// Hovered question blue, the others as they were; -1 turns all three black.
void HelpWindow::paintQuestions(int hoveredQuestion)
{
    if (hoveredQuestion >= 0) {
        setTextColour(m_questions[hoveredQuestion], HoverBlue, QuestionContrast);
        return;
    }
    for (QLabel *question : m_questions)
        setTextColour(question, HoverBlack, QuestionContrast);
}

bool HelpWindow::eventFilter(QObject *watched, QEvent *event)
{
    for (int j = 0; j < 3; ++j) {
        if (watched != m_questions[j])
            continue;
        if (event->type() == QEvent::MouseMove) {
            paintQuestions(j);
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (isClick(m_questions[j], event) || isActivationKey(event)) {
            showAnswer(j);
            return true;
        }
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (watched != m_links[i])
            continue;
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (isClick(m_links[i], event) || isActivationKey(event)) {
            openAboutUsLink(i);
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::MouseMove)
        return false;
    if (watched == m_answerBox->viewport()) {
        paintQuestions(-1);
        return false;
    }
    // A move that a control let through (a drag over a heading) reaches its panel and the
    // window too; only the bare background counts.
    const bool isSurface = watched == this || std::find(m_sections.begin(), m_sections.end(), watched) != m_sections.end();
    const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
    if (isSurface && !static_cast<QWidget *>(watched)->childAt(at))
        paintQuestions(-1);
    return false;
}
