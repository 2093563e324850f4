/*
 * Defines the settingsLog logging category with the name shown.
 */
#include "settings/SettingsLog.h"

Q_LOGGING_CATEGORY(settingsLog, "altivarden.settings")
