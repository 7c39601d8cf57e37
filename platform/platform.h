// The PC beneath the intro: its display, palette DAC, keyboard controller,
// ROM font, BIOS wait, standard output and memory, as plain functions. The
// intro calls these and never learns what answers them: the emulated PC in
// machine/ answers most, and the host chosen at link time the few that meet
// the outside world (see host.h).
#pragma once

#include <cstddef>
#include <cstdint>

// I/O ports the intro touches.
inline constexpr uint16_t kDacWriteIndexPort = 0x3C8;
inline constexpr uint16_t kDacDataPort = 0x3C9;
inline constexpr uint16_t kKeyboardDataPort = 0x60;

// Video modes.
inline constexpr uint8_t kGraphicsMode = 0x13;  // 320 x 200, 256 colours
inline constexpr uint8_t kTextMode = 0x03;      // 80 x 25 text

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr size_t kScreenBytes = 64000;

// Display memory of the 256-colour mode: 64,000 bytes, pixel (x, y) at
// 320 * y + x.
uint8_t* VideoMemory();

// Switches the display mode; every switch clears the screen to colour 0.
void SetVideoMode(uint8_t mode);

// Port I/O: the palette DAC, the keyboard controller and the FM card.
void OutPort(uint16_t port, uint8_t value);
uint8_t InPort(uint16_t port);

// The PC's 8 x 8 character font for codes 0-127: 8 bytes a glyph, top row
// first, bit 7 the leftmost pixel.
inline constexpr int kRomFontGlyphs = 128;
inline constexpr size_t kRomFontBytes = kRomFontGlyphs * 8;
const uint8_t* RomFont8x8();

// Blocks for the given number of microseconds.
void BiosWait(uint32_t microseconds);

// Writes raw bytes to standard output. Errors are ignored.
void WriteStdout(const void* bytes, size_t count);

// The intro's one allocation; nullptr when it cannot be had.
void* AllocateBlock(size_t bytes);

// Ends the program with an exit code; nothing runs after it.
[[noreturn]] void EndProgram(int code);

// Marks the end of one frame: the screen and palette as they stand now are
// one whole picture. The display shows it (and paces itself); nothing in
// the intro waits for anything else.
void FrameDone();
