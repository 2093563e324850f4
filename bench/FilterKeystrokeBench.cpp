// A keystroke in the gallery's search field, from the key event to the end of the card grid's next paint (or, after
// a keystroke that changed nothing the grid shows, until the events it caused are handled), in a 1280 × 800 gallery
// of 10,000 and 100,000 flights. Each iteration is one key: the word "lake" is typed and erased again, so the query
// runs through every length. `modelMs` is the share spent before the event returns (the filter bar writing the
// search, the model's visible list, sections and statistics, the widgets' updates), the rest is the paint; `maxMs`
// is the slowest keystroke. On a loaded machine the wall time also holds the time the main thread waited for a
// processor (`queuedMs`) and the time it was blocked (`blockedMs`: the wall time less its processor time and that
// wait).

#include "RunTask.h"
#include "ScriptedServer.h"
#include "core/Defaults.h"
#include "gallery/GalleryCardGrid.h"
#include "gallery/GalleryModel.h"
#include "gallery/MacGalleryView.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "library/UnitsPref.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray manifest(int flights)
{
    const char* const words[] = {"Lake", "Ridge", "Harbor", "Valley", "Point", "Falls", "Bay", "Peak", "Glen", "Cove"};
    const char* const models[] = {"DJI Mini 4 Pro", "DJI Air 3", "DJI Mavic 3 Pro", "DJI Avata 2", "DJI Mini 3"};
    const QDateTime first(QDate(2020, 1, 1), QTime(9, 30));
    QJsonArray list;
    for (int i = 0; i < flights; ++i) {
        const int place = (i * 7919) % 400;
        list.append(QJsonObject{
            {"id"_L1, u"DJI_%1"_s.arg(i, 6, 10, QChar(u'0'))},
            {"date"_L1, first.addSecs(qint64(i) * 1571).toString(u"yyyy-MM-dd'T'HH:mm:ss"_s)},
            {"model"_L1, QString::fromLatin1(models[i % 5])},
            {"duration"_L1, 60 + i % 500},
            {"pathLength"_L1, 100.0 + i % 3000},
            {"relAlt"_L1, QJsonObject{{"max"_L1, 30 + i % 90}}},
            {"place"_L1, QString::fromLatin1(words[place % 10]) + u' ' + QString::fromLatin1(words[place / 10 % 10])},
        });
    }
    return QJsonDocument(QJsonObject{{"flights"_L1, list}}).toJson(QJsonDocument::Compact);
}

// Notes that the watched widget has painted; the paint is over once the event that carried it returns.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

struct Gallery {
    QTemporaryDir dir;
    ScriptedHttp::ScriptedServer server;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<UnitsPref> units;
    std::unique_ptr<MacGalleryView> view;
    QLineEdit* edit = nullptr;
    PaintWatch watch;

    explicit Gallery(int flights)
    {
        // Not a compressible type, so that the server sends the large index as it is instead of compressing it
        // first (which takes longer than the client waits on a busy machine); the client reads it all the same.
        ScriptedHttp::ScriptedServer::Answer index = ScriptedHttp::ScriptedServer::Answer::json(manifest(flights));
        index.contentType = u"application/octet-stream"_s;
        server.on(u"GET"_s, u"/manifest.json"_s, index);
        server.on(u"GET"_s, u"/api/clips"_s, ScriptedHttp::ScriptedServer::Answer::json(R"({"clips":[]})"));
        server.on(u"GET"_s, u"/api/hidden"_s, ScriptedHttp::ScriptedServer::Answer::json(R"({"ids":[]})"));
        server.setLogging(false);
        server.start();
        defaults = std::make_unique<Defaults>(dir.filePath(u"Altivarden.conf"_s));
        units = std::make_unique<UnitsPref>(*defaults);
        const auto client = APIClient::make(server.baseUrl(), std::nullopt);
        auto model = std::make_unique<GalleryModel>([client] { return client; }, *defaults, *units);
        GalleryModel& m = *model;
        // Grouped by day: the most sections, the dearest grouping.
        m.setGroup(GroupMode::day);
        // A busy machine may time the large manifest out; try again.
        for (int attempt = 0; attempt < 3 && m.flights().size() != flights; ++attempt)
            TestSupport::runTask(m.load(), std::chrono::minutes(2));
        if (m.flights().size() != flights)
            qFatal("the gallery did not load: %s", qPrintable(m.error().value_or(u"no error"_s)));
        view = std::make_unique<MacGalleryView>(std::move(model), [] {});
        ThemedRoot::apply(view.get(), Theme::dark());
        view->resize(1280, 800);
        view->show();
        // Showing the gallery loads it once more; a reload that fails keeps the flights.
        TestSupport::waitUntil([&] { return !m.loading(); }, std::chrono::minutes(2));
        edit = view->findChild<QLineEdit*>(u"searchEdit"_s);
        edit->setFocus();
        view->grid()->viewport()->installEventFilter(&watch);
        QApplication::processEvents();
    }

    // One keystroke; returns the time until the event returned and until the grid had painted, in ms.
    std::pair<double, double> key(int key, const QString& text)
    {
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(edit, &release);
        const double handled = double(timer.nsecsElapsed()) / 1e6;
        // Until the grid has painted or, after a keystroke that changed nothing it shows, nothing is left to do.
        QAbstractEventDispatcher* const events = QAbstractEventDispatcher::instance();
        while (!watch.painted && timer.elapsed() < 5000 && events->processEvents(QEventLoop::AllEvents)) {
        }
        return {handled, double(timer.nsecsElapsed()) / 1e6};
    }
};

// The calling thread's time on a processor and its time waiting in the run queue, in ms.
std::pair<double, double> threadTimes()
{
    QFile schedstat(u"/proc/thread-self/schedstat"_s);
    const QList<QByteArray> fields =
        schedstat.open(QIODevice::ReadOnly) ? schedstat.readAll().split(' ') : QList<QByteArray>();
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return {double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6, fields.size() > 1 ? fields[1].toDouble() / 1e6 : 0.0};
}

// Made once per size; they go before the application does.
std::map<int, std::unique_ptr<Gallery>> galleries;

Gallery& gallery(int flights)
{
    auto& slot = galleries[flights];
    if (!slot)
        slot = std::make_unique<Gallery>(flights);
    return *slot;
}

void Keystroke(benchmark::State& state)
{
    Gallery& g = gallery(int(state.range(0)));
    const QString word = u"lake"_s;
    int step = 0;
    double model = 0;
    double slowest = 0;
    double wall = 0;
    const auto [cpuBefore, queuedBefore] = threadTimes();
    for (auto _ : state) {
        // "l", "la", "lak", "lake", then four backspaces back to "".
        const int at = step++ % 8;
        const auto [handled, total] =
            at < 4 ? g.key(Qt::Key_A + (word[at].unicode() - u'a'), word.mid(at, 1)) : g.key(Qt::Key_Backspace, {});
        state.SetIterationTime(total / 1000);
        model += handled;
        wall += total;
        slowest = std::max(slowest, total);
    }
    const auto [cpuAfter, queuedAfter] = threadTimes();
    const double queued = queuedAfter - queuedBefore;
    state.counters["queuedMs"] = queued / double(state.iterations());
    state.counters["blockedMs"] = (wall - (cpuAfter - cpuBefore) - queued) / double(state.iterations());
    state.counters["modelMs"] = model / double(state.iterations());
    state.counters["maxMs"] = slowest;
    state.counters["visible"] = double(g.view->model().visibleFlights().size());
}

} // namespace

BENCHMARK(Keystroke)
    ->ArgNames({"flights"})
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(80)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    galleries.clear();
    return 0;
}
