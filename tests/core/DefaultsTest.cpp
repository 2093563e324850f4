/*
 * Checks a settings store kept in a file. Registered defaults answer reads but do not count as
 * stored, and set and remove outlast the store for a second one on the same path. Also checks that
 * each post on the shared hub fires only its own signal.
 */
#include "core/Defaults.h"
#include "core/NotificationHub.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Defaults, RegisteredDefaultsStoredValuesAndRemoval)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Altivarden.conf"));
    {
        // The inner scope ends this store before the second one opens the same path, so the second
        // can only see what this one left behind.
        Defaults d(path);
        d.registerDefaults({{QStringLiteral("ingest.geocode"), true}});
        EXPECT_TRUE(d.boolean(QStringLiteral("ingest.geocode")));
        // The registered default answers boolean(), yet contains() stays false, because only
        // values that were set count as stored.
        EXPECT_FALSE(d.contains(QStringLiteral("ingest.geocode")));
        EXPECT_EQ(d.string(QStringLiteral("gallery.sort"), QStringLiteral("newest")), u"newest");
        d.set(QStringLiteral("ingest.geocode"), false);
        d.set(QStringLiteral("gallery.sort"), QStringLiteral("longest"));
        d.set(QStringLiteral("base"), QStringLiteral("http://127.0.0.1:9/x"));
        d.remove(QStringLiteral("base"));
    }
    Defaults again(path); // read back from the file
    again.registerDefaults({{QStringLiteral("ingest.geocode"), true}});
    // The stored false wins over both the registered true and the call's own fallback of true.
    EXPECT_FALSE(again.boolean(QStringLiteral("ingest.geocode"), true));
    EXPECT_EQ(again.string(QStringLiteral("gallery.sort")), u"longest");
    EXPECT_FALSE(again.contains(QStringLiteral("base")));
    EXPECT_EQ(again.integer(QStringLiteral("missing"), 7), 7);
}

TEST(NotificationHub, DeliversEachNotificationToItsObservers)
{
    QSignalSpy imported(&NotificationHub::shared(), &NotificationHub::flightImported);
    QSignalSpy samples(&NotificationHub::shared(), &NotificationHub::samplesChanged);
    NotificationHub::shared().postFlightImported(QStringLiteral("20240301_100000_0001"));
    ASSERT_EQ(imported.count(), 1);
    EXPECT_EQ(imported.first().first().toString(), QStringLiteral("20240301_100000_0001"));
    // Posting one notification leaves the other signal silent, so each spy counts only its own
    // kind.
    EXPECT_EQ(samples.count(), 0);
    NotificationHub::shared().postSamplesChanged();
    EXPECT_EQ(samples.count(), 1);
}

} // namespace
