/*
 * Builds the screens the sections and the gallery show: each function returns a new widget with no
 * parent for the caller to place, passing the API client and any close callback through to the
 * concrete view. makePlaceholder builds a simple titled screen with an optional Back button for
 * sections with no real view.
 */
#include "gallery/SectionScreens.h"
#include "gallery/GalleryMapView.h"

#include "clips/ClipsBrowserView.h"
#include "library/Flight.h"
#include "library/FlightFacts.h"
#include "library/StoryRecords.h"
#include "player/FlightPlayerView.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelsListView.h"
#include "stories/ReelsStore.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// The name is both the object name and the visible title; detail is shown only when it is not
// empty.
QWidget* SectionScreens::makePlaceholder(const QString& name, const QString& detail, std::function<void()> close)
{
    auto* screen = new QWidget;
    screen->setObjectName(name);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(16, 12, 16, 12);
    // Back appears only when close is set; a click or the Escape shortcut calls close.
    if (close) {
        auto* back = new QPushButton(u"‹ Back"_s, screen);
        back->setObjectName(u"back"_s);
        back->setShortcut(Qt::Key_Escape);
        back->setFlat(true);
        // screen is the connection's context, so the connection ends when the screen is deleted.
        QObject::connect(back, &QPushButton::clicked, screen, [close] { close(); });
        column->addWidget(back, 0, Qt::AlignLeft);
    }
    // The stretches above the title and below the detail centre them vertically.
    column->addStretch(1);
    auto* title = new QLabel(name, screen);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    if (!detail.isEmpty()) {
        auto* line = new QLabel(detail, screen);
        line->setObjectName(u"detail"_s);
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
    }
    column->addStretch(1);
    return screen;
}

QWidget* SectionScreens::makeClipsSection(std::shared_ptr<const APIClient> client, std::function<void()> onStoryCreated)
{
    return new ClipsBrowserView(std::move(client), std::move(onStoryCreated));
}

QWidget* SectionScreens::makeStoriesSection(std::shared_ptr<const APIClient> client)
{
    return new ReelsListView(std::move(client));
}

QWidget* SectionScreens::makeFlightPlayer(const Flight& flight, std::shared_ptr<const APIClient> client,
                                          std::function<void()> close)
{
    FlightPlayerOptions options;
    // Only the close callback is set; every other player option keeps its default.
    options.close = std::move(close);
    return new FlightPlayerView(flight, std::move(client), std::move(options));
}

QWidget* SectionScreens::makeStoryEditor(const ProjectSummary& summary, std::shared_ptr<const APIClient> client,
                                         std::function<void()> close)
{
    // The editor gets a store made from the client and a Back label matching the placeholder's.
    return new ReelDetailView(summary, ReelsStore::makeLoading(std::move(client)), std::move(close), u"‹ Back"_s);
}

QWidget* SectionScreens::makeGalleryMap(GalleryModel& model)
{
    return new GalleryMapView(model);
}
