#pragma once

#include "kit/CardSurface.h"
#include "library/FlightRecords.h"
#include "library/StoryRecords.h"

#include <QList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class APIClient;
class ClipCard;
class PlayerModel;
class QHBoxLayout;
class QLabel;
class QMenu;
class QScrollArea;

// The player's card of one flight's clips: "Clips", the summary and the suggestion count, then a row of clip
// cards that scrolls sideways (an ordinary wheel turns it too, and a scroll bar shows when it overflows) and
// ends with the "New clip" tile. Each card carries a menu (its ellipsis disc and its context menu) to play the
// clip, keep or toss a suggestion, add a user clip to a story or delete it; deleting and tossing ask first. The strip
// performs nothing itself: it emits what the pilot chose.
//
// setValue() rebuilds the row only when the value differs from the one shown, so the screen may call it at
// every change of the model.
//
//   auto* strip = new ClipStrip(model.client(), parent);
//   strip->setValue(ClipStrip::valueFrom(model));
//   connect(strip, &ClipStrip::selected, [&](const Clip& c) { model.playSegment(c.start, c.end); });
//   connect(strip, &ClipStrip::deleteConfirmed, &model, &PlayerModel::deleteClip);   // keep, toss, addToReel…
class ClipStrip : public CardFrame {
    Q_OBJECT
public:
    struct Value {
        QList<Clip> clips;
        QString totalText;
        QUrl thumbURL;
        QList<ProjectSummary> reels;
        int suggestedCount = 0;
        bool operator==(const Value&) const = default;
    };

    // A question before an irreversible choice; the answer is true for the destructive button.
    struct Confirmation {
        QString title;
        QString message;
        QString destructiveButton;
    };
    using Confirmer = std::function<void(QWidget* parent, const Confirmation&, std::function<void(bool)> answer)>;

    explicit ClipStrip(std::shared_ptr<const APIClient> client, QWidget* parent = nullptr);

    void setValue(const Value& value);
    const Value& value() const { return m_value; }
    static Value valueFrom(const PlayerModel& model);

    // The menu of a clip's card (the same for its disc and its context menu); the caller owns it.
    QMenu* menuFor(const Clip& clip, QWidget* parent = nullptr);
    // Asks before deleting or tossing; what it answers decides. The default opens a window-modal message box.
    void setConfirmer(Confirmer confirmer) { m_confirmer = std::move(confirmer); }
    static Confirmation deleteConfirmation(const Clip& clip);
    static Confirmation tossConfirmation(const Clip& clip);

    // Starts the question for a clip, as the menus do.
    void askDelete(const Clip& clip);
    void askToss(const Clip& clip);
    const std::optional<Clip>& pendingDelete() const { return m_pendingDelete; }
    const std::optional<Clip>& pendingToss() const { return m_pendingToss; }

    QList<ClipCard*> cards() const { return m_cards; }
    // What Tab stops at, in order: each card and its menu disc, then the "New clip" tile.
    QList<QWidget*> tabStops() const;
    int rebuilds() const { return m_rebuilds; }

Q_SIGNALS:
    void selected(const Clip& clip);
    void newClipRequested();
    void addToReelRequested(const Clip& clip, const ProjectSummary& reel);
    void deleteConfirmed(const Clip& clip);
    void keepRequested(const Clip& clip);
    void tossConfirmed(const Clip& clip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void applyHeader();
    void ask(std::optional<Clip>& pending, const Clip& clip, const Confirmation& question,
             void (ClipStrip::*confirmed)(const Clip&));

    std::shared_ptr<const APIClient> m_client;
    Value m_value;
    bool m_built = false;
    QWidget* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    QList<ClipCard*> m_cards;
    QWidget* m_newSlot = nullptr;
    std::optional<Clip> m_pendingDelete;
    std::optional<Clip> m_pendingToss;
    Confirmer m_confirmer;
    int m_rebuilds = 0;
};
