#pragma once

#include "library/StoryRecords.h"
#include "output/OutputServices.h"
#include "output/RenderHistoryModel.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class APIClient;
class CardFrame;
class FillButton;
class QAbstractButton;
class QLabel;
class QVBoxLayout;
class RenderHistoryRow;

// The story editor's card "Videos": the story's finished videos, newest first, each with watch, link, download
// and delete; nothing at all (no height) while there are none. It loads when first shown and at every
// reload(); it never shows an error.
class RenderHistorySection : public QWidget {
    Q_OBJECT
public:
    RenderHistorySection(std::shared_ptr<const APIClient> client, const QString& reelId, const QString& reelTitle,
                         std::function<void(const RenderEntry&)> onShare, QWidget* parent = nullptr,
                         OutputServices services = OutputServices::system());
    ~RenderHistorySection() override;

    RenderHistoryModel& model() const { return *m_model; }
    // Reads the videos and links again (the editor's refresh key changed).
    void reload();

    CardFrame* card() const { return m_card; }
    QLabel* headingCount() const { return m_count; }
    QList<RenderHistoryRow*> rows() const { return m_rows; }
    // The open delete confirmation, if any.
    QMessageBox* deleteConfirmation() const { return m_confirm; }

    // Row actions, as the row buttons call them.
    void watch(const RenderEntry& entry);
    void confirmDelete(const RenderEntry& entry);

    const QString& reelTitle() const { return m_reelTitle; }

    // The story was renamed: the player a row opens is titled by the new name.
    void setReelTitle(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyTheme();

    std::shared_ptr<const APIClient> m_client;
    QString m_reelTitle;
    std::function<void(const RenderEntry&)> m_onShare;
    OutputServices m_services;
    std::shared_ptr<RenderHistoryModel> m_model;
    bool m_loadedOnce = false;

    CardFrame* m_card = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_count = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<RenderHistoryRow*> m_rows;
    QPointer<QMessageBox> m_confirm;
};

// One video of the history: the watch button with its title and summary, then link, download and delete.
class RenderHistoryRow : public QWidget {
    Q_OBJECT
public:
    RenderHistoryRow(const RenderEntry& entry, QWidget* parent = nullptr);

    const RenderEntry& entry() const { return m_entry; }
    QAbstractButton* watchButton() const { return m_watch; }
    FillButton* linkButton() const { return m_link; }
    FillButton* downloadButton() const { return m_download; }
    FillButton* deleteButton() const { return m_delete; }
    QString titleText() const;
    QString summaryText() const;

    void setState(bool shared, bool downloadingThis, bool anyDownloading);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();

    RenderEntry m_entry;
    bool m_shared = false;
    QAbstractButton* m_watch = nullptr;
    FillButton* m_link = nullptr;
    FillButton* m_download = nullptr;
    FillButton* m_delete = nullptr;
};
