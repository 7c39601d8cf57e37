// The sound output of the window and the terminal: an SDL audio device fed
// by the emulated FM card.
#pragma once

// Opens the sound output; the FM card is present only when this succeeds.
// The device plays 44,100 Hz 16-bit stereo in buffers of kSdlAudioFrames
// frames (11.6 ms each), so the sound lags the picture by a few buffers at
// most (well under 50 ms). Without a device the intro runs silent.
bool SdlAudioOpen();

// Stops the music, then stops and closes the sound output and pulls the
// card out; safe to call more than once, and without an open device.
void SdlAudioClose();

// Holds the sound output (true) or lets it go on (false). While it is held
// the card makes no samples, so the song's time stands still with it.
void SdlAudioHold(bool held);

// What made the sound output fail while it played (the sound is silent
// from then on), or null while it plays on. The main thread asks.
const char* SdlAudioFailure();

inline constexpr int kSdlAudioFrames = 512;
