#pragma once

#include <QList>
#include <QString>
#include <optional>

// What the clip cutter reads of a story's cut list: the story's names for files and, per entry, the original it
// comes from, its in and out points and the file name of the cut clip. The library's cut-list records carry the
// same fields; the cut window copies them in, so media needs nothing from the library.
struct CutListItem {
    qint64 seq = 0;
    std::optional<QString> source; // file name of the full-resolution recording
    std::optional<double> start;   // in point, seconds into that recording
    std::optional<double> end;     // out point
    QString label;
    QString output; // file name for the cut clip; empty for the generated one

    bool operator==(const CutListItem&) const = default;
};

struct CutList {
    QString id;
    std::optional<QString> slug;
    QList<CutListItem> items;
};
