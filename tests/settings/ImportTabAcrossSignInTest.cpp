#include "../tools/StandinTestSupport.h"
#include "IssuedTokens.h"
#include "MemorySecretStore.h"
#include "core/Defaults.h"
#include "ingest/IngestQueue.h"
#include "ingest/IngestQueueOwner.h"
#include "library/AppModel.h"
#include "settings/PendingUploads.h"
#include "settings/SettingsTabs.h"
#include "settings/SettingsText.h"

#include <QLabel>
#include <QPushButton>

using namespace StandinTest;
using namespace std::chrono_literals;
using TestSupport::waitUntil;

namespace {

class ImportTabAcrossSignIn : public StandinFixture {
protected:
    void SetUp() override
    {
        m_options.auth = StandinLibrary::Options::Auth::token;
        m_options.token = u"tok-q"_s;
        StandinFixture::SetUp();
        // Kept so TearDown can put the variable back for later tests in the same process.
        m_savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (scratch() + u"/data"_s).toUtf8());
        defaults = std::make_unique<Defaults>(scratch() + u"/settings.conf"_s);
        defaults->set(u"ingest.geocode"_s, false); // no lookups beyond the loopback
        // The processed files stay after upload: the run's end leaves something to clear.
        defaults->set(u"ingest.keepProcessed"_s, true);
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_savedData); }

    QByteArray m_savedData;
    std::unique_ptr<Defaults> defaults;
};

// The tab is shown while the first account's import runs; another account signs in and that run ends out of sight.
// Its end reaches the tab: the size read again, and Clear offered.
TEST_F(ImportTabAcrossSignIn, TheEndOfAnEarlierAccountsRunReachesTheTab)
{
    const QString media = scratch() + u"/card/DCIM/100MEDIA"_s;
    ASSERT_TRUE(QDir().mkpath(media));
    TestSupport::VideoSpec spec;
    spec.duration = 3;
    ASSERT_FALSE(TestSupport::makeVideo(media, u"clip.MP4"_s, spec).isEmpty());

    TestSupport::IssuedTokens tokens(*server, *library);
    // Two distinct tokens, so the second sign-in lands on another account and the owner has to
    // swap queues.
    tokens.issue(u"tok-q"_s, 1);
    tokens.issue(u"tok-other"_s, 2);
    MemorySecretStore secrets;
    AppModel app(secrets, *defaults, DevSwitches());
    IngestQueueOwner owner(app, *defaults);
    runTask(app.signIn(server->baseUrl(), u"tok-q"_s));
    ASSERT_TRUE(waitUntil([&] { return app.accountId().has_value(); }));
    // A QPointer, so the old queue can still be compared after the owner lets it go.
    QPointer<IngestQueue> first = owner.queue();
    ASSERT_TRUE(first);
    first->add({scratch() + u"/card"_s});
    // Adding the card scans it asynchronously; the single clip has to become a row before the run
    // can start.
    ASSERT_TRUE(waitUntil([&] { return first->items().size() == 1; }, 30s));
    first->start();

    ImportTab tab(*defaults, &owner);
    tab.show();
    auto* clear = tab.findChild<QPushButton*>(u"clearPending"_s);
    auto* size = tab.findChild<QLabel*>(u"pendingSize"_s);
    ASSERT_TRUE(clear && size);
    EXPECT_FALSE(clear->isEnabled()) << "the run goes on";

    app.signOut();
    runTask(app.signIn(server->baseUrl(), u"tok-other"_s));
    ASSERT_TRUE(waitUntil([&] { return !owner.checking(); }));
    // The owner now holds a new queue for the second account, while the first one's run goes on
    // out of sight.
    ASSERT_NE(owner.queue(), first.data());
    ASSERT_TRUE(waitUntil([&] { return !owner.busy(); }, 120s)) << "the first account's run ends";

    // Measured independently of the tab, so the label below is checked against the bytes actually
    // left on disk.
    const qint64 left = PendingUploads::measure(IngestQueue::pendingFolder());
    ASSERT_GT(left, 0) << "the processed files are kept";
    // The tab learns of the run's end through the owner, not through a reshow, so this allows time
    // for the update.
    EXPECT_TRUE(waitUntil([&] { return clear->isEnabled(); }, 5s));
    EXPECT_EQ(size->text(), SettingsText::byteCount(left));
}

} // namespace
