/*
 * Implements the gallery model's settings, derived rows, opening, selection and busy flags. Every
 * setter goes through changeSetting(), which compares the settings before and after the change,
 * emits settingsChanged only on a real change, and passes a bitmask of dirty parts to rederive().
 * recompute() rebuilds the visible ranks first, because sections and statistics are made from
 * them, and then widens or narrows the mask to what actually changed. announce() emits one signal
 * for each bit that remains. The notification hub's imports and sample changes start a reload that
 * the task set owns.
 */
#include "gallery/GalleryModel.h"

#include "core/Defaults.h"
#include "core/NotificationHub.h"
#include "library/AppModel.h"
#include "library/FlightFacts.h"
#include "library/UnitsPref.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

GalleryModel::GalleryModel(ClientSource client, Defaults& defaults, UnitsPref& units, QObject* parent)
    : QObject(parent), m_client(std::move(client)), m_defaults(defaults), m_units(units),
      m_settings(GallerySettings::read(defaults))
{
    connect(&NotificationHub::shared(), &NotificationHub::flightImported, this, &GalleryModel::reload);
    connect(&NotificationHub::shared(), &NotificationHub::samplesChanged, this, &GalleryModel::reload);
    connect(&NotificationHub::shared(), &NotificationHub::flightDeleted, this, &GalleryModel::removeDeleted);
    // A change of units alters only the text of sections and statistics, not which flights are
    // visible.
    connect(&units, &UnitsPref::metricChanged, this, [this] { rederive(groupsDirty | statsDirty); });
    // Each call to start() restarts this single-shot timer, so the save runs 500 ms after the last
    // keystroke.
    m_searchSave.setSingleShot(true);
    m_searchSave.setInterval(std::chrono::milliseconds(500));
    connect(&m_searchSave, &QTimer::timeout, this, &GalleryModel::saveSearch);
    // Connected only when an application instance exists; the destructor saves in every case.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &GalleryModel::saveSearch);
    // recompute() adds groups and statistics to this mask, because searchOnly is not set.
    rederive(visibleDirty | chipsDirty);
}

GalleryModel::GalleryModel(AppModel& app, Defaults& defaults, UnitsPref& units, QObject* parent)
    : GalleryModel([model = QPointer<AppModel>(&app)] { return model ? model->client() : AppModel::defaultClient(); },
                   defaults, units, parent)
{
}

GalleryModel::~GalleryModel()
{
    // Writes any search that is still waiting on the timer.
    saveSearch();
    // A load that its cancel resumes at once must find itself overtaken.
    m_tasks.overtake("load");
    m_lifetime.cancel();
}

void GalleryModel::rederive(int what)
{
    announce(recompute(what));
}

int GalleryModel::recompute(int what)
{
    bool sameFlights = false;
    if (what & visibleDirty) {
        QList<qsizetype> ranks = GalleryDerived::visibleRanks(
            m_index, GalleryDerived::Filter::from(m_settings, m_showHidden), m_settings.sort);
        // A keystroke that leaves the same flights in the same order leaves their sections as they are; only the
        // statistics' "n of m" may change with the search.
        sameFlights = (what & searchOnly) && ranks == m_visibleRanks;
        if (sameFlights) {
            // visibleDirty is cleared, so listeners of the visible list and the groups hear
            // nothing; only the statistics are redone.
            what = (what & ~visibleDirty) | statsDirty;
        } else {
            m_visibleRanks = std::move(ranks);
            // Turns ranks in the sort's order into positions in flights().
            m_visible = GalleryDerived::positionsAt(m_index, m_settings.sort, m_visibleRanks);
            what |= groupsDirty | statsDirty;
        }
    }
    if (what & groupsDirty)
        m_groups =
            GalleryDerived::groupsOfRanks(m_index, m_visibleRanks, m_settings.group, m_settings.sort, m_units.metric());
    if (what & statsDirty) {
        GalleryDerived::Stats stats =
            GalleryDerived::statsOfRanks(m_index, m_settings.sort, m_visibleRanks, filtersActive(), m_units.metric());
        // The new statistics are always stored, but when the flights are the same and the items
        // compare equal, no signal is sent.
        if (sameFlights && stats.items == m_stats.items)
            what &= ~statsDirty;
        m_stats = std::move(stats);
    }
    if (what & chipsDirty)
        m_chips = GalleryDerived::activeChips(m_settings, m_showHidden, hiddenCount());
    // searchOnly only steers recompute(), so it is removed before announce() reads the mask.
    return what & ~searchOnly;
}

