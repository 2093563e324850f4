/*
 * Tests that a keychain-backed store with no reachable session bus fails both writes and reads
 * with a SecretStoreError, and leaves the secret in no file under a private home. A second test
 * checks that the in-memory store can be made to refuse or fail the same way. failureOf runs each
 * task to completion through runTask and turns a SecretStoreError into its message.
 */
#include "MemorySecretStore.h"
#include "RunTask.h"
#include "platform/KeychainSecretStore.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TestSupport::runTask;

namespace {

// The message of the SecretStoreError a task ends with, or none when it succeeds.
template <typename T> std::optional<QString> failureOf(QCoro::Task<T> task)
{
    try {
        // Any exception other than SecretStoreError passes through and fails the test.
        runTask(std::move(task));
        return std::nullopt;
    } catch (const SecretStoreError& e) {
        return e.message();
    }
}

TEST(SecretStoreTest, WithoutASecretServiceWritesFailAndNothingIsWrittenInTheClear)
{
    // This process gets a session bus that does not exist, and a home of its own to search afterwards.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The bus address names a socket path inside the temporary directory that nothing creates, so
    // connecting fails.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath(u"no-bus"_s).toUtf8());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(u"config"_s).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(u"data"_s).toUtf8());

    KeychainSecretStore store;
    EXPECT_EQ(store.service(), u"Altivarden"_s);
    const QString secret = u"s3cret-never-in-the-clear"_s;
    const std::optional<QString> failure = failureOf(store.write(u"altivarden-test"_s, secret));
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(u"Couldn’t save “altivarden-test” in the system keyring: "_s))
        << failure->toStdString();
    EXPECT_TRUE(failureOf(store.read(u"altivarden-test"_s)).has_value());

    // Every file, hidden ones and those in subdirectories, is searched, since HOME and both XDG
    // folders point here.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(secret.toUtf8())) << file.fileName().toStdString();
    }
}

TEST(SecretStoreTest, TheMemoryStoreFailsLikeAMissingOrRefusingKeyring)
{
    MemorySecretStore store;
    runTask(store.write(u"token"_s, u"t"_s));
    EXPECT_EQ(runTask(store.read(u"token"_s)), u"t"_s);
    // Removing a key that was never stored must not throw.
    runTask(store.remove(u"absent"_s));

    store.setRefusedWrites({u"pass"_s});
    EXPECT_TRUE(failureOf(store.write(u"pass"_s, u"p"_s)).has_value());
    // Items are empty afterwards, so this write of no value removed "token", and the refused write
    // stored nothing.
    EXPECT_FALSE(failureOf(store.write(u"token"_s, std::nullopt)).has_value());
    EXPECT_TRUE(store.items().isEmpty());

    store.setItem(u"token"_s, u"kept"_s);
    store.setUnavailable(true);
    EXPECT_TRUE(failureOf(store.read(u"token"_s)).has_value());
    EXPECT_TRUE(failureOf(store.remove(u"token"_s)).has_value());
    // The failed remove left the stored value in place.
    EXPECT_EQ(store.item(u"token"_s), u"kept"_s);
}

} // namespace
