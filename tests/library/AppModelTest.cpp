/*
 * Starts `AppModel` against a scripted account server, an in-memory keyring and a settings file in
 * a temporary folder, to test how the session is restored, signed in and signed out. On start, the
 * session is restored from the environment or from the saved address, user and keyring secrets.
 * The checks look at the `Authorization` header on the account request (`api/me`), at what the
 * settings file and keyring hold, and at the model's signals. Other tests cover a slow keyring
 * racing later choices, keyring writes that are refused, a failed account refresh, and an account
 * answer that arrives after its session has ended.
 */
#include "library/AppModel.h"
#include "LibraryTestSupport.h"
#include "MemorySecretStore.h"
#include "core/Defaults.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace LibraryTest;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

const QByteArray meJson = R"({"id":7,"email":"pilot@example.com","admin":false,"plan":"pro"})";

// `settings` writes to a file in `folder`, and `saved` reads that same file back. `secrets` lasts
// the whole test, so a model started later sees what an earlier one stored.
class AppModelTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        settingsPath = folder.filePath(u"Altivarden.conf"_s);
        settings = std::make_unique<Defaults>(settingsPath);
        // Unless a test replaces this answer, every account request succeeds with `meJson`, whose
        // email and plan the checks expect.
        server.on(u"GET"_s, u"/api/me"_s, ScriptedServer::Answer::json(meJson));
    }

    std::unique_ptr<AppModel> start(const QProcessEnvironment& environment = QProcessEnvironment())
    {
        // Restoring may wait on the keyring, so this returns only once the model reports it has
        // finished restoring.
        auto model = std::make_unique<AppModel>(secrets, *settings, DevSwitches::fromEnvironment(environment));
        EXPECT_TRUE(waitUntil([&] { return !model->restoring(); }));
        return model;
    }

    QList<ScriptedServer::Request> meRequests() const { return server.requests(u"GET"_s, u"/api/me"_s); }

    // The Authorization header of the one "api/me" request, or none when it had none.
    std::optional<QString> authorizationSent()
    {
        // Waits for the account request first, because it is sent only after restoring has
        // finished.
        EXPECT_TRUE(waitUntil([&] { return meRequests().size() == 1; }));
        const QList<ScriptedServer::Request> sent = meRequests();
        if (sent.isEmpty() || !sent.first().hasHeader(u"Authorization"_s))
            return std::nullopt;
        return sent.first().header(u"Authorization"_s);
    }

    // What the settings file holds, read through a separate handle.
    std::optional<QString> saved(const QString& key) const
    {
        // A second `QSettings` on the same file shows what was actually written, not what
        // `Defaults` holds in memory.
        QSettings file(settingsPath, QSettings::IniFormat);
        return file.contains(key) ? std::optional<QString>(file.value(key).toString()) : std::nullopt;
    }

    QTemporaryDir folder;
    QString settingsPath;
    std::unique_ptr<Defaults> settings;
    MemorySecretStore secrets;
};

