#include "platform/KeychainSecretStore.h"
#include "RunTask.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TestSupport::runTask;

// Runs against the session's Secret Service (scripts/test starts one with an unlocked keyring). The
// account is the test's own, so a desktop keyring's real items are never touched.
TEST(KeychainSecretStoreTest, StoresReadsBackReplacesAndRemovesASecret)
{
    KeychainSecretStore store;
    const QString account = u"altivarden-keyring-test"_s;
    runTask(store.remove(account));
    EXPECT_EQ(runTask(store.read(account)), std::nullopt);

    runTask(store.write(account, u"pä55 wörd"_s));
    EXPECT_EQ(runTask(store.read(account)), u"pä55 wörd"_s);
    runTask(store.write(account, u"second"_s));
    EXPECT_EQ(runTask(store.read(account)), u"second"_s);

    runTask(store.remove(account));
    EXPECT_EQ(runTask(store.read(account)), std::nullopt);
    runTask(store.remove(account)); // removing what is gone is fine
}
