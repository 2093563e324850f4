/*
 * setText is the only path that changes the text: it drops a text equal to the current one, so
 * textChanged fires only on a real change, and a repeated show emits nothing.
 */
#include "kit/ToastMessage.h"

#include <QTimer>

ToastMessage::ToastMessage(QObject* parent, std::chrono::milliseconds clearAfter)
    : QObject(parent), m_clearAfter(clearAfter)
{
}

void ToastMessage::show(const QString& text)
{
    setText(text);
    QTimer::singleShot(m_clearAfter, this, [this, text] {
        if (m_text == text)
            setText(QString());
    });
}

void ToastMessage::clear()
{
    setText(QString());
}

void ToastMessage::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged(m_text);
}
