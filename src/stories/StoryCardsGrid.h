#pragma once

#include "kit/SectionedGrid.h"
#include "library/StoryRecords.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>

class AuthedAsyncImage;
class QHBoxLayout;
class QLabel;
class QPushButton;
class ReelsStore;

// The Stories section's content while stories exist: the hub filter chips, then the cards of the stories the
// chosen filter keeps (or "Nothing here — try another filter."). The cards are painted on the shared
// virtualised grid; their controls only report what the pilot asked for, and the list acts on it.
class StoryCardsGrid : public QWidget {
    Q_OBJECT
public:
    StoryCardsGrid(std::shared_ptr<ReelsStore> store, QWidget* parent = nullptr);

    QString hubFilter() const { return m_filter; }
    // Any text; one outside the chips selects none and keeps every story.
    void setHubFilter(const QString& filter);
    // Rebuilds from the store (it publishes through ReelsStore::changed).
    void rebuild();

    const QList<ProjectSummary>& shown() const { return m_shown; }
    SectionedGrid* grid() const { return m_grid; }
    QPushButton* chip(const QString& key) const;
    QLabel* nothingLabel() const { return m_nothing; }
    // The card's context menu, as the pilot would get it (tests trigger its actions).
    void openMenu(int index, const QPoint& globalPos, bool exec = true);
    // Where the play button of a card lies (viewport coordinates), if it has one.
    QRectF playButtonRect(const QRectF& tile) const;

Q_SIGNALS:
    void hubFilterChosen(const QString& key);
    void openStory(const ProjectSummary& summary);
    void renameStory(const ProjectSummary& summary);
    void deleteStory(const ProjectSummary& summary);
    void watchVideo(const RenderEntry& entry);
    void shareVideo(const RenderEntry& entry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintCard(QPainter& painter, const QRectF& rect, int index);
    SectionedGrid::Access describe(int index) const;
    void styleChips();
    void applyMetrics();
    QUrl coverUrl(const ProjectSummary& summary) const;
    // What a cover that could not be loaded says (its tooltip, and with the card's description); empty otherwise.
    QString coverFailure(int index) const;
    void wantCovers();

    std::shared_ptr<ReelsStore> m_store;
    QString m_filter;
    QList<ProjectSummary> m_shown;
    QHBoxLayout* m_chipRow = nullptr;
    QHash<QString, QPushButton*> m_chips;
    QWidget* m_nothingBox = nullptr;
    QLabel* m_nothing = nullptr;
    SectionedGrid* m_grid = nullptr;
    QHash<QUrl, QPointer<AuthedAsyncImage>> m_covers;
    // The card whose play button the last mouse release was on.
    std::optional<int> m_releasedOnPlay;
};
