/*
 * Tests the settings scene's import, export and appearance tabs against real files, a real ingest
 * queue and real file dialogs. Helpers write fake processed-flight folders into the queue's
 * pending folder. A stalled import service keeps a queue running without doing work. The tests
 * cover measuring the pending size, the Clear flow and its confirmation, Tab focus into pickers,
 * toggles that store at once, the output-folder picker and its effect on cut windows, and the
 * contrast of check and radio marks under each theme preference. Each test signs in through
 * SettingsFixture before building a scene.
 */
#include "Contrast.h"
#include "RealDialogs.h"
#include "Screenshots.h"
#include "SettingsTestSupport.h"
#include "app/DialogFolders.h"
#include "core/CancelToken.h"
#include "ingest/IngestQueue.h"
#include "output/CutFlowModel.h"
#include "output/CutWindowView.h"
#include "settings/PendingUploads.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QVBoxLayout>
#include <functional>
#include <tuple>

using namespace SettingsTest;

namespace {

// Makes the parent folders, then fills the file with the given number of 'x' bytes; a failed open
// returns from this helper only, and the test goes on.
void writeFile(const QString& path, qsizetype bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

// A processed flight as the pipeline leaves it, optionally marked uploaded.
void workFolder(const QString& id, bool uploaded = false)
{
    // Each work folder adds 1000 + 2500 = 3500 bytes to the pending total.
    writeFile(IngestQueue::workFolder(id) + u"/flight.json"_s, 1000);
    writeFile(IngestQueue::workFolder(id) + u"/proxy.mp4"_s, 2500);
    // The marker is empty, so an uploaded folder adds no bytes but is not restored as a ready row.
    if (uploaded)
        writeFile(IngestQueue::workFolder(id) + u'/' + IngestQueue::uploadedMarkName(), 0);
}

// An import that stays in its first step until it is stopped.
QCoro::Task<FlightUploader::ServerLibrary> slowLibrary(CancelToken cancel)
{
    // Whether the wait runs out or is cancelled, the task ends by throwing CancelledError, so the
    // import never gets past fetching the library.
    co_await sleepFor(std::chrono::seconds(30), cancel);
    throw CancelledError();
}

// Only fetchLibrary is replaced; every other service keeps its default.
IngestQueue::Services stalledImport()
{
    IngestQueue::Services s;
    s.fetchLibrary = slowLibrary;
    return s;
}

class SettingsTabsTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // Every test here needs a signed-in session, because the scene's services take it.
        signIn();
    }
    QPushButton* clearButton() const { return part<QPushButton>(u"clearPending"_s); }
};

TEST_F(SettingsTabsTest, PendingSizeIsMeasuredOnShowAndAMissingFolderIsMade)
{
    const QString pending = IngestQueue::pendingFolder();
    // Removed so the test can see that showing the tab creates the folder again.
    ASSERT_TRUE(QDir(pending).removeRecursively());
    showScene(1);
    EXPECT_TRUE(QFileInfo(pending).isDir());
    EXPECT_EQ(text(u"pendingSize"_s), u"Zero KB"_s);
    EXPECT_FALSE(clearButton()->isEnabled());

    workFolder(u"a"_s);
    writeFile(pending + u"/a/.hidden"_s, 40);
    // 1000 + 2500 from the work folder plus the 40-byte hidden file gives 3540.
    EXPECT_EQ(PendingUploads::measure(pending), 3540) << "folders add nothing; hidden files count";
    EXPECT_EQ(text(u"pendingSize"_s), u"Zero KB"_s) << "not measured while the tab stays shown";
    // Leaving the tab and coming back makes it measure again.
    scene->tabs()->setCurrentIndex(0);
    scene->tabs()->setCurrentIndex(1);
    EXPECT_EQ(scene->importTab()->pendingBytes(), 3540);
    // The 3540 bytes measured above read as 4 KB.
    EXPECT_EQ(text(u"pendingSize"_s), u"4 KB"_s);
    EXPECT_TRUE(clearButton()->isEnabled());
}

