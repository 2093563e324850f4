#pragma once

#include "GalleryTestSupport.h"
#include "LibraryFolder.h"
#include "RunTask.h"
#include "StandinFixture.h"
#include "core/Defaults.h"
#include "gallery/GalleryModel.h"
#include "gallery/MacGalleryView.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "library/UnitsPref.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace GalleryTest {

using ScriptedHttp::ScriptedServer;
using TestSupport::waitUntil;

// A screen standing for one that another folder brings: its name centred (also its object name), and with `close` a
// "back" button.
inline QWidget* standInScreen(const QString& name, std::function<void()> close = {})
{
    auto* screen = new QWidget;
    screen->setObjectName(name);
    auto* column = new QVBoxLayout(screen);
    if (close) {
        auto* back = new QPushButton(u"‹ Back"_s, screen);
        back->setObjectName(u"back"_s);
        QObject::connect(back, &QPushButton::clicked, screen, [close] { close(); });
        column->addWidget(back, 0, Qt::AlignLeft);
    }
    column->addWidget(new QLabel(name, screen), 1, Qt::AlignCenter);
    return screen;
}

// The gallery's destinations as stand-ins of their names.
inline GalleryScreens standInScreens()
{
    GalleryScreens screens;
    screens.player = [](const Flight&, std::shared_ptr<const APIClient>, PlayerReports reports) {
        return standInScreen(u"FlightPlayerView"_s, std::move(reports.close));
    };
    screens.storyEditor = [](const ProjectSummary&, std::shared_ptr<const APIClient>, std::function<void()> close) {
        return standInScreen(u"ReelDetailView"_s, std::move(close));
    };
    return screens;
}

// A stand-in library in a temporary folder behind a scripted server, settings in a temporary file.
class StandinGallery : public TestSupport::StandinFixture {
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        units = std::make_unique<UnitsPref>(*defaults);
        client = APIClient::make(server.baseUrl(), std::nullopt);
    }

    // A flight whose identifier carries its date ("20240301_100000_a"), with marked clips if asked.
    void addFlight(const QString& id, const QString& place = u"Harbor"_s, int clips = 0)
    {
        const QString folder = dir.filePath(u"library/flights/"_s + id);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QJsonObject meta{
            {"model"_L1, u"Mini 4 Pro"_s}, {"place"_L1, place}, {"duration"_L1, 120}, {"pathLength"_L1, 800}};
        ASSERT_TRUE(LibraryFolder::writeObject(folder + u"/flight.json"_s, {{"meta"_L1, meta}}));
        QJsonArray list;
        for (int i = 0; i < clips; ++i)
            list.append(QJsonObject{
                {"id"_L1, u"c%1"_s.arg(i)}, {"in"_L1, i * 4}, {"out"_L1, i * 4 + 3}, {"label"_L1, u"Clip"_s}});
        if (clips > 0) {
            ASSERT_TRUE(LibraryFolder::writeObject(folder + u"/clips.json"_s, {{"clips"_L1, list}}));
        }
    }

    // `count` flights, one a day from 1 March 2024, all at one place.
    void addFlights(int count)
    {
        const QDate first(2024, 3, 1);
        for (int i = 0; i < count; ++i)
            addFlight(first.addDays(i).toString(u"yyyyMMdd"_s) + u"_100000_"_s + QString::number(i));
    }

    // The gallery shown off screen at a size, in the dark palette unless told.
    MacGalleryView& show(QSize size = {1200, 800}, GalleryScreens screens = standInScreens(),
                         const Theme& theme = Theme::dark())
    {
        const auto c = client;
        auto model = std::make_unique<GalleryModel>([c] { return c; }, *defaults, *units);
        view = std::make_unique<MacGalleryView>(
            std::move(model), [this] { ++signOuts; }, std::move(screens));
        ThemedRoot::apply(view.get(), theme);
        view->resize(size);
        view->show();
        // Active, so that the window's shortcuts (Ctrl+R, Escape) reach it.
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return *view;
    }

    bool loaded()
    {
        return waitUntil([this] { return !view->model().loading(); });
    }

    int requestsTo(const QString& path) const { return int(server.requests(u"GET"_s, path).size()); }

    QStringList thumbnailRequests() const
    {
        QStringList paths;
        for (const ScriptedServer::Request& r : server.requests())
            if (r.path.endsWith(u"/thumb.jpg"_s))
                paths.append(r.path);
        return paths;
    }

    std::unique_ptr<UnitsPref> units;
    std::shared_ptr<const APIClient> client;
    std::unique_ptr<MacGalleryView> view;
    int signOuts = 0;
};

} // namespace GalleryTest
