// What library reloads keep: ten loads of a 100,000-flight index into one gallery model and ten of a 100,000-clip
// pool into one clips store, from a loopback server in the same process through the real client, as a pilot who
// refreshes before opening any flight (no player has been made). Prints the resident size before the first load,
// after each load (with the heap in use beside it) and after the model goes, then the growth per reload (the slope
// over loads 2 to 10) and the resident size after the model goes against the first load's, each beside its goal.
// The allocator is set up as the application sets it up at start; --default-allocator leaves the C library's
// defaults, for comparison. The gallery and the clips each run in a process of their own. Build in Release (see
// bench/README.md); --flights N, --clips N, --loads N.

#include "LibraryAnswers.h"
#include "ProcessMemory.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "clips/ClipsBrowserStore.h"
#include "core/Defaults.h"
#include "gallery/GalleryModel.h"
#include "library/APIClient.h"
#include "library/UnitsPref.h"
#include "platform/HeapSettings.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ScriptedHttp::ScriptedServer;

namespace {

constexpr double perReloadGoalMB = 5;
constexpr double afterGoneGoal = 0.10;

int option(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

ScriptedServer::Answer answerOf(const QByteArray& body)
{
    ScriptedServer::Answer answer = ScriptedServer::Answer::json(body);
    // Sent as it is: Qt refuses to inflate a very repetitive answer.
    answer.contentType = u"application/octet-stream"_s;
    return answer;
}

double heapInUseMB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1e6;
}

// Resident size once what the loads handed to other threads to free has been freed: the heap in use holds still.
double residentMB()
{
    double inUse = -1;
    for (int i = 0; i < 100 && heapInUseMB() != inUse; ++i) {
        inUse = heapInUseMB();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
    return double(ProcessMemory::statusBytes("VmRSS:")) / 1e6;
}

// `make` builds the model, `load` loads it once; the model is destroyed after the last load.
template <typename Model>
void reloads(const char* what, int loads, const std::function<std::unique_ptr<Model>()>& make,
             const std::function<QCoro::Task<void>(Model&)>& load)
{
    const double before = residentMB();
    std::printf("%-8s before the first load: %7.1f MB resident\n", what, before);
    std::unique_ptr<Model> model = make();
    double first = 0;
    double second = 0;
    double last = 0;
    for (int i = 1; i <= loads; ++i) {
        TestSupport::runTask(load(*model), 600s);
        last = residentMB();
        if (i == 1)
            first = last;
        if (i == 2)
            second = last;
        std::printf("%-8s load %2d: %7.1f MB resident, %7.1f MB of heap in use\n", what, i, last, heapInUseMB());
    }
    model.reset();
    const double gone = residentMB();
    const double slope = loads > 2 ? (last - second) / (loads - 2) : 0;
    const double overFirst = (gone - first) / first;
    std::printf("%-8s after the model goes: %7.1f MB resident, %7.1f MB of heap in use\n", what, gone, heapInUseMB());
    std::printf("%-8s per reload (loads 2 to %d): %+.1f MB (goal below %.0f MB); after the model goes %+.1f %% of "
                "the first load's %.1f MB (goal at most %+.0f %%)\n",
                what, loads, slope, perReloadGoalMB, overFirst * 100, first, afterGoneGoal * 100);
}

int runPart(int argc, char** argv, const std::string& part, bool defaultAllocator)
{
    // As main() of the application does, before any thread starts.
    if (!defaultAllocator)
        HeapSettings::apply();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int flights = option(args, u"--flights"_s, 100'000);
    const int clips = option(args, u"--clips"_s, 100'000);
    const int loads = option(args, u"--loads"_s, 10);

    // As LibraryLoadBench's gallery: clips on a fifth of the flights and one in twenty hidden.
    const QByteArray manifest = LibraryAnswers::manifestJson(flights);
    const QByteArray counted = LibraryAnswers::poolJson(flights / 5 * 2, 2, 5);
    const QByteArray hidden = LibraryAnswers::hiddenJson(flights, 20);
    const QByteArray pool = LibraryAnswers::poolJson(clips);
    if (part == "gallery")
        std::printf("allocator: %s; index %d flights, %.1f MB; pool %d clips, %.1f MB\n",
                    defaultAllocator ? "the C library's defaults" : "as the application sets it at start", flights,
                    double(manifest.size()) / 1e6, clips, double(pool.size()) / 1e6);

    ScriptedServer server;
    server.setLogging(false);
    server.on(u"GET"_s, u"/manifest.json"_s, answerOf(manifest));
    server.on(u"GET"_s, u"/api/clips"_s, answerOf(part == "gallery" ? counted : pool));
    server.on(u"GET"_s, u"/api/hidden"_s, answerOf(hidden));
    if (!server.start()) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    const auto client = APIClient::make(server.baseUrl(), u"Bearer bench"_s);
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(u"Altivarden.conf"_s));
    UnitsPref units(defaults);

    if (part == "gallery") {
        reloads<GalleryModel>(
            "gallery", loads,
            [&] { return std::make_unique<GalleryModel>([client] { return client; }, defaults, units); },
            [](GalleryModel& model) { return model.load(); });
    } else {
        reloads<ClipsBrowserStore>(
            "clips", loads, [&] { return std::make_unique<ClipsBrowserStore>(client); },
            [](ClipsBrowserStore& store) { return store.load(); });
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool defaultAllocator = false;
    for (int i = 1; i < argc; ++i)
        defaultAllocator = defaultAllocator || std::strcmp(argv[i], "--default-allocator") == 0;
    // Each in a process of its own, so that the clips start from what a start leaves, not from the gallery's reloads.
    for (const char* part : {"gallery", "clips"}) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0)
            return runPart(argc, argv, part, defaultAllocator);
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 1;
    }
    return 0;
}
