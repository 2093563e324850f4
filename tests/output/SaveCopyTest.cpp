/*
 * Tests three helpers for rendered videos: how a render's time stamp is escaped and built into its
 * video address, how a download's file name is made from story and render, and how SaveCopy copies
 * a file over another one. The address and name tests are tables of inputs with their expected
 * text. The SaveCopy tests use a temporary folder, files written by the test support, and runTask
 * to wait for each task. They check the files left behind afterwards.
 */
#include "output/SaveCopy.h"
#include "OutputTestSupport.h"
#include "RunTask.h"
#include "core/Error.h"
#include "output/RenderAddress.h"
#include "output/RenderPlayerView.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace OutputTest;
using TestSupport::runTask;

namespace {

// Letters, marks and digits of any script stay as they are; every other character becomes its
// UTF-8 bytes in upper-case percent form, so "-" gives %2D and ":" gives %3A.
TEST(RenderAddressTest, StampsKeepOnlyLettersMarksAndDigits)
{
    const struct {
        QString stamp, encoded;
    } cases[] = {
        {u"2024-05-01T13:07:00Z"_s, u"2024%2D05%2D01T13%3A07%3A00Z"_s},
        {u"2024-05-01T15:07:00+02:00"_s, u"2024%2D05%2D01T15%3A07%3A00%2B02%3A00"_s},
        {u""_s, u""_s},
        {u"é ü"_s, u"é%20ü"_s},                   // letters stay, even outside ASCII
        {u"e\u0301²٣"_s, u"e\u0301²٣"_s},         // a combining mark and other digits stay
        {u"€/?#%"_s, u"%E2%82%AC%2F%3F%23%25"_s}, // every other character as its UTF-8 bytes
        {u"a\U0001F600"_s, u"a%F0%9F%98%80"_s},
    };
    // The stamp is named in the trace so a failing row can be told apart from the others.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp.toStdString());
        EXPECT_EQ(RenderAddress::encodeStamp(c.stamp), c.encoded);
    }
}

// videoUrl adds the path after the base with a "/" between them and puts the escaped stamp in the
// t query value; an empty base gives no address at all.
TEST(RenderAddressTest, VideoAddressesAndTheirAbsence)
{
    const QString base = u"http://127.0.0.1:8080"_s;
    // An address reads an escaped "-" as the "-" it stands for (they are the same address), so the escaped
    // hyphens of the stamp show unescaped here.
    EXPECT_EQ(
        RenderAddress::videoUrl(base, u"renders/r7.mp4"_s, u"2024-05-01T13:07:00Z"_s)->toString(QUrl::FullyEncoded),
        u"http://127.0.0.1:8080/renders/r7.mp4?t=2024-05-01T13%3A07%3A00Z"_s);
    // Only the query is compared here; the "+" of the offset stays escaped as %2B, because a bare
    // "+" in a query can be read as a space.
    EXPECT_EQ(
        RenderAddress::videoUrl(base, u"renders/r7.mp4"_s, u"2024-05-01T15:07:00+02:00"_s)->query(QUrl::FullyEncoded),
        u"t=2024-05-01T15%3A07%3A00%2B02%3A00"_s);
    // The path is taken as the server gave it; no stamp gives an empty value.
    EXPECT_EQ(RenderAddress::videoUrl(base, u"/renders/r7.mp4"_s, std::nullopt)->toString(QUrl::FullyEncoded),
              u"http://127.0.0.1:8080//renders/r7.mp4?t="_s);
    EXPECT_FALSE(RenderAddress::videoUrl(u""_s, u"renders/r7.mp4"_s, std::nullopt)) << "no server, no address";

    // RenderPlayerView::address builds its address from the entry's url and rendered stamp; a
    // default entry has no url, so it has no address.
    RenderEntry entry;
    EXPECT_FALSE(RenderPlayerView::address(entry, base)) << "an entry without url has no video";
    entry.url = u"renders/r7.mp4"_s;
    entry.rendered = u"2024-05-01T13:07:00Z"_s;
    EXPECT_EQ(RenderPlayerView::address(entry, base)->toString(QUrl::FullyEncoded),
              u"http://127.0.0.1:8080/renders/r7.mp4?t=2024-05-01T13%3A07%3A00Z"_s);
}

