#pragma once

#include "core/WireFields.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One entry of the list of stories. Identity: id.
struct ProjectSummary {
    struct CoverRef {
        std::optional<QString> flightId;
        std::optional<QString> clipId;

        bool operator==(const CoverRef&) const = default;
    };

    QString id;
    QString title;
    qint64 count = 0;
    std::optional<QString> created; // timestamp text, passed on as it came
    std::optional<QString> updated; // RFC 3339 date-time, read only for the subtitle
    std::optional<CoverRef> cover;

    static ProjectSummary fromJson(const QJsonObject& object);
    bool operator==(const ProjectSummary&) const = default;

    // "1 clip", "7 clips", then " · " and the month and day of `updated` when it reads as a date-time.
    QString subtitle() const;
};

// One item of a story. Its identity uid is drawn fresh whenever an item is made or decoded, so two
// decodes of the same story never compare equal; copies keep it.
struct ReelItem {
    std::optional<QString> flightId;
    std::optional<QString> clipId;
    double start = 0; // "in", seconds into the flight's video
    double end = 0;   // "out"
    QString label;
    QUuid uid = QUuid::createUuid();

    ReelItem() = default;
    ReelItem(std::optional<QString> flightId, std::optional<QString> clipId, double start, double end, QString label);

    static ReelItem fromJson(const QJsonObject& object);
    bool operator==(const ReelItem&) const = default;
};

// A whole story. Identity: id.
struct Project {
    QString id;
    QString title;
    std::optional<QString> notes;
    QList<ReelItem> items; // in playing order

    static Project fromJson(const QJsonObject& object);
    bool operator==(const Project&) const = default;
};

// One clip of the library-wide clip pool (the answer of "api/clips" as the clips and stories sections read it).
struct PoolClip {
    QString flightId;
    std::optional<QString> clipId;
    double start = 0; // "in"
    double end = 0;   // "out"
    QString label;
    std::optional<QString> thumb; // relative to the server address
    std::optional<QString> place;
    std::optional<QString> date; // "yyyy-MM-dd'T'HH:mm:ss"
    std::optional<bool> p480;
    std::optional<bool> vertical;
    std::optional<bool> isAuto; // "auto"
    std::optional<QString> why;

    static PoolClip fromJson(const QJsonObject& object);
    bool operator==(const PoolClip&) const = default;

    // flightId, "-", clipId (or nothing), "-", start ("F--12.0"): clips sharing flight, clip and in point
    // share an identity.
    QString identity() const;
    // The date as "MMM d, yyyy" when it reads as a flight date, else the text as it came; "" without one.
    QString dateText() const;
};

// The clip pool's answer.
struct ClipPool {
    QList<PoolClip> clips;
};

// One entry of a story's cut list. Identity: seq.
struct EDLItem {
    qint64 seq = 0;
    std::optional<QString> flightId;
    std::optional<QString> source; // file name of the full-resolution recording
    std::optional<double> start;   // "in", seconds into that recording
    std::optional<double> end;     // "out"
    QString label;
    QString output; // file name for the cut clip

    bool operator==(const EDLItem&) const = default;
};

// A story's cut list.
struct EDL {
    QString id;
    QString title;
    std::optional<QString> slug;
    QList<EDLItem> items;
    qint64 count = 0;

    static EDL fromJson(const QJsonObject& object);
    bool operator==(const EDL&) const = default;
};

// The state of a story's video render, exactly as the server reports it.
struct RenderStatus {
    struct RenderSettings {
        std::optional<QString> track;
        std::optional<QString> beatSync; // "bar" or "beat"
        std::optional<double> xfade;
        std::optional<bool> hud;

        bool operator==(const RenderSettings&) const = default;
    };

    QString status; // "running", "done" and "error" have a meaning to story output
    std::optional<QString> id;
    std::optional<double> progress;
    std::optional<QString> url; // relative to the server address
    std::optional<QString> rendered;
    std::optional<double> duration;
    std::optional<bool> stale;
    std::optional<QString> error;
    std::optional<QString> aspect;
    std::optional<RenderSettings> settings;

    static RenderStatus fromJson(const QJsonObject& object);
    bool operator==(const RenderStatus&) const = default;
};

// One rendered story video kept on the server. Identity: id.
struct RenderEntry {
    QString id;
    std::optional<QString> url;
    std::optional<QString> rendered;
    std::optional<double> duration;
    std::optional<qint64> size;
    std::optional<bool> stale;
    std::optional<QString> aspect;
    std::optional<RenderStatus::RenderSettings> settings;
    std::optional<QString> projectId;    // given in the library-wide list
    std::optional<QString> projectTitle; // given in the library-wide list

    static RenderEntry fromJson(const QJsonObject& object);
    bool operator==(const RenderEntry&) const = default;
};

// A public share link of a rendered video. Identity: token.
struct ReelShare {
    QString token;
    QString url;
    QString projectId;
    QString renderId;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<double> duration;
    std::optional<QString> created;
    qint64 views = 0;
    qint64 hearts = 0;

