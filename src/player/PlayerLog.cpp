/*
 * Defines playerLog, the logging category player code writes warnings to.
 */
#include "player/PlayerLog.h"

Q_LOGGING_CATEGORY(playerLog, "altivarden.player")
