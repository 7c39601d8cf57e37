// The web host: the intro compiled to WebAssembly in a page (intro.js). The
// display is kept as a record of display memory and palette, taken at each
// finished frame and at a wait's start; the page shows the newest on every
// animation frame as 320 x 200 RGBA pixels, which the browser scales. Key
// events come from the page as KeyboardEvent.code names; the card's samples go to Web
// Audio, and the music's tick runs on that sample clock. The intro's loop
// blocks, so its waits yield to the browser (Asyncify, through WebSleep)
// and the page runs meanwhile: while animation frames come, the next one
// wakes it just before the page draws, so that the machine and the picture
// share one task a frame. Its waits keep to the page's clock of the
// run, which stands while the page holds the run (paused): the machine then
// waits inside its frame or BIOS wait, and goes on from there after.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "hosts/shared/frame_clock.h"
#include "hosts/shared/frame_pixels.h"
#include "hosts/shared/key_port.h"
#include "hosts/shared/picture_layout.h"
#include "hosts/shared/scan_codes.h"
#include "hosts/shared/text_font.h"
#include "hosts/shared/text_screen.h"
#include "platform/host.h"

// What the page's script supplies (library.js).
extern "C" {
// The run's clock in ms: it stands while the page holds the run.
double WebClockMs();
// The frame the page asked to hold at is done: the run holds from now.
void WebHold();
// Sleeps about `ms`, the module unwound meanwhile (an Asyncify import):
// while animation frames come, the next one wakes it, sooner or later than
// `ms`; where they have stopped (a hidden page), a timer after `ms`.
void WebSleep(double ms);
// Tops up the sound output's queue with the card's samples (WebRenderSound).
void WebPumpSound();
// Whether a sound output plays the card's samples.
int WebSoundPlays();
// Whether the page has stopped this intro: the run ends at its next wait.
int WebStopRequested();
// The display has switched to this mode, and the screen is cleared.
void WebVideoMode(int mode);
// The program has ended with this exit code.
void WebProgramEnded(int code);
}

namespace {

// The largest piece of sound asked for at once: a little over 180 ms.
constexpr size_t kMaxSoundFrames = 8192;
// The longest sleep inside one wait, so that a stop is seen soon.
constexpr int64_t kLongestSleepNs = 50'000'000;

FrameClock frameClock;

// The BIOS waits' deadlines. A timer wakes the page a little late, a few
// milliseconds in some browsers; were each wait counted from its own start,
// the card search's nine waits would add that up. So a wait that follows
// another counts from when that one was due, as the PC's would, and only
// one that comes longer than FrameClock's restart time after the last
// deadline (a stalled page, the first wait) counts from now.
class WaitClock {
 public:
  int64_t Deadline(int64_t nowNs, uint32_t microseconds) {
    const bool follows = known_ && nowNs - dueNs_ <= FrameClock::kRestartAfterNs;
    dueNs_ = (follows ? dueNs_ : nowNs) + int64_t{microseconds} * 1000;
    known_ = true;
    return dueNs_;
  }
  // A frame's wait was due then.
  void Reached(int64_t dueNs) {
    dueNs_ = dueNs;
    known_ = true;
  }

 private:
  bool known_ = false;
  int64_t dueNs_ = 0;
};
WaitClock waitClock;
KeyPort keys;
uint32_t framesDone = 0;
// The frame after which the run holds (0: none), for a run paused before
// its first frame.
uint32_t holdAtFrame = 0;
// What the page shows: the display as it stood when last taken, at the end
// of a frame or the start of a wait; `recordsTaken` changes with it.
DisplayRecord shown;
uint32_t recordsTaken = 0;
uint32_t rgba[kScreenBytes];
int16_t sound[kMaxSoundFrames * kMusicChannels];
char keyName[64];
int layout[4];
// The text screen the page shows: the start line before a run, the text
// mode's screen after the end, fed by the page in pieces of textBytes.
TextScreen textScreen;
uint8_t textBytes[4096];
uint32_t textPixels[kTextScreenPixels];

// The run's own clock, from the page: it stands still while the player is
// paused, so that the waits and the frame clock do too.
int64_t RunNowNs() { return static_cast<int64_t>(WebClockMs() * 1e6); }

// Sleeps until the deadline, the sound output fed at each wake-up: once an
// animation frame while they come. A stop from the page ends the run
// as Esc's way out does, without its fade.
void WaitUntil(int64_t deadlineNs) {
  for (;;) {
    if (WebStopRequested() != 0) EndProgram(0);
    WebPumpSound();
    const int64_t left = std::min(deadlineNs - RunNowNs(), kLongestSleepNs);
    if (left <= 0) return;
    WebSleep(static_cast<double>(left) / 1e6);
  }
}

void TakeRecord() {
  MachineRecordDisplay(&shown);
  ++recordsTaken;
}

// The shown record as 320 x 200 RGBA bytes, as a canvas takes them.
const uint32_t* ShownRgba() {
  FramePixels(shown.video, shown.palette, rgba, PixelOrder::kRgbaBytes);
  return rgba;
}

}  // namespace

