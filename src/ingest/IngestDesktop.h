#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;
class VolumeMonitor;

// What the import window asks of the desktop: the mounted volumes, the tool check, its file panels and the main
// window. Tests put in their own volumes and answer the panels ahead of time.
struct IngestDesktop {
    // Reports mounts and unmounts; the window reads its volumes for the cards.
    VolumeMonitor* volumes = nullptr;
    // The problem lines of the external tools, none when all are usable.
    std::function<QCoro::Task<QStringList>()> checkTools;
    // "Add Files…": the picked videos, none when cancelled.
    std::function<QCoro::Task<QStringList>(QWidget* parent)> pickFiles;
    // "Add Folder…": the picked folder.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)> pickFolder;
    // A folder panel opened at a card that cannot be read yet, with its message and confirming button.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString start, QString message, QString prompt)>
        cardPanel;
    // Brings the main window forward; false when there is none.
    std::function<bool()> showMainWindow;

    // The system's volume monitor, the real tool check, file dialogs and the captured main window.
    static IngestDesktop system();
};
