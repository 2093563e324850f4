/*
 * Defines the Qt logging category signinLog, under which the sign-in code's messages can be
 * filtered.
 */
#include "signin/SigninLog.h"

Q_LOGGING_CATEGORY(signinLog, "altivarden.signin")
