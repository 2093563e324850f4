#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// What the application was asked to open on its command line: paths, relative to `workingFolder` when they are
// not absolute, and URIs ("file:///…", as a desktop's file manager passes them). A URI of another scheme stays
// as it is, for the router to drop; nothing is checked against the disk here.
namespace LaunchArguments {
QList<QUrl> fileUrls(const QStringList& arguments, const QString& workingFolder);
}
