#pragma once

#include "LibraryFolder.h"
#include "RenderQueue.h"
#include "Reply.h"

#include <optional>

// Story videos and what is done with them: starting a render, its state, the lists of rendered videos,
// deleting one, and public share links with suggested texts.
class RenderRoutes {
public:
    RenderRoutes(LibraryFolder& folder, RenderQueue& renders) : m_folder(folder), m_renders(renders) {}

    std::optional<Answer> handle(const Route& route, const Request& request);

    // A render's entry as the lists show it; `withStory` adds the story's identifier and title.
    static QJsonObject entry(const LibraryFolder& folder, const QJsonObject& record, bool withStory);
    // A share link's record with its public address on the host the request came to.
    static QJsonObject share(const QJsonObject& stored, const QString& host);
    // The parts of the flights' proxies that a story's items show. An item whose flight or proxy is gone, or whose
    // times are no part of a video (backwards, before its start, too short), is left out, and `unusable` tells of
    // the first such, naming its clip. Whether a part lies within what its video holds the render tells.
    static QList<StoryVideo::Piece> pieces(const LibraryFolder& folder, const QJsonObject& project,
                                           QString* unusable = nullptr);
    // One video to make of a story, with the record it gets once made. `music` is relative to music/.
    static RenderQueue::Output output(const LibraryFolder& folder, const QJsonObject& project,
                                      const QList<StoryVideo::Piece>& pieces, const std::optional<QString>& music,
                                      bool vertical, const QJsonObject& settings);

private:
    Answer start(const QString& projectId, const QByteArray& body);
    Answer status(const QString& projectId) const;
    Answer list(const std::optional<QString>& projectId) const;
    Answer remove(const QString& projectId, const QString& renderId);
    Answer shares(const QString& host) const;
    Answer createShare(const QString& projectId, const QByteArray& body, const QString& host);
    Answer updateShare(const QString& token, const QByteArray& body, const QString& host);
    Answer revokeShare(const QString& token);
    Answer suggest(const QString& projectId) const;

    LibraryFolder& m_folder;
    RenderQueue& m_renders;
};
