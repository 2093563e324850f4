#pragma once

#include "clips/TrimInput.h"
#include "library/StoryRecords.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class APIClient;
class QDialog;

// The screens the stories list and editor open that live in other folders (the sheets of clips and output):
// one function each, so the stories folder names no widget class of theirs.
namespace StoryScreens {

// The player sheet of a rendered story video, titled `title`; shown by the caller (parented to `parent`).
QWidget* makeRenderPlayer(const RenderEntry& entry, const QString& title, std::shared_ptr<const APIClient> client,
                          QWidget* parent);
// The share sheet of a rendered video. It reports each link it creates or edits, and none once revoked.
QWidget* makeShareSheet(std::shared_ptr<const APIClient> client, const QString& reelId, const QString& renderId,
                        const QString& title, const std::optional<ReelShare>& existing,
                        std::function<void(const std::optional<ReelShare>&)> onChange, QWidget* parent);

// The render sheet ("Create") of a story: a dialog deleted on close that the caller shows; the caller learns of
// its closing, by any means, through QDialog::finished. `showDone` shows a finished render at once.
QDialog* makeRenderSheet(std::shared_ptr<const APIClient> client, const QString& reelId, const QString& reelTitle,
                         bool storyVertical, bool showDone, QWidget* parent);

// The story editor's list of the story's rendered videos. `reload` reads the videos and links from the server
// again (the editor calls it whenever its refresh counter grows); `onShare` asks the editor to open the share
// sheet of one video.
struct RenderHistorySection {
    QWidget* widget = nullptr;
    std::function<void()> reload;
    // The story's new title after a rename, for the videos' player.
    std::function<void(const QString&)> setStoryTitle;
};
RenderHistorySection makeRenderHistory(std::shared_ptr<const APIClient> client, const QString& reelId,
                                       const QString& reelTitle, std::function<void(const RenderEntry&)> onShare,
                                       QWidget* parent);

// The trim sheet of one story item: loops the item's range on its flight's video and reports each committed
// trim through `onChange` (new start, new end). A dialog deleted on close that the caller shows.
QDialog* makeTrimSheet(const TrimInput& input, std::shared_ptr<const APIClient> client,
                       std::function<void(double start, double end)> onChange, QWidget* parent);

} // namespace StoryScreens
