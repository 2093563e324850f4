/*
 * Defines the mediaLog category that the media code's warnings are written under.
 */
#include "media/MediaLog.h"

Q_LOGGING_CATEGORY(mediaLog, "altivarden.media")
