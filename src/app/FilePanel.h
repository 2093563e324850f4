#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QFileDialog;

// A file or folder panel shown window-modal and awaited through its signal, so no event loop runs inside
// another. The caller builds the panel (modes, texts, starting folder); these open it and take it down again.
namespace FilePanel {

// The chosen paths, none when cancelled or when the window went away meanwhile. With a purpose the folder of
// the first choice is remembered for it (see DialogFolders).
QCoro::Task<QStringList> run(QFileDialog* dialog, QString purpose = {});
// The first chosen path, none as above.
QCoro::Task<std::optional<QString>> runForOne(QFileDialog* dialog, QString purpose = {});

} // namespace FilePanel
