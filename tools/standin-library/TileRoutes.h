#pragma once

#include "Reply.h"

#include <optional>

// Basemap tiles for tests and the demo, so that no map needs the internet: "tiles/{style}/{z}/{x}/{y}@2x.png"
// with the styles "light_all" and "dark_all", 512 pixels square. Land, water and a faint grid are drawn from
// world coordinates, so neighbouring tiles and levels line up. Like a public tile server, no sign-in.
namespace TileRoutes {

std::optional<Answer> handle(const Route& route);
// A tile request: answered without credentials.
bool isTile(const Route& route);

} // namespace TileRoutes
