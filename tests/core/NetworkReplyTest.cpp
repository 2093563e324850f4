#include "core/NetworkReply.h"
#include "RunTask.h"
#include "core/CancelToken.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

QStringList* warnings = nullptr;

void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (warnings && type == QtWarningMsg)
        warnings->append(message);
}

// A request to a loopback port where nothing listens fails on the network thread at once. Cancelled when that
// failure is on its way but has not arrived (the main thread was busy meanwhile), the reply ends once, with the
// failure, and Qt reports no second failure of it.
TEST(AbortReply, ACancelAfterTheFailureWasSentEndsTheReplyOnce)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    QStringList seen;
    warnings = &seen;
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    {
        QNetworkAccessManager manager;
        const DeleteLaterPtr<QNetworkReply> reply(
            manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)))));
        const CancelToken cancel;
        QCoro::Task<void> waiting = awaitReply(reply.get(), cancel);
        // Only the start goes through the main thread's events; the refusal is met on the network thread.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(500ms);
        cancel.cancel();
        TestSupport::runTask(std::move(waiting), 5s);
        QCoreApplication::processEvents();
        EXPECT_TRUE(reply->isFinished());
        EXPECT_EQ(reply->error(), QNetworkReply::ConnectionRefusedError);
    }
    qInstallMessageHandler(previous);
    warnings = nullptr;
    EXPECT_TRUE(seen.isEmpty()) << seen.join(u'\n').toStdString();
}

} // namespace