void GalleryModel::announce(int what)
{
    if (what & visibleDirty)
        Q_EMIT visibleFlightsChanged();
    if (what & groupsDirty)
        Q_EMIT groupsChanged();
    if (what & statsDirty)
        Q_EMIT statsChanged();
    if (what & chipsDirty)
        Q_EMIT chipsChanged();
}

bool GalleryModel::filtersActive() const
{
    return GalleryDerived::filtersActive(m_settings, m_showHidden);
}

void GalleryModel::changeSetting(const std::function<void()>& change, int what)
{
    // The whole settings are compared, so a setter given the current value emits and rederives
    // nothing. Any store write inside `change` still happens.
    const GallerySettings before = m_settings;
    change();
    if (m_settings == before)
        return;
    Q_EMIT settingsChanged();
    rederive(what);
}

void GalleryModel::setSearch(const QString& search)
{
    changeSetting(
        [&] {
            m_settings.search = search;
            // Set inside `change`, so the flag and the timer are set even when the search text is
            // unchanged.
            m_searchUnsaved = true;
            m_searchSave.start();
        },
        visibleDirty | searchOnly);
}

void GalleryModel::saveSearch()
{
    // Stopping the timer keeps the same text from being written again when it fires.
    if (!m_searchUnsaved)
        return;
    m_searchSave.stop();
    m_searchUnsaved = false;
    m_defaults.set(GallerySettings::searchKey, m_settings.search);
}

// A new sort changes the order of the visible list, so everything derived from it is redone.
void GalleryModel::setSort(SortOrder sort)
{
    changeSetting(
        [&] {
            m_settings.sort = sort;
            storeChoice(m_defaults, GallerySettings::sortKey, sort);
        },
        visibleDirty);
}

// Grouping changes the sections and the chips, but not which flights are visible.
void GalleryModel::setGroup(GroupMode group)
{
    changeSetting(
        [&] {
            m_settings.group = group;
            storeChoice(m_defaults, GallerySettings::groupKey, group);
        },
        groupsDirty | chipsDirty);
}

void GalleryModel::setTod(TimeOfDayFilter tod)
{
    changeSetting(
        [&] {
            m_settings.tod = tod;
            storeChoice(m_defaults, GallerySettings::todKey, tod);
        },
        visibleDirty | chipsDirty);
}

void GalleryModel::setModelFilter(const QString& model)
{
    changeSetting(
        [&] {
            m_settings.modelFilter = model;
            m_defaults.set(GallerySettings::modelKey, model);
        },
        visibleDirty | chipsDirty);
}

void GalleryModel::setClipsOnly(bool clipsOnly)
{
    changeSetting(
        [&] {
            m_settings.clipsOnly = clipsOnly;
            m_defaults.set(GallerySettings::clipsOnlyKey, clipsOnly);
        },
        visibleDirty | chipsDirty);
}

// Mask 0: the layout changes no derived value, so only settingsChanged is emitted.
void GalleryModel::setLayout(GalleryLayout layout)
{
    changeSetting(
        [&] {
            m_settings.layout = layout;
            storeChoice(m_defaults, GallerySettings::layoutKey, layout);
        },
        0);
}

// Changes the flag and tells listeners without rederiving; the caller must rederive afterwards.
void GalleryModel::setShowHiddenQuietly(bool showHidden)
{
    if (m_showHidden == showHidden)
        return;
    m_showHidden = showHidden;
    Q_EMIT showHiddenChanged(showHidden);
}

