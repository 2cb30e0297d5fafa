/* One log line of a test application on standard output, flushed at once so that the test
 * reading the file sees it. */
#pragma once
#include <stdarg.h>
#include <stdio.h>

static void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
    fflush(stdout);
}
