#pragma once

#include <QFont>
#include <QTimer>
#include <QWidget>
#include <chrono>

class QLabel;

// The spam and waitlist hint of the e-mail sign-in: empty at first, shown once `delay` has passed since the
// hint first came on screen. A new hint starts hidden again.
class LoginWaitingHint : public QWidget {
    Q_OBJECT
public:
    LoginWaitingHint(std::chrono::milliseconds delay, const QFont& font, QWidget* parent = nullptr);

    bool isTextVisible() const;
    static QString text();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();

    std::chrono::milliseconds m_delay;
    QTimer m_timer;
    QLabel* m_label = nullptr;
    bool m_started = false;
};
