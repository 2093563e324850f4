#pragma once

#include "kit/SectionedGrid.h"
#include "library/StoryRecords.h"
#include "stories/ClipPreview.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class AuthedImage;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class ReelModel;
class SheetDismissToolbar;

// The sheet "Add clips": the library's clip pool as a grid of tiles, narrowed by a free-text search and by
// "Hide added", each tile with its thumbnail (opens a looping preview), label, place and date, and an "Add"
// button that appends the clip to the story and confirms with the store's toast. Every opening is a new sheet,
// so it starts with an empty search, the toggle off and no preview. Done or Escape close it.
//
// By keyboard alone: Return, Enter or Space on the grid's tile adds its clip, and the tile's menu (the Menu key or
// Shift+F10) offers "Preview" and "Add"; each add is said.
//
//   auto* sheet = new AddClipsView(model, window);
//   sheet->setAttribute(Qt::WA_DeleteOnClose);
//   sheet->open();
class AddClipsView : public QDialog {
    Q_OBJECT
public:
    // Makes the preview sheet of a tile; by default a ClipPreviewView on the store's client.
    using PreviewFactory = std::function<QDialog*(const ClipPreview&, QWidget* parent)>;

    explicit AddClipsView(std::shared_ptr<ReelModel> model, QWidget* parent = nullptr);
    ~AddClipsView() override;

    void setPreviewFactory(PreviewFactory factory) { m_previewFactory = std::move(factory); }

    // The pool clips shown, in pool order.
    QList<PoolClip> visibleClips() const;
    void openPreview(const PoolClip& clip);
    void addToStory(const PoolClip& clip);

    QLineEdit* searchField() const { return m_search; }
    QPushButton* hideAddedToggle() const { return m_hideAdded; }
    QLabel* emptyPoolLabel() const { return m_emptyPool; }
    SectionedGrid* grid() const { return m_grid; }
    SheetDismissToolbar* toolbar() const { return m_toolbar; }
    QDialog* previewSheet() const { return m_preview; }
    // Parts of a tile, in the grid's viewport coordinates.
    static QRectF thumbRect(const QRectF& tile);
    static QRectF addButtonRect(const QRectF& tile);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Where on its tile a click ended.
    enum class TilePart { none, thumbnail, add };

    void refilter();
    void openTileMenu(int item, const QPoint& globalPos);
    void applyTheme();
    void wantThumbnails();
    QUrl thumbUrl(const PoolClip& clip) const;
    void paintTile(QPainter& painter, const QRectF& rect, int index);
    SectionedGrid::Access describe(const SectionedGrid::Index& index) const;
    // "This picture could not be loaded." and why, for a tile whose thumbnail failed; empty otherwise.
    QString thumbnailFailure(int index) const;

    std::shared_ptr<ReelModel> m_model;
    QList<PoolClip> m_shown;
    QLineEdit* m_search = nullptr;
    QAction* m_searchIcon = nullptr;
    QPushButton* m_hideAdded = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_emptyPool = nullptr;
    SectionedGrid* m_grid = nullptr;
    SheetDismissToolbar* m_toolbar = nullptr;
    QHash<QUrl, AuthedImage*> m_thumbs;
    PreviewFactory m_previewFactory;
    QPointer<QDialog> m_preview;
    std::optional<TilePart> m_releasedOn; // unset when the press came from the keyboard or a reader
};
