/*
 * Makes TLS test material with the openssl command-line tool, and runs Python helper scripts as
 * child processes whose output is read line by line. TestAuthority's constructor writes an
 * extensions file into its temporary folder, then makes a self-signed authority, then a server key
 * with its signing request, then signs that request with the authority. Each step runs only if the
 * one before it succeeded, and the first failure's message stays in m_error. issue() repeats the
 * request-and-sign steps for one more host name, or makes a self-signed certificate instead.
 * PeerProcess starts a script, learns its port from its first line, and gathers its standard
 * output through take(), which every reading method calls before it looks.
 */
#include "LoopbackPeers.h"

#include "TestPaths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

namespace TestSupport {

TestAuthority::TestAuthority()
{
    // QTemporaryDir is invalid when it could not create its folder; nothing else is tried then, so
    // ok() is false.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // This file reaches the final signing step through -extfile, so the server certificate carries
    // both DNS names, serverAuth usage and no CA rights.
    QFile extensions(m_dir.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName=DNS:localhost,DNS:library.test\nbasicConstraints=CA:FALSE\n"
                         "extendedKeyUsage=serverAuth\n") < 0) {
        m_error = extensions.errorString();
        return;
    }
    // Closed so that its contents are flushed before openssl reads the file.
    extensions.close();
    const QString ec = QStringLiteral("ec_paramgen_curve:P-256");
    // The three steps are chained with &&, so a failing step skips the rest. The authority gets
    // CA:TRUE and keyCertSign so that it can sign, and every certificate lasts two days.
    const bool made =
        openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), ec, QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=Altivarden Test Authority"), QStringLiteral("-addext"),
                 QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                 QStringLiteral("keyUsage=critical,keyCertSign"), QStringLiteral("-keyout"),
                 m_dir.filePath(QStringLiteral("ca.key")), QStringLiteral("-out"), authorityFile()}) &&
        openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"), ec,
                 QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                 QStringLiteral("-keyout"), keyFile(), QStringLiteral("-out"),
                 m_dir.filePath(QStringLiteral("server.csr"))}) &&
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                 m_dir.filePath(QStringLiteral("server.csr")), QStringLiteral("-CA"), authorityFile(),
                 QStringLiteral("-CAkey"), m_dir.filePath(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), extensions.fileName(),
                 QStringLiteral("-out"), certificateFile()});
    // openssl can exit with code 0 and still leave a file that QSslCertificate cannot read;
    // authority() is null then.
    if (made && authority().isNull())
        m_error = QStringLiteral("the authority's certificate does not read");
}

bool TestAuthority::openssl(const QStringList& arguments)
{
    QProcess process;
    // Standard input comes from the null device, so any read from it ends at once instead of
    // waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("openssl"), arguments);
    // A timeout after 60 seconds, a crash or a non-zero exit code all fail. The message names the
    // subcommand (the first argument, such as "req") with QProcess's error text and openssl's
    // standard error.
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error =
            QStringLiteral("openssl %1: %2 %3")
                .arg(arguments.first(), process.errorString(), QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

QString TestAuthority::issue(const QString& hostName, bool selfSigned)
{
    // The prefix keeps both kinds apart for one host: issue("other.test") writes
    // issued-other.test.pem and issued-other.test.key, while issue("other.test", true) writes
    // self-other.test.pem and its key.
    const QString base = m_dir.filePath((selfSigned ? QStringLiteral("self-") : QStringLiteral("issued-")) + hostName);
    const QString names = QStringLiteral("subjectAltName=DNS:") + hostName;
    const QString ec = QStringLiteral("ec_paramgen_curve:P-256");
    // Shared by both branches: a new unencrypted P-256 key, with the host as the common name.
    const QStringList request{QStringLiteral("-newkey"),         QStringLiteral("ec"),
                              QStringLiteral("-pkeyopt"),        ec,
                              QStringLiteral("-nodes"),          QStringLiteral("-subj"),
                              QStringLiteral("/CN=") + hostName, QStringLiteral("-keyout"),
                              base + QStringLiteral(".key")};
    bool made = false;
    if (selfSigned) {
        // req -x509 makes the certificate directly, and -addext puts the host name in it.
        made = openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-days"),
                                   QStringLiteral("2"), QStringLiteral("-addext"), names} +
                       request + QStringList{QStringLiteral("-out"), base + QStringLiteral(".pem")});
    } else {
        QFile extensions(base + QStringLiteral(".ext"));
        // When the extensions file cannot be written, an empty path comes back before openssl
        // runs.
        if (!extensions.open(QIODevice::WriteOnly) || extensions.write(names.toUtf8() + '\n') < 0)
            return {};
        extensions.close();
        // The request is made, then signed by the authority with the host name taken from the
        // extensions file.
        made = openssl(QStringList{QStringLiteral("req")} + request +
                       QStringList{QStringLiteral("-out"), base + QStringLiteral(".csr")}) &&
               openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        base + QStringLiteral(".csr"), QStringLiteral("-CA"), authorityFile(), QStringLiteral("-CAkey"),
                        m_dir.filePath(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"),
                        QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), extensions.fileName(),
                        QStringLiteral("-out"), base + QStringLiteral(".pem")});
    }
    return made ? base + QStringLiteral(".pem") : QString();
}

