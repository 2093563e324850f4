#include "StoryRoutes.h"

#include "RenderQueue.h"
#include "core/Json.h"
#include "core/WireRecord.h"
#include "library/FlightRecords.h"
#include "library/StoryRecords.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// What a client sees of a stored story.
QJsonObject projectAnswer(const QJsonObject& stored)
{
    // Created, updated and revision stay on disk only; notes appear only when they are stored as a
    // string.
    QJsonObject out{{"id"_L1, stored.value("id"_L1)},
                    {"title"_L1, stored.value("title"_L1)},
                    {"items"_L1, stored.value("items"_L1)}};
    if (stored.value("notes"_L1).isString())
        out.insert("notes"_L1, stored.value("notes"_L1));
    return out;
}

// An identifier from a body that will name a file; throws Json::DecodeError.
void requireName(const std::optional<QString>& id)
{
    // An absent identifier passes; a present one must be a name the folder accepts. The message
    // quotes at most 80 of its characters, so a long value cannot bloat the 400 answer.
    if (id && !LibraryFolder::isName(*id))
        throw Json::DecodeError(u"\"%1\" is not an identifier."_s.arg(id->left(80)));
}

// The items of a body, each as a story item writes itself; throws Json::DecodeError.
QJsonArray validItems(const QJsonArray& items)
{
    QJsonArray out;
    // Each item is decoded and then written back out, so what is stored is the item's own wire
    // form, not the client's JSON as sent. The first undecodable item or bad identifier fails the
    // whole list.
    for (const ReelItem& item : Json::decodeList<ReelItem>(items, "items"_L1, ReelItem::fromJson)) {
        requireName(item.flightId);
        requireName(item.clipId);
        out.append(Wire::toJson(item));
    }
    return out;
}

// File-name stem from a title: lowercased, each run of characters other than a–z and 0–9 becomes
// one dash, outer dashes are trimmed, and at most 40 characters are kept. "Cliffs & Sea!" gives
// "cliffs-sea"; a title of only punctuation or non-ASCII letters leaves nothing, so the fallback
// is used.
QString slugOf(const QString& title, const QString& fallback)
{
    static const QRegularExpression other(u"[^a-z0-9]+"_s);
    QString slug = title.toLower().replace(other, u"-"_s);
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    while (slug.endsWith(u'-'))
        slug.chop(1);
    return slug.isEmpty() ? fallback : slug.left(40);
}

} // namespace

std::optional<Answer> StoryRoutes::handle(const Route& route, const Request& request)
{
    // Filled by route.is with the parts matched by "*"; the first is the story's id.
    QStringList ids;
    if (route.is("GET", {"api", "projects"}))
        return list();
    if (route.is("POST", {"api", "projects"}))
        return create(request.body);
    if (route.is("GET", {"api", "projects", "*"}, &ids))
        return fetch(ids.at(0));
    if (route.is("POST", {"api", "projects", "*"}, &ids))
        return save(ids.at(0), request.body);
    if (route.is("DELETE", {"api", "projects", "*"}, &ids))
        return remove(ids.at(0));
    if (route.is("GET", {"api", "projects", "*", "edl"}, &ids))
        return edl(ids.at(0));
    if (route.is("POST", {"api", "autoreel"}))
        return autoReel(request.body);
    if (route.is("GET", {"api", "music"}))
        return Reply::json({{"tracks"_L1, QJsonArray::fromStringList(m_folder.musicTracks())}});
    // Any path below music/, with its remaining segments joined under the music folder;
    // Reply::file is given the folder as well as the path.
    if (route.method == u"GET" && route.segments.size() >= 2 && route.segments.at(0) == u"music")
        return Reply::file(m_folder, m_folder.musicDir() + u'/' + route.segments.mid(1).join(u'/'));
    // No story route matched, so the caller may try other routes.
    return std::nullopt;
}

std::optional<QJsonObject> StoryRoutes::create(LibraryFolder& folder, const QString& title, const QJsonArray& items)
{
    const QString now = LibraryFolder::timestamp();
    // A fresh story starts at revision 1, with equal created and updated times.
    const QJsonObject stored{{"id"_L1, LibraryFolder::newId(u"p"_s)},
                             {"title"_L1, title},
                             {"items"_L1, items},
                             {"created"_L1, now},
                             {"updated"_L1, now},
                             {"revision"_L1, 1}};
    if (!LibraryFolder::writeObject(folder.projectFile(stored.value("id"_L1).toString()), stored))
        return std::nullopt;
    return stored;
}