TEST_F(AppModelTest, RestoresTheSessionFromTheEnvironmentOrTheSavedSettingsAndSecrets)
{
    using Env = QList<std::pair<QString, QString>>;
    // Each case has the environment, then what is saved beforehand (address and user in settings,
    // token and password in the keyring), whether the keyring is unreadable, and what should
    // follow: signed in or not, and which `Authorization` header goes out.
    struct Case {
        const char* name;
        Env environment; // "$BASE" stands for the server's address
        std::optional<QString> base;
        std::optional<QString> user;
        std::optional<QString> token;
        std::optional<QString> pass;
        bool unavailableStore;
        bool loggedIn;
        std::optional<QString> authorization;
    };
    const std::optional<QString> none;
    const QString here = u"$BASE"_s;
    const Case cases[] = {
        {"environment address alone ignores everything saved", Env{{u"ZEZOD_BASE"_s, here}}, here, u"bob"_s, u"saved"_s,
         u"pw"_s, false, true, none},
        {"environment token wins over its user",
         Env{{u"ZEZOD_BASE"_s, here}, {u"ZEZOD_TOKEN"_s, u"t1"_s}, {u"ZEZOD_USER"_s, u"u"_s}}, none, none, none, none,
         false, true, u"Bearer t1"_s},
        {"environment user without password", Env{{u"ZEZOD_BASE"_s, here}, {u"ZEZOD_USER"_s, u"pilot"_s}}, none, none,
         none, none, false, true, u"Basic cGlsb3Q6"_s},
        {"environment empty user", Env{{u"ZEZOD_BASE"_s, here}, {u"ZEZOD_USER"_s, u""_s}, {u"ZEZOD_PASS"_s, u"x"_s}},
         none, none, none, none, false, true, none},
        {"saved token wins over the saved user", Env{}, here, u"bob"_s, u"tok"_s, u"pw"_s, false, true,
         u"Bearer tok"_s},
        {"saved user is used untrimmed", Env{}, here, u"  bob "_s, none, u"pw"_s, false, true, u"Basic ICBib2IgOnB3"_s},
        {"saved user in UTF-8", Env{}, here, u"ünï"_s, none, u"pä"_s, false, true, u"Basic w7xuw686cMOk"_s},
        {"saved empty user: no credentials", Env{}, here, u""_s, none, u"pw"_s, false, true, none},
        {"saved address alone: no credentials", Env{}, here, none, none, none, false, true, none},
        {"an unreadable keyring counts as no secrets", Env{}, here, u"bob"_s, u"tok"_s, u"pw"_s, true, true,
         u"Basic Ym9iOg=="_s},
        {"no saved address: signed out", Env{}, none, u"bob"_s, u"tok"_s, u"pw"_s, false, false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all cases, so its request log, saved keys and keyring items are
        // reset for each one.
        server.clearLog();
        // Turns the `$BASE` placeholder into the live server address, both for saved values and
        // for environment values.
        const auto resolve = [&](const QString& v) { return v == here ? server.baseUrl() : v; };
        for (const QString& key : {u"base"_s, u"user"_s})
            settings->remove(key);
        if (c.base)
            settings->set(u"base"_s, resolve(*c.base));
        if (c.user)
            settings->set(u"user"_s, *c.user);
        // Items can be stored only while the keyring is available, so it is made unavailable last,
        // after they are in place.
        secrets.setUnavailable(false);
        secrets.setItem(u"token"_s, c.token);
        secrets.setItem(u"pass"_s, c.pass);
        secrets.setUnavailable(c.unavailableStore);
        QProcessEnvironment environment;
        for (const auto& [name, value] : c.environment)
            environment.insert(name, resolve(value));

        const auto model = start(environment);
        EXPECT_EQ(model->loggedIn(), c.loggedIn);
        if (c.loggedIn) {
            EXPECT_EQ(authorizationSent(), c.authorization);
            EXPECT_TRUE(waitUntil([&] { return model->email().has_value(); }));
            EXPECT_EQ(model->email(), u"pilot@example.com"_s);
            EXPECT_EQ(model->plan(), u"pro"_s);
        } else {
            // The model is signed out, so it must not contact any server, and its client falls
            // back to the built-in default address with no credentials.
            QTest::qWait(50); // requests that must not come: no event to wait for
            EXPECT_EQ(server.requestCount(), 0);
            EXPECT_EQ(model->client()->baseString(), QStringLiteral(ALTIVARDEN_DEFAULT_BASE));
            EXPECT_EQ(model->client()->authHeader(), std::nullopt);
        }
        // Restoring never changes what was saved.
        EXPECT_EQ(saved(u"base"_s), c.base ? std::optional<QString>(resolve(*c.base)) : std::nullopt);
        EXPECT_EQ(saved(u"user"_s), c.user);
        // The keyring is made available again so the items can be read back.
        secrets.setUnavailable(false);
        EXPECT_EQ(secrets.item(u"token"_s), c.token);
        EXPECT_EQ(secrets.item(u"pass"_s), c.pass);
    }
}

TEST_F(AppModelTest, SignInsSaveTheirCredentialsAndTheNextStartUsesThem)
{
    // A password session first, then a token sign-in over it.
    auto model = start();
    ASSERT_FALSE(model->loggedIn());
    QSignalSpy loggedIn(model.get(), &AppModel::loggedInChanged);
    runTask(model->signIn(server.baseUrl() + u'/', u"bob"_s, u"pw"_s));
    EXPECT_TRUE(model->loggedIn());
    EXPECT_EQ(loggedIn.count(), 1);
    // The address is saved with its trailing slash, but the client works with it removed.
    EXPECT_EQ(saved(u"base"_s), server.baseUrl() + u'/'); // saved as given; the client drops the "/"
    EXPECT_EQ(model->client()->baseString(), server.baseUrl());
    EXPECT_EQ(saved(u"user"_s), u"bob"_s);
    // A password sign-in keeps only the password in the keyring, and the user name goes into
    // settings.
    EXPECT_EQ(secrets.items(), (QMap<QString, QString>{{u"pass"_s, u"pw"_s}}));
    EXPECT_EQ(authorizationSent(), u"Basic Ym9iOnB3"_s);

    // Another sign-in over a live session ends that session first.
    server.clearLog();
    const std::shared_ptr<const APIClient> before = model->client();
    QSignalSpy ended(model.get(), &AppModel::sessionEnded);
    // The two-argument `signIn` signs in with a token.
    runTask(model->signIn(server.baseUrl(), u"t0k"_s));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(before->sessionEnded());
    EXPECT_FALSE(model->client()->sessionEnded());
    // A token sign-in removes the saved user and leaves only the token in the keyring.
    EXPECT_EQ(saved(u"user"_s), std::nullopt);
    EXPECT_EQ(secrets.items(), (QMap<QString, QString>{{u"token"_s, u"t0k"_s}}));
    EXPECT_EQ(authorizationSent(), u"Bearer t0k"_s);

    // Destroying the model and starting a new one shows the token sign-in alone is enough to
    // restore the session.
    model.reset();
    server.clearLog();
    model = start();
    EXPECT_TRUE(model->loggedIn());
    EXPECT_EQ(authorizationSent(), u"Bearer t0k"_s);

    // A user name without a password: the password is forgotten and no credentials are sent.
    server.clearLog();
    // An empty user name signs in without credentials: the given password is not stored and the
    // keyring is emptied.
    runTask(model->signIn(server.baseUrl(), u""_s, u"ignored"_s));
    EXPECT_TRUE(model->loggedIn());
    EXPECT_EQ(saved(u"user"_s), u""_s);
    EXPECT_TRUE(secrets.items().isEmpty());
    EXPECT_EQ(authorizationSent(), std::nullopt);
}

TEST_F(AppModelTest, SignOutForgetsEverythingAndReturnsToTheDefaultClient)
{
    auto model = start();
    runTask(model->signIn(server.baseUrl(), u"t0k"_s));
    ASSERT_TRUE(waitUntil([&] { return model->email().has_value(); }));
    const std::shared_ptr<const APIClient> old = model->client();

    QSignalSpy loggedIn(model.get(), &AppModel::loggedInChanged);
    // The session's end comes first, its client's reads already ended, while the session still counts as signed in.
    QList<bool> endedSignedIn;
    // The handler runs during `signOut`. It records whether the model still counted as signed in
    // and whether the old client had already ended its session when the signal came.
    QObject::connect(model.get(), &AppModel::sessionEnded, model.get(),
                     [&] { endedSignedIn.append(model->loggedIn() && old->sessionEnded()); });
    model->signOut();
    EXPECT_EQ(endedSignedIn, QList<bool>{true});
    EXPECT_FALSE(model->loggedIn());
    EXPECT_EQ(loggedIn.count(), 1);
    EXPECT_EQ(model->plan(), std::nullopt);
    EXPECT_EQ(model->email(), std::nullopt);
    // Signing out swaps in a new client, on the default address with no credentials.
    EXPECT_NE(model->client(), old);
    EXPECT_EQ(model->client()->baseString(), QStringLiteral(ALTIVARDEN_DEFAULT_BASE));
    EXPECT_EQ(model->client()->authHeader(), std::nullopt);
    // The keyring is emptied asynchronously, so the test waits for it. The settings entries are
    // already gone when checked.
    EXPECT_TRUE(waitUntil([&] { return secrets.items().isEmpty(); }));
    EXPECT_EQ(saved(u"base"_s), std::nullopt);
    EXPECT_EQ(saved(u"user"_s), std::nullopt);

    model.reset();
    server.clearLog();
    model = start();
    EXPECT_FALSE(model->loggedIn());
    QTest::qWait(50); // requests that must not come: no event to wait for
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AppModelTest, ASlowKeyringHoldsTheSessionBackAndTheLatestChoiceWins)
{
    // Every keyring call now takes 30 ms, which leaves time to observe the model before restoring
    // finishes.
    secrets.setDelay(30ms);
    settings->set(u"base"_s, server.baseUrl());
    secrets.setItem(u"token"_s, u"tok"_s);

    // Until the keyring has answered, nothing goes out without its credentials.
    auto model = std::make_unique<AppModel>(secrets, *settings, DevSwitches());
    EXPECT_TRUE(model->restoring());
    EXPECT_FALSE(model->loggedIn());
    EXPECT_EQ(server.requestCount(), 0);
    QSignalSpy loggedIn(model.get(), &AppModel::loggedInChanged);
    ASSERT_TRUE(waitUntil([&] { return !model->restoring(); }));
    EXPECT_TRUE(model->loggedIn());
    EXPECT_EQ(loggedIn.count(), 1);
    EXPECT_EQ(authorizationSent(), u"Bearer tok"_s);

    // A sign-out while a sign-in still talks to the keyring: the sign-in ends without effect.
    server.clearLog();
    // The sign-in is still waiting on the keyring when the sign-out comes. Whatever it finishes
    // later must not bring the session back.
    QCoro::Task<void> overtaken = model->signIn(server.baseUrl(), u"late"_s);
    model->signOut();
    runTask(std::move(overtaken));
    EXPECT_FALSE(model->loggedIn());
    EXPECT_EQ(saved(u"base"_s), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return secrets.items().isEmpty(); }));

    // Two sign-ins in a row: the second one's credentials are the ones kept and used.
    QCoro::Task<void> first = model->signIn(server.baseUrl(), u"first"_s);
    QCoro::Task<void> second = model->signIn(server.baseUrl(), u"pilot"_s, u"pw"_s);
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_TRUE(model->loggedIn());
    EXPECT_EQ(saved(u"user"_s), u"pilot"_s);
    EXPECT_EQ(secrets.items(), (QMap<QString, QString>{{u"pass"_s, u"pw"_s}}));
    // Only the later sign-in's Basic credentials are sent.
    EXPECT_EQ(authorizationSent(), u"Basic cGlsb3Q6cHc="_s);
}

