#include "app/AuxiliaryWindow.h"

#include "app/SignedOutWindowNotice.h"
#include "kit/Accessibility.h"
#include "library/AppModel.h"

#include <QKeyEvent>
#include <QStackedLayout>

using namespace Qt::Literals::StringLiterals;

QString AuxiliaryWindow::title(WindowID id)
{
    return id == WindowID::ingest ? u"Import Flights"_s : u"Cut Story Clips"_s;
}

AuxiliaryWindow::AuxiliaryWindow(const ScreenContext& context, WindowID id, ScreenFactory contentFactory,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context), m_id(id), m_contentFactory(std::move(contentFactory))
{
    Accessibility::setRole(this, QAccessible::Window); // a window of its own, as the main window is
    setWindowTitle(title(id));
    setObjectName(id == WindowID::ingest ? u"ingestWindow"_s : u"cutWindow"_s);
    // The cut window's plan needs this much for its run button, counts, story-video state and footer to show whole.
    if (id == WindowID::ingest)
        setMinimumSize(640, 420);
    else
        setMinimumSize(720, 480);
    resize(minimumSize().expandedTo({720, 520}));

    m_notice = new SignedOutWindowNotice(id == WindowID::ingest ? SignedOutWindowNotice::importMessage()
                                                                : SignedOutWindowNotice::cutMessage());
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(m_notice);
    connect(&m_context.session, &AppModel::loggedInChanged, this, &AuxiliaryWindow::follow);
    follow(m_context.session.loggedIn());
}

void AuxiliaryWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape that nothing inside took (a running cut's Stop, an open list) closes the window, as Ctrl+W does;
    // closing only hides it, so the work inside goes on.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* AuxiliaryWindow::current() const
{
    return m_stack->currentWidget();
}

void AuxiliaryWindow::follow(bool loggedIn)
{
    if (!loggedIn) {
        m_stack->setCurrentWidget(m_notice);
        return;
    }
    if (!m_content) {
        m_content = m_contentFactory(m_context);
        m_stack->addWidget(m_content);
    }
    m_stack->setCurrentWidget(m_content);
}