Answer StoryRoutes::list() const
{
    QJsonArray out;
    for (const QJsonObject& stored : m_folder.projects()) {
        const QJsonArray items = stored.value("items"_L1).toArray();
        QJsonObject summary{{"id"_L1, stored.value("id"_L1)},
                            {"title"_L1, stored.value("title"_L1)},
                            {"count"_L1, items.size()},
                            {"created"_L1, stored.value("created"_L1)},
                            {"updated"_L1, stored.value("updated"_L1)}};
        // On a story with no items, at(0) is undefined and gives an empty object, so that story
        // has no cover; a first item without a flight gives none either.
        const QJsonObject first = items.at(0).toObject();
        if (first.contains("flightId"_L1)) {
            QJsonObject cover{{"flightId"_L1, first.value("flightId"_L1)}};
            if (first.contains("clipId"_L1))
                cover.insert("clipId"_L1, first.value("clipId"_L1));
            summary.insert("cover"_L1, cover);
        }
        out.append(summary);
    }
    return Reply::json({{"projects"_L1, out}});
}

Answer StoryRoutes::fetch(const QString& id) const
{
    const auto stored = m_folder.project(id);
    return stored ? Reply::json(projectAnswer(*stored)) : Reply::notFound();
}

Answer StoryRoutes::create(const QByteArray& body)
{
    // A body that is not a JSON object parses to an empty object, so it fails on the missing title
    // with 400.
    const QJsonObject sent = QJsonDocument::fromJson(body).object();
    QJsonArray items;
    try {
        Json::requireString(sent, "title"_L1);
        // Items are optional here: without them the story starts empty.
        if (const auto given = Json::optArray(sent, "items"_L1))
            items = validItems(*given);
    } catch (const Json::DecodeError& e) {
        return Reply::error(400, e.message());
    }
    const auto created = create(m_folder, sent.value("title"_L1).toString(), items);
    return created ? Reply::json(projectAnswer(*created)) : Reply::notStored(u"The story could not be stored."_s);
}

Answer StoryRoutes::save(const QString& id, const QByteArray& body)
{
    const QJsonObject sent = QJsonDocument::fromJson(body).object();
    QJsonArray items;
    // Every field is checked before the story is looked up, so a malformed body sent to an unknown
    // id gets 400 rather than 404.
    try {
        Json::requireString(sent, "title"_L1);
        Json::optString(sent, "notes"_L1);
        items = validItems(Json::requireArray(sent, "items"_L1));
    } catch (const Json::DecodeError& e) {
        return Reply::error(400, e.message());
    }
    auto stored = m_folder.project(id);
    if (!stored)
        return Reply::notFound();
    stored->insert("title"_L1, sent.value("title"_L1));
    // Saving replaces the whole story: notes left out of the body, or not sent as a string, are
    // deleted from it.
    if (sent.value("notes"_L1).isString())
        stored->insert("notes"_L1, sent.value("notes"_L1));
    else
        stored->remove("notes"_L1);
    stored->insert("items"_L1, items);
    stored->insert("updated"_L1, LibraryFolder::timestamp());
    // A story with no revision counts from 0, so its first save records 1.
    stored->insert("revision"_L1, stored->value("revision"_L1).toInteger() + 1);
    if (!LibraryFolder::writeObject(m_folder.projectFile(id), *stored))
        return Reply::notStored(u"The story could not be stored."_s);
    return Reply::json(projectAnswer(*stored));
}

Answer StoryRoutes::remove(const QString& id)
{
    if (!m_folder.project(id))
        return Reply::notFound();
    // The state goes first: when it cannot be written, nothing is removed.
    QJsonArray shares;
    // Shares live in the library state as one list; those of this story are dropped and the rest
    // are written back.
    for (const QJsonValue& share : m_folder.state().value("shares"_L1).toArray())
        if (share.toObject().value("projectId"_L1).toString() != id)
            shares.append(share);
    if (!m_folder.setState(u"shares"_s, shares))
        return Reply::notStored(u"The story could not be deleted."_s);
    // A render of the story ends first: it would otherwise put a video in after the ones removed here.
    m_renders.cancel(id);
    // File removals are not checked: once the state is written, the story counts as deleted.
    QFile::remove(m_folder.projectFile(id));
    for (const QJsonObject& render : m_folder.renders()) {
        if (render.value("projectId"_L1).toString() != id)
            continue;
        const QString renderId = render.value("id"_L1).toString();
        QFile::remove(m_folder.renderRecord(renderId));
        QFile::remove(m_folder.renderVideo(renderId));
    }
    m_renders.forget(id);
    return Reply::json({{"deleted"_L1, id}});
}

