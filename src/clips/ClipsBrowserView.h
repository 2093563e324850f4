#pragma once

#include "clips/ClipGrouping.h"
#include "library/StoryRecords.h"

#include <QList>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

class APIClient;
class CapsuleButton;
class ClipsBrowserStore;
class ClipsGrid;
class Defaults;
class QLabel;
class QPushButton;
class QStackedWidget;
class SegmentRow;
class StatusPage;

// The Clips section of the main view: a header with the grouping segments, the filter chips, "Play all" and
// "Select"/"Done"; a summary line of the pool; the loading, error, empty or grid content; the selection bar
// while picking; the store's toast. Owns one ClipsBrowserStore and loads the pool each time it is shown.
//
// The lightbox is not part of this screen: lightboxRequested() asks for it with a position in
// filteredClips(), which the lightbox reads afresh whenever it needs the shown list; it reports its closing
// through lightboxClosed(). The browser answers the signal itself with the lightbox as a sheet of its window.
class ClipsBrowserView : public QWidget {
    Q_OBJECT
public:
    static inline const QString groupKey = QStringLiteral("clips.group");
    static inline const QString filterKey = QStringLiteral("clips.filter");

    ClipsBrowserView(std::shared_ptr<const APIClient> client, std::function<void()> onStoryCreated, Defaults& defaults,
                     QWidget* parent = nullptr);
    ClipsBrowserView(std::shared_ptr<const APIClient> client, std::function<void()> onStoryCreated,
                     QWidget* parent = nullptr);
    ~ClipsBrowserView() override;

    ClipsBrowserStore& store() const { return *m_store; }
    // The developer switch: the lightbox opens on the first shown clip once the clips have loaded.
    void setOpensFirstClip(bool opens) { m_opensFirstClip = opens; }
    ClipsGrid* grid() const { return m_grid; }

    // The shown list: the pool in its order, reduced by the filter. Computed afresh on every call.
    QList<PoolClip> filteredClips() const;
    // Positions in the store's pool of the shown clips, and the grid's groups of them.
    const QList<qsizetype>& shownPositions() const { return m_shown; }
    const QList<ClipGroup>& groups() const { return m_groups; }

    ClipsGroupMode groupMode() const { return m_group; }
    void setGroupMode(ClipsGroupMode mode);
    ClipsFilter filter() const { return m_filter; }
    void setFilter(ClipsFilter filter);
    // A chip's action: its case, or back to all when it is the current one.
    void chipClicked(ClipsFilter filter);

    bool selecting() const { return m_selecting; }
    // The header's "Select"/"Done": toggles selection mode and empties the picks.
    void toggleSelecting();
    // Leaves selection mode and empties the picks.
    void endSelection();
    const QSet<QString>& picked() const { return m_picked; }
    QList<PoolClip> pickedClips() const;
    bool mixesOrientations() const;
    bool makingStory() const { return m_makingStory; }
    // Creates a story of the picked clips that are shown, in the shown order; see ClipSelection.
    void makeStory();

    // A tile's action, by its position in the shown list: picks or unpicks it while selecting, else opens the
    // lightbox on it.
    void tileTapped(qsizetype position);
    // "Play all": the lightbox from the first shown clip, playing them one after another.
    void playAllClips();

    bool lightboxOpen() const { return m_lightboxOpen; }
    int lightboxIndex() const { return m_lightboxIndex; }
    bool playAll() const { return m_playAll; }
    void setLightboxIndex(int index) { m_lightboxIndex = index; }
    // However the lightbox closed: it is no longer open and no longer plays all.
    void lightboxClosed();

    // "loading", "error", "empty" or "grid": the content on show.
    QString contentState() const;
    // The pool's load, as on showing, on refresh and from "Retry".
    void reload();

Q_SIGNALS:
    // Open the lightbox on `index` of filteredClips(); playAll() tells whether it plays them all.
    void lightboxRequested(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildContent();
    QWidget* buildSelectionBar();
    void poolChanged();
    void recompute();
    void updateContent();
    void updateHeader();
    void updateSelectionBar();
    void applyTheme();
    void openLightbox(int index, bool playAll);
    // Answers lightboxRequested(): the lightbox as a sheet of this window, which tells this browser when it closes.
    void presentLightbox(int index);
    void storyMade(bool created);
    // A load ended: the first after the browser appeared opens a clip under a developer switch.
    void loadEnded(bool loading);

    ClipsBrowserStore* m_store;
    std::function<void()> m_onStoryCreated;
    Defaults& m_defaults;

    ClipsGroupMode m_group = ClipsGroupMode::place;
    ClipsFilter m_filter = ClipsFilter::all;
    bool m_selecting = false;
    QSet<QString> m_picked;
    bool m_makingStory = false;
    bool m_lightboxOpen = false;
    bool m_opensFirstClip = false;
    int m_lightboxIndex = 0;
    bool m_playAll = false;

    ClipPoolIndex m_index; // made when the pool changes
    QList<qsizetype> m_shown;
    QList<ClipGroup> m_groups;
    QString m_summaryText; // made when the pool changes; the filter does not touch it

    SegmentRow* m_groupPicker = nullptr;
    QWidget* m_divider = nullptr;
    QList<CapsuleButton*> m_chips;
    CapsuleButton* m_playAllButton = nullptr;
    CapsuleButton* m_selectButton = nullptr;
    QLabel* m_summary = nullptr;
    QStackedWidget* m_content = nullptr;
    StatusPage* m_errorPage = nullptr;
    ClipsGrid* m_grid = nullptr;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_pickCount = nullptr;
    QLabel* m_mixWarning = nullptr;
    CapsuleButton* m_makeStoryButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_appearing = false;
};
