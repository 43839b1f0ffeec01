/*
 * Hands AppSnackbar two callbacks, so motion level and brand accent are read when called, not at
 * install.
 */
#include "design/snack_theme.h"

#include "design/motion_policy.h"
#include "design/olvo_tokens.h"
#include "utils/app_snackbar.h"

void installSnackTheme()
{
    AppSnackbar::setTheme({[](int baseMs) { return MotionPolicy::d(baseMs, MotionPolicy::instance().viewLevel()); },
                           [] { return ThemeTokens::instance().brandAccent(); }});
}
