// The render history where the pilot meets it: under "Videos" in the story editor.
#include "OutputTestSupport.h"
#include "output/RenderHistorySection.h"
#include "output/RenderPlayerView.h"
#include "stories/CutListView.h"
#include "stories/ReelDetailContent.h"
#include "stories/ReelDetailView.h"
#include "stories/ReelModel.h"
#include "stories/ReelsStore.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

using namespace OutputTest;

namespace {

// Adds nothing to OutputFixture, so each test starts with the fixture's one story, "Bled", and no
// videos.
class RenderHistoryInEditorTest : public OutputFixture {};

// Renamed in the editor, the story's videos play under the new title, as they do from the stories list.
TEST_F(RenderHistoryInEditorTest, AVideoPlaysUnderTheStorysNewTitle)
{
    // One stamped video of that story, so the history should show exactly one row.
    addRender(u"r1"_s, u"2024-05-02T09:00:00Z"_s);
    const std::shared_ptr<ReelsStore> store = ReelsStore::make(client());
    runTask(store->load());
    // The store holds only the fixture's story, so the first summary is "Bled".
    ReelDetailView editor(store->summaries().first(), store, [] {}, u"‹ Stories"_s);
    editor.resize(900, 700);
    editor.show();
    ASSERT_TRUE(waitUntil([&] { return editor.state() == u"loaded"_s; }));
    auto* history = editor.findChild<RenderHistorySection*>();
    ASSERT_NE(history, nullptr);
    // The history fills after the editor loads, so its single row is awaited separately.
    ASSERT_TRUE(waitUntil([&] { return history->rows().size() == 1; }));

    QTest::mouseClick(static_cast<QAbstractButton*>(editor.findChild<CutListView*>()->renameButton()),
                      Qt::LeftButton);
    auto* rename = editor.content()->findChild<QDialog*>(u"renameDialog"_s);
    ASSERT_NE(rename, nullptr);
    rename->findChild<QLineEdit*>()->setText(u"Lake Bled at dawn"_s);
    // The dialog's buttons are picked by their text.
    for (QPushButton* button : rename->findChildren<QPushButton*>())
        if (button->text() == u"Save"_s)
            button->click();

    // The player opens only after the rename, so its title shows whether it reads the story's
    // current name.
    QTest::mouseClick(history->rows().first()->watchButton(), Qt::LeftButton);
    auto* player = history->findChild<RenderPlayerView*>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->windowTitle(), u"Video · Lake Bled at dawn"_s);
    player->reject();
    // Waits for the rename's save to finish before the test returns.
    ASSERT_TRUE(waitUntil([&] { return !editor.content()->model()->saving(); }));
}

} // namespace
