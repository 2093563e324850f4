/*
 * Shows one page of a stacked layout for the import window: the signed-out notice, a spinner while
 * the queue owner checks whether a new sign-in is the queue's account, or a window view on the
 * owner's queue. follow() answers sign-in changes and rebuild() answers queueChanged; each looks
 * again at loggedIn() and checking() itself, so either signal may arrive first. The view is made
 * again whenever the queue it shows is no longer the one queue() returns.
 */
#include "ingest/IngestRoot.h"

#include "app/SignedOutWindowNotice.h"
#include "ingest/IngestQueue.h"
#include "ingest/IngestQueueOwner.h"
#include "ingest/IngestWindowView.h"
#include "kit/BusyIndicator.h"
#include "library/AppModel.h"

#include <QGridLayout>
#include <QStackedLayout>

using namespace Qt::StringLiterals;

IngestRoot::IngestRoot(const ScreenContext& context, IngestQueueOwner& queues, IngestDesktop desktop, QWidget* parent)
    : QWidget(parent), m_context(context), m_queues(queues), m_desktop(std::move(desktop))
{
    setObjectName(u"IngestRoot"_s);
    setMinimumSize(640, 420);
    m_notice = new SignedOutWindowNotice(SignedOutWindowNotice::importMessage());
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(m_notice);
    m_waiting = new QWidget;
    m_waiting->setObjectName(u"checkingAccount"_s);
    auto* centre = new QGridLayout(m_waiting);
    centre->addWidget(new BusyIndicator, 0, 0, Qt::AlignCenter);
    m_stack->addWidget(m_waiting);
    connect(&m_context.session, &AppModel::loggedInChanged, this, &IngestRoot::follow);
    connect(&m_queues, &IngestQueueOwner::queueChanged, this, &IngestRoot::rebuild);
    follow();
}

void IngestRoot::follow()
{
    if (!m_context.session.loggedIn()) {
        m_stack->setCurrentWidget(m_notice);
        return;
    }
    if (m_queues.checking()) {
        m_stack->setCurrentWidget(m_waiting);
        return;
    }
    // Calling queue() may make the queue here; a view still on a retired queue points elsewhere
    // and is replaced.
    if (!m_view || m_view->queue() != m_queues.queue())
        rebuild();
    else
        m_stack->setCurrentWidget(m_view);
}

void IngestRoot::rebuild()
{
    if (m_view) {
        m_stack->removeWidget(m_view);
        delete m_view;
    }
    // queue() is null while checking(), which leads to the spinner rather than the notice.
    IngestQueue* queue = m_context.session.loggedIn() ? m_queues.queue() : nullptr;
    if (!queue) {
        m_stack->setCurrentWidget(m_context.session.loggedIn() && m_queues.checking() ? m_waiting : m_notice);
        return;
    }
    m_view = new IngestWindowView(queue, m_desktop);
    m_stack->addWidget(m_view);
    m_stack->setCurrentWidget(m_view);
}
