#pragma once

#include <QtGlobal>

// The motion of a damped spring released from 0 towards 1: `response` is its period in seconds, `damping` its
// damping fraction (below 1 it passes the end a little and settles back). `progress` runs from 0 to 1 over
// `seconds` of animation; the end is exactly 1.
qreal springProgress(qreal progress, double response, double damping, double seconds);
