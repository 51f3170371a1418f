#pragma once

#include "run/renameoptions.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;
class SettingsStore;

// The numbering choices in the window's menu: the order, the first number and the pairs.
// Each choice is written into the options the run starts from and into the settings store
// as it is made, and read back from the store at the next start; a stored value the menu
// does not know stands for the default.
class NumberingMenu : public QObject {
    Q_OBJECT
public:
    // Asks for a first number, starting from the current one; nothing when cancelled.
    using AskNumber = std::function<std::optional<qint32>(QWidget *parent, qint32 current)>;

    // Adds the choices to menu, below what it holds. The options and the store must outlive
    // the menu; dialogParent parents the question for a first number. Without askNumber the
    // question is a real dialog.
    NumberingMenu(QMenu &menu, SettingsStore &store, RenameOptions &options, QWidget *dialogParent,
                  AskNumber askNumber = {});

    void chooseOrder(NumberingOrder order);
    void chooseStartAtOne();
    void chooseStartNumber(); // asks for it
    void chooseStartAfterHighest();
    void chooseKeepPairs(bool keep);
    // Every choice back to its default, stored so (Reset, and clearing the settings after a run).
    void resetToDefaults();

private:
    void showChoices();
    void storeStart();

    SettingsStore &m_store;
    RenameOptions &m_options;
    QWidget *m_dialogParent;
    AskNumber m_askNumber;
    std::array<QAction *, 4> m_orders{};
    QAction *m_startAtOne = nullptr;
    QAction *m_startAtNumber = nullptr;
    QAction *m_startAfterHighest = nullptr;
    QAction *m_keepPairs = nullptr;
};
