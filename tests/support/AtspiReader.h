/*
 * Reads one snapshot of an accessible tree over its own named connection to the accessibility bus.
 * `application` walks the registry root's children and keeps the one whose bus name belongs to the
 * given process id. `read` then copies that object and its descendants into `AtspiNode` values,
 * which own their children. A test walks those values with `find`, `dump` or `namelessFocusable`
 * without touching the bus again.
 */
#pragma once

// Reads an application's accessible tree from the desktop's accessibility bus (AT-SPI), as a screen reader reads
// it: each object's role, name, description and states, over D-Bus. Header-only; blocking calls, so a process that
// reads its own tree reads it from another thread while its main thread runs its event loop.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>
#include <bitset>
#include <optional>

namespace TestSupport {

// ATSPI_STATE_* of at-spi2-core's enumeration.
enum class AtspiState {
    // Each value is a bit position in `AtspiNode::states`, so `has` can test it directly.
    checked = 4,
    expanded = 10,
    focusable = 11,
    focused = 12,
    selectable = 22,
    selected = 23,
    showing = 25,
    visible = 30,
    checkable = 41,
    readOnly = 43,
};

struct AtspiNode {
    QString role;
    QString name;
    QString description;
    // Bit n is ATSPI state n, taken from the first two 32-bit words of GetState.
    std::bitset<64> states;
    QList<AtspiNode> children;

    bool has(AtspiState state) const { return states.test(std::size_t(state)); }

    // One line per object, indented by depth: role "name" — "description" [states].
    QString dump(int depth = 0) const
    {
        // Two spaces per level. For example, at depth 2 a focusable, showing "OK" button gives `
        // push button "OK" [focusable, showing]`.
        QString line = QString(depth * 2, QLatin1Char(' ')) + role + QStringLiteral(" \"") + name + QLatin1Char('"');
        if (!description.isEmpty())
            line += QStringLiteral(" — \"") + description + QLatin1Char('"');
        QStringList flags;
        const std::pair<AtspiState, const char*> shown[] = {
            {AtspiState::focusable, "focusable"}, {AtspiState::focused, "focused"},
            {AtspiState::selected, "selected"},   {AtspiState::checked, "checked"},
            {AtspiState::expanded, "expanded"},   {AtspiState::readOnly, "read-only"},
            {AtspiState::showing, "showing"}};
        // Flags come out in the order of `shown`, not in numeric state order.
        for (const auto& [state, word] : shown) {
            if (has(state))
                flags << QString::fromLatin1(word);
        }
        line += QStringLiteral(" [") + flags.join(QStringLiteral(", ")) + QStringLiteral("]\n");
        for (const AtspiNode& child : children)
            line += child.dump(depth + 1);
        return line;
    }

    // The first object under this one (itself included) with this role and name, or null.
    const AtspiNode* find(const QString& wantedRole, const QString& wantedName) const
    {
        // Depth-first, parent before children, so the match nearest the top of the first branch
        // wins.
        if (role == wantedRole && name == wantedName)
            return this;
        for (const AtspiNode& child : children) {
            if (const AtspiNode* found = child.find(wantedRole, wantedName))
                return found;
        }
        return nullptr;
    }

    // The objects on screen that take the keyboard and have no name, as "role (path of names)".
    QStringList namelessFocusable(const QString& path = {}) const
    {
        QStringList found;
        const QString here =
            path.isEmpty() ? role + QStringLiteral(" \"") + name + QLatin1Char('"')
                           : path + QStringLiteral(" › ") + role + QStringLiteral(" \"") + name + QLatin1Char('"');
        // A name of only spaces counts as none, and scroll bars are left out. A hit reads like
        // `frame "Main" › panel "" › push button ""`.
        if (has(AtspiState::showing) && has(AtspiState::focusable) && name.trimmed().isEmpty() &&
            role != QStringLiteral("scroll bar"))
            found << here;
        // Children are searched whatever the parent's states are, so a focusable child of a hidden
        // panel can still show up if `read` kept it.
        for (const AtspiNode& child : children)
            found += child.namelessFocusable(here);
        return found;
    }
};

class AtspiReader {
public:
    // `address`: the accessibility bus's, as org.a11y.Bus tells it on the session bus.
    explicit AtspiReader(const QString& address, const QString& connectionName)
        : m_name(connectionName), m_bus(QDBusConnection::connectToBus(address, connectionName))
    {
    }
    // A connection is found by its name, so each live reader needs its own `connectionName`.
    // Copying is deleted so that only one object disconnects it.
    ~AtspiReader() { QDBusConnection::disconnectFromBus(m_name); }
    AtspiReader(const AtspiReader&) = delete;
    AtspiReader& operator=(const AtspiReader&) = delete;

