/*
 * Turns a Mode into a fixed name, "?" for values outside it.
 */
#include "app/editing/Mode.h"

const char* ModeName(Mode mode)
{
    switch (mode) {
    case Mode::NONE: return "NONE";
    case Mode::BRIGHTNESS: return "BRIGHTNESS";
    case Mode::CONTRAST: return "CONTRAST";
    }
    return "?";
}
