#include "app/FilePanel.h"

#include "app/DialogFolders.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace FilePanel {

QCoro::Task<QStringList> run(QFileDialog* dialog, QString purpose)
{
    QPointer<QFileDialog> guard(dialog);
    // The desktop's own panel would keep the desktop's appearance; this one takes its window's palette.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (!dialog->parentWidget() && QApplication::activeWindow())
        dialog->setParent(QApplication::activeWindow(), dialog->windowFlags());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    // Deleted here, not on close: a panel deleted on close is gone before the queued resumption of this
    // coroutine arrives, and its answer with it.
    const std::optional<int> result = co_await qCoro(dialog, &QDialog::finished);
    if (!guard)
        co_return QStringList();
    const QStringList picked = result && *result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    if (!purpose.isEmpty() && !picked.isEmpty())
        DialogFolders::remember(purpose, picked.constFirst());
    co_return picked;
}

QCoro::Task<std::optional<QString>> runForOne(QFileDialog* dialog, QString purpose)
{
    const QStringList picked = co_await run(dialog, std::move(purpose));
    if (picked.isEmpty())
        co_return std::nullopt;
    co_return picked.constFirst();
}

} // namespace FilePanel
