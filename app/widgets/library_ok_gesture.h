#pragma once

// The OK-key gesture of tiles lives with the app core's small helpers.
#include "utils/library_ok_gesture.h"
