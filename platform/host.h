// The contract between the emulated PC and a host: everything a host
// defines, everything it may call and links, and the rules both keep.
//
// The intro and the PC beneath it (machine/) are the same on every host. A
// host decides only how that PC meets the outside world: where its frames
// are shown, where key events come from, how time passes and where the
// card's sound goes. It is a main() and the three functions under "A host
// defines", and it includes only platform/ and hosts/shared/. The sizes and
// modes named here come from platform.h and display_record.h; the test and
// tool hooks beyond this contract are in host_hooks.h and card_observer.h.
//
// A host links the CMake target novaris_pc (the intro and the machine, one
// target) and novaris_host_shared (hosts/shared/, below); the window and
// the terminal add novaris_sdl_audio, a host that draws the text screen
// novaris_text_font, a driven host novaris_driven.
//
// One machine per process: its state is global, so runs follow one another
// on one thread and never overlap. RunMachine holds the thread that calls
// it for the whole run: the intro calls the host's functions from inside
// it, on that thread, and the run returns only at its end.
//
// What hosts/shared/ offers, one header each:
//   frame_clock.h      the VGA's 70.086 Hz as absolute deadlines, restarted after a stall
//   real_time_loop.h   BiosWait and FrameDone for a host in real time: show, wait, keys, stamps
//   driven.h           the intro a frame a call, on a stack of its own, for a host that is called
//   key_port.h         the key rule below, for keys that come as events
//   scan_codes.h       PC scan codes for USB HID usages, SDL's codes and browsers' key names
//   steady_clock.h     NowNs(), the steady clock the real-time hosts wait by
//   frame_pixels.h     the display record or a text screen as 32-bit pixels in a named order
//   picture_layout.h   the largest 4:3 rectangle in an output, centred
//   sharp_scale.h      crisp scaling of the picture to any size
//   scaled_frame.h     a frame as square pixels at any size, letterboxed (uses sharp_scale.h)
//   text_screen.h      the 80 x 25 text screen fed by standard output, drawn at 720 x 400
//   text_font.h        TextFont8x16(), the VGA's 8 x 16 text font the text screen draws with
//   png_file.h         a picture written as a PNG file (not in the web page)
//   sdl_audio.h        the card's sound through an SDL audio device (window, terminal)
//   standard_descriptors.h  descriptors 0-2 opened on /dev/null when closed, first in main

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

// SetVideoMode, BiosWait and FrameDone (declared in platform.h), keeping
// these rules. hosts/shared/real_time_loop.h writes BiosWait and FrameDone
// for a host that shows the intro in real time.
//
// SetVideoMode(mode): calls MachineSetMode(mode), then shows the display
// (kGraphicsMode) or takes it away (kTextMode). Every switch clears the
// screen: after the switch to text mode the screen shows only what the
// program writes to standard output from then on (the farewell lines),
// nothing from before.
//
// BiosWait(microseconds): lets that time pass. Meanwhile the display goes
// on showing display memory as it stands, which is the last frame: before
// the first one the cleared screen, after Esc the frame in which Esc was
// read. At its end the key port is brought up to date (the key rule). While
// the card is present its clock must cover the time waited (see the sound
// clock).
//
// FrameDone(): display memory and the palette now hold one whole frame:
// shows it (a host behind its schedule may skip showing it), paces the
// next frame, then brings the key port up to date (the key rule).

// Keys. The intro reads the port once in each frame and once after each
// advert line, never during a wait; the port changes only at the end of a
// FrameDone or a BiosWait, and a host with key events keeps one rule there
// (hosts/shared/key_port.h keeps it): the port takes the newest event since
// the last time; when that is a release whose press also came since then (a
// tap quicker than a frame, or events come in a batch after a stall) the
// port shows the press now and the release once the intro has read it
// (MachineKeyboardPortRead), so no tap is lost; nothing else waits. So a held key is seen at the
// first read after its press, whatever came before it, and a tap is seen once. A host whose keys
// are a script of port values, not events (hosts/virtual, the capture's --key), sets in each
// FrameDone the value the next frame reads. A host that ends the run from outside (its window
// closed, a stop signal) puts Esc (1) into the port for good.

// A host that is called once a frame (a libretro frontend, a screensaver)
// rather than owning its loop does not write these three: it links
// hosts/shared/driven.h, which defines them, runs the intro on a stack of
// its own a frame at a time and says where keys go in, when the frame is
// ready and how the end comes out without crossing a C interface.

// ---------------------------------------------------------------------------
// A host may call
// ---------------------------------------------------------------------------

// The run (see "One machine per process" above). Puts the machine, its card and the player into
// their power-on state, calls `onReset` (the host's last word before the intro starts: a key it
// already holds, the card plugged in), runs the intro until it ends and returns the exit code,
// every song stopped. A failure beneath the intro gives one line on standard error and exit code 1.
int RunMachine(int argc, char** argv, void (*onReset)() = nullptr);

// The end. The intro ends by calling EndProgram (platform.h), which throws
// a C++ exception that RunMachine catches: the intro's stack unwinds to
// RunMachine and every way out (Esc, a line's end, a failed allocation, a
// host's own failure) runs the same clean-up. A host function may end the
// run the same way with the code it wants; it must let the throw pass
// through it. The throw must never cross a C interface (a C library's
// callback, an SDL or libretro entry point, a signal handler): a host that
// is called from C runs the intro where the unwinding stays in C++.

// The mode the intro last chose (0 before the first switch).
extern uint8_t machineVideoMode;

// Clears display memory to colour 0 and records the mode (SetVideoMode's
// first step).
void MachineSetMode(uint8_t mode);

// The display: display memory and the palette as they stand now, as one
// record (platform/display_record.h). The one way a host reads the display;
// hosts/shared/frame_pixels.h turns it into pixels.
void MachineRecordDisplay(DisplayRecord* record);

// Standard output. Lets `watcher` see the bytes of every write to standard
// output just before they go out (they go out all the same), so that a host
// can show a text screen (hosts/shared/text_screen.h, drawn with the 8 x 16
// text font of text_font.h; platform.h's RomFont8x8 is the graphics mode's
// font, which the intro draws its lines with); null: nobody watches. Kept across a machine reset.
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
// Whether the intro has read the port since the host last set it (the key
// rule's "the next read" for a tap's release).
bool MachineKeyboardPortRead();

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
