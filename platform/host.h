// The contract between the emulated PC and a host: everything a host
// defines and everything it may call, with the rules both keep.
//
// The intro and the PC beneath it (machine/) are the same on every host. A
// host decides only how that PC meets the outside world: where its frames
// are shown, where key events come from, how time passes and where the
// card's sound goes. It is a main() and the three functions under "A host
// defines", linked with the machine; hosts/shared/ holds helpers it may use
// (KeyPort keeps the key rule below for keys that come as events). The sizes
// and modes named here come from platform.h and display_record.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display_record.h"
#include "platform/music.h"
#include "platform/platform.h"

// ---------------------------------------------------------------------------
// A host defines
// ---------------------------------------------------------------------------

// int main(int argc, char** argv)
//   Sets up the outside world, calls RunMachine once with the command line,
//   closes the outside world again and returns the code RunMachine gave.

// Calls MachineSetMode(mode), then shows the display (kGraphicsMode) or
// takes it away (kTextMode). Every switch clears the screen: after the
// switch to text mode the screen shows only what the program writes to
// standard output from then on (the farewell lines), nothing from before.
void SetVideoMode(uint8_t mode);

// Lets `microseconds` pass. Meanwhile the display goes on showing display
// memory as it stands, which is the last frame: before the first one the
// cleared screen, after Esc the frame in which Esc was read. Key events
// that wait or come meanwhile are applied to the port in order, so that it
// ends holding the newest and no event is left waiting. While the card is
// present its clock must cover the time waited (see the sound clock).
void BiosWait(uint32_t microseconds);

// Display memory and the palette now hold one whole frame: shows it (a host
// behind its schedule may skip showing it), paces the next frame, then puts
// the oldest waiting key event, if any, into the port.
void FrameDone();

// Keys. The intro reads the port once in each frame and once after each
// advert line, never during a wait. The port changes only between frames,
// in FrameDone, and in BiosWait: in FrameDone one waiting event enters, so
// that every event is seen by a frame's read (a press and its release
// within one frame are both seen); in BiosWait all of them, as above. A
// host whose keys are a script of port values, not events (hosts/virtual),
// sets in each FrameDone the value the next frame reads. A host that ends
// the run from outside (its window closed, a stop signal) puts Esc (1)
// into the port for good.

// ---------------------------------------------------------------------------
// A host may call
// ---------------------------------------------------------------------------

// The run. Puts the machine, its card and the player into their power-on
// state, calls `onReset` (the host's last word before the intro starts: a
// key it already holds, the card plugged in), runs the intro until it ends
// and returns the exit code, every song stopped. A failure beneath the
// intro gives one line on standard error and exit code 1.
int RunMachine(int argc, char** argv, void (*onReset)() = nullptr);

// The end. The intro ends by calling EndProgram, which throws a ProgramEnd
// that RunMachine catches: the intro's stack unwinds to the host's main and
// every way out (Esc, a line's end, a failed allocation, a host's own
// failure) runs the same clean-up. A host function may end the run the same
// way with the code it wants; it must let the throw pass through it.
[[noreturn]] void EndProgram(int code);

// The mode the intro last chose (0 before the first switch).
extern uint8_t machineVideoMode;

// Clears display memory to colour 0 and records the mode (SetVideoMode's
// first step).
void MachineSetMode(uint8_t mode);

// The display and the palette as they stand now, as one record
// (platform/display_record.h: display memory, then the palette).
void MachineRecordDisplay(DisplayRecord* record);

// The PC's 8 x 8 font (codes 0-127), for a host that draws a text screen.
const uint8_t* RomFont8x8();

// Standard output. Lets `watcher` see the bytes of every write to standard
// output just before they go out (they go out all the same), so that a host
// can show a text screen; null: nobody watches. Kept across a machine reset.
void MachineWatchStdout(void (*watcher)(const uint8_t* bytes, size_t count));

// A palette component as an 8-bit intensity: 0 stays 0, 63 becomes 255.
inline uint8_t DacTo8Bit(uint8_t component) {
  return static_cast<uint8_t>((component << 2) | (component >> 4));
}

// The keyboard port: the value it holds before the first key event (the
// release of Enter, as just after a command line started the program), and
// the one way a host changes it.
inline constexpr uint8_t kKeyboardPortAtStart = 0x9C;
void MachineSetKeyboardPort(uint8_t scanCode);

// The sound clock. The song's tick (the PC timer's 18.2065 Hz) and the
// card's timers run on the card's own sample clock, never on the host's:
// tempo depends on nothing but the samples made. A host with a sound output
// plugs the card in and has its output ask for samples (MusicRender); one
// without lets the same card time pass in step with its own (MusicAdvance),
// or leaves the card out. The card search in MusicDetect waits (BiosWait)
// for the card's timer, so while the card is present its clock must move
// during every wait. Every function here that touches the card or the
// player may be called from any thread; the card is behind one lock.
inline constexpr int kMusicSampleRate = 44100;  // frames a second
inline constexpr int kMusicChannels = 2;        // the card's left and right, interleaved
void FmCardSetPresent(bool present);            // starts out absent
bool FmCardPresent();
void MusicRender(int16_t* stereo, size_t frames);  // 2 * frames values
void MusicAdvance(size_t frames);                  // the same time, no sound made
uint64_t FmCardSampleClock();                      // frames made or let pass since power-on
void MusicStop();                                  // the song silenced at once, as at the run's end

// Stops the music and puts the card, its clock and the tick into their
// power-on state (presence and base port stay). RunMachine does it; a host
// that calls it first has the sound's state made before the intro starts.
void MusicReset();
