#pragma once

#include <QWidget>

// The help window, opened by the main window's logo.
class frmHelpThem : public QWidget {
    Q_OBJECT
public:
    explicit frmHelpThem(QWidget *parent = nullptr);
};
