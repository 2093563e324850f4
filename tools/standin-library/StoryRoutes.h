#pragma once

#include "LibraryFolder.h"
#include "Reply.h"

#include <optional>

class RenderQueue;

// Stories: the list, each whole story, creating, saving and deleting them, the cut list, the music beds and
// the auto-story made from the flights' clips.
class StoryRoutes {
public:
    StoryRoutes(LibraryFolder& folder, RenderQueue& renders) : m_folder(folder), m_renders(renders) {}

    std::optional<Answer> handle(const Route& route, const Request& request);

    // A new story, stored; `items` must already be valid story items.
    static std::optional<QJsonObject> create(LibraryFolder& folder, const QString& title, const QJsonArray& items);

private:
    Answer list() const;
    Answer fetch(const QString& id) const;
    Answer create(const QByteArray& body);
    Answer save(const QString& id, const QByteArray& body);
    Answer remove(const QString& id);
    Answer edl(const QString& id) const;
    Answer autoReel(const QByteArray& body);

    LibraryFolder& m_folder;
    RenderQueue& m_renders;
};
