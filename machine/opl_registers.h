// The OPL2's registers as this system uses them: their numbers, the ranges
// of the per-operator and per-channel ones, and the bits read or set.
#pragma once

#include <cstdint>

// Chip-wide registers.
inline constexpr uint8_t kOplWaveformEnable = 0x01;  // bit 5: waveform select allowed
inline constexpr uint8_t kOplTimer1 = 0x02;          // preset, counts of 80 us
inline constexpr uint8_t kOplTimer2 = 0x03;          // preset, counts of 320 us
inline constexpr uint8_t kOplTimerControl = 0x04;
inline constexpr uint8_t kOplNoteSelect = 0x08;  // CSM mode and keyboard split
inline constexpr uint8_t kOplRhythm = 0xBD;      // depths and the percussion bits

// Timer control bits.
inline constexpr uint8_t kOplIrqReset = 0x80;  // clears the flags; the other bits ignored
inline constexpr uint8_t kOplMaskTimer1 = 0x40;
inline constexpr uint8_t kOplMaskTimer2 = 0x20;
inline constexpr uint8_t kOplStartTimer1 = 0x01;
inline constexpr uint8_t kOplStartTimer2 = 0x02;

// Status bits, read from the base port.
inline constexpr uint8_t kOplStatusIrq = 0x80;
inline constexpr uint8_t kOplStatusTimer1 = 0x40;
inline constexpr uint8_t kOplStatusTimer2 = 0x20;
// An OPL2 reads bits 1 and 2 of its status as set (an OPL3 reads them as 0);
// programs that tell the two apart look at them.
inline constexpr uint8_t kOplStatusOpl2Bits = 0x06;

// The rhythm register's bit for the percussion mode.
inline constexpr uint8_t kOplRhythmMode = 0x20;

// Per-operator registers: each group's base plus an operator offset of
// 0x00-0x15, where offsets 6, 7, 14 and 15 (slot 6 and 7 of each group of
// eight) have no operator.
inline constexpr uint8_t kOplCharacter = 0x20;  // tremolo, vibrato, sustain, KSR, multiple
inline constexpr uint8_t kOplLevel = 0x40;      // KSL (bits 6-7), attenuation (0-5)
inline constexpr uint8_t kOplLevelKsl = 0xC0;
inline constexpr uint8_t kOplLevelAttenuation = 0x3F;  // 0: loudest, 63: quietest
inline constexpr uint8_t kOplAttackDecay = 0x60;
inline constexpr uint8_t kOplSustainRelease = 0x80;
inline constexpr uint8_t kOplWaveform = 0xE0;
inline constexpr uint8_t kOplOperatorGroups[] = {kOplCharacter, kOplLevel, kOplAttackDecay,
                                                 kOplSustainRelease, kOplWaveform};
inline constexpr uint8_t kOplOperatorOffsets = 0x16;
inline constexpr bool OplOperatorExists(int offset) { return offset % 8 < 6; }

// Per-channel registers: each group's base plus a channel of 0-8.
inline constexpr int kOplChannels = 9;
inline constexpr uint8_t kOplFrequency = 0xA0;   // the frequency's low 8 bits
inline constexpr uint8_t kOplKeyOnBlock = 0xB0;  // key on, octave, the frequency's top bits
inline constexpr uint8_t kOplConnection = 0xC0;  // feedback; bit 0 set: both operators heard
inline constexpr uint8_t kOplChannelGroups[] = {kOplFrequency, kOplKeyOnBlock, kOplConnection};
