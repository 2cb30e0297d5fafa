#pragma once
// Interfaces and the standard library only: passes.
#include <string>
#include "platform/screen_capture.hpp"
// #include <X11/Xlib.h> in a comment line does not start with #include
