/*
 * Builds the clip and output sheets that the story screens open, each as a widget or dialog
 * parented to the caller's `parent` and shown by the caller. Every sheet here is set to delete
 * itself on close, so the caller holds no pointer past closing. The history section is not: it
 * returns along with two callbacks that reach the section only through a QPointer, so the editor
 * may still call them after the section has gone.
 */
#include "stories/StoryScreens.h"

#include "clips/TrimSheetView.h"
#include "output/RenderHistorySection.h"
#include "output/RenderPlayerView.h"
#include "output/RenderPreviewView.h"
#include "output/ShareReelSheet.h"

#include <QDialog>
#include <QPointer>

QWidget* StoryScreens::makeRenderPlayer(const RenderEntry& entry, const QString& title,
                                        std::shared_ptr<const APIClient> client, QWidget* parent)
{
    auto* sheet = new RenderPlayerView(entry, title, std::move(client), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    return sheet;
}

QWidget* StoryScreens::makeShareSheet(std::shared_ptr<const APIClient> client, const QString& reelId,
                                      const QString& renderId, const QString& title,
                                      const std::optional<ReelShare>& existing,
                                      std::function<void(const std::optional<ReelShare>&)> onChange, QWidget* parent)
{
    auto* sheet = new ShareReelSheet(std::move(client), reelId, renderId, title, existing, std::move(onChange), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    return sheet;
}

QDialog* StoryScreens::makeRenderSheet(std::shared_ptr<const APIClient> client, const QString& reelId,
                                       const QString& reelTitle, bool storyVertical, bool showDone, QWidget* parent)
{
    RenderPreviewModel::Options options;
    // Only `showDone` is set here; every other option keeps the default of
    // RenderPreviewModel::Options.
    options.showDone = showDone;
    auto* sheet = new RenderPreviewView(std::move(client), reelId, reelTitle, storyVertical, parent,
                                        OutputServices::system(), options);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    return sheet;
}

StoryScreens::RenderHistorySection StoryScreens::makeRenderHistory(std::shared_ptr<const APIClient> client,
                                                                   const QString& reelId, const QString& reelTitle,
                                                                   std::function<void(const RenderEntry&)> onShare,
                                                                   QWidget* parent)
{
    // The leading `::` names the global widget class, not the StoryScreens::RenderHistorySection
    // struct that this function returns.
    auto* section = new ::RenderHistorySection(std::move(client), reelId, reelTitle, std::move(onShare), parent);
    // The QPointer turns null once the section is deleted, for instance along with its parent, so
    // calling `reload` or `setStoryTitle` after that does nothing instead of touching a freed
    // widget.
    const QPointer<::RenderHistorySection> guarded(section);
    // The fields fill in order: the widget, then `reload`, then `setStoryTitle`, which forwards to
    // the section's setReelTitle.
    return {section,
            [guarded] {
                if (guarded)
                    guarded->reload();
            },
            [guarded](const QString& title) {
                if (guarded)
                    guarded->setReelTitle(title);
            }};
}

QDialog* StoryScreens::makeTrimSheet(const TrimInput& input, std::shared_ptr<const APIClient> client,
                                     std::function<void(double, double)> onChange, QWidget* parent)
{
    auto* sheet = new TrimSheetView(input, std::move(client), std::move(onChange), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->resize(TrimSheetView::minimumSheetSize);
    return sheet;
}