// Each name is the story, "_", then the render or "render" if there is none, then ".mp4"; path
// separators, line breaks, spaces and a leading dot become "_", and a 300-character story is cut
// to 100.
TEST(RenderAddressTest, DownloadNamesAreSafeFileNames)
{
    const struct {
        QString story;
        std::optional<QString> render;
        QString name;
    } cases[] = {
        {u"s1"_s, u"r7"_s, u"s1_r7.mp4"_s},
        {u"s1"_s, std::nullopt, u"s1_render.mp4"_s},
        {u"../etc"_s, u"a/b"_s, u"_._etc_a_b.mp4"_s},
        {u".hidden"_s, u"x\ny z"_s, u"_hidden_x_y_z.mp4"_s},
        {u""_s, u"Ålesund-1.0"_s, u"__Ålesund-1.0.mp4"_s},
        {QString(300, u'a'), u"r"_s, QString(100, u'a') + u"_r.mp4"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story.toStdString());
        EXPECT_EQ(RenderAddress::downloadName(c.story, c.render), c.name);
    }
}

// Each test gets a fresh temporary folder, and path names a file inside it.
class SaveCopyTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(SaveCopyTest, ACopyReplacesTheDestinationOnlyWhenComplete)
{
    // The download is 3 << 20 bytes (3 MiB), so the copy has to move more than a trivial amount of
    // data.
    writeFile(path(u"download.mp4"_s), QByteArray(3 << 20, 'v'));
    writeFile(path(u"saved.mp4"_s), "older video");
    runTask(SaveCopy::copyReplacing(path(u"download.mp4"_s), path(u"saved.mp4"_s)));
    EXPECT_EQ(readAll(path(u"saved.mp4"_s)), QByteArray(3 << 20, 'v'));
    EXPECT_EQ(readAll(path(u"download.mp4"_s)).size(), 3 << 20) << "the download stays where it was";

    // A copy that cannot be made leaves what was there.
    writeFile(path(u"saved.mp4"_s), "older video");
    // When the source is missing the task throws Error, and the older destination is kept byte for
    // byte.
    EXPECT_THROW(runTask(SaveCopy::copyReplacing(path(u"missing.mp4"_s), path(u"saved.mp4"_s))), Error);
    EXPECT_EQ(readAll(path(u"saved.mp4"_s)), "older video");
    ASSERT_TRUE(QDir().mkpath(path(u"folder"_s)));
    // A folder as the destination and a destination under a folder that doesn't exist both fail
    // the same way.
    EXPECT_THROW(runTask(SaveCopy::copyReplacing(path(u"download.mp4"_s), path(u"folder"_s))), Error);
    EXPECT_THROW(runTask(SaveCopy::copyReplacing(path(u"download.mp4"_s), path(u"nowhere/saved.mp4"_s))), Error);
    // QDir::Hidden also counts dot-files, so a leftover hidden partial copy would make the count
    // more than download.mp4 and saved.mp4.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no partial file is left";
}

// saveShareFile asks the desktop's save dialog for a path, offering the file's own name; while no
// answer is set the dialog counts as cancelled and nothing is written.
TEST_F(SaveCopyTest, TheDialogDecidesAndAFailureIsShown)
{
    FakeDesktop desktop;
    const OutputServices services = desktop.services();
    writeFile(path(u"s1_r7.mp4"_s), "the video");
    const ShareFile file{QUuid::createUuid(), path(u"s1_r7.mp4"_s)};

    runTask(SaveCopy::saveShareFile(nullptr, file, services.desktop)); // cancelled
    EXPECT_EQ(desktop.asked, QStringList{u"s1_r7.mp4"_s});
    EXPECT_FALSE(QFile::exists(path(u"kept.mp4"_s)));

    desktop.answer = path(u"kept.mp4"_s);
    runTask(SaveCopy::saveShareFile(nullptr, file, services.desktop));
    EXPECT_EQ(readAll(path(u"kept.mp4"_s)), "the video");
    EXPECT_TRUE(desktop.failures.isEmpty());

    // A target under folders that don't exist fails the copy, and the failure goes to the desktop
    // with the path in its text.
    desktop.answer = path(u"no/such/folder/kept.mp4"_s);
    runTask(SaveCopy::saveShareFile(nullptr, file, services.desktop));
    ASSERT_EQ(desktop.failures.size(), 1);
    EXPECT_TRUE(desktop.failures.first().contains(u"no/such/folder/kept.mp4"_s))
        << desktop.failures.first().toStdString();
}

} // namespace
