/*
 * Reads the gallery's stored settings from Defaults, one key per field, with each field's own
 * initial value as its fallback. It also defines the key strings and a boolean reader that the
 * header declares for use elsewhere.
 */
#include "gallery/GallerySettings.h"

#include "core/Defaults.h"

using namespace Qt::Literals::StringLiterals;

const QString GallerySettings::searchKey = u"gallery.q"_s;
const QString GallerySettings::sortKey = u"gallery.sort"_s;
const QString GallerySettings::groupKey = u"gallery.group"_s;
const QString GallerySettings::todKey = u"gallery.tod"_s;
const QString GallerySettings::modelKey = u"gallery.model"_s;
const QString GallerySettings::clipsOnlyKey = u"gallery.clipsOnly"_s;
const QString GallerySettings::layoutKey = u"gallery.layout"_s;

// A value stored as a real boolean is taken as it is before any text is compared, so a typed true
// and the text "1" both give true, while "yes" gives `fallback`.
bool storedBoolean(const Defaults& defaults, const QString& key, bool fallback)
{
    const QVariant value = defaults.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return fallback;
}

GallerySettings GallerySettings::read(const Defaults& defaults)
{
    GallerySettings s;
    // A string setting that holds something other than text (a list written by hand) is not a search.
    const auto text = [&](const QString& key, const QString& fallback) {
        const QVariant value = defaults.value(key);
        // A string list can convert to text, so it is ruled out by type first; otherwise a
        // hand-written list would turn into a search string.
        if (!value.isValid() || !value.canConvert<QString>() || value.typeId() == QMetaType::QStringList)
            return fallback;
        return value.toString();
    };
    // Each read passes the field's current value, the struct's default, as the fallback, so a
    // missing or unreadable key leaves that field as a default-built GallerySettings has it.
    s.search = text(searchKey, s.search);
    s.sort = storedChoice(defaults, sortKey, s.sort);
    s.group = storedChoice(defaults, groupKey, s.group);
    s.tod = storedChoice(defaults, todKey, s.tod);
    s.modelFilter = text(modelKey, s.modelFilter);
    s.clipsOnly = storedBoolean(defaults, clipsOnlyKey, s.clipsOnly);
    s.layout = storedChoice(defaults, layoutKey, s.layout);
    return s;
}
