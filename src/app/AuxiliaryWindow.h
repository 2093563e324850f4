#pragma once

#include "app/ScreenFactories.h"

#include <QWidget>

class QStackedLayout;
class SignedOutWindowNotice;

// The frame of the "Import Flights" and "Cut Story Clips" windows: the signed-out notice while the pilot is
// signed out, else the window's content. The content is made at the first sign-in and kept while the window
// lives, so that signing out and in again finds it unchanged (an import keeps running meanwhile).
class AuxiliaryWindow : public QWidget {
    Q_OBJECT
public:
    AuxiliaryWindow(const ScreenContext& context, WindowID id, ScreenFactory contentFactory, QWidget* parent = nullptr);

    WindowID id() const { return m_id; }
    static QString title(WindowID id);

    // The signed-in content, once made.
    QWidget* content() const { return m_content; }
    SignedOutWindowNotice* notice() const { return m_notice; }
    // What the window shows now: the notice or the content.
    QWidget* current() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void follow(bool loggedIn);

    ScreenContext m_context;
    WindowID m_id;
    ScreenFactory m_contentFactory;
    QStackedLayout* m_stack = nullptr;
    SignedOutWindowNotice* m_notice = nullptr;
    QWidget* m_content = nullptr;
};
