#pragma once

#include "kit/CardSurface.h"
#include "library/StoryRecords.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <optional>

class CutIconButton;
class QAbstractButton;
class CutLine;
class CutRow;
class CutThumbButton;
class CutTrimChip;
class QLabel;
class QPainter;
class QVBoxLayout;
class ReelModel;
struct Theme;

// The play symbol laid over clip thumbnails: the media ink at 90 %, with a soft shade, centred in `rect`.
void paintPlayBadge(QPainter& painter, const QRectF& rect, qreal size, const Theme& theme);

// The story editor's cut list: the header card (title with the rename button, "Clips" with the count and
// total, the hint), then the empty state or one card per item in story order. Rows are reordered by
// dragging them; the list only reports what the pilot asked for, and the editor acts on it. Rows keep their
// identity (the item's uid) through moves and removals. Redraws whenever the model or its store changes.
class CutListView : public QWidget {
    Q_OBJECT
public:
    explicit CutListView(std::shared_ptr<ReelModel> model, QWidget* parent = nullptr);

    // The row widgets in story order.
    QList<CutRow*> rows() const;
    CutRow* row(int offset) const;
    QWidget* emptyState() const { return m_empty; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    QWidget* renameButton() const { return m_rename; }
    // The context menu of a row, as the pilot would get it (tests trigger its action without `exec`).
    void openRowMenu(int offset, const QPoint& globalPos, bool exec = true);
    // Where a drop at `y` (this widget's coordinates) would put the dragged rows: 0 … count.
    int dropOffset(int y) const;

Q_SIGNALS:
    void renameRequested();
    void trimRequested(const ReelItem& item);
    void removeRequested(const ReelItem& item);
    // Offsets before the move; `to` counts positions before the move too.
    void moveRequested(const QList<int>& from, int to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildEmpty();
    void rebuild();
    void applyTheme();
    void dragTo(const QPoint& globalPos);
    void endDrag(bool drop);
    // Moves the row one place up (-1) or down (1), as a drag there does, and says where it went.
    void moveByKey(CutRow* row, int by);
    // The rows left in `m_rows` are going; `order` holds the rows that stay.
    void removedRows(const QList<CutRow*>& order);

    std::shared_ptr<ReelModel> m_model;
    QLabel* m_title = nullptr;
    QWidget* m_rename = nullptr;
    QLabel* m_clipsLabel = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_rowBox = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
    QHash<QUuid, CutRow*> m_rows;
    QList<CutRow*> m_order;
    QWidget* m_dropLine = nullptr;
    // A press on a row that may become a drag.
    struct Drag {
        QPointer<CutRow> row;
        QPoint pressGlobal;
        bool moving = false;
        int target = -1;
    };
    std::optional<Drag> m_drag;
};

// One row of the cut list: position, thumbnail (opens the trim sheet), label, subtitle, trim chip (opens the
// trim sheet), remove button and drag handle. Alt+Up and Alt+Down, wherever its focus is, and the thumbnail's
// accessible actions ask to move it a place.
class CutRow : public CardFrame {
    Q_OBJECT
public:
    CutRow(std::shared_ptr<ReelModel> model, QWidget* parent = nullptr);

    void setItem(int offset, const ReelItem& item, const std::optional<PoolClip>& clip);
    const ReelItem& item() const { return m_item; }
    int offset() const { return m_offset; }

    QLabel* positionLabel() const { return m_position; }
    QAbstractButton* thumbnail() const;
    QAbstractButton* trimChip() const;
    QAbstractButton* removeButton() const;
    QLabel* dragHandle() const { return m_handle; }
    QString labelText() const;
    QString subtitleText() const;
    QString thumbUrl() const;
    void applyTheme();
    // One place up (-1) or down (1).
    void requestMove(int by) { Q_EMIT moveRequested(by); }

Q_SIGNALS:
    void trimRequested(const ReelItem& item);
    void removeRequested(const ReelItem& item);
    void moveRequested(int by);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<ReelModel> m_model;
    ReelItem m_item;
    int m_offset = 0;
    QLabel* m_position = nullptr;
    CutThumbButton* m_thumb = nullptr;
    CutLine* m_label = nullptr;
    CutLine* m_subtitle = nullptr;
    CutTrimChip* m_chip = nullptr;
    CutIconButton* m_remove = nullptr;
    QLabel* m_handle = nullptr;
};
