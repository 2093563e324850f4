#pragma once

#include <QByteArray>
#include <QLocale>
#include <QtGlobal>
#include <ctime>

namespace OutputTest {

// Pins the time zone and the locale for the labels that show a date, and puts both back afterwards.
class PinnedClock {
public:
    explicit PinnedClock(const QByteArray& zone = "UTC",
                         const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates))
        : m_hadZone(qEnvironmentVariableIsSet("TZ")), m_zone(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
        QLocale::setDefault(locale);
    }
    ~PinnedClock()
    {
        if (m_hadZone)
            qputenv("TZ", m_zone);
        else
            qunsetenv("TZ");
        tzset();
        QLocale::setDefault(m_locale);
    }
    PinnedClock(const PinnedClock&) = delete;
    PinnedClock& operator=(const PinnedClock&) = delete;

private:
    bool m_hadZone;
    QByteArray m_zone;
    QLocale m_locale;
};

} // namespace OutputTest
