#pragma once

#include "FakePlayer.h"
#include "StandinTestSupport.h"
#include "output/OutputServices.h"

#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QTest>

namespace OutputTest {

using namespace StandinTest;
using TestSupport::FakePlayer;
using TestSupport::waitUntil;

// The desktop the sheets see: fake players and a save dialog that answers as told.
struct FakeDesktop {
    QList<QPointer<FakePlayer>> players;
    QStringList asked;             // the names the save dialog was preset with
    std::optional<QString> answer; // where it saves; none cancels
    QStringList failures;          // the alerts of failed copies

    FakePlayer* lastPlayer() const { return players.isEmpty() ? nullptr : players.last().data(); }

    static QCoro::Task<std::optional<QString>> answerSave(FakeDesktop* desktop, QString name)
    {
        desktop->asked << name;
        co_return desktop->answer;
    }

    OutputServices services()
    {
        OutputServices made;
        made.makePlayer = [this] {
            auto player = std::make_unique<FakePlayer>();
            players << player.get();
            return std::unique_ptr<IPlayer>(std::move(player));
        };
        made.desktop.askDestination = [this](QPointer<QWidget>, QString name) { return answerSave(this, name); };
        made.desktop.showFailure = [this](QPointer<QWidget>, QString message) { failures << message; };
        return made;
    }
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A stand-in library with one story on a flight that has no video; videos are put into the folder as the render
// queue leaves them.
class OutputFixture : public StandinFixture {
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        addFlight(u"F1"_s);
        story = runTask(client()->createProject(u"Bled"_s, {ReelItem(u"F1"_s, u"c1"_s, 1, 3, u"One"_s)}));
    }

    // A finished video of the story with the given stamp (none: no "rendered") and bytes.
    RenderEntry addRender(const QString& id, const std::optional<QString>& rendered, const QByteArray& video = "video",
                          const QString& projectId = {})
    {
        QJsonObject record{
            {"id"_L1, id},
            {"projectId"_L1, projectId.isEmpty() ? story.id : projectId},
            {"url"_L1, u"renders/%1.mp4"_s.arg(id)},
            {"duration"_L1, 12.0},
            {"size"_L1, video.size()},
            {"aspect"_L1, u"landscape"_s},
            {"settings"_L1, QJsonObject{{"track"_L1, u"rock/01.Sunset.m4a"_s}, {"beatSync"_L1, u"bar"_s}}},
            {"revision"_L1, 1}};
        if (rendered)
            record.insert("rendered"_L1, *rendered);
        EXPECT_TRUE(LibraryFolder::writeFile(root() + u"/renders/%1.mp4"_s.arg(id), video));
        EXPECT_TRUE(LibraryFolder::writeObject(root() + u"/renders/%1.json"_s.arg(id), record));
        return RenderEntry::fromJson(record);
    }

    int count(const QString& method, const QString& path) const { return server->requests(method, path).size(); }

    Project story;
    FakeDesktop desktop;
};

} // namespace OutputTest
