#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The centred page a screen shows in place of its content: a spinner over a caption while the content
// loads, or, when loading failed, an optional symbol over a message and a "Retry" button. Captions and
// messages take the theme's muted colour and follow it when the palette changes.
class StatusPage : public QWidget {
    Q_OBJECT
public:
    struct Failure {
        QString message;
        QString icon;        // a symbol of the icon map, empty for none
        qreal textSize = 13; // of the message, in pixels
        int spacing = 12;    // between symbol, message and button
        QString textName = QStringLiteral("errorText");
    };

    // The spinner page; its caption is named `textName`.
    static StatusPage* loading(const QString& caption, QWidget* parent,
                               const QString& textName = QStringLiteral("loadingText"));
    // The failure page; "Retry" (named "retry") emits retried().
    static StatusPage* failed(const Failure& failure, QWidget* parent);

    // The pages of a list screen's stack, in the order it adds them, and which one it shows: its content
    // whenever it has any, else what the last load left.
    enum ListPage { loadingPage, failedPage, emptyPage, contentPage };
    static ListPage listPage(bool empty, bool loading, bool failed);

    QLabel* text() const { return m_text; }
    QPushButton* retryButton() const { return m_retry; }

Q_SIGNALS:
    void retried();

protected:
    void changeEvent(QEvent* event) override;

private:
    explicit StatusPage(QWidget* parent);
    void applyTheme();

    QLabel* m_icon = nullptr;
    QString m_iconName;
    QLabel* m_text = nullptr;
    QPushButton* m_retry = nullptr;
};
