#pragma once

#include "RunTask.h"
#include "core/CancelToken.h"
#include "core/Defaults.h"
#include "core/Error.h"
#include "ingest/IngestDesktop.h"
#include "ingest/IngestQueue.h"
#include "ingest/IngestWindowView.h"
#include "platform/VolumeMonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace IngestWindowTest {

// Makes any missing parent folders first. Returns true only when the file opened and every byte
// was written.
inline bool touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What the window's desktop reports and how its panels answer, set by each test ahead of time.
struct Desk {
    QList<VolumeMonitor::Volume> mounted;
    // The monitor reads `mounted` through this lambda, so mount and unmount edit the list and then
    // refresh it.
    VolumeMonitor monitor{[this] { return mounted; }};
    QStringList toolProblems;
    std::deque<QStringList> fileAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<std::optional<QString>> cardAnswers;
    // Records the arguments of each card panel opened, in the order they came.
    struct CardPanel {
        QString start, message, prompt;
    };
    QList<CardPanel> cardPanels;
    int filePanels = 0;
    int mainWindowCalls = 0;
    // What showMainWindow reports back; when false, the test stands for a main window that is
    // gone.
    bool mainWindowThere = false;

    // Every hook captures this Desk, so the Desk must outlive any view built on the returned
    // desktop.
    IngestDesktop desktop()
    {
        IngestDesktop d;
        d.volumes = &monitor;
        d.checkTools = [this]() -> QCoro::Task<QStringList> {
            // Copies the problem list as it is at the moment of the check, so later edits affect
            // only later checks.
            QStringList problems = toolProblems;
            co_return problems;
        };
        d.pickFiles = [this](QWidget*) -> QCoro::Task<QStringList> {
            ++filePanels;
            QStringList answer;
            // Each call pops at most one queued answer. An empty deque gives an empty list or
            // nullopt.
            if (!fileAnswers.empty()) {
                answer = fileAnswers.front();
                fileAnswers.pop_front();
            }
            co_return answer;
        };
        d.pickFolder = [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> answer;
            if (!folderAnswers.empty()) {
                answer = folderAnswers.front();
                folderAnswers.pop_front();
            }
            co_return answer;
        };
        d.cardPanel = [this](QWidget*, QString start, QString message,
                             QString prompt) -> QCoro::Task<std::optional<QString>> {
            cardPanels.append({start, message, prompt});
            std::optional<QString> answer;
            if (!cardAnswers.empty()) {
                answer = cardAnswers.front();
                cardAnswers.pop_front();
            }
            co_return answer;
        };
        d.showMainWindow = [this] {
            ++mainWindowCalls;
            return mainWindowThere;
        };
        return d;
    }

    // A removable volume named after its folder.
    void mount(const QString& root)
    {
        // The volume's name is the last part of its root, so a root ending in CARD_A is named
        // CARD_A.
        mounted.append({root, QFileInfo(root).fileName(), true, false, true});
        monitor.refresh();
    }
    void unmount(const QString& root)
    {
        // Removes every entry with that root before refreshing.
        mounted.removeIf([&](const VolumeMonitor::Volume& v) { return v.rootPath == root; });
        monitor.refresh();
    }
};

// A pipeline and uploader that take no tools and no server: processing waits while `hold` is set, uploads end
// at once, and the library is whatever the test puts in.
struct Work {
    // While set, processing waits until it is cleared or cancelled.
    bool hold = false;
    FlightUploader::ServerLibrary library;
    // When set, each fetch throws an Error carrying this text.
    std::optional<QString> fetchFailure;

    IngestQueue::Services services()
    {
        IngestQueue::Services s;
        s.fetchLibrary = [this](CancelToken) -> QCoro::Task<FlightUploader::ServerLibrary> {
            // The short sleep makes the fetch finish on a later turn of the event loop, not
            // inline.
            co_await sleepFor(1ms);
            if (fetchFailure)
                throw Error(*fetchFailure);
            // Returns a copy, so uploads made after the fetch do not change what this run saw.
            FlightUploader::ServerLibrary copy = library;
            co_return copy;
        };
        s.process = [this](QString, std::optional<QString>, QString dir, bool, IngestPipeline::ProgressCallback,
                           CancelToken cancel) -> QCoro::Task<IngestPipeline::Output> {
            // Polls every 5 ms. A cancel ends the wait, and throwIfCancelled then ends the job.
            while (hold && !cancel.isCancelled())
                co_await sleepFor(5ms);
            cancel.throwIfCancelled();
            // Writes the two files a processed flight leaves in its work folder.
            touch(dir + u"/flight.json"_s);
            touch(dir + u"/proxy.mp4"_s);
            co_return IngestPipeline::Output{dir, {}};
        };
        s.upload = [this](QString, QString fid, FlightUploader::ProgressCallback, CancelToken) -> QCoro::Task<QString> {
            co_await sleepFor(1ms);
            // The uploaded id joins the library, so the next fetch counts that flight as already
            // there.
            library.ids.insert(fid);
            co_return u"ok"_s;
        };
        s.discardStaging = [](QString) -> QCoro::Task<void> { co_return; };
        return s;
    }
};

class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Keeps the old value for TearDown and points the data home into the temporary directory.
        savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (dir.path() + u"/data"_s).toUtf8());
        defaults = std::make_unique<Defaults>(dir.path() + u"/settings.conf"_s);
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", savedData); }

    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }

    // A card folder whose DCIM holds two low-resolution recordings.
    QString makeCard(const QString& name)
    {
        const QString root = path(name);
        // These names give the ids 20240501_120000_0001 and 20240501_121500_0002 that the tests
        // expect.
        touch(root + u"/DCIM/100MEDIA/DJI_20240501120000_0001_D.LRF"_s);
        touch(root + u"/DCIM/100MEDIA/DJI_20240501121500_0002_D.LRF"_s);
        return root;
    }

    // Each queue gets fresh services that all share this fixture's Work state.
    std::unique_ptr<IngestQueue> makeQueue() { return std::make_unique<IngestQueue>(work.services(), *defaults); }

    std::unique_ptr<IngestWindowView> makeView(IngestQueue& queue)
    {
        // The view keeps a raw pointer to the queue, so the queue must outlive the view. The tests
        // declare the queue first, so it is destroyed after the view.
        auto view = std::make_unique<IngestWindowView>(&queue, desk.desktop());
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(760, 520);
        return view;
    }

    // Item ids in queue order.
    QStringList ids(const IngestQueue& queue) const
    {
        QStringList out;
        for (const IngestQueue::Item& item : queue.items())
            out << item.id;
        return out;
    }

    // Declared first, so it is destroyed last, after everything that uses files inside it.
    QTemporaryDir dir;
    QByteArray savedData;
    std::unique_ptr<Defaults> defaults;
    Desk desk;
    Work work;
};

} // namespace IngestWindowTest
