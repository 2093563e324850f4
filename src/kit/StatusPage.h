#pragma once

#include <QMargins>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The centred page a screen shows in place of its content: a spinner over a caption while the content
// loads; when loading failed, an optional symbol over a message and a "Retry" button; when there is nothing
// to show, an optional symbol over a title, a text and the actions the screen adds. Captions, messages and
// texts take the theme's muted colour, titles its text colour, and all follow it when the palette changes.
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

    struct Empty {
        QString title;
        QString text;
        QString icon; // a symbol of the icon map, empty for none
        int iconSize = 34;
        bool faintIcon = false; // the symbol in the theme's faint colour rather than its muted one
        qreal titleSize = 18;
        bool themedTitle = true; // the theme's title face; else the system font, bold
        qreal textSize = 13;     // 0 keeps the font the page inherits
        // The text wraps at this width, or at the page's width when negative; at 0 it keeps its own lines.
        int wrapWidth = 0;
        int spacing = 8;                 // between the rows; -1 for the style's
        std::optional<QMargins> margins; // the style's when none
        bool centred = true;             // in the middle of the page's height, else at its top
        bool spanning = false;           // title and text span the page's width, centred in it
        QString textName = QStringLiteral("emptyHint");
    };

    // The spinner page; its caption is named `textName`.
    static StatusPage* loading(const QString& caption, QWidget* parent,
                               const QString& textName = QStringLiteral("loadingText"));
    // The failure page; "Retry" (named "retry") emits retried().
    static StatusPage* failed(const Failure& failure, QWidget* parent);
    // Why it failed, in a line of its own (named "errorReason") under the failure page's message; empty hides it.
    void setReason(const QString& reason);
    // The page of a screen with nothing to show, named "emptyState": symbol "emptyIcon", title "emptyTitle" and
    // the text named `textName`.
    static StatusPage* empty(const Empty& empty, QWidget* parent);
    // A button under the empty page's text, named `name`; the buttons stand side by side in the order added.
    QPushButton* addAction(const QString& label, const QString& name);

    // The pages of a list screen's stack, in the order it adds them, and which one it shows: its content
    // whenever it has any, else what the last load left.
    enum ListPage { loadingPage, failedPage, emptyPage, contentPage };
    static ListPage listPage(bool empty, bool loading, bool failed);

    QLabel* text() const { return m_text; }
    QLabel* reason() const { return m_reason; }
    QLabel* title() const { return m_title; }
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
    int m_iconSize = 34;
    bool m_faintIcon = false;
    QLabel* m_title = nullptr;
    qreal m_titleSize = 0;
    bool m_themedTitle = false;
    QLabel* m_text = nullptr;
    QLabel* m_reason = nullptr;
    QPushButton* m_retry = nullptr;
    QVBoxLayout* m_column = nullptr;
    QHBoxLayout* m_actions = nullptr;
};
