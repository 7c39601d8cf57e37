/* AdPlug's Nuked OPL3 emulator, as the web build compiles it, with a
 * faster sample loop for the card the intro has: an OPL2.
 *
 * The OPL3 runs two banks of 18 operators each sample. An OPL2 card writes
 * only the first bank, so the second stays as the reset left it: every
 * operator off, at full attenuation, with no frequency and at phase 0; its
 * outputs are 0 and its state never changes. The loop below is
 * OPL3_Generate without the second bank: the same steps, in the same
 * order, on the first bank's operators and channels, so the samples are
 * the same. Its steps are the emulator's own, inlined, with a switch and
 * tables in place of the emulator's calls through tables of functions, and
 * what changes only with a write worked out once per write; it costs a
 * fifth of the whole chip's loop. Should the second bank ever leave that
 * state (a card that is an OPL3), the stream runs the whole chip.
 *
 * The emulator's own source is included, not copied: its internal steps
 * are static functions. nemuopl.cpp is built with OPL3_GenerateStream
 * renamed to NovarisOpl2GenerateStream, so CNemuopl renders through here.
 * The loops below follow the emulator's OPL3_Generate and
 * OPL3_GenerateResampled (Nuked OPL3 by Alexey Khokholov, LGPL 2.1 or
 * later, as AdPlug is) and are under the same licence. */
#include "nukedopl.c"

void NovarisOpl2GenerateStream(opl3_chip *chip, Bit16s *sndptr, Bit32u numsamples);

enum { kBankSlots = 18, kBankChannels = 9 };

/* The slot's steps inlined at every use: without it, clang's WebAssembly
 * calls them, and the loop costs half as much again. */
#define INLINE inline __attribute__((always_inline))

/* Whether the second bank is as the reset left it, as far as its samples
 * go (every operator off, at full attenuation and phase 0, its outputs 0,
 * its channels without a frequency, so that running it changes nothing),
 * and no write to it is waiting in the chip's write buffer. */
static int SecondBankIsIdle(const opl3_chip *chip) {
  Bit8u slot;
  Bit32u entry;
  Bit32u waiting;
  if (chip->newm) {
    return 0;
  }
  for (entry = chip->writebuf_cur, waiting = 0;
       waiting < OPL_WRITEBUF_SIZE && (chip->writebuf[entry].reg & 0x200);
       entry = (entry + 1) % OPL_WRITEBUF_SIZE, waiting++) {
    if (chip->writebuf[entry].reg & 0x100) {
      return 0;
    }
  }
  for (slot = kBankSlots; slot < 2 * kBankSlots; slot++) {
    const opl3_slot *s = &chip->slot[slot];
    if (s->key || s->eg_gen != envelope_gen_num_off || s->eg_rout != 0x1ff || s->pg_phase != 0 ||
        s->out != 0 || s->prout != 0 || s->fbmod != 0 || s->channel->f_num != 0) {
      return 0;
    }
  }
  return 1;
}

/* The sum of channels [first, end) into one side, as OPL3_Generate mixes. */
static Bit32s MixChannels(const opl3_chip *chip, int right, Bit8u first, Bit8u end) {
  Bit32s mix = 0;
  Bit8u ii;
  Bit8u jj;
  for (ii = first; ii < end; ii++) {
    Bit16s accm = 0;
    for (jj = 0; jj < 4; jj++) {
      accm += *chip->channel[ii].out[jj];
    }
    mix += (Bit16s)(accm & (right ? chip->channel[ii].chb : chip->channel[ii].cha));
  }
  return mix;
}

/* What each first-bank slot's sample takes that only a register write (or,
 * for the phase, the vibrato's position) changes: the phase's step, which
 * is OPL3_PhaseGenerate's increment, and the attenuation the envelope adds
 * to the generator's level, as OPL3_EnvelopeCalc sums it. Made again at
 * the start of every stream, after every write the loop applies and at
 * every step of the vibrato. */
static Bit32u phaseStep[kBankSlots];
static Bit16s levelBase[kBankSlots];
static Bit8u feedback[kBankSlots];  /* the channel's feedback */
static Bit8u tremoloOn[kBankSlots]; /* whether the slot's level follows the tremolo */
/* Whether every channel mixes the same into both sides (an OPL2's always
 * do): then channels 0-5, whose slots are all generated before either mix,
 * are summed once for both. */
static int sameSides;

