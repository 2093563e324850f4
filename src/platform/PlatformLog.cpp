/*
 * Defines the logging category platformLog, whose messages carry the name altivarden.platform.
 */
#include "platform/PlatformLog.h"

Q_LOGGING_CATEGORY(platformLog, "altivarden.platform")
