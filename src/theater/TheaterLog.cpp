/*
 * Defines the theater library's logging category, named "altivarden.theater".
 */
#include "theater/TheaterLog.h"

Q_LOGGING_CATEGORY(theaterLog, "altivarden.theater")