static Bit32u PhaseStep(const opl3_chip *chip, const opl3_slot *slot) {
  Bit16u f_num = slot->channel->f_num;
  Bit32u basefreq;
  if (slot->reg_vib) {
    Bit8s range = (f_num >> 7) & 7;
    Bit8u vibpos = chip->vibpos;
    if (!(vibpos & 3)) {
      range = 0;
    } else if (vibpos & 1) {
      range >>= 1;
    }
    range >>= chip->vibshift;
    if (vibpos & 4) {
      range = -range;
    }
    f_num += range;
  }
  basefreq = (f_num << slot->channel->block) >> 1;
  return (basefreq * mt[slot->reg_mult]) >> 1;
}

static void MakeSlotSteps(const opl3_chip *chip) {
  Bit8u ii;
  for (ii = 0; ii < kBankSlots; ii++) {
    const opl3_slot *slot = &chip->slot[ii];
    phaseStep[ii] = PhaseStep(chip, slot);
    levelBase[ii] = (Bit16s)((slot->reg_tl << 2) + (slot->eg_ksl >> kslshift[slot->reg_ksl]));
    feedback[ii] = slot->channel->fb;
    tremoloOn[ii] = slot->trem == &chip->tremolo;
  }
  sameSides = 1;
  for (ii = 0; ii < kBankChannels; ii++) {
    if (chip->channel[ii].cha != chip->channel[ii].chb) {
      sameSides = 0;
    }
  }
}

/* The eight OPL3_EnvelopeCalcSin waveforms as tables: for each 10-bit
 * phase, the log-sine value the waveform gives OPL3_EnvelopeCalcExp, with
 * bit 15 set where it negates the result; and OPL3_EnvelopeCalcExp itself
 * for every level it can be given (it clamps the rest). */
enum { kNegate = 0x8000, kLevels = 0x2000 };
static Bit16u waveTable[8][0x400];
static Bit16s expTable[kLevels];

static Bit16u LogSin(Bit16u phase, int half) {
  return logsinrom[(phase & half) ? (phase & 0xff) ^ 0xff : phase & 0xff];
}

static void MakeTables(void) {
  Bit16u phase;
  Bit32u level;
  for (level = 0; level < kLevels; level++) {
    expTable[level] = OPL3_EnvelopeCalcExp(level);
  }
  for (phase = 0; phase < 0x400; phase++) {
    const Bit16u doubled = (phase & 0x80) ? ((phase ^ 0xff) << 1) & 0xff : (phase << 1) & 0xff;
    const Bit16u sign = (phase & 0x200) ? kNegate : 0;
    waveTable[0][phase] = LogSin(phase, 0x100) | sign;
    waveTable[1][phase] = (phase & 0x200) ? 0x1000 : LogSin(phase, 0x100);
    waveTable[2][phase] = LogSin(phase, 0x100);
    waveTable[3][phase] = (phase & 0x100) ? 0x1000 : logsinrom[phase & 0xff];
    waveTable[4][phase] =
        ((phase & 0x200) ? 0x1000 : logsinrom[doubled]) | ((phase & 0x300) == 0x100 ? kNegate : 0);
    waveTable[5][phase] = (phase & 0x200) ? 0x1000 : logsinrom[doubled];
    waveTable[6][phase] = sign;
    waveTable[7][phase] = (Bit16u)(((phase & 0x200) ? (phase & 0x1ff) ^ 0x1ff : phase) << 3) | sign;
  }
}

/* OPL3_EnvelopeCalcSin(wf) by the tables. */
static inline Bit16s Waveform(Bit8u wf, Bit16u phase, Bit16u envelope) {
  const Bit16u entry = waveTable[wf][phase & 0x3ff];
  Bit32u level = (Bit32u)(entry & 0x1fff) + ((Bit32u)envelope << 3);
  if (level > kLevels - 1) {
    level = kLevels - 1;
  }
  return (Bit16s)(expTable[level] ^ ((entry & kNegate) ? 0xffff : 0));
}

/* For each envelope rate, OPL3_EnvelopeCalc's shift of the timer and its
 * row of increments. */
static Bit8s rateShift[64];
static const Bit8u *rateRow[64];

static void MakeRateTables(void) {
  Bit8u rate;
  for (rate = 0; rate < 64; rate++) {
    rateShift[rate] = eg_incsh[rate >> 2];
    rateRow[rate] = eg_incstep[eg_incdesc[rate >> 2]][rate & 3];
  }
}

/* OPL3_SlotGeneratePhase. */
static inline void SlotOutput(opl3_slot *slot, Bit16u phase) {
  slot->out = Waveform(slot->reg_wf, phase, slot->eg_out);
}

