#pragma once

#include "ScriptedServer.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <initializer_list>

class LibraryFolder;

// The stand-in answers through the scripted server's request and answer records, so that a test can put
// scripted faults on top of it.
using Request = ScriptedHttp::ScriptedServer::Request;
using Answer = ScriptedHttp::ScriptedServer::Answer;

// One request's method and path, split into percent-decoded segments.
struct Route {
    QString method;
    QStringList segments;
    QUrlQuery query;
    // False when a segment is not a name (LibraryFolder::isName) once decoded: such a path never names
    // anything inside the library folder. HEAD is routed as GET.
    bool safe = true;
    bool head = false; // a HEAD: the answer is looked at, not used (a view is not counted)
    // A segment whose bytes are not UTF-8: decoded, it would read the same as others, so it names nothing.
    bool undecodable = false;

    static Route of(const Request& request);

    // Matches the segments against a pattern in which "*" stands for any one segment; the segments at the
    // stars go to `captured`.
    bool is(const char* verb, std::initializer_list<const char*> pattern, QStringList* captured = nullptr) const;
};

// The client a request counts as wherever something is bounded per client. Every loopback address is one client,
// this computer: any program on it may send from any address of 127.0.0.0/8.
QString clientOf(const Request& request);

namespace Reply {

Answer json(const QJsonObject& object, int status = 200);
// {"detail": text}, the form every refusal takes.
Answer error(int status, const QString& detail);
Answer notFound();
// A write that failed: 507 when the disk is full (LibraryFolder::outOfSpace()), else 500; `detail` says what
// was not stored.
Answer notStored(const QString& detail);
// 400 for an identifier that cannot name a file.
Answer badId(const QString& id);
Answer html(const QString& page, int status = 200);
// Streams a file of the library with Range support; 404 when it is not a regular file, or when its real path
// (a link followed) lies outside the library.
Answer file(const LibraryFolder& folder, const QString& path);
QString contentType(const QString& fileName);
// Text for HTML pages.
QString escaped(const QString& text);

} // namespace Reply
