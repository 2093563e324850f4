#pragma once

#include "Reply.h"

#include <optional>

// A reverse geocoder for the demo's places, answering "reverse?lat=…&lon=…" as the public service does, so
// that an import of the demo card gets place names with nothing leaving the machine. Like the public service,
// no sign-in. Elsewhere it answers as the service does for the open sea.
namespace PlaceRoutes {

std::optional<Answer> handle(const Route& route);
bool isReverse(const Route& route);

} // namespace PlaceRoutes