TEST_F(SettingsTabsTest, ClearAsksWithTheWaitingFlightsEmptiesTheFolderAndTheQueueDropsItsRows)
{
    workFolder(u"waiting1"_s);
    workFolder(u"waiting2"_s);
    workFolder(u"kept"_s, true);
    // Building the queue restores the two unmarked work folders as ready rows; the marked one is
    // left out.
    IngestQueue queue(stalledImport(), *defaults);
    ASSERT_EQ(queue.items().size(), 2) << "the two flights not yet uploaded come back as ready rows";
    showScene(1);
    // Lets the tab see the queue's rows and running state, which feed both the message and the
    // button.
    scene->importTab()->watchQueue(&queue);

    clearButton()->click();
    QMessageBox* box = scene->importTab()->confirmation();
    ASSERT_TRUE(box);
    // The count in the message is the number of ready rows, 2, not the 3 folders on disk.
    EXPECT_EQ(box->informativeText(), ImportTab::clearMessage(2));
    EXPECT_TRUE(box->informativeText().contains(u"2 flights that are not uploaded yet"_s));
    // Rejecting is the cancel path, so no file may be touched.
    box->reject();
    EXPECT_TRUE(QFileInfo::exists(IngestQueue::workFolder(u"waiting1"_s))) << "cancelling keeps everything";

    clearButton()->click();
    scene->importTab()->confirmation()->findChild<QPushButton*>(u"confirmClear"_s)->click();
    // Hidden entries are included, so nothing at all may be left behind.
    EXPECT_TRUE(QDir(IngestQueue::pendingFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_EQ(text(u"pendingSize"_s), u"Zero KB"_s);
    EXPECT_FALSE(clearButton()->isEnabled());
    EXPECT_TRUE(queue.items().isEmpty()) << "no ready row points at a removed folder";
    EXPECT_TRUE(ImportTab::clearMessage(1).contains(u"1 flight that is not uploaded yet"_s));
}

TEST_F(SettingsTabsTest, ClearIsNotOfferedWhileAnImportRuns)
{
    workFolder(u"ready"_s);
    IngestQueue queue(stalledImport(), *defaults);
    showScene(1);
    scene->importTab()->watchQueue(&queue);
    // Enabled while idle because the ready folder has bytes to clear.
    EXPECT_TRUE(clearButton()->isEnabled());
    // The stalled library fetch keeps the queue in its first step, so it stays running.
    queue.start();
    ASSERT_TRUE(queue.running());
    EXPECT_FALSE(clearButton()->isEnabled());
    // Stopping cancels the stalled sleep; busy holds until that task has thrown and unwound, and
    // only then does Clear come back.
    queue.stop();
    ASSERT_TRUE(waitUntil([&] { return !queue.busy(); }));
    EXPECT_TRUE(clearButton()->isEnabled());
}

// A picker is entered by Tab on its chosen row, named by its row's label; the folder button says what it is for.
TEST_F(SettingsTabsTest, TabEntersAPickerOnItsChosenRow)
{
    // Both pickers are set to a row other than their first, so landing on the first row would show
    // as a failure.
    defaults->set(u"themePref"_s, u"cockpit"_s);
    defaults->set(u"cut.fast"_s, true);
    for (const auto& [tab, chosen, label] :
         {std::tuple{3, u"theme-cockpit"_s, u"Theme"_s}, std::tuple{2, u"fastCut"_s, u"Default cut mode"_s}}) {
        SCOPED_TRACE(chosen.toStdString());
        SettingsScene& settings = showScene(tab);
        settings.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
        QWidget* bar = scene->tabs()->tabBar();
        // The tab bar holds focus first, so a single Tab moves into the current page.
        bar->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar, Qt::Key_Tab);
        // On the export tab the folder button comes before the cut-mode picker in Tab order, so
        // one more Tab is needed there.
        if (tab == 2) {
            EXPECT_EQ(QApplication::focusWidget(), part<QPushButton>(u"outputFolder"_s));
            EXPECT_EQ(part<QPushButton>(u"outputFolder"_s)->accessibleDescription(), u"Save cut clips to"_s);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), chosen) << "not the first, unchosen row";
        // The picker's group widget carries the row's label as its accessible name.
        EXPECT_EQ(QApplication::focusWidget()->parentWidget()->accessibleName(), label);
    }
}

