#include "output/CutRoot.h"

#include "app/SignedOutWindowNotice.h"
#include "core/Defaults.h"
#include "library/AppModel.h"
#include "output/CutFlowModel.h"
#include "output/CutWindowView.h"

#include <QStackedLayout>

using namespace Qt::StringLiterals;

CutRoot::CutRoot(const ScreenContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(u"CutRoot"_s);
    setMinimumSize(720, 480);
    m_notice = new SignedOutWindowNotice(SignedOutWindowNotice::cutMessage());
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(m_notice);
    connect(&m_context.session, &AppModel::sessionEnded, this, &CutRoot::endSession);
    connect(&m_context.session, &AppModel::loggedInChanged, this, &CutRoot::follow);
    follow(m_context.session.loggedIn());
}

CutRoot::~CutRoot()
{
    drop();
}

void CutRoot::follow(bool loggedIn)
{
    if (!loggedIn) {
        drop();
        m_stack->setCurrentWidget(m_notice);
        return;
    }
    // Each sign-in brings a new client, and so a new model.
    drop();
    m_model = new CutFlowModel(m_context.session.client(), Defaults::shared());
    // A run against a demo library names the folder that holds the demo's originals.
    if (const QString& demo = m_context.switches.originals; !demo.isEmpty())
        m_model->offerOriginalsFolder(demo);
    m_view = new CutWindowView(m_model);
    m_model->setParent(m_view);
    m_stack->addWidget(m_view);
    m_stack->setCurrentWidget(m_view);
}

void CutRoot::endSession()
{
    // Nothing may reach the library with the ended session's token: the story video would still fetch its music.
    // Clips already cut stay; the one being cut goes with its tool.
    if (m_model)
        m_model->stop();
}

void CutRoot::drop()
{
    if (m_model && m_model->workerActive()) {
        // The run belongs to the model, not the window: it ends on its own (a stopped one once its tool has ended),
        // then the model goes.
        m_model->setParent(nullptr);
        connect(m_model, &CutFlowModel::workerFinished, m_model, &QObject::deleteLater);
    }
    if (m_view) {
        m_stack->removeWidget(m_view);
        delete m_view;
    }
}