QSslCertificate TestAuthority::authority() const
{
    // fromPath gives a list; value(0) is a null certificate when the file is missing or does not
    // parse.
    return QSslCertificate::fromPath(authorityFile()).value(0);
}

PeerProcess::PeerProcess(const QString& script, const QStringList& arguments)
{
    m_process.setStandardInputFile(QProcess::nullDevice());
    // Standard error goes to the test's own output, so only standard output is gathered into
    // lines.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Nothing written into the source tree.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    // When python3 is not found on the PATH, the bare name is passed and QProcess resolves it
    // itself.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    m_process.start(python.isEmpty() ? QStringLiteral("python3") : python,
                    QStringList{sourceDir() + QStringLiteral("/tests/support/") + script} + arguments);
    // Up to 30 seconds. The result is empty when the script exits first or never prints the line;
    // m_port then stays 0, so started() is false.
    const QString first = waitForLine(QStringLiteral("listening on "), std::chrono::seconds(30));
    if (!first.isEmpty()) {
        // mid(13) skips the 13 characters of "listening on ". For example, "listening on 40123"
        // gives 40123, and a non-numeric rest gives 0.
        m_port = quint16(first.mid(13).toUInt());
        // Removed so that lines() holds only what came after it.
        m_lines.removeOne(first);
    }
}

PeerProcess::~PeerProcess()
{
    // The script is killed, then waited for up to five seconds so that it has ended before
    // m_process goes away.
    m_process.kill();
    m_process.waitForFinished(5000);
}

void PeerProcess::take()
{
    // m_pending holds a partial line across calls. For example, "ab\ncd" yields the line "ab" and
    // keeps "cd" until its newline arrives.
    m_pending += m_process.readAllStandardOutput();
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        m_lines.append(QString::fromUtf8(m_pending.left(end)));
        m_pending.remove(0, end + 1);
    }
}

QStringList PeerProcess::lines()
{
    take();
    return m_lines;
}

QStringList PeerProcess::linesStartingWith(const QString& prefix)
{
    QStringList found;
    // lines() drains new output first, so each call sees everything printed so far.
    for (const QString& line : lines()) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

QString PeerProcess::waitForLine(const QString& prefix, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    for (;;) {
        const QStringList found = linesStartingWith(prefix);
        if (!found.isEmpty())
            return found.first();
        // Lines are checked first, so a script's last words before exiting still count; a stopped
        // process cannot print more.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return {};
        // Waits at least 1 ms, since a negative value would make waitForReadyRead wait with no
        // limit.
        m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
    }
}

} // namespace TestSupport
