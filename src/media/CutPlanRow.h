#pragma once

#include "media/CutList.h"

#include <QString>
#include <optional>

// One clip of a local cut plan and its state, shown and updated by the cut window.
struct CutPlanRow {
    class Status {
    public:
        enum class Kind { cutting, failed, pending, missingSource, zeroDuration, existing, done };

        static Status cutting(double fraction) { return Status(Kind::cutting, fraction, {}); }
        static Status failed(QString message) { return Status(Kind::failed, 0, std::move(message)); }
        static Status pending() { return Status(Kind::pending); }
        static Status missingSource() { return Status(Kind::missingSource); }
        static Status zeroDuration() { return Status(Kind::zeroDuration); }
        static Status existing() { return Status(Kind::existing); }
        // A note says how the clip differs from its range (an original that ends sooner), empty when it does not.
        static Status done(QString note = {}) { return Status(Kind::done, 0, std::move(note)); }

        Kind kind() const { return m_kind; }
        double fraction() const { return m_fraction; }       // cutting only
        const QString& message() const { return m_message; } // failed: the reason; done: the note

        // Same case and equal payload: fractions as numbers, messages as text.
        bool operator==(const Status& other) const
        {
            return m_kind == other.m_kind && m_fraction == other.m_fraction && m_message == other.m_message;
        }

    private:
        explicit Status(Kind kind, double fraction = 0, QString message = {})
            : m_kind(kind), m_fraction(fraction), m_message(std::move(message))
        {
        }
        Kind m_kind;
        double m_fraction;
        QString m_message;
    };

    CutListItem item;
    std::optional<QString> sourceURL; // the original found for the item
    QString outURL;                   // where the cut clip is written
    Status status = Status::pending();

    qint64 id() const { return item.seq; }
};
