#include "frmhelpthem.h"

frmHelpThem::frmHelpThem(QWidget *parent) : QWidget(parent) {}
