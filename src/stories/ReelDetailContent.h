#pragma once

#include "library/StoryRecords.h"
#include "stories/ClipPreview.h"
#include "stories/StoryScreens.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class CutListView;
class QPushButton;
class QScrollArea;
class ReelModel;
class ReelsStore;

// The story editor proper, for one loaded story: the cut list, the story's rendered videos below it, the
// toast, the toolbar (Preview, Create, Add clips) and the five sheets it opens. It owns the story's model;
// every edit goes through it and is saved there, and a save still running when the editor goes finishes in
// the model. The sheets report back only through the model, the store's toast or the refresh counter.
class ReelDetailContent : public QWidget {
    Q_OBJECT
public:
    ReelDetailContent(Project project, std::shared_ptr<ReelsStore> store, QWidget* parent = nullptr);
    ~ReelDetailContent() override;

    const std::shared_ptr<ReelModel>& model() const { return m_model; }
    // The three toolbar buttons in a row; the hosting screen places it in its bar.
    QWidget* toolbar() const { return m_toolbar; }

    // Grows by one whenever the render sheet closes and whenever the share sheet reports a change; each
    // growth reloads the render history.
    int renderRefresh() const { return m_renderRefresh; }
    // Puts the keyboard on the story itself, the stop named by its title.
    void focusStory();
    bool storyVertical() const;
    // The clips the story preview plays, one per item.
    QList<ClipPreview> previewClips() const;
    TrimInput trimInput(const ReelItem& item) const;

    // The list's move by offsets (positions before the move), saved once.
    void moveItems(const QList<int>& from, int to);
    // Removes every item with that uid and saves, also when none matched.
    void removeItem(const ReelItem& item);

    void beginRename();
    void beginTrim(const ReelItem& item);
    void showAddClips();
    void showPreview();
    void showRender();
    void share(const RenderEntry& entry);
    // Opens what the store's developer switches ask for; done each time the editor is shown.
    void applySwitches();

    // What the item-driven sheets were opened for. Tests find the parts and sheets by their object names.
    const std::optional<ReelItem>& trimming() const { return m_trimming; }
    // What the open trim sheet reports its committed trims to (start, end).
    const std::function<void(double, double)>& trimReport() const { return m_trimReport; }
    const std::optional<RenderEntry>& sharingRender() const { return m_sharingRender; }

Q_SIGNALS:
    void titleChanged(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildToolbar();
    void projectChanged();
    void bumpRenderRefresh();
    // Opens a sheet and keeps it in the slot only while it is open.
    void openSheet(QPointer<QDialog>& slot, QDialog* sheet);
    void applyTheme();

    std::shared_ptr<ReelsStore> m_store;
    std::shared_ptr<ReelModel> m_model;
    QScrollArea* m_scroll = nullptr;
    CutListView* m_cutList = nullptr;
    StoryScreens::RenderHistorySection m_history;
    QWidget* m_toolbar = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_add = nullptr;
    int m_renderRefresh = 0;
    std::optional<ReelItem> m_trimming;
    std::function<void(double, double)> m_trimReport;
    std::optional<RenderEntry> m_sharingRender;
    QPointer<QDialog> m_addSheet;
    QPointer<QDialog> m_previewSheet;
    QPointer<QDialog> m_renderSheet;
    QPointer<QDialog> m_trimSheet;
    QPointer<QWidget> m_shareSheet;
};
