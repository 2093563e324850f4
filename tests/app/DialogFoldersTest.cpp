/*
 * Checks DialogFolders, which chooses the folder a file dialog opens in for each purpose key and
 * remembers the last choice in Defaults, and checks the RealDialogs helpers that drive real Qt
 * dialogs in tests. start tries the remembered folder for the purpose, then the given fallback,
 * then the home folder, using each only if it exists.
 */
#include "app/DialogFolders.h"
#include "core/Defaults.h"

#include "RealDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(DialogFolders, StartsInTheLastFolderForThePurposeElseTheFallbackElseHome)
{
    QTemporaryDir dir;
    // The settings file sits in the temporary folder, so nothing persists after the test.
    Defaults defaults(dir.filePath(u"Altivarden.conf"_s));
    const QString card = dir.filePath(u"card"_s);
    const QString saves = dir.filePath(u"saves"_s);
    ASSERT_TRUE(QDir().mkpath(card) && QDir().mkpath(saves));

    EXPECT_EQ(DialogFolders::start(defaults, u"ingest.addFolder"_s, card), card);
    // A fallback that does not exist gives home, and so does an empty one.
    EXPECT_EQ(DialogFolders::start(defaults, u"ingest.addFolder"_s, dir.filePath(u"gone"_s)), QDir::homePath());
    EXPECT_EQ(DialogFolders::start(defaults, u"ingest.addFolder"_s, QString()), QDir::homePath());

    // A chosen file remembers its folder; a chosen folder itself; each purpose its own.
    DialogFolders::remember(defaults, u"output.save"_s, saves + u"/story.mp4"_s);
    DialogFolders::remember(defaults, u"ingest.addFolder"_s, card);
    EXPECT_EQ(DialogFolders::start(defaults, u"output.save"_s, card), saves);
    EXPECT_EQ(DialogFolders::start(defaults, u"ingest.addFolder"_s, saves), card);

    // A remembered folder that has gone since falls back.
    ASSERT_TRUE(QDir(saves).removeRecursively());
    // Once the remembered folder is deleted, the fallback is used instead.
    EXPECT_EQ(DialogFolders::start(defaults, u"output.save"_s, card), card);
}

// The test helpers drive the real dialogs: a save dialog answered by typing a path, a message box by its button.
TEST(RealDialogs, AnswerARealSaveDialogAndMessageBox)
{
    QTemporaryDir dir;
    QFileDialog dialog(nullptr, u"Save"_s, dir.path());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A non-native dialog has Qt widgets that the helpers can find and type into.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QString chosen;
    QObject::connect(&dialog, &QFileDialog::fileSelected, [&chosen](const QString& file) { chosen = file; });
    // open() does not block, which leaves the test free to drive the dialog.
    dialog.open();

    QFileDialog* found = RealDialogs::waitForFileDialog();
    ASSERT_EQ(found, &dialog);
    // The helper reports the shown folder as an absolute path.
    EXPECT_EQ(RealDialogs::shownFolder(found), QDir(dir.path()).absolutePath());
    // The typed path is accepted and delivered through fileSelected.
    ASSERT_TRUE(RealDialogs::acceptPath(found, dir.filePath(u"copy.mp4"_s)));
    EXPECT_TRUE(RealDialogs::waitUntilGone<QFileDialog>());
    EXPECT_EQ(chosen, dir.filePath(u"copy.mp4"_s));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // A folder chooser takes a typed folder.
    const QString card = dir.filePath(u"card"_s);
    ASSERT_TRUE(QDir().mkpath(card));
    QFileDialog folders(nullptr, u"Add Folder"_s, QDir::homePath());
    folders.setFileMode(QFileDialog::Directory);
    folders.setOption(QFileDialog::DontUseNativeDialog);
    folders.open();
    ASSERT_TRUE(RealDialogs::acceptPath(RealDialogs::waitForFileDialog(), card));
    EXPECT_TRUE(RealDialogs::waitUntilGone<QFileDialog>());
    // In directory mode a typed folder is accepted as the selection.
    EXPECT_EQ(folders.selectedFiles(), QStringList{card});

    QMessageBox box(QMessageBox::NoIcon, u"Delete this flight?"_s, u"Delete this flight?"_s);
    QPushButton* remove = box.addButton(u"Delete Flight"_s, QMessageBox::DestructiveRole);
    box.addButton(u"Cancel"_s, QMessageBox::RejectRole);
    box.open();
    QMessageBox* shown = RealDialogs::waitForMessageBox();
    ASSERT_EQ(shown, &box);
    QStringList texts = RealDialogs::buttonTexts(shown);
    // Sorted, because button order can follow the platform style.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{u"Cancel"_s, u"Delete Flight"_s}));
    // click returns false for a label that no button has.
    EXPECT_FALSE(RealDialogs::click(shown, u"Keep"_s));
    ASSERT_TRUE(RealDialogs::click(shown, u"Delete Flight"_s));
    EXPECT_TRUE(RealDialogs::waitUntilGone<QMessageBox>());
    EXPECT_EQ(box.clickedButton(), remove);
}

} // namespace
