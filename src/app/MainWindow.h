#pragma once

#include <QMainWindow>

// The main window. Its content follows the session: the sign-in screen or the library.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};
