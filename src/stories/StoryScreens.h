#pragma once

#include "library/StoryRecords.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class APIClient;
class ReelsStore;

// The screens the stories list opens that later work brings. Each is one function here; until its screen lands
// it makes a placeholder, and the issue that brings the screen replaces the function's body.
namespace StoryScreens {

// The story editor of one story, pushed inside the stories list; `close` goes back to the list.
QWidget* makeEditor(const ProjectSummary& summary, std::shared_ptr<ReelsStore> store, std::function<void()> close);
// The player sheet of a rendered story video, titled `title`; shown by the caller (parented to `parent`).
QWidget* makeRenderPlayer(const RenderEntry& entry, const QString& title, std::shared_ptr<const APIClient> client,
                          QWidget* parent);
// The share sheet of a rendered video. It reports each link it creates or edits, and none once revoked.
QWidget* makeShareSheet(std::shared_ptr<const APIClient> client, const QString& projectId, const QString& renderId,
                        const QString& title, const std::optional<ReelShare>& existing,
                        std::function<void(const std::optional<ReelShare>&)> onChange, QWidget* parent);

} // namespace StoryScreens