/* One slot's OPL3_SlotCalcFB, OPL3_PhaseGenerate and OPL3_EnvelopeCalc
 * (its generator's step a switch) in that order, with the steps above. */
static INLINE void SlotStep(opl3_slot *slot, Bit8u index, Bit16u timer, Bit8u tremolo) {
  Bit8u fb = feedback[index];
  Bit8s shift = rateShift[slot->eg_rate];
  const Bit8u *row = rateRow[slot->eg_rate];
  Bit8u inc = 0;

  if (fb != 0x00) {
    slot->fbmod = (slot->prout + slot->out) >> (0x09 - fb);
  } else {
    slot->fbmod = 0;
  }
  slot->prout = slot->out;

  slot->pg_phase += phaseStep[index];

  if (shift > 0) {
    if ((timer & ((1 << shift) - 1)) == 0) {
      inc = row[(timer >> shift) & 0x07];
    }
  } else {
    inc = row[timer & 0x07] << (-shift);
  }
  slot->eg_inc = inc;
  slot->eg_out = slot->eg_rout + levelBase[index] + (tremoloOn[index] ? tremolo : 0);
  switch (slot->eg_gen) {
    case envelope_gen_num_off:
      slot->eg_rout = 0x1ff;
      break;
    case envelope_gen_num_attack:
      if (slot->eg_rout == 0x00) {
        slot->eg_gen = envelope_gen_num_decay;
        OPL3_EnvelopeUpdateRate(slot);
        break;
      }
      slot->eg_rout += ((~slot->eg_rout) * slot->eg_inc) >> 3;
      if (slot->eg_rout < 0x00) {
        slot->eg_rout = 0x00;
      }
      break;
    case envelope_gen_num_decay:
      if (slot->eg_rout >= slot->reg_sl << 4) {
        slot->eg_gen = envelope_gen_num_sustain;
        OPL3_EnvelopeUpdateRate(slot);
        break;
      }
      slot->eg_rout += slot->eg_inc;
      break;
    case envelope_gen_num_sustain:
      /* OPL3_EnvelopeGenSustain: held, else released. */
      if (slot->reg_type) {
        break;
      }
      /* fall through */
    default:
      if (slot->eg_rout >= 0x1ff) {
        slot->eg_gen = envelope_gen_num_off;
        slot->eg_rout = 0x1ff;
        OPL3_EnvelopeUpdateRate(slot);
        break;
      }
      slot->eg_rout += slot->eg_inc;
      break;
  }
}

/* OPL3_SlotGenerate. */
static INLINE void SlotGenerate(opl3_slot *slot) {
  SlotOutput(slot, (Bit16u)(slot->pg_phase >> 9) + *slot->mod);
}

/* OPL3_GenerateRhythm1 and 2 with the slots' steps above. */
static void Rhythm1(opl3_chip *chip) {
  opl3_slot *slots = chip->slot;
  Bit16u phase14 = (slots[13].pg_phase >> 9) & 0x3ff;
  Bit16u phase17 = (slots[17].pg_phase >> 9) & 0x3ff;
  Bit16u phasebit =
      ((phase14 & 0x08) | (((phase14 >> 5) ^ phase14) & 0x04) | (((phase17 >> 2) ^ phase17) & 0x08))
          ? 0x01
          : 0x00;
  SlotGenerate(&slots[12]);
  SlotOutput(&slots[13], (phasebit << 9) | (0x34 << ((phasebit ^ (chip->noise & 0x01)) << 1)));
  SlotOutput(&slots[14], (Bit16u)(slots[14].pg_phase >> 9));
}

static void Rhythm2(opl3_chip *chip) {
  opl3_slot *slots = chip->slot;
  Bit16u phase14 = (slots[13].pg_phase >> 9) & 0x3ff;
  Bit16u phase17 = (slots[17].pg_phase >> 9) & 0x3ff;
  Bit16u phasebit =
      ((phase14 & 0x08) | (((phase14 >> 5) ^ phase14) & 0x04) | (((phase17 >> 2) ^ phase17) & 0x08))
          ? 0x01
          : 0x00;
  SlotGenerate(&slots[15]);
  SlotOutput(&slots[16], (0x100 << ((phase14 >> 8) & 0x01)) ^ ((chip->noise & 0x01) << 8));
  SlotOutput(&slots[17], 0x100 | (phasebit << 9));
}

