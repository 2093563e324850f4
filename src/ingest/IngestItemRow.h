#pragma once

#include "ingest/IngestQueue.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <optional>

class BusyIndicator;
class IngestRowLabel;
class IngestThumbnails;
class QLabel;
class QProgressBar;
class QToolButton;

// One flight of the import list: its picture, identifier, date and state, its progress or result mark, and the
// button that removes it.
class IngestItemRow : public QWidget {
    Q_OBJECT
public:
    IngestItemRow(IngestThumbnails& thumbnails, QWidget* parent = nullptr);

    // Shows the row as `item` stands now.
    // `removing`: removed while its task works on it, until that has stopped.
    void setItem(const IngestQueue::Item& item, bool removing = false);
    const QString& id() const { return m_item.id; }
    QWidget* removeButton() const;

    // How long a row waits before it says its progress again, as a screen reader says a progress bar's; the first
    // figure of a bar is said at once. Tests shorten it.
    static void setProgressInterval(std::chrono::milliseconds interval);

Q_SIGNALS:
    void removeClicked(const QString& id);

protected:
    void changeEvent(QEvent* event) override;

private:
    void apply();
    void applyThumbnail();
    void applyIndicator();
    void sayProgress(int percent);

    IngestThumbnails& m_thumbnails;
    IngestQueue::Item m_item;
    bool m_removing = false;
    std::optional<IngestQueue::Phase::Kind> m_saidKind; // the phase as last shown, so that its end is said once
    // The bar's figure last said, and when; none while no bar shows.
    std::optional<int> m_saidPercent;
    std::optional<IngestQueue::Phase::Kind> m_barKind;
    QElapsedTimer m_saidAt;
    QLabel* m_thumb = nullptr;
    QLabel* m_id = nullptr;
    QLabel* m_date = nullptr;
    IngestRowLabel* m_label = nullptr;
    BusyIndicator* m_spinner = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_mark = nullptr;
    QToolButton* m_remove = nullptr;
    std::optional<QString> m_shownThumb;
    QImage m_shownImage;
};
