#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class AccountSettings;
class AppModel;
class CapacityGauge;
class QFormLayout;
class QLabel;
class QPushButton;

// The Account tab: server, account, plan, library size and storage, the sample flights, the account's web page,
// the connection test and Sign Out. Refreshes each time it is shown, which includes its window being brought
// forward or activated while the tab is on top; the refresh stops when it is hidden.
class AccountTab : public QWidget {
    Q_OBJECT
public:
    using OpenUrl = std::function<void(const QUrl&)>;

    // `app` must outlive the tab; `openUrl` opens an address in the default browser.
    AccountTab(AppModel& app, OpenUrl openUrl, QWidget* parent = nullptr);

    AccountSettings& model() const { return *m_model; }
    // The removal confirmation while it is on screen.
    QMessageBox* confirmation() const { return m_confirm; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void colourDestructive();
    void build();
    QWidget* buildStorage();
    QWidget* buildSamples();
    QWidget* buildConnection();
    void update();
    void updateSamples();
    void confirmRemoval();

    AppModel& m_app;
    OpenUrl m_openUrl;
    AccountSettings* m_model = nullptr;
    QFormLayout* m_form = nullptr;
    QLabel* m_server = nullptr;
    QLabel* m_email = nullptr;
    QWidget* m_plan = nullptr;
    QLabel* m_planText = nullptr;
    QWidget* m_proBadge = nullptr;
    QLabel* m_library = nullptr;
    QWidget* m_storage = nullptr;
    CapacityGauge* m_gauge = nullptr;
    QLabel* m_storageText = nullptr;
    QWidget* m_samples = nullptr;
    QLabel* m_samplesText = nullptr;
    QPushButton* m_samplesButton = nullptr;
    QPushButton* m_signOut = nullptr;
    QPushButton* m_test = nullptr;
    QLabel* m_result = nullptr;
    QPointer<QMessageBox> m_confirm;
};
