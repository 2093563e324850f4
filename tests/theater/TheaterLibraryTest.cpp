#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The library resolves every symbol it uses in the libraries it names itself (Qt's, the C++ runtime's): none in the
// program that opens it, which exports none of its own. What it needs of the program it is handed (TheaterHost).
TEST(TheaterLibrary, UsesNothingOfTheProgramByName)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral("-r"), QStringLiteral(ALTIVARDEN_THEATER_TEST_FILE)});
    ASSERT_TRUE(ldd.waitForFinished(60'000));
    const QString report = QString::fromLocal8Bit(ldd.readAllStandardOutput() + ldd.readAllStandardError());
    QStringList undefined;
    for (const QString& line : report.split(u'\n')) {
        if (line.contains(QStringLiteral("undefined symbol")))
            undefined.append(line.trimmed());
    }
    EXPECT_TRUE(undefined.isEmpty()) << undefined.join(u'\n').toStdString();
    EXPECT_EQ(ldd.exitCode(), 0) << report.toStdString();
}

} // namespace
