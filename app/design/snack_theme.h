#pragma once

// The snackbar's look from the theme: a notice slides at the view's motion
// level and, naming no accent, takes the brand accent. The app installs it
// as it starts (tests and benchmarks in their main), before any notice shows.
void installSnackTheme();
