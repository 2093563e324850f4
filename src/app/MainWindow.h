#pragma once

#include "app/ScreenFactories.h"

#include <QList>
#include <QMainWindow>

class MainWindowContent;
class QAction;

// A main window "Vistrane": the File menu with the application's commands over the main window's content.
// Deleted when closed; the application may make more than one.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `fileMenu` lists the application's commands, in order; a null entry is a divider.
    MainWindow(const ScreenContext& context, const ScreenFactories& factories, const QList<QAction*>& fileMenu,
               QWidget* parent = nullptr);

    MainWindowContent* content() const { return m_content; }
    // The smallest the window goes: the gallery's filter bar with its whole search prompt, and the sign-in
    // screen's form (which scrolls below that height). A screen that needs more (the flight player) raises the
    // window's minimum while it shows.
    static QSize smallestSize() { return {840, 560}; }
    // The window's own title, shown while the screen in it has none of its own.
    static QString title() { return QStringLiteral("Vistrane"); }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followContentMinimum();

    MainWindowContent* m_content = nullptr;
};