TEST_F(SettingsTabsTest, TogglesAndPickersStoreAtOnce)
{
    showScene(1);
    // Nothing is stored yet, so this reads the default.
    EXPECT_TRUE(part<QCheckBox>(u"geocode"_s)->isChecked()) << "place names default on";
    part<QCheckBox>(u"geocode"_s)->click();
    part<QCheckBox>(u"keepProcessed"_s)->click();
    // The fallback is true, so false here can only come from the stored value.
    EXPECT_FALSE(defaults->boolean(u"ingest.geocode"_s, true));
    EXPECT_TRUE(defaults->boolean(u"ingest.keepProcessed"_s));

    EXPECT_TRUE(part<QRadioButton>(u"frameAccurate"_s)->isChecked());
    part<QRadioButton>(u"fastCut"_s)->click();
    EXPECT_TRUE(defaults->boolean(u"cut.fast"_s));

    QStringList rows;
    for (QRadioButton* radio : scene->appearanceTab()->findChildren<QRadioButton*>())
        rows << radio->text();
    // The visible captions differ from the stored values checked below.
    EXPECT_EQ(rows, (QStringList{u"System"_s, u"Dark"_s, u"Light"_s}));
    part<QRadioButton>(u"theme-cockpit"_s)->click();
    EXPECT_EQ(defaults->string(u"themePref"_s), u"cockpit"_s);
    // The theme manager follows the stored preference at once, not only after a restart.
    EXPECT_EQ(themes->pref(), ThemePref::cockpit);
    part<QRadioButton>(u"theme-field"_s)->click();
    EXPECT_EQ(defaults->string(u"themePref"_s), u"field"_s);
    part<QCheckBox>(u"hqPlayback"_s)->click();
    part<QCheckBox>(u"metricUnits"_s)->click();
    EXPECT_TRUE(defaults->boolean(u"hqPlayback"_s));
    EXPECT_TRUE(defaults->boolean(u"metricUnits"_s));
    EXPECT_TRUE(units->metric());
}

// The pilot answers the real folder panel each way it offers; a cut window made afterwards saves there, and one open
// since before follows the choice when brought forward and when the cut starts.
TEST_F(SettingsTabsTest, TheChosenOutputFolderIsStoredNamedAndUsedByTheCutWindow)
{
    const QString parent = dir.filePath(u"Footage"_s);
    // One way of answering the folder panel: its trace name, the folder it picks, and the steps
    // that drive the panel.
    struct Way {
        const char* name;
        QString folder;
        std::function<void(QFileDialog*, const QString&)> answer;
    };
    const QList<Way> ways{
        {"path typed, then Return", parent + u"/Clips Out"_s,
         [](QFileDialog* panel, const QString& folder) {
             auto* name = panel->findChild<QLineEdit*>(u"fileNameEdit"_s);
             // Inside the lambda, a failed assert returns from the lambda only.
             ASSERT_TRUE(name);
             name->setFocus();
             name->setText(folder);
             RealDialogs::pressReturn(panel);
         }},
        {"path typed, then Choose", parent + u"/Reels"_s,
         [](QFileDialog* panel, const QString& folder) { EXPECT_TRUE(RealDialogs::acceptPath(panel, folder)); }},
        {"inside the folder, then Choose", parent + u"/Inside"_s,
         [](QFileDialog* panel, const QString& folder) {
             panel->setDirectory(folder);
             EXPECT_TRUE(RealDialogs::click(panel, u"Choose"_s));
         }},
    };
    // The folders must exist before the panel can choose them.
    for (const Way& way : ways)
        ASSERT_TRUE(QDir().mkpath(way.folder));
    // A later check asserts that this key is gone once a new folder is chosen.
    defaults->set(u"cut.outputRoot"_s, u"/old/place"_s); // an older path string under the key itself

    // Built before any choice, so it shows how an already open cut window takes up later changes.
    CutFlowModel openBefore(session->client(), *defaults, {});
    // Inside a window of its own, as the application shows it.
    QWidget cutWindowFrame;
    // Parented to the frame, which owns and deletes it.
    auto* cutViewInside = new CutWindowView(&openBefore, &cutWindowFrame);
    (new QVBoxLayout(&cutWindowFrame))->addWidget(cutViewInside);
    CutWindowView& cutView = *cutViewInside;
    cutWindowFrame.show();
    showScene(2);
    auto* button = part<QPushButton>(u"outputFolder"_s);
    // The first opening starts at the default videos folder; each later one starts at the folder
    // chosen just before.
    QString expectedStart = DialogFolders::videosFolder();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        QTest::mouseClick(button, Qt::LeftButton);
        QFileDialog* panel = RealDialogs::waitForFileDialog();
        ASSERT_TRUE(panel);
        EXPECT_EQ(QDir(RealDialogs::shownFolder(panel)), QDir(expectedStart)) << "opens at the folder chosen last";
        way.answer(panel, way.folder);
        ASSERT_TRUE(RealDialogs::waitUntilGone<QFileDialog>());
        // The answer is handled after the panel closes, so the label is waited for.
        ASSERT_TRUE(waitUntil([&] { return button->text() == QFileInfo(way.folder).fileName(); }));
        EXPECT_EQ(defaults->string(u"cut.outputRoot.path"_s), way.folder);
        EXPECT_FALSE(defaults->contains(u"cut.outputRoot"_s));
        // A model made after the choice reads the new path straight from the stored settings.
        CutFlowModel cutWindow(session->client(), *defaults, {});
        EXPECT_EQ(cutWindow.outputRoot(), way.folder);
        // Bringing the older cut window forward is what makes its model and button take up the new
        // folder.
        cutWindowFrame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&cutWindowFrame));
        EXPECT_EQ(openBefore.outputRoot(), way.folder);
        EXPECT_EQ(cutView.findChild<QPushButton*>(u"saveToButton"_s)->text(), QFileInfo(way.folder).fileName());
        // Settings is made active again so the next click reaches the folder button.
        scene->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(scene.get()));
        expectedStart = way.folder;
    }

    // Cancelled: nothing changes.
    QTest::mouseClick(button, Qt::LeftButton);
    QFileDialog* panel = RealDialogs::waitForFileDialog();
    ASSERT_TRUE(panel);
    RealDialogs::pressEscape(panel);
    ASSERT_TRUE(RealDialogs::waitUntilGone<QFileDialog>());
    EXPECT_EQ(button->text(), u"Inside"_s);
    EXPECT_EQ(defaults->string(u"cut.outputRoot.path"_s), parent + u"/Inside"_s);

    // After a restart the button names it again.
    scene.reset();
    showScene(2);
    EXPECT_EQ(part<QPushButton>(u"outputFolder"_s)->text(), u"Inside"_s);
    for (const Theme* theme : {&Theme::light(), &Theme::dark()})
        TestSupport::saveScreenshot(u"settings"_s, u"export-chosen"_s, *scene, *theme, QSize(480, 520));
}

