#pragma once

#include <QWidget>

// The main window. (Being built.)
class frmRenamingUtility : public QWidget {
    Q_OBJECT
public:
    explicit frmRenamingUtility(QWidget *parent = nullptr);
};
