#pragma once

// A listener on the desktop's accessibility bus, as a screen reader listens: it registers for state and property
// changes, as Orca does, and records each object of this process that took the focus or showed, and each change of
// an object's name or value (and, when asked, of a text field's selection or cursor), read back over the bus (its
// role and name) as soon as the event arrives; other tests' applications on the same bus are left out. It shares the
// test's event loop with the application it listens to, so every call to the application is asynchronous.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QTest>
#include <algorithm>

class AtspiEvents : public QObject {
    Q_OBJECT
public:
    struct Event {
        QString
            state; // "focused", "showing" or "selected", or the property changed: "accessible-name", "accessible-value"
        QString role; // as the bus names it: "push button", "notification"
        QString name;
        qint64 process = 0; // the application's
        bool read = false;  // role, name and process have come back
        QString service;    // where the object answers on the bus
        QString path;
    };

    // The accessibility bus of the session, where the desktop has started it.
    static QString busAddress()
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
        return reply.arguments().value(0).toString();
    }

    explicit AtspiEvents(const QString& address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("atspi-events")))
    {
    }
    ~AtspiEvents() override { QDBusConnection::disconnectFromBus(QStringLiteral("atspi-events")); }

    // Registers with the registry for state and property changes, which tells every application to send them, and
    // subscribes.
    bool listen()
    {
        if (!m_bus.isConnected())
            return false;
        // Each property by its name, as Orca registers them: Qt's bridge sends a value's changes only when asked so.
        for (const QString& event :
             {QStringLiteral("object:state-changed:"), QStringLiteral("object:property-change:accessible-name"),
              QStringLiteral("object:property-change:accessible-value")}) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
            call << event;
            if (awaitCall(call).type() != QDBusMessage::ReplyMessage)
                return false;
        }
        const QString object = QStringLiteral("org.a11y.atspi.Event.Object");
        return m_bus.connect(QString(), QString(), object, QStringLiteral("StateChanged"), this,
                             SLOT(stateChanged(QDBusMessage))) &&
               m_bus.connect(QString(), QString(), object, QStringLiteral("PropertyChange"), this,
                             SLOT(propertyChanged(QDBusMessage)));
    }

    // Also records each text field's selection and text cursor moves (states "text-selection-changed" and
    // "text-caret-moved"), as a reader that follows a field's text registers for them.
    bool listenToText()
    {
        for (const QString& event :
             {QStringLiteral("object:text-selection-changed"), QStringLiteral("object:text-caret-moved")}) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
            call << event;
            if (awaitCall(call).type() != QDBusMessage::ReplyMessage)
                return false;
        }
        const QString object = QStringLiteral("org.a11y.atspi.Event.Object");
        return m_bus.connect(QString(), QString(), object, QStringLiteral("TextSelectionChanged"), this,
                             SLOT(textSelectionChanged(QDBusMessage))) &&
               m_bus.connect(QString(), QString(), object, QStringLiteral("TextCaretMoved"), this,
                             SLOT(textCaretMoved(QDBusMessage)));
    }

    // Also records what each text change carries, inserted or deleted, in textChanges ("insert:abc"), as a reader
    // that echoes typing hears it.
    bool listenToTextChanges()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        call << QStringLiteral("object:text-changed");
        if (awaitCall(call).type() != QDBusMessage::ReplyMessage)
            return false;
        return m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                             QStringLiteral("TextChanged"), this, SLOT(textChanged(QDBusMessage)));
    }
    QStringList textChanges;

    // Asks the object of an event a question of one of its interfaces ("org.a11y.atspi.Text", "GetAttributeRun"), as
    // a reader does; the reply, or nothing when none came.
    QList<QVariant> ask(const Event& of, const QString& interface, const QString& method, const QList<QVariant>& args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(of.service, of.path, interface, method);
        call.setArguments(args);
        const QDBusMessage reply = awaitCall(call);
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QList<QVariant>();
    }

    // Every event of this process so far, read back, in the order they came.
    QList<Event> all() const
    {
        QList<Event> out;
        for (const Event& event : m_events) {
            if (event.read && event.process == QCoreApplication::applicationPid())
                out << event;
        }
        return out;
    }

    // Whether every event so far has been read back.
    bool settled() const
    {
        return std::all_of(m_events.begin(), m_events.end(), [](const Event& event) { return event.read; });
    }

    // The events so far that took the state, read back.
    QList<Event> with(const QString& state) const
    {
        QList<Event> out;
        for (const Event& event : m_events) {
            if (event.state == state && event.read && event.process == QCoreApplication::applicationPid())
                out << event;
        }
        return out;
    }
    QStringList names(const QString& state, const QString& role) const
    {
        QStringList out;
        for (const Event& event : with(state)) {
            if (event.role == role)
                out << event.name;
        }
        return out;
    }

private Q_SLOTS:
    void stateChanged(const QDBusMessage& message)
    {
        const QList<QVariant> args = message.arguments();
        const QString state = args.value(0).toString();
        if ((state != u"focused" && state != u"showing" && state != u"selected") || args.value(1).toInt() != 1)
            return;
        record(message, state);
    }

    void propertyChanged(const QDBusMessage& message)
    {
        const QString property = message.arguments().value(0).toString();
        if (property == u"accessible-name" || property == u"accessible-value")
            record(message, property);
    }

    void textSelectionChanged(const QDBusMessage& message)
    {
        record(message, QStringLiteral("text-selection-changed"));
    }
    void textCaretMoved(const QDBusMessage& message) { record(message, QStringLiteral("text-caret-moved")); }
    void textChanged(const QDBusMessage& message)
    {
        const QList<QVariant> args = message.arguments();
        textChanges << args.value(0).toString() + QLatin1Char(':') +
                           args.value(3).value<QDBusVariant>().variant().toString();
    }

private:
    void record(const QDBusMessage& message, const QString& state)
    {
        const qsizetype at = m_events.size();
        const QString service = message.service();
        const QString path = message.path();
        m_events.append({state, {}, {}, 0, false, service, path});
        QDBusMessage role = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.a11y.atspi.Accessible"),
                                                           QStringLiteral("GetRoleName"));
        QDBusMessage name = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        name << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
        QDBusMessage process = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        process << service;
        auto* roleWatch = new QDBusPendingCallWatcher(m_bus.asyncCall(role, 5000), this);
        auto* nameWatch = new QDBusPendingCallWatcher(m_bus.asyncCall(name, 5000), this);
        auto* processWatch = new QDBusPendingCallWatcher(m_bus.asyncCall(process, 5000), this);
        const auto done = [this, at, roleWatch, nameWatch, processWatch] {
            if (!roleWatch->isFinished() || !nameWatch->isFinished() || !processWatch->isFinished() ||
                m_events[at].read)
                return;
            m_events[at].role = roleWatch->reply().arguments().value(0).toString();
            m_events[at].name = nameWatch->reply().arguments().value(0).value<QDBusVariant>().variant().toString();
            m_events[at].process = processWatch->reply().arguments().value(0).toLongLong();
            m_events[at].read = true;
        };
        for (QDBusPendingCallWatcher* watch : {roleWatch, nameWatch, processWatch})
            connect(watch, &QDBusPendingCallWatcher::finished, this, done);
    }

    QDBusMessage awaitCall(const QDBusMessage& call)
    {
        QDBusPendingCall pending = m_bus.asyncCall(call, 10000);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 12000))
            return {};
        return pending.reply();
    }

    QDBusConnection m_bus;
    QList<Event> m_events;
};
