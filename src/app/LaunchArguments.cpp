/*
 * Turns command-line arguments into URLs: an argument starting with a scheme and "://", or with
 * "file:", is parsed strictly as a URL; any other becomes a cleaned local path resolved against
 * the working folder.
 */
#include "app/LaunchArguments.h"

#include <QDir>
#include <QRegularExpression>

namespace LaunchArguments {

QList<QUrl> fileUrls(const QStringList& arguments, const QString& workingFolder)
{
    // "file:///…" or "https://…"; a relative path such as "take:2.mp4" stays a path.
    static const QRegularExpression uri(QStringLiteral("^([a-z][a-z0-9+.-]*://|file:)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QDir folder(workingFolder);
    QList<QUrl> urls;
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            continue;
        if (uri.match(argument).hasMatch()) {
            urls.append(QUrl(argument, QUrl::StrictMode));
            continue;
        }
        // E.g. "../a.mp4" with working folder "/home/u/x" gives "/home/u/x/../a.mp4", cleaned to
        // "/home/u/a.mp4".
        urls.append(QUrl::fromLocalFile(QDir::cleanPath(folder.absoluteFilePath(argument))));
    }
    return urls;
}

} // namespace LaunchArguments
