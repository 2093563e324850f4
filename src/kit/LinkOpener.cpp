#include "kit/LinkOpener.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace LinkOpener {
namespace {

const QString offerName = u"linkNotOpened"_s;

// One run of the opener for one address; says once how it ended. Whoever listens deletes it after that, since a
// queued listener must still find it.
class OpenerRun : public QObject {
    Q_OBJECT
public:
    explicit OpenerRun(QUrl url) : QObject(qApp), m_url(std::move(url)) {}

    void begin()
    {
        const QString program = QStandardPaths::findExecutable(u"xdg-open"_s);
        if (program.isEmpty()) {
            // Nothing better to ask: Qt then tries the browser variables and the programs it knows.
            finish(QDesktopServices::openUrl(m_url));
            return;
        }
        m_process = new QProcess(this);
        // What the opener says ("no method available") belongs in the application's own log.
        m_process->setProcessChannelMode(QProcess::ForwardedChannels);
        m_process->setStandardInputFile(QProcess::nullDevice());
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                finish(false);
        });
        connect(m_process, &QProcess::finished, this,
                [this](int code, QProcess::ExitStatus status) { finish(status == QProcess::NormalExit && code == 0); });
        // One argument, never through a shell: a local file as its path, anything else as the encoded address.
        m_process->start(program, {m_url.isLocalFile() ? m_url.toLocalFile() : m_url.toString(QUrl::FullyEncoded)});
    }

Q_SIGNALS:
    void ended(bool opened);

private:
    void finish(bool opened)
    {
        if (m_ended)
            return;
        m_ended = true;
        Q_EMIT ended(opened);
    }

    QUrl m_url;
    QProcess* m_process = nullptr;
    bool m_ended = false;
};

QString addressText(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

void showOffer(QWidget* parent, const QUrl& url, const Offer& offer)
{
    const QString copied = offer.copied.isEmpty() ? addressText(url) : offer.copied;
    auto* box = new QMessageBox(QMessageBox::Information, offer.title, offer.message, QMessageBox::NoButton, parent);
    box->setObjectName(offerName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setInformativeText(copied);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton* copy = box->addButton(offer.copyButton, QMessageBox::AcceptRole);
    copy->setObjectName(u"copyLink"_s);
    box->addButton(QMessageBox::Close);
    box->setDefaultButton(copy);
    // Read in the handler: the box is gone once it has finished.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [copy, copied](QAbstractButton* clicked) {
        if (clicked == copy)
            QGuiApplication::clipboard()->setText(copied);
    });
    // What follows the copy comes once the box has closed: a toast under a box still showing is not heard.
    QObject::connect(box, &QMessageBox::finished, box, [box, copy, afterCopy = offer.afterCopy] {
        if (afterCopy && box->clickedButton() == copy)
            afterCopy();
    });
    box->open();
}

} // namespace

void open(const QUrl& url, QObject* context, std::function<void(bool opened)> done)
{
    auto* run = new OpenerRun(url);
    QObject::connect(run, &OpenerRun::ended, context, [done = std::move(done)](bool opened) { done(opened); });
    QObject::connect(run, &OpenerRun::ended, run, &QObject::deleteLater);
    run->begin();
}

QCoro::Task<bool> opened(QUrl url)
{
    auto* run = new OpenerRun(std::move(url));
    // Begun once the task waits for its end, so that an answer at once is not missed.
    QMetaObject::invokeMethod(run, &OpenerRun::begin, Qt::QueuedConnection);
    const bool result = co_await qCoro(run, &OpenerRun::ended);
    run->deleteLater();
    co_return result;
}

void openOrOffer(QWidget* parent, const QUrl& url, Offer offer)
{
    QPointer<QWidget> owner(parent);
    QObject* context = parent ? static_cast<QObject*>(parent) : qApp;
    open(url, context, [owner, hadParent = parent != nullptr, url, offer = std::move(offer)](bool opened) {
        if (opened || (hadParent && !owner) || offerShowing(owner))
            return;
        showOffer(owner, url, offer);
    });
}

void offer(QWidget* parent, const QUrl& url, Offer offer)
{
    if (!offerShowing(parent))
        showOffer(parent, url, offer);
}

QMessageBox* offerShowing(QWidget* parent)
{
    const QList<QMessageBox*> boxes =
        parent ? parent->findChildren<QMessageBox*>(offerName, Qt::FindDirectChildrenOnly) : QList<QMessageBox*>();
    for (QMessageBox* box : boxes)
        if (box->isVisible())
            return box;
    return nullptr;
}

} // namespace LinkOpener

#include "LinkOpener.moc"
