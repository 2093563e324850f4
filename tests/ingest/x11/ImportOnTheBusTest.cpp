// An import as a screen reader hears it over the accessibility bus: each bar's figure is said with the flight it
// belongs to, never as a bare "Progress bar 2, 26 percent"; the run's end ("All done — …") is the last thing said,
// not the storage gauge's new figure after it.
#include "../IngestWindowTestSupport.h"
#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "ingest/IngestItemRow.h"
#include "ingest/IngestTexts.h"

#include <QAccessible>
#include <QTest>

using namespace IngestWindowTest;
using TestSupport::waitUntil;

namespace {

// Qt's bridge is on from the start, as on a desktop with a screen reader; it connects once the test starts the bus.
const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

using ImportOnTheBus = Fixture;

// Processing and uploading that report their progress as the real ones do, and a library whose storage grows with
// each flight.
IngestQueue::Services reportingServices(FlightUploader::ServerLibrary& library)
{
    IngestQueue::Services s;
    s.fetchLibrary = [&library](CancelToken) -> QCoro::Task<FlightUploader::ServerLibrary> {
        co_await sleepFor(5ms);
        FlightUploader::ServerLibrary copy = library;
        co_return copy;
    };
    s.process = [](QString, std::optional<QString>, QString dir, bool, IngestPipeline::ProgressCallback progress,
                   CancelToken) -> QCoro::Task<IngestPipeline::Output> {
        for (const double fraction : {0.4, 0.8}) {
            co_await sleepFor(20ms);
            progress(fraction);
        }
        touch(dir + u"/flight.json"_s);
        touch(dir + u"/proxy.mp4"_s);
        co_return IngestPipeline::Output{dir, {}};
    };
    s.upload = [&library](QString, QString fid, FlightUploader::ProgressCallback progress,
                          CancelToken) -> QCoro::Task<QString> {
        for (const double fraction : {0.26, 0.5, 1.0}) {
            co_await sleepFor(20ms);
            progress(u"proxy.mp4"_s, fraction);
        }
        library.ids.insert(fid);
        library.used += 1'000'000'000;
        co_return u"ok"_s;
    };
    s.discardStaging = [](QString) -> QCoro::Task<void> { co_return; };
    return s;
}

TEST_F(ImportOnTheBus, EachBarIsHeardWithItsFlightAndTheRunsEndLast)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";
    // Every new figure, so that each bar's are heard within the test.
    IngestItemRow::setProgressInterval(0ms);

    FlightUploader::ServerLibrary library{{}, 5'000'000'000, 1'000'000'000};
    IngestQueue queue(reportingServices(library), *defaults);
    IngestWindowView view(&queue, desk.desktop());
    view.resize(760, 520);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    queue.enqueue({{u"/nowhere/F0.LRF"_s, u"F0"_s, std::nullopt, std::nullopt},
                   {u"/nowhere/F1.LRF"_s, u"F1"_s, std::nullopt, std::nullopt}});
    queue.start();
    ASSERT_TRUE(waitUntil([&] { return queue.running(); }));
    ASSERT_TRUE(waitUntil([&] { return !queue.running(); }, std::chrono::seconds(20)));
    const QString end = IngestTexts::finishedSummary(2, 0, 0);
    const auto said = [&] { return bus.names(u"showing"_s, u"notification"_s); };
    ASSERT_TRUE(waitUntil([&] { return said().contains(end); }, std::chrono::seconds(10)))
        << said().join(u" | "_s).toStdString();
    // Whatever came after the end has arrived and been read back.
    QTest::qWait(500);
    ASSERT_TRUE(waitUntil([&] { return bus.settled(); }, std::chrono::seconds(10)));
    IngestItemRow::setProgressInterval(10s);

    const QString all = said().join(u" | "_s);
    for (const QString& id : {u"F0"_s, u"F1"_s}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(all.contains(id + u": Processing — proxy, 40%"_s)) << all.toStdString();
        EXPECT_TRUE(all.contains(id + u": Uploading proxy.mp4 26%"_s)) << all.toStdString();
    }
    EXPECT_EQ(said().last(), end) << all.toStdString();
    EXPECT_EQ(bus.names(u"accessible-value"_s, u"progress bar"_s), QStringList())
        << "a bare figure a reader would say as a progress bar's";
    EXPECT_TRUE(view.findChild<QWidget*>(u"storageGauge"_s)->isVisible()) << "the gauge took the new figures";
}

} // namespace
