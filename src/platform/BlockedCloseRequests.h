#pragma once

#include <QAbstractNativeEventFilter>
#include <functional>

class QWidget;

// The window manager's request to close a window (its close button) while a window-modal sheet covers that window:
// Qt drops it, as it drops all input to a window a modal one blocks, so the button would do nothing. On X11 this
// takes such a request and hands the window to `close` (on the next turn of the loop); a request to a window that no
// sheet blocks goes its usual way. Elsewhere it does nothing.
class BlockedCloseRequests : public QAbstractNativeEventFilter {
public:
    explicit BlockedCloseRequests(std::function<void(QWidget* window)> close);
    ~BlockedCloseRequests() override;
    BlockedCloseRequests(const BlockedCloseRequests&) = delete;
    BlockedCloseRequests& operator=(const BlockedCloseRequests&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The window-modal windows that block `window`, the innermost (the last shown over the others) first.
    static QList<QWidget*> sheetsOver(const QWidget* window);

private:
    std::function<void(QWidget*)> m_close;
    quint32 m_protocols = 0;
    quint32 m_deleteWindow = 0;
};
