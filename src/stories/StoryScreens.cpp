#include "stories/StoryScreens.h"

#include "app/SheetDismissToolbar.h"
#include "clips/TrimSheetView.h"
#include "output/RenderHistorySection.h"
#include "output/RenderPlayerView.h"
#include "output/RenderPreviewView.h"
#include "output/ShareReelSheet.h"
#include "stories/ReelDetailView.h"

#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QWidget* placeholder(const QString& name, const QString& detail, QWidget* parent)
{
    auto* screen = new QWidget(parent);
    screen->setObjectName(name);
    auto* column = new QVBoxLayout(screen);
    column->addStretch(1);
    auto* title = new QLabel(name, screen);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    auto* line = new QLabel(detail, screen);
    line->setObjectName(u"detail"_s);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addStretch(1);
    return screen;
}

QDialog* placeholderSheet(const QString& name, const QString& detail, QWidget* parent)
{
    auto* sheet = new QDialog(parent);
    sheet->setObjectName(name);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->resize(520, 360);
    SheetDismissToolbar::install(sheet, placeholder(name + u"Content"_s, detail, nullptr));
    return sheet;
}

} // namespace

QWidget* StoryScreens::makeEditor(const ProjectSummary& summary, std::shared_ptr<ReelsStore> store,
                                  std::function<void()> close)
{
    return new ReelDetailView(summary, std::move(store), std::move(close), u"‹ Stories"_s);
}

QWidget* StoryScreens::makeRenderPlayer(const RenderEntry& entry, const QString& title,
                                        std::shared_ptr<const APIClient> client, QWidget* parent)
{
    auto* sheet = new RenderPlayerView(entry, title, std::move(client), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    return sheet;
}

QWidget* StoryScreens::makeShareSheet(std::shared_ptr<const APIClient> client, const QString& projectId,
                                      const QString& renderId, const QString& title,
                                      const std::optional<ReelShare>& existing,
                                      std::function<void(const std::optional<ReelShare>&)> onChange, QWidget* parent)
{
    auto* sheet =
        new ShareReelSheet(std::move(client), projectId, renderId, title, existing, std::move(onChange), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    return sheet;
}

QDialog* StoryScreens::makeRenderSheet(std::shared_ptr<const APIClient> client, const QString& reelId,
                                       const QString& reelTitle, bool storyVertical, QWidget* parent)
{
    auto* sheet = new RenderPreviewView(std::move(client), reelId, reelTitle, storyVertical, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    return sheet;
}

StoryScreens::RenderHistorySection StoryScreens::makeRenderHistory(std::shared_ptr<const APIClient> client,
                                                                   const QString& reelId, const QString& reelTitle,
                                                                   std::function<void(const RenderEntry&)> onShare,
                                                                   QWidget* parent)
{
    auto* section = new ::RenderHistorySection(std::move(client), reelId, reelTitle, std::move(onShare), parent);
    return {section, [section = QPointer<::RenderHistorySection>(section)] {
                if (section)
                    section->reload();
            }};
}

QDialog* StoryScreens::makeTrimSheet(const TrimSheetInput& input, std::shared_ptr<const APIClient> client,
                                     std::function<void(double, double)> onChange, QWidget* parent)
{
    auto* sheet = new TrimSheetView(
        {input.flightId, input.p480, input.label, input.subtitle, input.originalIn, input.originalOut},
        std::move(client), std::move(onChange), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->resize(TrimSheetView::minimumSheetSize);
    return sheet;
}
