/*
 * Checks the exact wording and numbers that IngestTexts builds, and how IngestSources sorts,
 * inspects and saves what the window is given. Each test calls a static helper with fixed inputs
 * and compares the result. The storage test changes both the C runtime locale and Qt's default
 * locale for three locales and puts both back afterwards. Only EXPECT and ADD_FAILURE are used
 * inside that loop, so the restore at its end always runs. The source tests make real files and
 * folders in temporary directories, because whether a path is a folder or a file depends on what
 * is on disk.
 */
#include "ingest/IngestTexts.h"
#include "ingest/IngestSources.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>

// Readable strings in failure messages.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace Qt::StringLiterals;
using Phase = IngestQueue::Phase;

namespace {

TEST(IngestTextsTest, BannerLines)
{
    // With one argument the count picks "flight" or "flights" (1 against 3), and the tail says
    // nothing has been added. The two-argument form below puts the added count in the tail
    // instead.
    EXPECT_EQ(IngestTexts::readyText(1), u"1 flight ready — nothing has been added yet."_s);
    EXPECT_EQ(IngestTexts::readyText(3), u"3 flights ready — nothing has been added yet."_s);
    EXPECT_EQ(IngestTexts::readyText(1, 2), u"1 flight ready — 2 added to your library so far."_s);

    struct Case {
        int uploaded, skipped, failed;
        QString text;
    };
    // Fields run uploaded, skipped, failed. With {2, 1, 1} all three parts are joined by commas.
    // Failures with nothing added drop the "All done" framing. All zeros gives "Nothing to add",
    // capital N and all.
    const Case cases[] = {
        {1, 0, 0, u"All done — 1 flight added to your library. You can close this window."_s},
        {2, 1, 1, u"2 flights added to your library, 1 already there, 1 didn't make it — try again any time."_s},
        {0, 0, 3, u"3 flights didn't make it — try again any time."_s},
        {0, 0, 1, u"1 flight didn't make it — try again any time."_s},
        {0, 2, 0, u"All done — 2 already there. You can close this window."_s},
        {0, 0, 0, u"All done — Nothing to add. You can close this window."_s},
    };
    for (const Case& c : cases) {
        // Tags any failing comparison with the expected sentence, so the report shows which case
        // broke.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(IngestTexts::finishedSummary(c.uploaded, c.skipped, c.failed), c.text);
    }
}

TEST(IngestTextsTest, StorageGaugeUnderAtAndOverTheQuota)
{
    struct Case {
        qint64 used, quota;
        QString text, label;
        double fraction;
    };
    // Worked case: 1'234'567'890 / 5'000'000'000 = 0.246913578, shown with one decimal as 1.2
    // against a whole-number quota. At or over the quota the fraction stops at 1.0, while the text
    // still shows 6.0.
    const Case cases[] = {
        {1'234'567'890, 5'000'000'000, u"1.2 / 5 GB"_s, u"1.2 of 5 GB"_s, 0.246913578},
        {5'000'000'000, 5'000'000'000, u"5.0 / 5 GB"_s, u"5.0 of 5 GB"_s, 1.0},
        {6'000'000'000, 5'000'000'000, u"6.0 / 5 GB"_s, u"6.0 of 5 GB"_s, 1.0},
        {0, 2'500'000'000, u"0.0 / 2 GB"_s, u"0.0 of 2 GB"_s, 0.0}, // printf rounds 2.5 to even
    };
    // The printf patterns stay as they are under every locale the process may run in, a comma-decimal one too.
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    // A default-built QLocale copies the current default, so it can be restored after the loop.
    const QLocale savedQt;
    for (const char* name : {"C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(name);
        // setlocale returns null when the locale is missing. The case is then reported and
        // skipped, not run under the wrong locale.
        if (!std::setlocale(LC_ALL, name)) {
            ADD_FAILURE() << "locale not installed (scripts/setup adds it)";
            continue;
        }
        // The part before the dot gives Qt a name it parses: "de_DE.UTF-8" becomes "de_DE" and
        // "C.UTF-8" becomes "C".
        QLocale::setDefault(QLocale(QString::fromLatin1(name).section(u'.', 0, 0)));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            EXPECT_EQ(IngestTexts::storageText(c.used, c.quota), c.text);
            EXPECT_EQ(IngestTexts::storageLabel(c.used, c.quota), c.label);
            EXPECT_NEAR(IngestTexts::storageFraction(c.used, c.quota), c.fraction, 1e-9);
        }
        // Large counts keep no group separator in every locale, so 1200 never reads as "1,200" or
        // "1.200".
        EXPECT_EQ(IngestTexts::readyText(1200, 1500), u"1200 flights ready — 1500 added to your library so far."_s);
    }
    std::setlocale(LC_ALL, savedC.c_str());
    QLocale::setDefault(savedQt);
}

TEST(IngestTextsTest, RemoveHelpFollowsThePhaseGroup)
{
    const QString keepGoing = u"Remove this flight — the rest keep going"_s;
    const QString clear = u"Clear from the list"_s;
    // The five phases still in progress get the keep-going help; the three finished ones (done,
    // failed, skipped) get the clear help.
    const std::pair<Phase, QString> cases[] = {
        {Phase::waiting(), keepGoing},
        {Phase::processing(u"proxy"_s, 0.4), keepGoing},
        {Phase::ready(), keepGoing},
        {Phase::uploading(u"proxy.mp4"_s, 0.5), keepGoing},
        {Phase::committing(), keepGoing},
        {Phase::done(u"ok"_s), clear},
        {Phase::failed(u"telemetry"_s), clear},
        {Phase::skipped(), clear},
    };
    for (const auto& [phase, help] : cases) {
        SCOPED_TRACE(phase.label().toStdString());
        EXPECT_EQ(IngestTexts::removeHelp(phase), help);
    }
}

TEST(IngestTextsTest, CardPanelNamesItsOwnButton)
{
    // The card name sits inside curly quotes, and the prompt is the panel button's own label.
    EXPECT_EQ(IngestTexts::scanPanelMessage(u"DJI CARD"_s),
              u"Click Scan to let Vistrane scan “DJI CARD” for flights."_s);
    EXPECT_EQ(IngestTexts::scanPanelPrompt(), u"Scan"_s);
    // A name holding a placeholder stays as it is.
    EXPECT_EQ(IngestTexts::scanPanelMessage(u"%1"_s), u"Click Scan to let Vistrane scan “%1” for flights."_s);
}

TEST(IngestTextsTest, ItemDateIsAbbreviatedWithTheShortTime)
{
    // One moment in three locales: the US form uses AM/PM, the German one a 24-hour clock and the
    // local month name, the C locale puts the day first. The 56 seconds are dropped in every form.
    const QDateTime date(QDate(2024, 5, 1), QTime(12, 34, 56));
    EXPECT_EQ(IngestTexts::itemDate(date, QLocale(QLocale::English, QLocale::UnitedStates)),
              u"May 1, 2024, 12:34 PM"_s);
    EXPECT_EQ(IngestTexts::itemDate(date, QLocale(QLocale::German, QLocale::Germany)), u"1. Mai 2024, 12:34"_s);
    EXPECT_EQ(IngestTexts::itemDate(date, QLocale::c()), u"1 May 2024, 12:34"_s);
}

TEST(IngestSourcesTest, SortsFoldersFromFilesAndKeepsMissingPathsAsFiles)
{
    // The temporary directory and everything made in it are removed when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"card/DCIM"_s)));
    // Makes an empty a.MP4 so the path exists as a file.
    QFile(dir.filePath(u"a.MP4"_s)).open(QIODevice::WriteOnly);
    // Four inputs: an existing file, an existing folder, a missing path and a remote URL. Only the
    // folder goes to folders. The missing path stays among the files in input order, and the
    // remote URL appears in neither list.
    const IngestSources::Sorted sorted = IngestSources::sort({
        QUrl::fromLocalFile(dir.filePath(u"a.MP4"_s)),
        QUrl::fromLocalFile(dir.filePath(u"card"_s)),
        QUrl::fromLocalFile(dir.filePath(u"gone.LRF"_s)),
        QUrl(u"https://example.org/x.mp4"_s),
    });
    EXPECT_EQ(sorted.folders, QStringList{dir.filePath(u"card"_s)});
    EXPECT_EQ(sorted.files, (QStringList{dir.filePath(u"a.MP4"_s), dir.filePath(u"gone.LRF"_s)}));
}

TEST(IngestSourcesTest, DropsOfferFilesOrAVideoAndNothingElse)
{
    QMimeData text;
    text.setText(u"DJI_0001.MP4"_s);
    // Plain text that only names a file is not a drop.
    EXPECT_FALSE(IngestSources::inspect(text).acceptable());

    QMimeData remote;
    remote.setUrls({QUrl(u"https://example.org/x.mp4"_s)});
    EXPECT_FALSE(IngestSources::inspect(remote).acceptable());

    QMimeData webm;
    webm.setData(u"video/webm"_s, "data");
    // A webm payload is refused, while a quicktime one below is accepted and its format recorded.
    EXPECT_FALSE(IngestSources::inspect(webm).acceptable());

    QMimeData movie;
    movie.setData(u"video/quicktime"_s, "data");
    EXPECT_EQ(IngestSources::inspect(movie).movieFormat, u"video/quicktime"_s);

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(u"/tmp/a.MP4"_s), QUrl(u"https://example.org/x.mp4"_s)});
    // Of mixed URLs only the local file is kept.
    EXPECT_EQ(IngestSources::inspect(files).files, QList<QUrl>{QUrl::fromLocalFile(u"/tmp/a.MP4"_s)});
}

TEST(IngestSourcesTest, ADroppedVideoNeverReplacesAnEarlierCopy)
{
    QTemporaryDir dir;
    // Three saves into one folder. The second mp4 gets " 2" rather than replacing the first. The
    // quicktime data takes a .mov name, which starts again without a number.
    const auto first = IngestSources::saveDroppedMovie("first", u"video/mp4"_s, dir.path());
    const auto second = IngestSources::saveDroppedMovie("second", u"video/mp4"_s, dir.path());
    const auto third = IngestSources::saveDroppedMovie("third", u"video/quicktime"_s, dir.path());
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(*first, dir.filePath(u"Dropped video.mp4"_s));
    EXPECT_EQ(*second, dir.filePath(u"Dropped video 2.mp4"_s));
    EXPECT_EQ(*third, dir.filePath(u"Dropped video.mov"_s));
    QFile file(*first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "first");

    // A target folder that does not exist, or empty data, gives an empty optional.
    EXPECT_FALSE(IngestSources::saveDroppedMovie("x", u"video/mp4"_s, dir.filePath(u"missing"_s)));
    EXPECT_FALSE(IngestSources::saveDroppedMovie({}, u"video/mp4"_s, dir.path()));
}

} // namespace
