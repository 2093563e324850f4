/*
 * Connects the ingest flow to the real desktop: system() fills an IngestDesktop with the shared
 * volume monitor, the tool check, file and folder pickers, a card-access panel and the main-window
 * raiser. Each picker builds a QFileDialog and hands it to FilePanel to run. The files and folder
 * pickers pass the same purpose string to DialogFolders::start and FilePanel.
 */
#include "ingest/IngestDesktop.h"

#include "app/DialogFolders.h"
#include "app/FilePanel.h"
#include "app/MainWindowCapture.h"
#include "ingest/CardScanner.h"
#include "media/ToolLocator.h"
#include "platform/VolumeMonitor.h"

#include <QFileDialog>

using namespace Qt::StringLiterals;

IngestDesktop IngestDesktop::system()
{
    IngestDesktop desktop;
    desktop.volumes = &VolumeMonitor::shared();
    desktop.checkTools = [] { return ToolLocator::checkTools(); };
    desktop.pickFiles = [](QWidget* parent) {
        auto* dialog = new QFileDialog(parent, u"Pick videos: .LRF, or .MP4 / .MOV with their .SRT beside them"_s);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        // Name filters match case by case here, so both spellings are listed.
        dialog->setNameFilter(u"Videos (*.lrf *.LRF *.mp4 *.MP4 *.mov *.MOV)"_s);
        const QString purpose = u"ingest.addFiles"_s;
        dialog->setDirectory(DialogFolders::start(purpose));
        return FilePanel::run(dialog, purpose);
    };
    desktop.pickFolder = [](QWidget* parent) {
        auto* dialog = new QFileDialog(parent, u"Pick a DCIM folder holding .LRF / .MP4+.SRT flights"_s);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        // A card in the reader is the likeliest place the first time.
        const QStringList cards = CardScanner::cardVolumes(VolumeMonitor::shared().volumes());
        const QString purpose = u"ingest.addFolder"_s;
        // With no card mounted, an empty suggestion goes to DialogFolders::start.
        dialog->setDirectory(DialogFolders::start(purpose, cards.isEmpty() ? QString() : cards.constFirst()));
        return FilePanel::runForOne(dialog, purpose);
    };
    desktop.cardPanel = [](QWidget* parent, QString start, QString message, QString prompt) {
        auto* dialog = new QFileDialog(parent, message, start);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, prompt);
        // The card panel passes no purpose, so it opens at the start folder its caller gives.
        return FilePanel::runForOne(dialog);
    };
    desktop.showMainWindow = [] { return MainWindowCapture::bringForward(); };
    return desktop;
}
