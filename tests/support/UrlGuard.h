#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace TestSupport {

// Takes the place of the desktop for the URLs the application asks it to open (web pages, folders in the
// file manager), so that no test starts a browser or a file manager. It only records them; `strays()` are the
// ones that would have left the machine (anything but a loopback address or a local file).
class UrlGuard : public QObject {
    Q_OBJECT
public:
    UrlGuard();
    ~UrlGuard() override;

    const QList<QUrl>& opened() const { return m_opened; }
    QList<QUrl> strays() const;

public Q_SLOTS:
    void open(const QUrl& url);

private:
    QList<QUrl> m_opened;
};

} // namespace TestSupport