TEST_F(SettingsTabsTest, WithNoFolderChosenTheButtonReadsTheDefault)
{
    showScene(2);
    const QString title = part<QPushButton>(u"outputFolder"_s)->text();
    EXPECT_EQ(title, ExportTab::defaultFolderTitle());
    // With nothing chosen, the button shows the default folder, which ends in the Altivarden
    // folder name.
    EXPECT_TRUE(title.endsWith(u"/Altivarden"_s));
    EXPECT_FALSE(defaults->contains(u"cut.outputRoot.path"_s));
}

} // namespace

namespace {

// The radio buttons and check boxes of every tab stand off the window they lie on, checked or not, whatever theme
// the pilot picked: Settings keeps its own (dark) palette, and its marks must still read on it.
TEST_F(SettingsTabsTest, EveryRadioAndCheckMarkStandsOffTheWindowInEveryThemePreference)
{
    // Each preference gets a scene of its own, because the theme is read when the scene is built.
    for (const char16_t* pref : {u"system", u"cockpit", u"field"}) {
        SCOPED_TRACE(QString::fromUtf16(pref).toStdString());
        defaults->set(u"themePref"_s, QString::fromUtf16(pref));
        showScene(1);
        // Tab 0 is skipped; every later tab is checked.
        for (int tab = 1; tab < scene->tabs()->count(); ++tab) {
            scene->tabs()->setCurrentIndex(tab);
            QWidget* page = scene->tabs()->currentWidget();
            QList<QAbstractButton*> marks;
            for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
                if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
                    marks << button;
            for (QAbstractButton* button : std::as_const(marks)) {
                SCOPED_TRACE(button->objectName().toStdString());
                for (const bool checked : {false, true}) {
                    // Toggled without a click: nothing is stored.
                    const QSignalBlocker quiet(button);
                    button->setChecked(checked);
                    QStyleOptionButton option;
                    option.initFrom(button);
                    const bool radio = qobject_cast<QRadioButton*>(button);
                    // The indicator rect is in logical pixels, but the grab is in device pixels.
                    const QRect indicator = button->style()->subElementRect(
                        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
                    const QImage picture = button->grab().toImage();
                    const qreal scale = picture.devicePixelRatio();
                    // Scaled by the grab's pixel ratio; at a ratio of 2, a 16x16 indicator at
                    // (0,2) becomes 32x32 at (0,4).
                    const QRect area(indicator.topLeft() * scale, indicator.size() * scale);
                    const QColor window = Theme::of(button).screenBg;
                    // At least one pixel in the mark must reach a contrast ratio of 3 against the
                    // window colour.
                    EXPECT_GE(TestSupport::strongestContrast(picture, area, window), 3.0) << "checked " << checked;
                }
            }
        }
    }
}

} // namespace
