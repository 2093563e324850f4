/*
 * Defines the stories code's logging category, "altivarden.stories".
 */
#include "stories/StoriesLog.h"

Q_LOGGING_CATEGORY(storiesLog, "altivarden.stories")
