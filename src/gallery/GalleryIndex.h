#pragma once

#include "library/Flight.h"
#include "library/GalleryChoices.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

// One load's flights with everything the gallery derives from them that does not depend on its settings:
// dates read once, the search text lower-cased once, the trimmed model, the section keys and the time of
// day, so that filtering, grouping and the statistics never parse or format again. Also holds the
// per-flight copies of the hidden flags and clip counts, kept in step with the gallery's sets.
class GalleryIndex {
public:
    // A section key (its `id`) and its heading.
    struct GroupKey {
        QString id;
        QString label;
    };

    struct Entry {
        qint64 sortDateMs = 0; // meaningful only with hasDate; undated flights sort as the distant past
        qint64 julianDay = 0;  // of the date, in the current time zone
        bool hasDate = false;
        TimeOfDayFilter tod = TimeOfDayFilter::day; // of the first flight that has this identifier
        qint32 dayKey = 0;                          // into dayKeys()
        qint32 monthKey = 0;                        // into monthKeys()
        qint32 placeKey = 0;                        // into placeKeys()
        qint32 modelKey = 0;                        // into the trimmed models
        // The figures that sort and sum; a number that is absent or not finite counts as 0.
        double duration = 0;
        double pathLength = 0;
        double altitude = 0;
        QString dateText; // as the user reads it, or "Unknown date"
    };

    GalleryIndex() = default;
    GalleryIndex(const GalleryIndex& other);
    GalleryIndex& operator=(const GalleryIndex& other);
    GalleryIndex(GalleryIndex&&) = default;
    GalleryIndex& operator=(GalleryIndex&&) = default;
    // Reads every flight once. Safe on a worker thread.
    static GalleryIndex build(QList<Flight> flights);

    const QList<Flight>& flights() const { return m_flights; }
    const std::vector<Entry>& entries() const { return m_entries; }
    // The flight's date text, model, place and identifier, joined by single spaces and lower-cased.
    QStringView searchText(qsizetype position) const
    {
        const auto p = static_cast<std::size_t>(position);
        return QStringView(m_search).sliced(m_searchStart[p], m_searchStart[p + 1] - m_searchStart[p]);
    }
    // Which flights, by position, hold the query in their search text: one pass through the texts in order, or
    // through the matches of a query it holds that was searched on the way to it. Those are kept, so erasing back
    // to one of them costs nothing.
    std::vector<quint8> searchMatches(const QString& query) const;
    qsizetype size() const { return m_flights.size(); }

    const QList<GroupKey>& dayKeys() const { return m_dayKeys; }
    const QList<GroupKey>& monthKeys() const { return m_monthKeys; }
    const QList<GroupKey>& placeKeys() const { return m_placeKeys; }

    // A column of a ranking: made at its final size without being cleared first, as the ranking writes every
    // element.
    template <typename T> struct UninitializedAllocator : std::allocator<T> {
        template <typename U> struct rebind {
            using other = UninitializedAllocator<U>;
        };
        UninitializedAllocator() = default;
        template <typename U> UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
        template <typename U, typename... Args> void construct(U* at, Args&&... args)
        {
            if constexpr (sizeof...(Args) == 0)
                ::new (static_cast<void*>(at)) U;
            else
                ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
        }
    };
    template <typename T> using Column = std::vector<T, UninitializedAllocator<T>>;

    // The flights in one sort order with the values that filtering, grouping and the statistics read, laid
    // out rank by rank, so that each of them is one pass through memory in display order.
    struct Ranked {
        QList<qsizetype> order; // the flight's position at each rank; stable
        Column<qint32> rankOf;  // the rank of each position
        // Hidden, has clips and the time of day in one byte each, so the three filters are one mask test.
        Column<quint8> flags;
        Column<qint32> modelKey;
        Column<qint32> dayKey;
        Column<qint32> placeKey;
        Column<double> duration;
        Column<double> pathLength;
        // By day key: the month key, and the Julian day (noDay for the unknown date).
        std::vector<qint32> monthOfDay;
        std::vector<qint64> julianOfDay;

        static constexpr qint64 noDay = std::numeric_limits<qint64>::min();
        static constexpr quint8 hiddenFlag = 1;
        static constexpr quint8 clipsFlag = 2;
        static constexpr int todShift = 2; // two bits holding the TimeOfDayFilter value
        static constexpr quint8 todMask = 3 << todShift;
        qint32 monthKey(std::size_t rank) const { return monthOfDay[static_cast<std::size_t>(dayKey[rank])]; }
        qint64 julianDay(std::size_t rank) const { return julianOfDay[static_cast<std::size_t>(dayKey[rank])]; }
    };