TEST_F(AppModelTest, ARefusedSecretFailsTheSignInAndLeavesEverythingAsItWas)
{
    // An earlier session's address and password are saved; each sign-in fails at a different keyring step.
    struct Case {
        const char* name;
        bool unavailable;
        QSet<QString> refused;
        bool tokenSignIn;
    };
    const Case cases[] = {
        {"no keyring at all, token sign-in", true, {}, true},
        {"no keyring at all, password sign-in", true, {}, false},
        {"token written, password removal refused", false, {u"pass"_s}, true},
        {"password written, token removal refused", false, {u"token"_s}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the saved address before `start` makes each model begin signed out. The old
        // values are saved afterwards, so the model never restores them and they only serve to
        // check nothing was changed.
        settings->remove(u"base"_s);
        const auto model = start();
        settings->set(u"base"_s, u"http://old.example"_s);
        settings->set(u"user"_s, u"old"_s);
        secrets.setUnavailable(false);
        secrets.setItem(u"token"_s, std::nullopt);
        secrets.setItem(u"pass"_s, u"oldpw"_s);
        secrets.setUnavailable(c.unavailable);
        // A refused write covers both storing and removing the named item, since the token case
        // fails while removing the password.
        secrets.setRefusedWrites(c.refused);
        const std::shared_ptr<const APIClient> client = model->client();

        const Outcome outcome = c.tokenSignIn ? outcomeOf(model->signIn(server.baseUrl(), u"new"_s))
                                              : outcomeOf(model->signIn(server.baseUrl(), u"pilot"_s, u"newpw"_s));
        EXPECT_EQ(outcome.kind, Outcome::Kind::other);
        EXPECT_TRUE(outcome.message.startsWith(u"Your credentials couldn’t be saved in the system keyring"_s))
            << outcome.message.toStdString();
        EXPECT_FALSE(model->loggedIn());
        EXPECT_EQ(model->client(), client);
        EXPECT_EQ(saved(u"base"_s), u"http://old.example"_s);
        EXPECT_EQ(saved(u"user"_s), u"old"_s);
        // Even when the token was written before the password removal was refused, the keyring
        // ends as before: the old password alone.
        EXPECT_EQ(secrets.items(), (QMap<QString, QString>{{u"pass"_s, u"oldpw"_s}}));
        // The keyring is put back to normal before the wait, so the next case starts with a
        // working keyring.
        secrets.setUnavailable(false);
        secrets.setRefusedWrites({});
        QTest::qWait(20); // requests that must not come: no event to wait for
        EXPECT_EQ(server.requestCount(), 0);
    }
}

TEST_F(AppModelTest, AFailedRefreshShowsTheSavedUserNameTrimmedAsTheEmailAddress)
{
    // Every account request now fails with status 500, so the model never receives account data
    // from the server.
    server.on(u"GET"_s, u"/api/me"_s, ScriptedServer::Answer::withStatus(500));
    struct Case {
        std::optional<QString> user;
        std::optional<QString> email;
    };
    // A failed refresh shows the saved user name, trimmed, as the email address. A name that is
    // blank after trimming, or no name, leaves the email empty.
    const Case cases[] = {
        {u" \tbob@example.com  "_s, u"bob@example.com"_s},
        {u"   "_s, std::nullopt},
        {u""_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.value_or(u"(absent)"_s).toStdString());
        server.clearLog();
        QProcessEnvironment environment;
        // The environment address and token sign the model in without touching the saved user,
        // which each case sets itself.
        environment.insert(u"ZEZOD_BASE"_s, server.baseUrl());
        environment.insert(u"ZEZOD_TOKEN"_s, u"t"_s);
        settings->remove(u"user"_s);
        if (c.user)
            settings->set(u"user"_s, *c.user);
        const auto model = start(environment);
        QSignalSpy email(model.get(), &AppModel::emailChanged);
        // The model signals `emailChanged` once the failed refresh has been handled, and only then
        // are the values checked.
        ASSERT_TRUE(waitUntil([&] { return email.count() == 1; }));
        EXPECT_TRUE(model->loggedIn());
        EXPECT_EQ(model->plan(), std::nullopt);
        EXPECT_EQ(model->email(), c.email);
    }
}

TEST_F(AppModelTest, ALateAccountAnswerForAnEarlierSessionIsDropped)
{
    // The first session's answer is held; by the time it comes, that session is gone.
    server.on(u"GET"_s, u"/api/me"_s, [](const ScriptedServer::Request& r) {
        const bool old = r.header(u"Authorization"_s) == u"Bearer old"_s;
        ScriptedServer::Answer answer = ScriptedServer::Answer::json(
            old ? R"({"id":1,"email":"old@example.com","admin":false,"plan":"old"})" : meJson);
        answer.hold = old;
        return answer;
    });
    auto model = start();
    runTask(model->signIn(server.baseUrl(), u"old"_s));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // Signing out while the old session's answer is still held.
    model->signOut();
    server.releaseAll();
    // Once no refresh runs, nothing can apply the late answer any more.
    ASSERT_TRUE(waitUntil([&] { return !model->refreshing(); }));
    EXPECT_EQ(model->email(), std::nullopt);
    EXPECT_EQ(model->plan(), std::nullopt);

    runTask(model->signIn(server.baseUrl(), u"old"_s));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // Signing in again while the "old" session's answer is held. The new session's answer arrives
    // first, and the old one released after it must not overwrite it.
    runTask(model->signIn(server.baseUrl(), u"new"_s));
    ASSERT_TRUE(waitUntil([&] { return model->email().has_value(); }));
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !model->refreshing(); }));
    EXPECT_EQ(model->email(), u"pilot@example.com"_s);
    EXPECT_EQ(model->plan(), u"pro"_s);
}

} // namespace
