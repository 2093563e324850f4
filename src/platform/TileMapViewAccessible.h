#pragma once

// The map's interface for screen readers: the map, named by its accessible name ("Map" without one), holding a
// button for each marker or cluster on screen (TileMapView::shownMarkers).
namespace TileMapViewAccessible {

// Once per process; the map calls it as it is made.
void install();

} // namespace TileMapViewAccessible
