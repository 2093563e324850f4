// The flight player's resident memory over ten opens and closes of a flight, as the gallery opens and closes it:
// the player screen in a window of the application's size, playing its flight's proxy from the stand-in library
// (a separate process on 127.0.0.1, so that its memory does not count), then closed and deleted. Prints the
// resident size before the first open (the reference), while each flight plays and after each close, and how much
// each open adds after the first (the slope of the closes 2..10, which must be about zero).
//
// Needs a display with OpenGL, as the application has: xvfb-run -a -s "-screen 0 1600x1000x24" PlayerMemoryBench
// Options: --opens N (10), --play-seconds S (4), --server PATH (bin/standin-library of this build).

#include "ProcessMemory.h"
#include "core/Defaults.h"
#include "kit/ThemedRoot.h"
#include "library/APIClient.h"
#include "library/PlaybackQuality.h"
#include "library/UnitsPref.h"
#include "platform/MpvPlayer.h"
#include "player/FlightPlayerView.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString option(const QString& name, const QString& fallback)
{
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

// Runs the event loop for the time, or until `done` holds.
bool spin(std::chrono::milliseconds limit, const std::function<bool()>& done = {})
{
    QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done && done())
            return true;
        QThread::msleep(2);
    }
    return !done;
}

double megabytes(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

// Resident memory in MB: all of it, the heap and other anonymous memory, and mapped files (libraries).
struct Resident {
    double total = 0, anon = 0, file = 0;

    static Resident now()
    {
        return {megabytes(ProcessMemory::statusBytes("VmRSS:")), megabytes(ProcessMemory::statusBytes("RssAnon:")),
                megabytes(ProcessMemory::statusBytes("RssFile:"))};
    }
};

// Least squares slope of y over 0, 1, 2, ...
double slope(const std::vector<double>& y)
{
    const double n = double(y.size());
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        sx += double(i);
        sy += y[i];
        sxy += double(i) * y[i];
        sxx += double(i) * double(i);
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

struct Library {
    QTemporaryDir dir;
    QProcess process;
    QString base;

    bool start()
    {
        const QString server =
            option(u"--server"_s, QCoreApplication::applicationDirPath() + u"/../bin/standin-library"_s);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(server, {u"--root"_s, dir.filePath(u"library"_s), u"--demo"_s, u"--demo-scale"_s, u"0.5"_s});
        QByteArray line;
        // Making the demo library runs ffmpeg for a while first.
        QDeadlineTimer deadline(std::chrono::minutes(5));
        while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
            if (!process.waitForReadyRead(1000))
                continue;
            while (process.canReadLine()) {
                line = process.readLine();
                if (line.startsWith("listening on http://127.0.0.1:")) {
                    base = QString::fromLatin1(line.mid(qstrlen("listening on ")).trimmed());
                    return true;
                }
            }
        }
        std::fprintf(stderr, "%s did not start\n", qPrintable(server));
        return false;
    }

    ~Library()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
};

void PlayerOpensAndCloses(benchmark::State& state)
{
    Library library;
    if (!library.start()) {
        state.SkipWithError("the stand-in library did not start");
        return;
    }
    const std::shared_ptr<const APIClient> client = APIClient::make(library.base, std::nullopt);
    std::optional<Flight> flight;
    QCoro::waitFor([](std::shared_ptr<const APIClient> c, std::optional<Flight>* out) -> QCoro::Task<void> {
        const Manifest manifest = co_await c->fetchManifest();
        // The longest: it plays through every open.
        for (const Flight& f : manifest.flights) {
            if (!out->has_value() || f.duration.value_or(0) > (*out)->duration.value_or(0))
                *out = f;
        }
    }(client, &flight));
    if (!flight) {
        state.SkipWithError("the demo library has no flight");
        return;
    }

    QTemporaryDir settingsDir;
    Defaults defaults(settingsDir.filePath(u"Altivarden.conf"_s));
    UnitsPref units(defaults);
    PlaybackQuality quality(defaults);

    // The gallery's place: a window whose pages the player is shown in and removed from.
    QWidget window;
    window.resize(1400, 900);
    auto* pages = new QStackedWidget(&window);
    pages->resize(window.size());
    auto* gallery = new QWidget;
    pages->addWidget(gallery);
    ThemedRoot::apply(&window, Theme::dark());
    window.show();
    spin(std::chrono::seconds(1));

    const int opens = option(u"--opens"_s, u"10"_s).toInt();
    const std::chrono::milliseconds play(qRound(option(u"--play-seconds"_s, u"4"_s).toDouble() * 1000));
    const Resident reference = Resident::now();
    std::vector<double> playing, closed;
    Resident last;
    for (auto _ : state) {
        for (int i = 0; i < opens; ++i) {
            FlightPlayerOptions options;
            options.makePlayer = [] { return std::make_unique<MpvPlayer>(MpvPlayer::Options{u"null"_s}); };
            options.context.units = &units;
            options.context.quality = &quality;
            options.tileSource = TileSource{library.base + u"/tiles/"_s, {}};
            auto* player = new FlightPlayerView(*flight, client, options);
            pages->addWidget(player);
            pages->setCurrentWidget(player);
            // Until the flight has played for a while: its frames rendered, its map and strip loaded.
            const bool started = spin(std::chrono::seconds(60), [&] { return player->model().current() > 0.3; });
            spin(play);
            if (!started)
                std::fprintf(stderr, "open %d: the flight did not play: %s\n", i + 1,
                             qPrintable(player->model().player().errorMessage()));
            const Resident whilePlaying = Resident::now();
            playing.push_back(whilePlaying.total);
            // As the gallery closes it.
            pages->setCurrentWidget(gallery);
            pages->removeWidget(player);
            player->deleteLater();
            spin(std::chrono::seconds(2));
            last = Resident::now();
            closed.push_back(last.total);
            std::fprintf(stderr,
                         "open %2d: %6.1f MB while playing (heap %6.1f, files %6.1f), %6.1f MB after closing (heap "
                         "%6.1f, files %6.1f); reference %6.1f MB (heap %6.1f, files %6.1f)\n",
                         i + 1, whilePlaying.total, whilePlaying.anon, whilePlaying.file, last.total, last.anon,
                         last.file, reference.total, reference.anon, reference.file);
        }
    }
    const std::vector<double> later(closed.begin() + std::min<qsizetype>(1, qsizetype(closed.size())), closed.end());
    state.counters["referenceMB"] = reference.total;
    state.counters["referenceHeapMB"] = reference.anon;
    state.counters["referenceFilesMB"] = reference.file;
    state.counters["playingMaxMB"] = playing.empty() ? 0 : *std::max_element(playing.begin(), playing.end());
    state.counters["closed1MB"] = closed.empty() ? 0 : closed.front();
    state.counters["closedLastMB"] = closed.empty() ? 0 : closed.back();
    state.counters["closedLastHeapMB"] = last.anon;
    state.counters["closedLastFilesMB"] = last.file;
    state.counters["closedLastOverReferenceMB"] = closed.empty() ? 0 : closed.back() - reference.total;
    state.counters["perOpenMB"] = later.size() > 1 ? slope(later) : 0;
}
BENCHMARK(PlayerOpensAndCloses)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
