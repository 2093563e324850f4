#pragma once

#include "kit/LinkOpener.h"
#include "library/StoryRecords.h"
#include "output/OutputServices.h"
#include "output/ShareReelModel.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <memory>

class APIClient;
class Divider;
class FillButton;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QStackedLayout;
class SheetDismissToolbar;
class ToastView;

// The sheet "Share · <title>" of one rendered video: "Creating link…", the failed state with Retry, or the
// link with Share…, Copy and Revoke, its counts, and the title and description viewers see, with suggested
// texts when the account offers them. It draws its ShareReelModel, which reports every change of the link to
// the opener.
class ShareReelSheet : public QDialog {
    Q_OBJECT
public:
    ShareReelSheet(std::shared_ptr<const APIClient> client, const QString& projectId, const QString& renderId,
                   const QString& reelTitle, const std::optional<ReelShare>& existing,
                   ShareReelModel::OnChange onChange, QWidget* parent = nullptr,
                   OutputServices services = OutputServices::system(),
                   std::chrono::milliseconds toastDelay = ToastMessage::defaultClearAfter);
    ~ShareReelSheet() override;

    ShareReelModel& model() const { return *m_model; }

    enum class Page { creating, failed, loaded };
    Page page() const;

    FillButton* retryButton() const { return m_retry; }
    QPlainTextEdit* linkBox() const { return m_link; }
    FillButton* shareButton() const { return m_share; }
    QMenu* shareMenu() const { return m_shareMenu; }
    FillButton* copyButton() const { return m_copy; }
    FillButton* revokeButton() const { return m_revoke; }
    QLabel* countsLabel() const { return m_counts; }
    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* descriptionField() const { return m_desc; }
    FillButton* suggestButton() const { return m_suggest; }
    FillButton* saveButton() const { return m_save; }
    ToastView* toastView() const { return m_toast; }
    QMessageBox* revokeConfirmation() const { return m_confirm; }
    SheetDismissToolbar* toolbar() const { return m_toolbar; }

    // "Revoke": asks first.
    void confirmRevoke();
    // "Open in Browser" and "Send by E-mail": each says so when no program took the link, and offers to copy it
    // instead.
    void openInBrowser();
    void sendByMail();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildCreating();
    QWidget* buildFailed();
    QWidget* buildLoaded();
    void refresh();
    void fillFields();
    void fitDescription();
    void applyTheme();
    LinkOpener::Offer linkOffer(const QString& title, const QString& message) const;

    std::shared_ptr<ShareReelModel> m_model;
    OutputServices m_services;

    QWidget* m_content = nullptr;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_creatingPage = nullptr;
    QWidget* m_failedPage = nullptr;
    QWidget* m_loadedPage = nullptr;
    QLabel* m_creatingText = nullptr;
    QLabel* m_failedIcon = nullptr;
    QLabel* m_failedTitle = nullptr;
    QLabel* m_failedText = nullptr;
    FillButton* m_retry = nullptr;
    QLabel* m_intro = nullptr;
    QPlainTextEdit* m_link = nullptr;
    FillButton* m_share = nullptr;
    QMenu* m_shareMenu = nullptr;
    FillButton* m_copy = nullptr;
    FillButton* m_revoke = nullptr;
    QLabel* m_counts = nullptr;
    Divider* m_rule = nullptr;
    QLabel* m_viewersSee = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_desc = nullptr;
    FillButton* m_suggest = nullptr;
    FillButton* m_save = nullptr;
    ToastView* m_toast = nullptr;
    QPointer<QMessageBox> m_confirm;
    SheetDismissToolbar* m_toolbar = nullptr;
};
