#pragma once

// Reads a window's accessible tree as a screen reader gets it (QAccessible's interfaces, the ones the AT-SPI
// bridge serves), to find what a screen-reader user could not reach.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace TestSupport {

// The objects a screen reader can reach under `root`, depth first; hidden ones and what they hold are left out.
inline QList<QAccessibleInterface*> accessibleTree(QAccessibleInterface* root)
{
    QList<QAccessibleInterface*> found;
    if (!root || !root->isValid() || root->state().invisible)
        return found;
    found.append(root);
    for (int i = 0; i < root->childCount(); ++i)
        found += accessibleTree(root->child(i));
    return found;
}

inline QList<QAccessibleInterface*> accessibleTree(QWidget* root)
{
    return accessibleTree(QAccessible::queryAccessibleInterface(root));
}

// Whether a pilot can click it or put the keyboard on it.
inline bool takesClickOrFocus(QAccessibleInterface* each)
{
    static const QList<QAccessible::Role> controls{
        QAccessible::Button,       QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox,
        QAccessible::EditableText, QAccessible::Slider,   QAccessible::SpinBox,     QAccessible::ListItem,
        QAccessible::PageTab,      QAccessible::Link,     QAccessible::ButtonMenu,  QAccessible::ButtonDropDown,
        QAccessible::MenuItem,     QAccessible::Dial};
    // Qt's own scroll bars say what they are by their role and value alone.
    if (each->role() == QAccessible::ScrollBar)
        return false;
    const QAccessible::State state = each->state();
    if (state.disabled)
        return controls.contains(each->role());
    if (state.focusable || controls.contains(each->role()))
        return true;
    QAccessibleActionInterface* actions = each->actionInterface();
    return actions && (actions->actionNames().contains(QAccessibleActionInterface::pressAction()) ||
                       actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
}

// "role 'description' (objectName)" of an object, for a failure's message.
inline QString accessibleSummary(QAccessibleInterface* each)
{
    QString role = QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(each->role()));
    QString text = role + QStringLiteral(" '") + each->text(QAccessible::Name) + QStringLiteral("'");
    if (const QString description = each->text(QAccessible::Description); !description.isEmpty())
        text += QStringLiteral(" described '") + description + QStringLiteral("'");
    if (QObject* object = each->object())
        text += QStringLiteral(" (") + QString::fromLatin1(object->metaObject()->className()) + QStringLiteral(" ") +
                object->objectName() + QStringLiteral(")");
    return text;
}

// The objects under `root` that take a click or the focus and have no name.
inline QStringList namelessControls(QWidget* root)
{
    QStringList nameless;
    for (QAccessibleInterface* each : accessibleTree(root)) {
        if (each->object() == root)
            continue;
        if (takesClickOrFocus(each) && each->text(QAccessible::Name).trimmed().isEmpty())
            nameless << accessibleSummary(each);
    }
    return nameless;
}

// The names that two or more of the controls under `root` share, each once: a reader could not tell them apart.
inline QStringList repeatedNames(QWidget* root)
{
    QStringList seen;
    QStringList repeated;
    for (QAccessibleInterface* each : accessibleTree(root)) {
        if (each->object() == root || !takesClickOrFocus(each))
            continue;
        const QString name = each->text(QAccessible::Name).trimmed();
        if (name.isEmpty())
            continue;
        if (seen.contains(name) && !repeated.contains(name))
            repeated << name;
        seen << name;
    }
    return repeated;
}

// What a reader would read raw under `root`, as "role 'text'": an ISO date ("2024-06-15"), a bare count of seconds
// ("8s", "4.5s") or a setting's stored value ("bar-sync"), in a name, a description or a value.
inline QStringList rawReadings(QWidget* root)
{
    static const QRegularExpression raw(QStringLiteral(R"(\b(\d{4}-\d{2}-\d{2}|\d+(\.\d+)?s|[a-z]+-sync)\b)"));
    QStringList found;
    for (QAccessibleInterface* each : accessibleTree(root)) {
        QStringList texts;
        for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
            texts << each->text(kind);
        if (QAccessibleTextInterface* shown = each->textInterface())
            texts << shown->text(0, shown->characterCount());
        for (const QString& text : std::as_const(texts)) {
            if (raw.match(text).hasMatch())
                found << accessibleSummary(each) + QStringLiteral(" reads '") + text + QStringLiteral("'");
        }
    }
    return found;
}

// The first object under `root` with this role and name, or null.
inline QAccessibleInterface* findAccessible(QWidget* root, QAccessible::Role role, const QString& name)
{
    for (QAccessibleInterface* each : accessibleTree(root)) {
        if (each->role() == role && each->text(QAccessible::Name) == name)
            return each;
    }
    return nullptr;
}

inline QList<QAccessibleInterface*> findAccessibles(QWidget* root, QAccessible::Role role)
{
    QList<QAccessibleInterface*> found;
    for (QAccessibleInterface* each : accessibleTree(root)) {
        if (each->role() == role)
            found << each;
    }
    return found;
}

} // namespace TestSupport