    static ReelShare fromJson(const QJsonObject& object);
    bool operator==(const ReelShare&) const = default;
};

// A suggested title and description for a share link.
struct ShareCopySuggestion {
    QString title;
    std::optional<QString> description;

    static ShareCopySuggestion fromJson(const QJsonObject& object);
    bool operator==(const ShareCopySuggestion&) const = default;
};

template <> struct Wire::Fields<ProjectSummary::CoverRef> {
    using R = ProjectSummary::CoverRef;
    static constexpr auto all = std::tuple{field("flightId", &R::flightId), field("clipId", &R::clipId)};
};

template <> struct Wire::Fields<ProjectSummary> {
    using R = ProjectSummary;
    static constexpr auto all = std::tuple{
        field("id", &R::id),           field("title", &R::title),     field("count", &R::count),
        field("created", &R::created), field("updated", &R::updated), field("cover", &R::cover),
    };
};

// uid stays in memory.
template <> struct Wire::Fields<ReelItem> {
    using R = ReelItem;
    static constexpr auto all = std::tuple{
        field("flightId", &R::flightId), field("clipId", &R::clipId), field("in", &R::start),
        field("out", &R::end),           field("label", &R::label),
    };
};

template <> struct Wire::Fields<Project> {
    using R = Project;
    static constexpr auto all = std::tuple{field("id", &R::id), field("title", &R::title), field("notes", &R::notes),
                                           field("items", &R::items)};
};

// A flight's clips come together and share its date; places and reasons repeat across the library.
template <> struct Wire::Fields<PoolClip> {
    using R = PoolClip;
    static constexpr auto all = std::tuple{
        field("flightId", &R::flightId, Share::run),
        field("clipId", &R::clipId),
        field("in", &R::start),
        field("out", &R::end),
        field("label", &R::label),
        field("thumb", &R::thumb),
        field("place", &R::place, Share::table),
        field("date", &R::date, Share::run),
        field("p480", &R::p480),
        field("vertical", &R::vertical),
        field("auto", &R::isAuto),
        field("why", &R::why, Share::table),
    };
};

template <> struct Wire::Fields<ClipPool> {
    static constexpr auto all = std::tuple{field("clips", &ClipPool::clips)};
};

template <> struct Wire::Fields<EDLItem> {
    using R = EDLItem;
    static constexpr auto all = std::tuple{
        field("seq", &R::seq), field("flightId", &R::flightId), field("source", &R::source), field("in", &R::start),
        field("out", &R::end), field("label", &R::label),       field("output", &R::output),
    };
};

template <> struct Wire::Fields<EDL> {
    using R = EDL;
    static constexpr auto all = std::tuple{
        field("id", &R::id),       field("title", &R::title), field("slug", &R::slug),
        field("items", &R::items), field("count", &R::count),
    };
};

template <> struct Wire::Fields<RenderStatus::RenderSettings> {
    using R = RenderStatus::RenderSettings;
    static constexpr auto all = std::tuple{field("track", &R::track), field("beatSync", &R::beatSync),
                                           field("xfade", &R::xfade), field("hud", &R::hud)};
};

template <> struct Wire::Fields<RenderStatus> {
    using R = RenderStatus;
    static constexpr auto all = std::tuple{
        field("status", &R::status),     field("id", &R::id),
        field("progress", &R::progress), field("url", &R::url),
        field("rendered", &R::rendered), field("duration", &R::duration),
        field("stale", &R::stale),       field("error", &R::error),
        field("aspect", &R::aspect),     field("settings", &R::settings),
    };
};

template <> struct Wire::Fields<RenderEntry> {
    using R = RenderEntry;
    static constexpr auto all = std::tuple{
        field("id", &R::id),
        field("url", &R::url),
        field("rendered", &R::rendered),
        field("duration", &R::duration),
        field("size", &R::size),
        field("stale", &R::stale),
        field("aspect", &R::aspect),
        field("settings", &R::settings),
        field("projectId", &R::projectId),
        field("projectTitle", &R::projectTitle),
    };
};

template <> struct Wire::Fields<ReelShare> {
    using R = ReelShare;
    static constexpr auto all = std::tuple{
        field("token", &R::token),       field("url", &R::url),         field("projectId", &R::projectId),
        field("renderId", &R::renderId), field("title", &R::title),     field("description", &R::description),
        field("duration", &R::duration), field("created", &R::created), field("views", &R::views),
        field("hearts", &R::hearts),
    };
};

template <> struct Wire::Fields<ShareCopySuggestion> {
    using R = ShareCopySuggestion;
    static constexpr auto all = std::tuple{field("title", &R::title), field("description", &R::description)};
};

size_t qHash(const ProjectSummary::CoverRef& value, size_t seed = 0);
size_t qHash(const ProjectSummary& value, size_t seed = 0);
size_t qHash(const ReelItem& value, size_t seed = 0);
size_t qHash(const Project& value, size_t seed = 0);
size_t qHash(const PoolClip& value, size_t seed = 0);