void GalleryModel::setShowHidden(bool showHidden)
{
    // Checked here as well, so an unchanged flag also skips the rederive.
    if (m_showHidden == showHidden)
        return;
    setShowHiddenQuietly(showHidden);
    rederive(visibleDirty | chipsDirty);
}

void GalleryModel::clearChip(const QString& key)
{
    // Resets the one setting the chip names; an unknown key does nothing.
    if (key == u"group")
        setGroup(GroupMode::place);
    else if (key == u"tod")
        setTod(TimeOfDayFilter::all);
    else if (key == u"clips")
        setClipsOnly(false);
    else if (key == u"model")
        setModelFilter(u"all"_s);
    else if (key == u"hidden")
        setShowHidden(false);
}

void GalleryModel::clearAll()
{
    // Each setter rederives and emits on its own, so up to five rounds of signals can follow. The
    // search and the sort are left as they are.
    setGroup(GroupMode::place);
    setTod(TimeOfDayFilter::all);
    setModelFilter(u"all"_s);
    setClipsOnly(false);
    setShowHidden(false);
}

QString GalleryModel::title() const
{
    return m_showHidden ? u"Hidden Flights"_s : u"Flights"_s;
}

FlightCardFigures GalleryModel::card(qsizetype position) const
{
    // `position` indexes both flights() and the index's entries.
    const GalleryIndex::Entry& entry = m_index.entries()[static_cast<std::size_t>(position)];
    return FlightCardFigures::make(m_index.flights().at(position), m_index.clipCount(position), m_units.metric(),
                                   entry.dateText, entry.tod);
}

QUrl GalleryModel::thumbnailUrl(const QString& flightId) const
{
    return m_client()->thumbURL(flightId);
}

void GalleryModel::open(const Flight& flight)
{
    m_opened = flight;
    Q_EMIT openedChanged();
}

void GalleryModel::openFlight(const QString& id)
{
    const QList<qsizetype> positions = m_index.positionsOf(id);
    // When no loaded flight has this id, the opened flight is cleared; openedChanged is emitted in
    // both cases.
    m_opened = positions.isEmpty() ? std::nullopt : std::optional<Flight>(m_index.flights().at(positions.first()));
    Q_EMIT openedChanged();
}

void GalleryModel::closeFlight()
{
    if (!m_opened)
        return;
    m_opened.reset();
    Q_EMIT openedChanged();
}

void GalleryModel::toggleSelecting()
{
    if (m_selecting)
        endSelecting();
    else {
        m_selecting = true;
        Q_EMIT selectingChanged(true);
    }
}

void GalleryModel::endSelecting()
{
    // The selection is cleared even when selecting was already off, while selectingChanged fires
    // only on a real change.
    const bool was = m_selecting;
    m_selecting = false;
    clearSelection();
    if (was)
        Q_EMIT selectingChanged(false);
}

void GalleryModel::toggleSelection(const QString& id)
{
    // QSet::remove returns false for an absent id, which is then inserted. selectedChanged fires
    // on every toggle.
    if (!m_selected.remove(id))
        m_selected.insert(id);
    Q_EMIT selectedChanged();
}

void GalleryModel::clearSelection()
{
    if (m_selected.isEmpty())
        return;
    m_selected.clear();
    Q_EMIT selectedChanged();
}

QString GalleryModel::selectedText(qsizetype count)
{
    // For example, 3 gives "3 selected".
    return QString::number(count) + u" selected"_s;
}

void GalleryModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged(loading);
}

void GalleryModel::setError(std::optional<QString> error)
{
    // Compares both presence and text, so setting the same message again emits nothing.
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void GalleryModel::setDirecting(bool directing)
{
    if (m_directing == directing)
        return;
    m_directing = directing;
    Q_EMIT directingChanged(directing);
}

void GalleryModel::reload()
{
    // The load's task is kept by m_tasks, so it runs on after this returns.
    m_tasks.add(load());
}
