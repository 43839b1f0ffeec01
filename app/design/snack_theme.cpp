// The snackbar's look from the theme: a notice slides at the view's motion
// level and, naming no accent, takes the brand accent. Installed as the
// library loads, so every window shows its notices in the theme, the app's
// and a test's alike.

#include "design/motion_policy.h"
#include "design/olvo_tokens.h"
#include "utils/app_snackbar.h"

namespace {

[[maybe_unused]] const bool kSnackThemeInstalled = [] {
    AppSnackbar::setTheme({[](int baseMs) { return MotionPolicy::d(baseMs, MotionPolicy::instance().viewLevel()); },
                           [] { return ThemeTokens::instance().brandAccent(); }});
    return true;
}();

} // namespace
