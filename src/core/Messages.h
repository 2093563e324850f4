#pragma once

#include <QString>

// Texts that layers which do not know each other show alike.
namespace Messages {

// What every screen shows when the library server answers 401.
inline QString notSignedIn()
{
    return QStringLiteral(u"You’re not signed in — your session may have expired. Please sign in again.");
}

// What every screen shows when the library server answers with any other refusing status.
inline QString serverReturned(int status)
{
    return QStringLiteral("Server returned %1.").arg(status);
}

} // namespace Messages