Answer StoryRoutes::edl(const QString& id) const
{
    const auto stored = m_folder.project(id);
    if (!stored)
        return Reply::notFound();
    // The story's id stands in for the slug when the title leaves none.
    const QString slug = slugOf(stored->value("title"_L1).toString(), id);
    QJsonArray rows;
    qint64 seq = 0;
    for (const QJsonValue& value : stored->value("items"_L1).toArray()) {
        const ReelItem item = ReelItem::fromJson(value.toObject());
        EDLItem row;
        // seq counts from 1 in item order and also numbers each output file.
        row.seq = ++seq;
        row.flightId = item.flightId;
        // The original's name without its extension, which is how the cut window looks originals up.
        if (item.flightId && m_folder.hasFlight(*item.flightId)) {
            const QString source = m_folder.flightMeta(*item.flightId).value("source"_L1).toString();
            if (!source.isEmpty())
                row.source = QFileInfo(source).completeBaseName();
        }
        row.start = item.start;
        row.end = item.end;
        row.label = item.label;
        // The sequence number is padded to two digits: a story titled "Cliffs" gives
        // cliffs_01.mp4, cliffs_02.mp4, and a hundredth row gives cliffs_100.mp4.
        row.output = u"%1_%2.mp4"_s.arg(slug).arg(seq, 2, 10, QChar(u'0'));
        rows.append(Wire::toJson(row));
    }
    return Reply::json({{"id"_L1, id},
                        {"title"_L1, stored->value("title"_L1)},
                        {"slug"_L1, slug},
                        {"items"_L1, rows},
                        {"count"_L1, rows.size()}});
}

Answer StoryRoutes::autoReel(const QByteArray& body)
{
    const QJsonObject sent = QJsonDocument::fromJson(body).object();
    double target = 0;
    QStringList wanted;
    std::optional<QString> place;
    bool clipsOnly = false;
    try {
        // target and clipsOnly are required; flightIds and place are optional.
        target = Json::requireDouble(sent, "target"_L1);
        clipsOnly = Json::requireBool(sent, "clipsOnly"_L1);
        if (const auto ids = Json::optArray(sent, "flightIds"_L1))
            wanted = Json::toStringList(*ids, "flightIds"_L1);
        for (const QString& id : wanted)
            requireName(id);
        place = Json::optString(sent, "place"_L1);
    } catch (const Json::DecodeError& e) {
        return Reply::error(400, e.message());
    }

    // The pilot's own clips lead; unless only clips are wanted, suggestions and moments fill in.
    QList<ReelItem> marked;
    QList<ReelItem> filler;
    for (const QString& flightId : m_folder.flightIds()) {
        // An empty or absent flightIds list takes every flight.
        if (!wanted.isEmpty() && !wanted.contains(flightId))
            continue;
        const Flight flight = m_folder.flight(flightId);
        // With a place given, a flight that has none never matches; the place is matched as a
        // case-insensitive substring.
        if (place && !flight.place.value_or(QString()).contains(*place, Qt::CaseInsensitive))
            continue;
        const QString dir = m_folder.flightDir(flightId);
        // A clip or moment that does not decode is skipped rather than failing the request. Clips
        // flagged automatic count as filler, with the moments.
        for (const QJsonValue& value : m_folder.readInside(dir + u"/clips.json"_s)["clips"_L1].toArray()) {
            try {
                const Clip clip = Clip::fromJson(value.toObject());
                (clip.isAuto.value_or(false) ? filler : marked)
                    .append(ReelItem(flightId, clip.id, clip.start, clip.end, clip.label));
            } catch (const Json::DecodeError&) {
            }
        }
        for (const QJsonValue& value : m_folder.readInside(dir + u"/moments.json"_s)["moments"_L1].toArray()) {
            try {
                const Moment moment = Moment::fromJson(value.toObject());
                // Moments carry no clip id and are labelled with their reason, or with an empty
                // label when they have none.
                filler.append(
                    ReelItem(flightId, std::nullopt, moment.start, moment.end, moment.why.value_or(QString())));
            } catch (const Json::DecodeError&) {
            }
        }
    }
    QList<ReelItem> candidates = marked;
    if (!clipsOnly)
        candidates += filler;
    QJsonArray items;
    double total = 0;
    // Items are taken in order until the running length reaches the target. The check runs before
    // each item, so the last one may overshoot: with a target of 30 and 12-second items, three are
    // taken, for 36 seconds.
    for (const ReelItem& item : candidates) {
        if (total >= target)
            break;
        items.append(Wire::toJson(item));
        total += item.end - item.start;
    }
    // A target of zero or less, or no candidates at all, leaves nothing to store, hence 422.
    if (items.isEmpty())
        return Reply::error(422, u"There are no clips to make a story from."_s);
    const QString title = place ? u"Auto story · %1"_s.arg(*place) : u"Auto story"_s;
    const auto created = create(m_folder, title, items);
    return created ? Reply::json(projectAnswer(*created)) : Reply::notStored(u"The story could not be stored."_s);
}
