/*
 * Defines the logging category that the story-output code writes its warnings under.
 */
#include "output/OutputLog.h"

Q_LOGGING_CATEGORY(outputLog, "altivarden.output")
