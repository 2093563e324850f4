/*
 * Defines the logging category that the shell's own messages are written under.
 */
#include "shell/ShellLog.h"

Q_LOGGING_CATEGORY(shellLog, "altivarden.shell")
