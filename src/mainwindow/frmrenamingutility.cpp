#include "frmrenamingutility.h"

frmRenamingUtility::frmRenamingUtility(QWidget *parent) : QWidget(parent) {}
