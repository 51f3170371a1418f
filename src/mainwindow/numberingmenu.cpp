#include "numberingmenu.h"

#include "run/photodate.h"
#include "settings/settingkeys.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>

#include <limits>

namespace {

struct OrderEntry {
    NumberingOrder order;
    const char *stored;
    const char *objectName;
    const char *caption;
};
constexpr OrderEntry Orders[] = {
    {NumberingOrder::Name, "Name", "orderByName", "By &Name (10 before 2)"},
    {NumberingOrder::Natural, "Natural", "orderNatural", "By Name, &Numbers by Value (2 before 10)"},
    {NumberingOrder::Modified, "Modified", "orderModified", "By &Modification Time"},
    {NumberingOrder::Taken, "Taken", "orderTaken", "By Date &Taken (Photos)"},
};

std::optional<qint32> askWithDialog(QWidget *parent, qint32 current)
{
    bool ok = false;
    const int number = QInputDialog::getInt(parent, QStringLiteral("Start Numbering At"),
                                            QStringLiteral("First number to try:"), current, 1,
                                            std::numeric_limits<int>::max(), 1, &ok);
    return ok ? std::optional<qint32>(number) : std::nullopt;
}

} // namespace

NumberingMenu::NumberingMenu(QMenu &menu, SettingsStore &store, RenameOptions &options, QWidget *dialogParent,
                             AskNumber askNumber)
    : QObject(&menu), m_store(store), m_options(options), m_dialogParent(dialogParent),
      m_askNumber(askNumber ? std::move(askNumber) : AskNumber(askWithDialog))
{
    // What the store holds; anything else is the default.
    const QString order = m_store.readSetting(settingkeys::NumberingOrder, QStringLiteral("Name"));
    for (const OrderEntry &entry : Orders) {
        if (order == QLatin1String(entry.stored) && (entry.order != NumberingOrder::Taken || photoDatesReadable()))
            m_options.order = entry.order;
    }
    const QString start = m_store.readSetting(settingkeys::StartNumber, QStringLiteral("1"));
    bool isNumber = false;
    const qint32 first = start.toInt(&isNumber);
    m_options.startAfterHighest = start == QLatin1String("Next");
    m_options.startNumber = isNumber && first >= 1 ? first : 1;
    m_options.keepPairs = m_store.readSetting(settingkeys::KeepPairs, QStringLiteral("False")) == QLatin1String("True");

    menu.addSeparator();
    QMenu *orderMenu = menu.addMenu(QStringLiteral("Number &Files"));
    orderMenu->setObjectName(QStringLiteral("numberingOrderMenu"));
    auto *orders = new QActionGroup(orderMenu);
    for (std::size_t i = 0; i < std::size(Orders); ++i) {
        QAction *action = orderMenu->addAction(QString::fromLatin1(Orders[i].caption));
        action->setObjectName(QString::fromLatin1(Orders[i].objectName));
        action->setCheckable(true);
        orders->addAction(action);
        const NumberingOrder value = Orders[i].order;
        connect(action, &QAction::triggered, this, [this, value] { chooseOrder(value); });
        if (value == NumberingOrder::Taken && !photoDatesReadable()) {
            action->setEnabled(false);
            action->setToolTip(QStringLiteral("This build cannot read the date a photo was taken."));
        }
        m_orders[i] = action;
    }

    QMenu *startMenu = menu.addMenu(QStringLiteral("&Start Numbering At"));
    startMenu->setObjectName(QStringLiteral("startNumberMenu"));
    auto *starts = new QActionGroup(startMenu);
    m_startAtOne = startMenu->addAction(QStringLiteral("&1"));
    m_startAtOne->setObjectName(QStringLiteral("startAtOne"));
    m_startAtNumber = startMenu->addAction(QString());
    m_startAtNumber->setObjectName(QStringLiteral("startAtNumber"));
    m_startAfterHighest = startMenu->addAction(QStringLiteral("&After the Highest Number in the To Folder"));
    m_startAfterHighest->setObjectName(QStringLiteral("startAfterHighest"));
    for (QAction *action : {m_startAtOne, m_startAtNumber, m_startAfterHighest}) {
        action->setCheckable(true);
        starts->addAction(action);
    }
    connect(m_startAtOne, &QAction::triggered, this, &NumberingMenu::chooseStartAtOne);
    connect(m_startAtNumber, &QAction::triggered, this, &NumberingMenu::chooseStartNumber);
    connect(m_startAfterHighest, &QAction::triggered, this, &NumberingMenu::chooseStartAfterHighest);

    m_keepPairs = menu.addAction(QStringLiteral("&Keep Pairs (IMG_1.CR2 and IMG_1.JPG Share a Number)"));
    m_keepPairs->setObjectName(QStringLiteral("keepPairs"));
    m_keepPairs->setCheckable(true);
    connect(m_keepPairs, &QAction::triggered, this, &NumberingMenu::chooseKeepPairs);

    showChoices();
}

void NumberingMenu::chooseOrder(NumberingOrder order)
{
    m_options.order = order;
    for (const OrderEntry &entry : Orders) {
        if (entry.order == order)
            m_store.writeSetting(settingkeys::NumberingOrder, QString::fromLatin1(entry.stored));
    }
    showChoices();
}

void NumberingMenu::chooseStartAtOne()
{
    m_options.startNumber = 1;
    m_options.startAfterHighest = false;
    storeStart();
}

void NumberingMenu::chooseStartNumber()
{
    // A cancelled question leaves the choice as it was; the menu shows it again.
    const std::optional<qint32> number = m_askNumber(m_dialogParent, m_options.startNumber);
    if (!number)
        return showChoices();
    m_options.startNumber = *number;
    m_options.startAfterHighest = false;
    storeStart();
}

void NumberingMenu::chooseStartAfterHighest()
{
    m_options.startAfterHighest = true;
    storeStart();
}

void NumberingMenu::chooseKeepPairs(bool keep)
{
    m_options.keepPairs = keep;
    m_store.writeSetting(settingkeys::KeepPairs, keep ? QStringLiteral("True") : QStringLiteral("False"));
    showChoices();
}

void NumberingMenu::resetToDefaults()
{
    chooseOrder(NumberingOrder::Name);
    chooseStartAtOne();
    chooseKeepPairs(false);
}

void NumberingMenu::storeStart()
{
    m_store.writeSetting(settingkeys::StartNumber, m_options.startAfterHighest
                                                       ? QStringLiteral("Next")
                                                       : QString::number(m_options.startNumber));
    showChoices();
}

void NumberingMenu::showChoices()
{
    for (std::size_t i = 0; i < std::size(Orders); ++i)
        m_orders[i]->setChecked(Orders[i].order == m_options.order);
    const bool atOne = !m_options.startAfterHighest && m_options.startNumber == 1;
    m_startAtOne->setChecked(atOne);
    m_startAtNumber->setChecked(!m_options.startAfterHighest && !atOne);
    m_startAtNumber->setText(atOne ? QStringLiteral("A &Number...")
                                   : QStringLiteral("A &Number (%1)...").arg(m_options.startNumber));
    m_startAfterHighest->setChecked(m_options.startAfterHighest);
    m_keepPairs->setChecked(m_options.keepPairs);
}
