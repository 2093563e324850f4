#pragma once

#include "core/SerialLane.h"

#include <QHash>
#include <QString>
#include <memory>

// One lane per key, made when first asked for. Idle lanes nobody holds are dropped as others are asked for; a lane
// with a turn outstanding must stay, or a new one for the same key would let its next turn run alongside. Used on
// one thread.
class SerialLanes {
public:
    // The key's lane; the same one for as long as anybody holds it or a turn on it.
    std::shared_ptr<SerialLane> lane(const QString& key);

private:
    QHash<QString, std::shared_ptr<SerialLane>> m_lanes;
};
