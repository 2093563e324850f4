#pragma once

#include "app/ScreenFactories.h"
#include "output/CutFlowModel.h"
#include "output/CutWindowView.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;
class SignedOutWindowNotice;

// The "Cut Story Clips" window's content: the sign-in notice while signed out, else the window's view with a
// model made from the session's client at sign-in. The session's end stops a run in progress as Stop does and drops
// both, the model once the run's tool has ended; closing the window alone lets a run finish.
class CutRoot : public QWidget {
    Q_OBJECT
public:
    explicit CutRoot(const ScreenContext& context, QWidget* parent = nullptr);
    ~CutRoot() override;

    CutFlowModel* model() const { return m_model; }
    CutWindowView* view() const { return m_view; }

private:
    void follow(bool loggedIn);
    void endSession();
    void drop();

    ScreenContext m_context;
    QStackedLayout* m_stack = nullptr;
    SignedOutWindowNotice* m_notice = nullptr;
    QPointer<CutFlowModel> m_model;
    QPointer<CutWindowView> m_view;
};
