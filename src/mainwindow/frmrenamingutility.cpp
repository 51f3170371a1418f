#include "frmrenamingutility.h"

frmRenamingUtility::frmRenamingUtility(SettingsStore &, platform::FileSystem &, ChooseFolderFn, MessageBoxFn,
                                       QWidget *parent)
    : QWidget(parent)
{
}
