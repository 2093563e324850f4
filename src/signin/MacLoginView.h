#pragma once

#include "signin/DeviceLogin.h"
#include "signin/LoginWelcome.h"

#include <QWidget>
#include <chrono>
#include <optional>

class AppModel;
class Defaults;
class LoginLearnMore;
class LoginModel;
class LoginWaitingHint;
class QLabel;
class QLineEdit;
class QPushButton;
class SegmentedPicker;

// The main window's content while signed out: sign in by an e-mailed link, by a pasted API token, or with a
// user name and password. The way picker and the server field form the advanced mode, which a triple click on
// the welcome panel switches. Everything typed is lost with the screen; the session's sign-ins save what they
// keep. Destroying the screen cancels a running e-mail sign-in, which then never signs in.
class MacLoginView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { email, token, password };
    static QString rawValue(Mode mode);
    static std::optional<Mode> modeFromRaw(const QString& raw);

    struct Options {
        LoginWelcome::HeroMedia hero = LoginWelcome::HeroMedia::bundled();
        std::chrono::milliseconds hintDelay{75'000};
        DeviceLogin::Timing deviceTiming;
    };

    // Where the application keeps the address last signed in to, which signing out leaves behind (signing out
    // forgets "base"): the next sign-in goes there unless the pilot types another.
    static inline const QString lastBaseKey = QStringLiteral("lastBase");
    // The address the screen opens with: the saved "base", else the address last signed in to, else the default.
    static QString startingBase(const Defaults& defaults);

    // Reads "user" and "base" (or the address last signed in to) from `defaults`; the session and the settings
    // outlive the screen.
    MacLoginView(AppModel& app, Defaults& defaults, QWidget* parent = nullptr);
    MacLoginView(AppModel& app, Defaults& defaults, Options options, QWidget* parent = nullptr);
    ~MacLoginView() override;

    bool advanced() const { return m_advanced; }
    Mode mode() const { return m_mode; }
    bool waiting() const { return m_waiting; }
    const std::optional<QString>& error() const { return m_error; }

    void setMode(Mode mode);
    bool canConnect() const;
    // The default button: "Email me a sign-in link" or "Connect".
    void connectToServer();
    // Starts the e-mail sign-in against a trimmed server address.
    void startEmailSignIn(const QString& base);
    // "Cancel" of the waiting state.
    void cancelWaiting();
    // The triple click on the welcome panel, or three presses of Space on it.
    void toggleAdvanced();

    LoginWelcome* welcome() const { return m_welcome; }
    static QSize smallestSize() { return {560, 420}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildForm(QWidget* form);
    QWidget* buildSignInSection(QWidget* form);
    QWidget* buildServerSection(QWidget* form);
    QWidget* buildActionSection(QWidget* form);
    void refresh();
    void applyTheme();
    void setError(std::optional<QString> error);
    void setWaiting(bool waiting);
    void startDirectSignIn(const QString& base);
    void showOutcome(const std::optional<QString>& failure);
    bool registerClick(QEvent* event);
    bool registerPress(qint64 now, QPoint pos);

    Options m_options;

    bool m_advanced = false;
    QString m_startingBase;
    Mode m_mode = Mode::email;
    bool m_waiting = false;
    // A token or password sign-in that is saving its credentials.
    bool m_signingIn = false;
    std::optional<QString> m_error;

    LoginModel* m_login = nullptr;

    // Presses on the welcome panel that may add up to a triple click.
    int m_clicks = 0;
    qint64 m_lastClickMs = 0;
    QPoint m_lastClickPos;

    LoginWelcome* m_welcome = nullptr;
    QWidget* m_pickerRow = nullptr;
    SegmentedPicker* m_picker = nullptr;
    QWidget* m_emailRows = nullptr;
    QWidget* m_tokenRows = nullptr;
    QWidget* m_passwordRows = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_token = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_pass = nullptr;
    QWidget* m_serverSection = nullptr;
    QLineEdit* m_base = nullptr;
    QLabel* m_insecure = nullptr;
    QWidget* m_errorSection = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_connect = nullptr;
    QWidget* m_waitingBox = nullptr;
    QLabel* m_waitingDetail = nullptr;
    LoginWaitingHint* m_hint = nullptr;
    QPushButton* m_cancelButton = nullptr;
    LoginLearnMore* m_learnMore = nullptr;
};
