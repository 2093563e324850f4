/*
 * Evaluates the closed-form position of an underdamped spring at time progress × seconds, with
 * angular frequency 2π / response, returning exactly 1 once progress reaches 1.
 */
#include "kit/Spring.h"

#include <cmath>

qreal springProgress(qreal progress, double response, double damping, double seconds)
{
    if (progress >= 1)
        return 1.0;
    const double omega = 2 * M_PI / response;
    const double damped = omega * std::sqrt(1 - damping * damping);
    const double t = progress * seconds;
    const double decay = std::exp(-damping * omega * t);
    return 1 - decay * (std::cos(damped * t) + damping * omega / damped * std::sin(damped * t));
}
