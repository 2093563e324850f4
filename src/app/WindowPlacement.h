#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>

class Defaults;
class QWidget;

// Keeps where one window stands: where the pilot left it, for the run and across runs (under `key` in the
// settings), and the first time centred over the main window, or where the window manager puts it when there is
// none. Each showing puts the window there itself, whole on a screen: a window that only asks to be shown is placed
// anew by the window manager every time. Owned by the window it places.
class WindowPlacement : public QObject {
    Q_OBJECT
public:
    // `mainWindow` gives the window the first showing centres over; it may be empty or give none.
    WindowPlacement(QWidget* window, QString key, Defaults& defaults, std::function<QWidget*()> mainWindow);

    // Before each showing: the window takes its place.
    void place();
    // The place kept for the window, empty before it was ever shown.
    QRect kept() const { return m_kept; }

    // `wanted` moved and shrunk as little as needed to stand whole in `available`, leaving `frame` (the window
    // manager's frame around the content) inside it too.
    static QRect fitted(QRect wanted, const QRect& available, const QMargins& frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keep();
    void store();

    QPointer<QWidget> m_window;
    QString m_key;
    Defaults& m_defaults;
    std::function<QWidget*()> m_mainWindow;
    QRect m_kept;
};
