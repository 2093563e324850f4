#pragma once

#include "core/ByteReader.h"
#include "library/StoryRecords.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class ReelDetailContent;
class ReelsStore;
class StatusPage;

// The story editor's screen: a bar with the way back, the story's title and the editor's toolbar, and below
// it "Loading story…", "Couldn’t load this story." with the reason and "Retry", or, once the story is in hand, the
// editor.
// The story loads when the screen first shows; a loaded story stays whatever a later load does.
class ReelDetailView : public QWidget {
    Q_OBJECT
public:
    // `close` leaves the screen (the back button and Escape); `backText` labels the back button.
    ReelDetailView(ProjectSummary summary, std::shared_ptr<ReelsStore> store, std::function<void()> close,
                   const QString& backText, QWidget* parent = nullptr);
    ~ReelDetailView() override;

    // "loading", "failed" or "loaded".
    QString state() const;
    // Null until the story is loaded.
    ReelDetailContent* content() const;
    QLabel* titleLabel() const { return m_title; }
    QPushButton* retryButton() const { return m_retry; }
    void retry();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildBar(const QString& backText);
    void load();
    void loaded(const std::optional<Project>& project, const ByteReader::Failure& failure);
    void setTitle(const QString& title);
    void applyTheme();

    ProjectSummary m_summary;
    std::shared_ptr<ReelsStore> m_store;
    std::function<void()> m_close;
    QLabel* m_title = nullptr;
    QWidget* m_back = nullptr;
    QHBoxLayout* m_barRow = nullptr;
    QStackedWidget* m_body = nullptr;
    StatusPage* m_failedPage = nullptr;
    QPushButton* m_retry = nullptr;
    QPointer<ReelDetailContent> m_content;
    bool m_loading = false;
    bool m_failed = false;
};
