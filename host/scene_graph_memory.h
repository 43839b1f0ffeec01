#pragma once

// Scene graph settings that keep the window's memory near what it shows;
// set before the first window is made. A value already in the environment
// is left as it is.
void applyLeanSceneGraphDefaults();
