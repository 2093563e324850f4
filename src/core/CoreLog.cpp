/*
 * Defines the logging category that core code warns under.
 */
#include "core/CoreLog.h"

Q_LOGGING_CATEGORY(coreLog, "altivarden.core")
