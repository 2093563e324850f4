#include "ingest/IngestDesktop.h"

#include "app/DialogFolders.h"
#include "app/MainWindowCapture.h"
#include "ingest/CardScanner.h"
#include "media/ToolLocator.h"
#include "platform/VolumeMonitor.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// A window-modal panel awaited through its signal, so no event loop runs inside another. Returns the chosen
// paths, none when cancelled or when the window went away meanwhile. With a purpose it opens in the folder last
// chosen for it (else `fallback`, else home) and remembers the new choice.
QCoro::Task<QStringList> runPanel(QFileDialog* dialog, QString purpose = {}, QString fallback = {})
{
    if (!purpose.isEmpty())
        dialog->setDirectory(DialogFolders::start(purpose, fallback));
    QPointer<QFileDialog> guard(dialog);
    // Deleted here, not on close: a dialog deleted on close would be gone before the queued resumption of this
    // coroutine arrives, and the panel's answer would never come.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const std::optional<int> result = co_await qCoro(dialog, &QDialog::finished);
    if (!guard)
        co_return QStringList();
    const QStringList picked = result && *result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    if (!purpose.isEmpty() && !picked.isEmpty())
        DialogFolders::remember(purpose, picked.constFirst());
    co_return picked;
}

QCoro::Task<std::optional<QString>> firstOf(QCoro::Task<QStringList> panel)
{
    const QStringList picked = co_await std::move(panel);
    if (picked.isEmpty())
        co_return std::nullopt;
    co_return picked.constFirst();
}

} // namespace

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
        return runPanel(dialog, u"ingest.addFiles"_s);
    };
    desktop.pickFolder = [](QWidget* parent) {
        auto* dialog = new QFileDialog(parent, u"Pick a DCIM folder holding .LRF / .MP4+.SRT flights"_s);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        // A card in the reader is the likeliest place the first time.
        const QStringList cards = CardScanner::cardVolumes(VolumeMonitor::shared().volumes());
        return firstOf(runPanel(dialog, u"ingest.addFolder"_s, cards.isEmpty() ? QString() : cards.constFirst()));
    };
    desktop.cardPanel = [](QWidget* parent, QString start, QString message, QString prompt) {
        auto* dialog = new QFileDialog(parent, message, start);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, prompt);
        return firstOf(runPanel(dialog));
    };
    desktop.showMainWindow = [] { return MainWindowCapture::bringForward(); };
    return desktop;
}
