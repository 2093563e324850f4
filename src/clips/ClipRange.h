#pragma once

// A range of a flight's video in seconds: a clip's in and out points, a loop, or a time window.
struct ClipRange {
    double start = 0;
    double end = 1;

    double length() const { return end - start; }
    friend bool operator==(const ClipRange&, const ClipRange&) = default;
};
