/*
 * Converts a key code in one of two ways: a code in a run that is consecutive in both numberings
 * becomes an offset from the run's first usage, and the rest are searched for in a table.
 */
#include "hosts/libretro/retro_keys.h"

#include <libretro.h>

namespace {

struct KeyUsage {
  unsigned key;
  uint16_t usage;
};

// The keys outside the runs of letters, digits, keypad digits and function
// keys, which UsageForRetroKey computes.
constexpr KeyUsage kKeys[] = {
    {RETROK_RETURN, 40},    {RETROK_ESCAPE, 41},      {RETROK_BACKSPACE, 42},
    {RETROK_TAB, 43},       {RETROK_SPACE, 44},       {RETROK_MINUS, 45},
    {RETROK_EQUALS, 46},    {RETROK_LEFTBRACKET, 47}, {RETROK_RIGHTBRACKET, 48},
    {RETROK_BACKSLASH, 49}, {RETROK_SEMICOLON, 51},   {RETROK_QUOTE, 52},
    {RETROK_BACKQUOTE, 53}, {RETROK_COMMA, 54},       {RETROK_PERIOD, 55},
    {RETROK_SLASH, 56},     {RETROK_CAPSLOCK, 57},    {RETROK_PRINT, 70},
    {RETROK_SCROLLOCK, 71}, {RETROK_PAUSE, 72},       {RETROK_INSERT, 73},
    {RETROK_HOME, 74},      {RETROK_PAGEUP, 75},      {RETROK_DELETE, 76},
    {RETROK_END, 77},       {RETROK_PAGEDOWN, 78},    {RETROK_RIGHT, 79},
    {RETROK_LEFT, 80},      {RETROK_DOWN, 81},        {RETROK_UP, 82},
    {RETROK_NUMLOCK, 83},   {RETROK_KP_DIVIDE, 84},   {RETROK_KP_MULTIPLY, 85},
    {RETROK_KP_MINUS, 86},  {RETROK_KP_PLUS, 87},     {RETROK_KP_ENTER, 88},
    {RETROK_KP_PERIOD, 99}, {RETROK_OEM_102, 100},    {RETROK_MENU, 101},
    {RETROK_LCTRL, 224},    {RETROK_LSHIFT, 225},     {RETROK_LALT, 226},
    {RETROK_LSUPER, 227},   {RETROK_RCTRL, 228},      {RETROK_RSHIFT, 229},
    {RETROK_RALT, 230},     {RETROK_RSUPER, 231},
};

}  // namespace

uint16_t UsageForRetroKey(unsigned keycode) {
  // The distance from RETROK_a carries over to the usages: RETROK_c gives 4 + 2 = 6.
  if (keycode >= RETROK_a && keycode <= RETROK_z)
    return static_cast<uint16_t>(4 + keycode - RETROK_a);
  if (keycode >= RETROK_1 && keycode <= RETROK_9)
    return static_cast<uint16_t>(30 + keycode - RETROK_1);
  // 0 comes before 1 among the key codes but after 9 among the usages, where 1 to 9 take 30 to 38,
  // so it cannot join the run above.
  if (keycode == RETROK_0) return 39;
  if (keycode >= RETROK_F1 && keycode <= RETROK_F12) {
    return static_cast<uint16_t>(58 + keycode - RETROK_F1);
  }
  if (keycode >= RETROK_KP1 && keycode <= RETROK_KP9) {
    return static_cast<uint16_t>(89 + keycode - RETROK_KP1);
  }
  if (keycode == RETROK_KP0) return 98;
  for (const KeyUsage& k : kKeys) {
    if (k.key == keycode) return k.usage;
  }
  // F13, for instance, ends here: it is past the F1 to F12 run and not in the table.
  return 0;
}
