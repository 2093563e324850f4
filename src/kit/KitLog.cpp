/*
 * Defines the logging category that the kit's own messages are filtered under.
 */
#include "kit/KitLog.h"

Q_LOGGING_CATEGORY(kitLog, "altivarden.kit")
