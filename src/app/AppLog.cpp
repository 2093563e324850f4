/*
 * Defines the appLog logging category, named altivarden.app.
 */
#include "app/AppLog.h"

Q_LOGGING_CATEGORY(appLog, "altivarden.app")
