#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

bool writeScript(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/usr/bin/env bash\n" + text);
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// The setup script on a machine where another installation holds the package locks: it waits for them rather than
// stop, and the package it found half-installed meanwhile is installed after the wait. Package tools are stand-ins
// on the PATH; the script itself is the project's.
TEST(SetupScript, WaitsForThePackageLocksOfAnotherInstallation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath(u"tree/scripts"_s));
    ASSERT_TRUE(QDir(root).mkpath(u"bin"_s));
    ASSERT_TRUE(QFile::copy(TestSupport::sourceDir() + u"/scripts/setup"_s, root + u"/tree/scripts/setup"_s));
    ASSERT_TRUE(writeScript(root + u"/tree/scripts/fetch-exiftool"_s, "exit 0\n"));
    // Every package installed but one, caught mid-upgrade by the other installation.
    ASSERT_TRUE(writeScript(root + u"/bin/dpkg-query"_s, R"sh(for p in "${@:3}"; do
    if [ "$p" = ccache ]; then echo "$p half-configured"; else echo "$p installed"; fi
done
)sh"));
    // The lists' lock is held for the first try of "update"; "install" waits for its lock by the option it is given.
    ASSERT_TRUE(writeScript(root + u"/bin/apt-get"_s, R"sh(echo "$*" >> "$LOG"
if [[ " $* " == *" update "* ]] && [ ! -f "$LOG.updated" ]; then
    touch "$LOG.updated"
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    exit 100
fi
exit 0
)sh"));
    ASSERT_TRUE(writeScript(root + u"/bin/locale"_s, "printf 'C\\nde_DE.utf8\\nen_US.utf8\\n'\n"));
    ASSERT_TRUE(writeScript(root + u"/bin/npm"_s, "exit 0\n"));

    QProcess setup;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PATH"_s, root + u"/bin:"_s + env.value(u"PATH"_s));
    env.insert(u"LOG"_s, root + u"/apt.log"_s);
    setup.setProcessEnvironment(env);
    setup.setProcessChannelMode(QProcess::MergedChannels);
    setup.start(u"bash"_s, {root + u"/tree/scripts/setup"_s});
    ASSERT_TRUE(setup.waitForFinished(60'000));
    const QString output = QString::fromUtf8(setup.readAll());
    EXPECT_EQ(setup.exitCode(), 0) << output.toStdString();

    QFile log(root + u"/apt.log"_s);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList calls = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(calls.size(), 3) << calls.join(u" | "_s).toStdString();
    EXPECT_TRUE(calls[0].contains(u"update"_s) && calls[1].contains(u"update"_s));
    EXPECT_TRUE(calls[2].contains(u"install"_s) && calls[2].contains(u"ccache"_s));
    for (const QString& call : calls)
        EXPECT_TRUE(call.contains(u"DPkg::Lock::Timeout="_s)) << call.toStdString();
}

} // namespace
