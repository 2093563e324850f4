#pragma once

// The desktop's opener as a test sets it: an `xdg-open` on PATH that notes each address it is given and ends with
// a chosen status, or no opener at all. Nothing else is on PATH meanwhile, so no real browser, mail program or file
// manager is ever started. Header-only.

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace TestSupport {

class FakeOpener {
public:
    // `status`: how the opener ends (3 is what xdg-open says when nothing took the address); none: no opener.
    // `pause`: seconds it takes first, as a slow desktop does.
    explicit FakeOpener(std::optional<int> status, int pause = 0)
        : m_savedPath(qgetenv("PATH")), m_savedBrowser(qgetenv("BROWSER"))
    {
        if (status) {
            QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
            script.open(QIODevice::WriteOnly);
            script.write(QStringLiteral("#!/bin/sh\n"
                                        "/bin/sleep %1\n"
                                        "printf '%s\\n' \"$*\" >> '%2'\n"
                                        "exit %3\n")
                             .arg(pause)
                             .arg(m_dir.filePath(QStringLiteral("given")))
                             .arg(*status)
                             .toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", m_dir.path().toUtf8());
        qunsetenv("BROWSER");
    }
    ~FakeOpener()
    {
        qputenv("PATH", m_savedPath);
        if (!m_savedBrowser.isEmpty())
            qputenv("BROWSER", m_savedBrowser);
    }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // The arguments each run was given, one line per run, once it has noted them.
    QStringList given() const
    {
        QFile file(m_dir.filePath(QStringLiteral("given")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedPath;
    QByteArray m_savedBrowser;
};

} // namespace TestSupport
