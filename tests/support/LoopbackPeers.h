#pragma once

#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>

namespace TestSupport {

// A certificate authority made for one test with openssl, and a server certificate it signed for "localhost" and
// "library.test" (a name only the test proxy resolves). Not for 127.0.0.1: a test reaches the server by that
// address when it wants a name the certificate does not hold.
class TestAuthority {
public:
    TestAuthority();

    // False when openssl could not make the files (the reason is in error()).
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    QString authorityFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString certificateFile() const { return m_dir.filePath(QStringLiteral("server.pem")); }
    QString keyFile() const { return m_dir.filePath(QStringLiteral("server.key")); }
    QSslCertificate authority() const;
    // Another server certificate, for `hostName` alone: signed by this authority, or by itself. Returns its file;
    // its key is the same path with ".key" in place of ".pem". Empty when openssl failed (see error()).
    QString issue(const QString& hostName, bool selfSigned = false);

private:
    bool openssl(const QStringList& arguments);

    QTemporaryDir m_dir;
    QString m_error;
};

// One of the Python helpers of tests/support ("upload-peer.py", "proxy-peer.py") run on 127.0.0.1: started by the
// constructor, its port read from its "listening on PORT" line, every later line of its output kept. Stopped when
// it goes away.
class PeerProcess {
public:
    PeerProcess(const QString& script, const QStringList& arguments);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // The lines it printed after the first, up to now.
    QStringList lines();
    // Waits for a line that starts with `prefix` and returns it; empty when none came within `limit`.
    QString waitForLine(const QString& prefix, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The lines that start with `prefix`, up to now.
    QStringList linesStartingWith(const QString& prefix);

private:
    void take();

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    quint16 m_port = 0;
};

} // namespace TestSupport
