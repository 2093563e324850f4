#pragma once

#include <QObject>
#include <QString>
#include <chrono>

// The text of a host's toast banner and its clearing rule: a shown text is cleared after the delay unless it
// was replaced in the meantime. Each shown text keeps its own delay, so a text shown again before the first
// delay ran out goes when that first delay ends. Widget-free, so that models (a store, a sheet's model) can
// own their toast; a ToastView draws it.
class ToastMessage : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultClearAfter{1600};

    explicit ToastMessage(QObject* parent = nullptr, std::chrono::milliseconds clearAfter = defaultClearAfter);

    // Empty when no banner shows.
    QString text() const { return m_text; }

    // Shows the text now and clears it after the delay if it is still the same text.
    void show(const QString& text);
    void clear();

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    void setText(const QString& text);

    std::chrono::milliseconds m_clearAfter;
    QString m_text;
};
