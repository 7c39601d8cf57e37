/*
 * Holds the statically zeroed run state and sends palette entries through two ports.
 */
#include "state/intro_state.h"

#include "platform/platform.h"

IntroState intro;

void SetDacColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  OutPort(kDacWriteIndexPort, index);
  OutPort(kDacDataPort, red);
  OutPort(kDacDataPort, green);
  OutPort(kDacDataPort, blue);
}
