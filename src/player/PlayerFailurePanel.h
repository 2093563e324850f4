#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;

// What the player screen shows in place of its sections when the flight cannot be played: a symbol, the
// reason and the way back. It covers the screen below its header, which stays, and follows both as they move.
class PlayerFailurePanel : public QWidget {
    Q_OBJECT
public:
    PlayerFailurePanel(QWidget* screen, QWidget* header);

    void setMessage(const QString& message);
    QLabel* message() const { return m_message; }
    QAbstractButton* backButton() const { return m_back; }

Q_SIGNALS:
    void backClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void applyTheme();

    QPointer<QWidget> m_header;
    QLabel* m_icon = nullptr;
    QLabel* m_message = nullptr;
    QAbstractButton* m_back = nullptr;
};
