#include <glib-object.h>
#include "platform/linux/x_display.hpp"
