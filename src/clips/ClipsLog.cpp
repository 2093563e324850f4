/*
 * Defines the logging category that the clips code writes its messages under.
 */
#include "clips/ClipsLog.h"

Q_LOGGING_CATEGORY(clipsLog, "altivarden.clips")
