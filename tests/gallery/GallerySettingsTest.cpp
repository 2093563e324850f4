/*
 * Checks how GallerySettings::read turns the gallery keys of a settings file into settings. An
 * unknown, empty or differently cased value falls back to that field's default. The test first
 * reads from a folder with no file and compares the result with a default-built GallerySettings.
 * Then, for each case in the table, it rewrites the file with that one key and reads it back
 * through a new Defaults, so no case sees a key left by another.
 */
#include "gallery/GallerySettings.h"
#include "GalleryTestSupport.h"
#include "core/Defaults.h"

#include <QSettings>
#include <QTemporaryDir>

namespace {

TEST(GallerySettingsTest, StoredValuesReadWithFallbacksForBadOnes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"Altivarden.conf"_s);
    {
        // No file exists at this path yet, so every field comes from its fallback: newest first,
        // grouped by place, model filter "all".
        const GallerySettings defaults = GallerySettings::read(Defaults(path));
        EXPECT_EQ(defaults, GallerySettings{});
        EXPECT_EQ(defaults.sort, SortOrder::newest);
        EXPECT_EQ(defaults.group, GroupMode::place);
        EXPECT_EQ(defaults.modelFilter, u"all"_s);
    }
    // Each case stores one raw text under one key and checks only the field that key feeds; holds
    // takes the settings read back.
    const struct {
        const char* name;
        QString key;
        QString stored;
        std::function<bool(const GallerySettings&)> holds;
    } cases[] = {
        {"a known sort", u"gallery.sort"_s, u"longestPath"_s, [](auto& s) { return s.sort == SortOrder::longestPath; }},
        {"a sort in other letter case", u"gallery.sort"_s, u"Oldest"_s,
         [](auto& s) { return s.sort == SortOrder::newest; }},
        {"an unknown grouping", u"gallery.group"_s, u"week"_s, [](auto& s) { return s.group == GroupMode::place; }},
        {"a known time of day", u"gallery.tod"_s, u"golden"_s,
         [](auto& s) { return s.tod == TimeOfDayFilter::golden; }},
        {"a bad time of day", u"gallery.tod"_s, u""_s, [](auto& s) { return s.tod == TimeOfDayFilter::all; }},
        {"the map", u"gallery.layout"_s, u"map"_s, [](auto& s) { return s.layout == GalleryLayout::map; }},
        {"clips only on", u"gallery.clipsOnly"_s, u"true"_s, [](auto& s) { return s.clipsOnly; }},
        {"clips only as 1", u"gallery.clipsOnly"_s, u"1"_s, [](auto& s) { return s.clipsOnly; }},
        {"clips only as another word", u"gallery.clipsOnly"_s, u"maybe"_s, [](auto& s) { return !s.clipsOnly; }},
        {"a model kept as written", u"gallery.model"_s, u" Air 3 "_s,
         [](auto& s) { return s.modelFilter == u" Air 3 "; }},
        {"a search", u"gallery.q"_s, u"Lake"_s, [](auto& s) { return s.search == u"Lake"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QSettings file(path, QSettings::IniFormat);
            // clear() drops the previous case's key. The QSettings is destroyed at the end of this
            // block, which writes the file before Defaults reads it.
            file.clear();
            file.setValue(c.key, c.stored);
        }
        EXPECT_TRUE(c.holds(GallerySettings::read(Defaults(path))));
    }
}

} // namespace