    // The flights in the given order, made on the first ranking in that order of a load and kept for the load: a
    // pilot going back to an order pays nothing. Valid until the flights change (remove, assignment).
    const Ranked& ranked(SortOrder sort) const;
    const QList<qsizetype>& order(SortOrder sort) const { return ranked(sort).order; }
    // The trimmed, non-empty models of the flights, without duplicates, in plain text order.
    const QStringList& modelOptions() const { return m_modelOptions; }
    // The model key of a trimmed model text, or none when no flight has it.
    std::optional<qint32> modelKey(const QString& trimmedModel) const;
    // Positions of the flights with this identifier, in order.
    QList<qsizetype> positionsOf(const QString& id) const { return m_positions.value(id); }

    // Per-flight hidden flags and clip counts (by identifier).
    void setHidden(const QSet<QString>& hiddenIDs);
    void setHidden(const QString& id, bool hidden);
    bool isHidden(qsizetype position) const { return m_hidden[static_cast<std::size_t>(position)]; }
    void setClipCounts(const QHash<QString, int>& counts);
    // The clip count of each of these flights, by position: the heavy half of setClipCounts, safe on a worker
    // thread. setClipsByPosition takes it for the same flights.
    static std::vector<int> clipsByPosition(const QList<Flight>& flights, const QHash<QString, int>& counts);
    void setClipsByPosition(std::vector<int> clips);
    void setClipCount(const QString& id, int count);
    int clipCount(qsizetype position) const { return m_clips[static_cast<std::size_t>(position)]; }

    // Removes every flight with this identifier, keeping the order of the others.
    void remove(const QString& id);

private:
    // What a ranking gathers of one entry, two to a cache line: a sort change reads these in rank order, at
    // addresses that follow no pattern, so the fewer lines they take the fewer trips to memory. The day's Julian
    // day and month come from per-day tables, and the sort keys that the gathering does not need lie apart.
    struct alignas(32) RankSource {
        double duration = 0;
        double pathLength = 0;
        qint32 modelKey = 0;
        qint32 dayKey = 0;
        qint32 placeKey = 0;
        quint8 flags = 0; // as Ranked::flags has them
    };
    struct RankSources {
        std::vector<RankSource> records; // by position
        std::vector<qint64> dates;       // by position: sortDateMs, or the least qint64 without a date
        std::vector<double> altitudes;   // by position
        std::vector<qint32> monthOfDay;  // by day key
        std::vector<qint64> julianOfDay; // by day key; Ranked::noDay for the unknown date
    };

    void indexPositions();
    void collectModelOptions();
    void encodeSearchBytes();
    // The flights whose texts hold the query, looking only at those `within` marks when given.
    std::vector<quint8> scan(const QString& query, const std::vector<quint8>* within) const;
    const RankSources& rankSources() const;
    // Sets or clears a flag in the flight's ranked values and in what a ranking gathers them from.
    void setRankFlag(std::size_t position, quint8 flag, bool on);

    QList<Flight> m_flights;
    std::vector<Entry> m_entries;
    std::vector<bool> m_hidden;
    std::vector<int> m_clips;
    QHash<QString, QList<qsizetype>> m_positions;
    QString m_search;                     // the search texts one after another, by position
    std::vector<qsizetype> m_searchStart; // where each one starts, and the end
    // The same texts in UTF-8, which the C library searches several times faster; no starts when a text holds an
    // unpaired surrogate, which UTF-8 cannot stand for.
    QByteArray m_searchBytes;
    std::vector<qsizetype> m_searchByteStart;
    // The searches on the way to the last one, each held by the next.
    struct Search {
        QString query;
        std::vector<quint8> matches;
    };
    mutable std::vector<Search> m_searches;
    QList<GroupKey> m_dayKeys;
    QList<GroupKey> m_monthKeys;
    QList<GroupKey> m_placeKeys;
    QStringList m_models; // by model key
    QHash<QString, qint32> m_modelKeys;
    QStringList m_modelOptions;
    mutable RankSources m_rankSources; // made on the first ranking of a load
    // Each sort order's ranking, by order, once made.
    mutable std::array<std::unique_ptr<Ranked>, static_cast<std::size_t>(SortOrder::longestDuration) + 1> m_rankings;
};

namespace GalleryDates {
// The flight date as isoDateFormatter reads it, fast for the usual "yyyy-MM-dd'T'HH:mm:ss" text.
std::optional<QDateTime> parse(const QString& text);
// The gallery's dates in the user's locale, in DatePatterns' one short form: cards read "<date>, <time>", day
// headers "<weekday>, <date>".
QString dayLabelPattern(const QLocale& locale);
} // namespace GalleryDates