void SetVideoMode(uint8_t mode) {
  MachineSetMode(mode);
  WebVideoMode(mode);
}

void BiosWait(uint32_t microseconds) {
  // The display shows its memory as it stands: before the first frame the
  // cleared screen, after Esc the frame in which Esc was read, which never
  // reaches FrameDone.
  if (machineVideoMode == kGraphicsMode) TakeRecord();
  WaitUntil(waitClock.Deadline(RunNowNs(), microseconds));
  keys.Deliver();
}

void FrameDone() {
  ++framesDone;
  TakeRecord();
  if (framesDone == holdAtFrame) WebHold();
  const int64_t deadlineNs = frameClock.NextDeadline(RunNowNs());
  waitClock.Reached(deadlineNs);
  WaitUntil(deadlineNs);
  keys.Deliver();
}

// The page's way in.
extern "C" {

// The frames finished so far; the record the page shows, of WebRecordBytes()
// bytes (after frame k that frame's; in the exit wait the Esc frame's), and
// the number of records taken, which changes whenever the record does.
EMSCRIPTEN_KEEPALIVE uint32_t WebFramesDone() { return framesDone; }
EMSCRIPTEN_KEEPALIVE const DisplayRecord* WebRecord() { return &shown; }
EMSCRIPTEN_KEEPALIVE uint32_t WebRecordsTaken() { return recordsTaken; }
EMSCRIPTEN_KEEPALIVE uint32_t WebRecordBytes() { return kDisplayRecordBytes; }

// Holds the run once frame `frame` is done (0: not).
EMSCRIPTEN_KEEPALIVE void WebHoldAtFrame(uint32_t frame) { holdAtFrame = frame; }

// The shown record as 320 x 200 RGBA bytes, as a canvas takes them.
EMSCRIPTEN_KEEPALIVE const uint32_t* WebFrameRgba() { return ShownRgba(); }

// A key event named by KeyboardEvent.code, written into WebKeyName() first.
EMSCRIPTEN_KEEPALIVE char* WebKeyName() { return keyName; }
EMSCRIPTEN_KEEPALIVE void WebKey(int pressed) {
  keyName[sizeof keyName - 1] = '\0';
  keys.Push(PcScanCodeForCodeName(std::string_view(keyName), pressed != 0));
}

// The next `frames` frames of the card's sound, interleaved stereo, with the
// ticks that fall inside them; at most kMaxSoundFrames.
EMSCRIPTEN_KEEPALIVE const int16_t* WebRenderSound(uint32_t frames) {
  MusicRender(sound, std::min<size_t>(frames, kMaxSoundFrames));
  return sound;
}
EMSCRIPTEN_KEEPALIVE uint32_t WebMaxSoundFrames() { return kMaxSoundFrames; }

// The picture's place in an output of this size (x, y, width, height).
EMSCRIPTEN_KEEPALIVE const int* WebFitPicture(int width, int height) {
  const PictureRect rect = FitPicture(width, height);
  layout[0] = rect.x;
  layout[1] = rect.y;
  layout[2] = rect.w;
  layout[3] = rect.h;
  return layout;
}

// The text screen, as the window shows it: cleared, then written with
// WebTextWrite(count) from the WebTextBuffer(), of WebTextBufferBytes(),
// and drawn as WebTextWidth() x WebTextHeight() RGBA pixels with the cursor
// shown or not; WebTextColumns() characters to a row.
EMSCRIPTEN_KEEPALIVE void WebTextClear() { textScreen.Clear(); }
EMSCRIPTEN_KEEPALIVE int WebTextColumns() { return kTextScreenColumns; }
EMSCRIPTEN_KEEPALIVE int WebTextWidth() { return kTextScreenWidth; }
EMSCRIPTEN_KEEPALIVE int WebTextHeight() { return kTextScreenHeight; }
EMSCRIPTEN_KEEPALIVE uint8_t* WebTextBuffer() { return textBytes; }
EMSCRIPTEN_KEEPALIVE uint32_t WebTextBufferBytes() { return sizeof textBytes; }
EMSCRIPTEN_KEEPALIVE void WebTextWrite(uint32_t count) {
  textScreen.Write(textBytes, std::min<size_t>(count, sizeof textBytes));
}
EMSCRIPTEN_KEEPALIVE const uint32_t* WebTextPicture(int cursorShown) {
  textScreen.Render(TextFont8x16(), cursorShown != 0, textPixels);
  OrderPixels(textPixels, kTextScreenPixels, PixelOrder::kRgbaBytes);
  return textPixels;
}
// Whether the cursor shows `ms` after the text screen came up, and how long
// each of its on and off spells lasts, in ms.
EMSCRIPTEN_KEEPALIVE int WebCursorShownAt(double ms) {
  return CursorShownInFrame(static_cast<uint64_t>(ms * kVgaRefreshHz / 1000.0)) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE double WebCursorBlinkMs() {
  return kCursorBlinkFrames * 1000.0 / kVgaRefreshHz;
}

}  // extern "C"

int main(int argc, char** argv) {
  const int code = RunMachine(argc, argv, [] { FmCardSetPresent(WebSoundPlays() != 0); });
  WebProgramEnded(code);
  return code;
}
