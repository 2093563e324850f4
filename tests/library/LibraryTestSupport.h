/*
 * Helpers shared by the library tests. outcomeOf runs an operation, or runs a coroutine task to
 * completion through TestSupport::runTask, and turns whatever it threw into an Outcome of kind,
 * code and message that a table can compare. ServerTest starts a ScriptedServer before each test
 * and makes API clients aimed at it. QtWarnings collects Qt's warning messages while an instance
 * is alive.
 */
#pragma once

#include "RunTask.h"
#include "ScriptedServer.h"
#include "core/Json.h"
#include "library/APIClient.h"
#include "library/APIError.h"
#include "library/TransportError.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Readable failure output for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace LibraryTest {

using ScriptedHttp::ScriptedServer;

// Awaits the task and drops its value, so a task of any result type can stand where a Task<void>
// is wanted; an exception from the task still reaches whoever awaits this one.
template <typename T> QCoro::Task<void> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// What an operation ended with, in a form a table can compare.
struct Outcome {
    enum class Kind { ok, apiStatus, unauthorized, decodeError, encodeError, transport, address, cancelled, other };
    Kind kind = Kind::other;
    int code = 0;
    QString message;
};

// The order of the catch clauses decides the kind: the library's own errors come first, then any
// other std::exception becomes other with its what() text. A thrown value of any other type is not
// caught here.
inline Outcome outcomeOf(const std::function<void()>& run)
{
    try {
        run();
        return {Outcome::Kind::ok, 0, {}};
    } catch (const APIError& e) {
        // Only the unauthorized kind of APIError is told apart; every other APIError becomes
        // apiStatus with its status code.
        return {e.kind() == APIError::Kind::unauthorized ? Outcome::Kind::unauthorized : Outcome::Kind::apiStatus,
                e.statusCode(), e.message()};
    } catch (const Json::DecodeError& e) {
        return {Outcome::Kind::decodeError, 0, e.message()};
    } catch (const Json::EncodeError& e) {
        return {Outcome::Kind::encodeError, 0, e.message()};
    } catch (const TransportError& e) {
        return {Outcome::Kind::transport, 0, e.message()};
    } catch (const RequestAddressError& e) {
        return {Outcome::Kind::address, 0, e.message()};
    } catch (const CancelledError& e) {
        return {Outcome::Kind::cancelled, 0, e.message()};
    } catch (const std::exception& e) {
        return {Outcome::Kind::other, 0, QString::fromUtf8(e.what())};
    }
}

template <typename T> Outcome outcomeOf(QCoro::Task<T> task)
{
    // std::function needs a copyable callable, but the task is moved into it, so the lambda holds
    // the task through a shared pointer and moves it out when it runs.
    auto shared = std::make_shared<QCoro::Task<T>>(std::move(task));
    return outcomeOf([shared] { TestSupport::runTask(std::move(*shared)); });
}

// A scripted server and a client for it, with and without an Authorization value.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    std::shared_ptr<const APIClient> client(std::optional<QString> auth = QStringLiteral("Bearer T0ken"),
                                            const QString& suffix = {}) const
    {
        return APIClient::make(server.baseUrl() + suffix, std::move(auth));
    }

    ScriptedServer server;
};

// Captures Qt's warnings while it lives.
class QtWarnings {
public:
    QtWarnings() { s_previous = qInstallMessageHandler(&QtWarnings::handle); }
    ~QtWarnings() { qInstallMessageHandler(s_previous); }
    // One list for the whole process, never cleared here, so warnings caught under an earlier
    // instance are still in it.
    static QStringList& seen()
    {
        static QStringList messages;
        return messages;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg)
            seen().append(message);
        // Every message, warning or not, is still passed on to the handler that was installed
        // before, so the usual output is kept.
        s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace LibraryTest
