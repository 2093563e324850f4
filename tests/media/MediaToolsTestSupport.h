#pragma once

#include "VideoFixtures.h"

#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <QString>
#include <clocale>
#include <map>
#include <optional>
#include <ostream>
#include <string>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace MediaToolsTest {

// Sets or unsets environment variables for one test and puts the old values back afterwards.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

    void set(const char* name, const QString& value)
    {
        save(name);
        qputenv(name, value.toLocal8Bit());
    }
    void unset(const char* name)
    {
        save(name);
        qunsetenv(name);
    }

private:
    void save(const char* name)
    {
        if (m_saved.count(name))
            return;
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// Switches the C library's numbers and Qt's default locale to German (a comma as the decimal separator) for
// one test, to prove that what the tools see and what is read from them never follows the user's locale.
class CommaLocale {
public:
    CommaLocale() : m_old(std::setlocale(LC_ALL, nullptr)), m_oldQt(QLocale())
    {
        m_ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, m_old.c_str());
        QLocale::setDefault(m_oldQt);
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool active() const { return m_ok; }

private:
    std::string m_old;
    QLocale m_oldQt;
    bool m_ok = false;
};

// A small generated video's recipe; callers change the fields they need.
inline TestSupport::VideoSpec videoSpec(int width, int height, double duration)
{
    TestSupport::VideoSpec spec;
    spec.width = width;
    spec.height = height;
    spec.duration = duration;
    return spec;
}

// Writes an executable script (its first line names the interpreter) and returns its path.
inline QString writeScript(const QString& path, const QByteArray& text, bool executable = true)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(text);
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (executable)
        permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    file.setPermissions(permissions);
    return path;
}

} // namespace MediaToolsTest
