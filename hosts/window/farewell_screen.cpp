#include "hosts/window/farewell_screen.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hosts/shared/steady_clock.h"
#include "hosts/shared/text_font.h"
#include "hosts/shared/text_screen.h"
#include "hosts/window/presenter.h"
#include "hosts/window/system.h"
#include "hosts/window/window.h"
#include "platform/display_record.h"
#include "platform/host.h"

namespace {

// How long the wait lets pass at most before it looks whether the window
// was asked to go (the window's events are read meanwhile all the same).
constexpr int64_t kLookNs = 40'000'000;

TextScreen screen;
bool shown = false;  // the text screen is in the window
bool cursorShown = true;
int64_t startNs = 0;
// The screen's picture with the cursor hidden and shown, drawn again only
// when the text changes.
std::vector<uint32_t> pictures[2];

void Draw() {
  for (int cursor = 0; cursor < 2; ++cursor) {
    pictures[cursor].resize(kTextScreenPixels);
    screen.Render(TextFont8x16(), cursor == 1, pictures[cursor].data());
  }
}

void Show() {
  PresenterTakePixels(pictures[cursorShown ? 1 : 0].data(), kTextScreenWidth, kTextScreenHeight);
  PresenterShow();
}

void OnStdout(const uint8_t* bytes, size_t count) {
  if (!shown) return;
  screen.Write(bytes, count);
  Draw();
  Show();
}

// The display's frames since the text screen came up, at the VGA's refresh.
uint64_t FramesSinceStart(int64_t now) {
  const auto elapsed = static_cast<uint64_t>(now - startNs);
  return elapsed / 1000 * kVgaFramesPerKilosecond / 1'000'000'000;
}

// When the cursor next changes, from frame `frame` on.
int64_t NextBlinkNs(uint64_t frame) {
  const uint64_t next = (frame / kCursorBlinkFrames + 1) * kCursorBlinkFrames;
  return startNs + static_cast<int64_t>(next * 1'000'000'000'000 / kVgaFramesPerKilosecond);
}

}  // namespace

void FarewellScreenAttach() { MachineWatchStdout(OnStdout); }

void FarewellScreenStart() {
  if (!WindowIsOpen()) {
    // A window that was there and went (destroyed from outside) is not
    // brought back for the few moments left.
    if (WindowCloseAsked()) return;
    WindowOpen();
  }
  screen.Clear();
  shown = true;
  cursorShown = true;
  startNs = NowNs();
  // Only what is done once the text screen is there sends it away.
  WindowArmDismiss();
  Draw();
  Show();
}

void FarewellScreenWait() {
  // The intro has written all it writes: a reader of standard output gets
  // its end now, not when the text screen goes.
  SystemEndStandardOutput();
  if (!shown || !WindowIsOpen() || WindowCloseAsked() || WindowStopSignalled()) return;
  while (!WindowDismissed()) {
    const int64_t now = NowNs();
    const uint64_t frame = FramesSinceStart(now);
    const bool cursor = CursorShownInFrame(frame);
    if (cursor != cursorShown) {
      cursorShown = cursor;
      Show();
    }
    WindowWaitUntil(std::min(NextBlinkNs(frame), now + kLookNs));
  }
}
