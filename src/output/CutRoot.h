#pragma once

#include "app/ScreenFactories.h"
#include "output/CutFlowModel.h"
#include "output/CutWindowView.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;
class SignedOutWindowNotice;

// The "Cut Story Clips" window's content: the sign-in notice while signed out, else the window's view with a
// model made from the session's client at sign-in. Signing out drops both; a run in progress finishes first.
class CutRoot : public QWidget {
    Q_OBJECT
public:
    explicit CutRoot(const ScreenContext& context, QWidget* parent = nullptr);
    ~CutRoot() override;

    CutFlowModel* model() const { return m_model; }
    CutWindowView* view() const { return m_view; }

private:
    void follow(bool loggedIn);
    void drop();

    ScreenContext m_context;
    QStackedLayout* m_stack = nullptr;
    SignedOutWindowNotice* m_notice = nullptr;
    QPointer<CutFlowModel> m_model;
    QPointer<CutWindowView> m_view;
};
