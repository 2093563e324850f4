/*
 * Helpers for player-model tests: JSON printers for gtest failure messages, builders of
 * flight-record JSON and `Flight` values, and a harness that owns its own settings and a
 * `PlayerModel` driven by a `FakePlayer`. The harness constructor builds the settings, unit and
 * quality preferences first. `open()` then wires them, with a base URL and optional auth, into a
 * new model. After that, `load()`, `settle()` and `at()` drive it. `ModelFixture` mixes the
 * harness into a gtest test and drops the model when the test tears down.
 */
#pragma once

#include "FakePlayer.h"
#include "RunTask.h"
#include "ScriptedServer.h"
#include "StandinTestSupport.h"
#include "core/Defaults.h"
#include "library/PlaybackQuality.h"
#include "library/UnitsPref.h"
#include "player/PlayerModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

// gtest finds a `PrintTo` declared beside the value's type, so a failed expectation on JSON shows
// compact JSON text instead of the object's bytes.
inline void PrintTo(const QJsonObject& object, std::ostream* out)
{
    *out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

inline void PrintTo(const QJsonArray& array, std::ostream* out)
{
    *out << QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

namespace PlayerTest {

using TestSupport::FakePlayer;
using ScriptedHttp::ScriptedServer;
using TestSupport::waitUntil;

// One track sample; an unset optional field is left out of the sample entirely rather than written
// as a value.
struct Point {
    double t;
    std::optional<double> relAlt = std::nullopt;
    std::optional<double> speed = std::nullopt;
};

// A flight record whose track has these samples, at latitude t and longitude -t.
inline QByteArray flightRecord(const QList<Point>& points)
{
    QJsonArray track;
    for (const Point& p : points) {
        // Position comes from the time, so each sample sits at a distinct spot tied to it: t = 3
        // gives lat 3, lon -3.
        QJsonObject sample{{"t"_L1, p.t}, {"lat"_L1, p.t}, {"lon"_L1, -p.t}};
        if (p.relAlt)
            sample.insert("relAlt"_L1, *p.relAlt);
        if (p.speed)
            sample.insert("speed"_L1, *p.speed);
        track.append(sample);
    }
    return QJsonDocument(QJsonObject{{"track"_L1, track}}).toJson(QJsonDocument::Compact);
}

inline QByteArray jsonOf(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline Flight flightNamed(const QString& id, std::optional<double> duration = std::nullopt)
{
    Flight flight;
    flight.id = id;
    flight.duration = duration;
    return flight;
}

// Settings in a temporary file, and a model on a fake player whose client talks to `baseUrl`.
class ModelHarness {
    // Members are destroyed in reverse order, so this directory outlives the `Defaults` object
    // whose settings file it holds.
    QTemporaryDir m_settingsDir; // first, so that it goes last

public:
    ModelHarness()
    {
        defaults = std::make_unique<Defaults>(m_settingsDir.filePath(u"Altivarden.conf"_s));
        units = std::make_unique<UnitsPref>(*defaults);
        quality = std::make_unique<PlaybackQuality>(*defaults);
    }

    // Each call builds a fresh model and replaces any earlier one; `toastDelay` is read here, so
    // change it before calling.
    void open(const QString& baseUrl, Flight flight, std::optional<QString> auth = u"Bearer T0ken"_s,
              bool markRange = false)
    {
        auto fake = std::make_unique<FakePlayer>();
        // The raw pointer is taken before the fake is moved into the model, which then owns it; it
        // stays valid only while `model` lives.
        player = fake.get();
        PlayerContext context;
        context.units = units.get();
        context.quality = quality.get();
        context.markRange = markRange;
        context.toastDelay = toastDelay;
        model = std::make_unique<PlayerModel>(std::move(flight), APIClient::make(baseUrl, std::move(auth)),
                                              std::move(fake), std::move(context));
    }

    // Runs load() to its end.
    void load()
    {
        // The spy exists before `load()` starts, so a `loadFinished` emitted straight away is
        // still counted.
        QSignalSpy finished(model.get(), &PlayerModel::loadFinished);
        model->load();
        ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
    }

    // Waits until every action the model started has ended.
    void settle()
    {
        ASSERT_TRUE(waitUntil([&] { return !model->busy(); }));
    }

    // The player's time, as a running player reports it.
    void at(double seconds) { player->setTime(seconds); }

    // Copied into the context of every model opened afterwards.
    std::chrono::milliseconds toastDelay{60'000};
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<UnitsPref> units;
    std::unique_ptr<PlaybackQuality> quality;
    std::unique_ptr<PlayerModel> model;
    FakePlayer* player = nullptr;
};

class ModelFixture : public ::testing::Test, public ModelHarness {
protected:
    // The model is released here, while the test is still running, rather than when the fixture is
    // destroyed.
    void TearDown() override { model.reset(); }
};

} // namespace PlayerTest