    static QString busAddress()
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        // Gives an empty address when no reply came, and `connectToBus` then yields an unconnected
        // bus.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
        return reply.arguments().value(0).toString();
    }

    bool isConnected() const { return m_bus.isConnected(); }

    // The bus name and root path of the registered application of this process, if it has registered.
    std::optional<std::pair<QString, QString>> application(qint64 pid) const
    {
        // The registry root's children are the registered applications. Each one costs a blocking
        // PID query, and a failed query gives -1, which matches no process.
        for (const auto& [service, path] :
             children(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"))) {
            if (processOf(service) == pid)
                return std::pair{service, path};
        }
        return std::nullopt;
    }

    // The tree under an object; what is not on screen is read without its children.
    AtspiNode read(const QString& service, const QString& path, int depth = 0) const
    {
        AtspiNode node;
        // `call` gives an empty list on failure, so the role reads as an empty string rather than
        // failing.
        node.role = call(service, path, QStringLiteral("GetRoleName")).value(0).toString();
        node.name = property(service, path, QStringLiteral("Name"));
        node.description = property(service, path, QStringLiteral("Description"));
        // GetState's array of 32-bit words is split into single bits. For example, bit 9 of word 1
        // sets state 41, `checkable`.
        const QList<uint> states = uints(call(service, path, QStringLiteral("GetState")).value(0));
        // Only two words fit the 64-bit set; any further words are ignored.
        for (int word = 0; word < states.size() && word < 2; ++word) {
            for (int bit = 0; bit < 32; ++bit) {
                if (states[word] >> bit & 1u)
                    node.states.set(std::size_t(word * 32 + bit));
            }
        }
        // The root is always expanded, and below it only showing objects are. A hidden page is
        // kept but has no children. The limit of 60 levels bounds the recursion on a deep or
        // cyclic tree.
        if (depth < 60 && (depth == 0 || node.has(AtspiState::showing))) {
            for (const auto& [childService, childPath] : children(service, path))
                node.children.append(read(childService, childPath, depth + 1));
        }
        return node;
    }

private:
    qint64 processOf(const QString& service) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        call << service;
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, 5000);
        // -1 when the bus gives no reply; `application` relies on this to skip that service.
        return reply.type() == QDBusMessage::ReplyMessage ? qint64(reply.arguments().value(0).toUInt()) : -1;
    }

    QString property(const QString& service, const QString& path, const QString& name) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.a11y.atspi.Accessible") << name;
        const QDBusMessage reply = m_bus.call(get, QDBus::Block, 5000);
        // When the reply carries no variant, the result is an empty string.
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    QList<QVariant> call(const QString& service, const QString& path, const QString& method) const
    {
        const QDBusMessage reply = m_bus.call(
            QDBusMessage::createMethodCall(service, path, QStringLiteral("org.a11y.atspi.Accessible"), method),
            QDBus::Block, 5000);
        // An error or timeout becomes an empty list, so callers reading `value(0)` get an invalid
        // variant, not the error text.
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QList<QVariant>();
    }

    static QList<uint> uints(const QVariant& value)
    {
        QList<uint> out;
        // QtDBus may hand over the array already demarshalled as a list of uint or still as a raw
        // argument; both cases are read.
        if (!value.canConvert<QDBusArgument>())
            return value.value<QList<uint>>();
        const QDBusArgument argument = value.value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            uint each = 0;
            argument >> each;
            out.append(each);
        }
        argument.endArray();
        return out;
    }

    QList<std::pair<QString, QString>> children(const QString& service, const QString& path) const
    {
        QList<std::pair<QString, QString>> out;
        const QList<QVariant> reply = call(service, path, QStringLiteral("GetChildren"));
        // An empty or unexpected reply yields no children, which ends the recursion in `read` at
        // that object.
        if (reply.isEmpty() || !reply.first().canConvert<QDBusArgument>())
            return out;
        const QDBusArgument argument = reply.first().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString childService;
            QDBusObjectPath childPath;
            // Each child reference is a (bus name, object path) structure.
            argument.beginStructure();
            argument >> childService >> childPath;
            argument.endStructure();
            out.append({childService, childPath.path()});
        }
        argument.endArray();
        return out;
    }

    // Kept so the destructor can disconnect the same named connection.
    QString m_name;
    QDBusConnection m_bus;
};

} // namespace TestSupport
