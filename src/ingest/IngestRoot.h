#pragma once

#include "app/ScreenFactories.h"
#include "ingest/IngestDesktop.h"
#include "ingest/IngestWindowView.h"

#include <QPointer>
#include <QWidget>

class IngestQueueOwner;
class QStackedLayout;
class SignedOutWindowNotice;

// The "Import Flights" window's content: the signed-out notice, or the window view on the application's import
// queue, or a spinner while the owner checks that a new sign-in is the queue's account. The queue belongs to the
// owner, so closing the window or signing out leaves it in place, its run going; when the owner gives it back
// after a sign-in, or makes a new queue for another library, the view is made again on it.
class IngestRoot : public QWidget {
    Q_OBJECT
public:
    IngestRoot(const ScreenContext& context, IngestQueueOwner& queues, IngestDesktop desktop = IngestDesktop::system(),
               QWidget* parent = nullptr);

    IngestWindowView* view() const { return m_view; }
    SignedOutWindowNotice* notice() const { return m_notice; }

private:
    void follow();
    void rebuild();

    ScreenContext m_context;
    IngestQueueOwner& m_queues;
    IngestDesktop m_desktop;
    QStackedLayout* m_stack = nullptr;
    SignedOutWindowNotice* m_notice = nullptr;
    QWidget* m_waiting = nullptr;
    QPointer<IngestWindowView> m_view;
};