/* OPL3_Generate for the first bank: the same steps in the same order. */
static void Opl2Generate(opl3_chip *chip, Bit16s *buf) {
  opl3_slot *slots = chip->slot;
  const Bit16u timer = chip->timer;
  const Bit8u tremolo = chip->tremolo;
  Bit32s early = 0;
  Bit8u ii;

  buf[1] = OPL3_ClipSample(chip->mixbuff[1]);

  for (ii = 0; ii < 12; ii++) {
    SlotStep(&slots[ii], ii, timer, tremolo);
    SlotGenerate(&slots[ii]);
  }
  SlotStep(&slots[12], 12, timer, tremolo);
  SlotStep(&slots[13], 13, timer, tremolo);
  SlotStep(&slots[14], 14, timer, tremolo);
  if (chip->rhy & 0x20) {
    Rhythm1(chip);
  } else {
    SlotGenerate(&slots[12]);
    SlotGenerate(&slots[13]);
    SlotGenerate(&slots[14]);
  }

  if (sameSides) {
    early = MixChannels(chip, 0, 0, 6);
    chip->mixbuff[0] = early + MixChannels(chip, 0, 6, kBankChannels);
  } else {
    chip->mixbuff[0] = MixChannels(chip, 0, 0, kBankChannels);
  }

  SlotStep(&slots[15], 15, timer, tremolo);
  SlotStep(&slots[16], 16, timer, tremolo);
  SlotStep(&slots[17], 17, timer, tremolo);
  if (chip->rhy & 0x20) {
    Rhythm2(chip);
  } else {
    SlotGenerate(&slots[15]);
    SlotGenerate(&slots[16]);
    SlotGenerate(&slots[17]);
  }

  buf[0] = OPL3_ClipSample(chip->mixbuff[0]);

  if (sameSides) {
    chip->mixbuff[1] = early + MixChannels(chip, 1, 6, kBankChannels);
  } else {
    chip->mixbuff[1] = MixChannels(chip, 1, 0, kBankChannels);
  }

  OPL3_NoiseGenerate(chip);

  if ((chip->timer & 0x3f) == 0x3f) {
    chip->tremolopos = (chip->tremolopos + 1) % 210;
  }
  if (chip->tremolopos < 105) {
    chip->tremolo = chip->tremolopos >> chip->tremoloshift;
  } else {
    chip->tremolo = (210 - chip->tremolopos) >> chip->tremoloshift;
  }
  if ((chip->timer & 0x3ff) == 0x3ff) {
    chip->vibpos = (chip->vibpos + 1) & 7;
    MakeSlotSteps(chip);
  }
  chip->timer++;

  while (chip->writebuf[chip->writebuf_cur].time <= chip->writebuf_samplecnt) {
    if (!(chip->writebuf[chip->writebuf_cur].reg & 0x200)) {
      break;
    }
    chip->writebuf[chip->writebuf_cur].reg &= 0x1ff;
    OPL3_WriteReg(chip, chip->writebuf[chip->writebuf_cur].reg,
                  chip->writebuf[chip->writebuf_cur].data);
    chip->writebuf_cur = (chip->writebuf_cur + 1) % OPL_WRITEBUF_SIZE;
    MakeSlotSteps(chip);
  }
  chip->writebuf_samplecnt++;
}

/* OPL3_GenerateResampled over Opl2Generate. */
static void Opl2GenerateResampled(opl3_chip *chip, Bit16s *buf) {
  while (chip->samplecnt >= chip->rateratio) {
    chip->oldsamples[0] = chip->samples[0];
    chip->oldsamples[1] = chip->samples[1];
    Opl2Generate(chip, chip->samples);
    chip->samplecnt -= chip->rateratio;
  }
  buf[0] = (Bit16s)((chip->oldsamples[0] * (chip->rateratio - chip->samplecnt) +
                     chip->samples[0] * chip->samplecnt) /
                    chip->rateratio);
  buf[1] = (Bit16s)((chip->oldsamples[1] * (chip->rateratio - chip->samplecnt) +
                     chip->samples[1] * chip->samplecnt) /
                    chip->rateratio);
  chip->samplecnt += 1 << RSM_FRAC;
}

void NovarisOpl2GenerateStream(opl3_chip *chip, Bit16s *sndptr, Bit32u numsamples) {
  static int tablesMade = 0;
  Bit32u i;

  if (!SecondBankIsIdle(chip)) {
    OPL3_GenerateStream(chip, sndptr, numsamples);
    return;
  }
  if (!tablesMade) {
    MakeTables();
    MakeRateTables();
    tablesMade = 1;
  }
  MakeSlotSteps(chip);
  for (i = 0; i < numsamples; i++) {
    Opl2GenerateResampled(chip, sndptr);
    sndptr += 2;
  }
}
