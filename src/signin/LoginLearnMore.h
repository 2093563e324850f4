#pragma once

#include <QUrl>
#include <QWidget>
#include <optional>

class QLabel;

// "New to Vistrane?": who may sign in, and a link to the server's website when the typed address makes one.
class LoginLearnMore : public QWidget {
    Q_OBJECT
public:
    explicit LoginLearnMore(const QString& base = {}, QWidget* parent = nullptr);

    void setBase(const QString& base);
    // Where "Visit the website" leads; none hides the link.
    std::optional<QUrl> linkTarget() const { return m_target; }
    // The trimmed address when it is a web address: only http and https open in the browser.
    static std::optional<QUrl> websiteFor(const QString& base);

Q_SIGNALS:
    // Before the browser opens it.
    void websiteOpened(const QUrl& url);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();

    std::optional<QUrl> m_target;
    QLabel* m_details = nullptr;
    QLabel* m_link = nullptr;
};
