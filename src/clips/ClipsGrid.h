#pragma once

#include "clips/ClipGrouping.h"
#include "kit/BusyIndicator.h"
#include "kit/SectionedGrid.h"
#include "kit/Theme.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <memory>

class APIClient;
class AuthedImage;

// The Clips section's grid: one section per group under its header (pinned in place and month modes, scrolling
// with its section in flat mode), one painted tile per clip, thumbnails loaded only for the tiles on screen.
// It reads the screen's lists, which the screen recomputes when the pool or a choice changes; painting only
// looks things up by position.
class ClipsGrid : public SectionedGrid {
    Q_OBJECT
public:
    explicit ClipsGrid(std::shared_ptr<const APIClient> client, QWidget* parent = nullptr);
    ~ClipsGrid() override;

    // The lists stay the caller's and must outlive the next setContent (or the grid).
    void setContent(const QList<PoolClip>* all, const QList<qsizetype>* shown, const QList<ClipGroup>* groups,
                    bool pinnedHeaders);
    void setSelection(bool selecting, const QSet<QString>* picked);

    // The shown-list position of a tile, or -1.
    qsizetype positionAt(const Index& index) const;
    // The tile of a shown-list position, if it is in a section.
    std::optional<Index> indexOf(qsizetype position) const;
    QUrl thumbnailUrl(const PoolClip& clip) const;
    // The addresses whose pictures the grid is loading or holds: those of the tiles on screen.
    QList<QUrl> wantedThumbnails() const;
    // Whether a tile on screen still waits for its picture.
    bool thumbnailsPending() const;

    static qreal tileHeight(qreal width);
    static qreal headerHeight(const Theme& theme);

Q_SIGNALS:
    // A tile was clicked: its clip's position in the shown list.
    void tileActivated(qsizetype position);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();
    void rebuildSections();
    void requestThumbnails();
    void paintTile(QPainter& painter, const Tile& tile);
    void paintThumbnail(QPainter& painter, const QRectF& box, const PoolClip& clip, bool picked);
    void paintHeader(QPainter& painter, int section, const QRectF& rect);
    const PoolClip* clipAt(qsizetype position) const;
    Access describe(const Index& index) const;
    // What a thumbnail that could not be loaded says (its tooltip, and with the tile's description); empty otherwise.
    QString thumbnailFailure(const Index& index) const;

    std::shared_ptr<const APIClient> m_client;
    Theme m_theme;
    const QList<PoolClip>* m_all = nullptr;
    const QList<qsizetype>* m_shown = nullptr;
    const QList<ClipGroup>* m_groups = nullptr;
    const QSet<QString>* m_picked = nullptr;
    bool m_selecting = false;
    QHash<QUrl, AuthedImage*> m_images;
    QSet<QUrl> m_failedThumbnails; // loads that ended without a picture
    BusyIndicator::Ticker m_spin;  // the spinners of tiles still waiting for their picture
};
