/* AdPlug's Nuked OPL3 emulator, as the web build compiles it, with a
 * faster sample loop for the card the intro has: an OPL2.
 *
 * The OPL3 runs two banks of 18 operators each sample. An OPL2 card writes
 * only the first bank, so the second stays as the reset left it: every
 * operator off, at full attenuation, with no frequency; its outputs are 0
 * and its state never changes. The loop below is OPL3_Generate without the
 * second bank: the same steps, in the same order, on the first bank's
 * operators and channels, so the samples are the same, and it costs about
 * half as much. Should the second bank ever be written (a card that is an
 * OPL3), the stream runs the whole chip.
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

/* Whether the second bank is as the reset left it, and no write to it is
 * waiting in the chip's write buffer. */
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
    if (chip->slot[slot].key || chip->slot[slot].eg_gen != envelope_gen_num_off) {
      return 0;
    }
  }
  return 1;
}

static Bit32s MixFirstBank(const opl3_chip *chip, int right) {
  Bit32s mix = 0;
  Bit8u ii;
  Bit8u jj;
  for (ii = 0; ii < kBankChannels; ii++) {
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
  }
}

/* OPL3_EnvelopeCalcExp and the eight OPL3_EnvelopeCalcSin waveforms, as
 * a switch. */
static inline Bit16s Exp(Bit32u level) {
  if (level > 0x1fff) {
    level = 0x1fff;
  }
  return ((exprom[(level & 0xff) ^ 0xff] | 0x400) << 1) >> (level >> 8);
}

static inline Bit16s Waveform(Bit8u wf, Bit16u phase, Bit16u envelope) {
  Bit16u out;
  Bit16u neg = 0;
  phase &= 0x3ff;
  switch (wf) {
    case 0:
      if (phase & 0x200) {
        neg = ~0;
      }
      out = logsinrom[(phase & 0x100) ? (phase & 0xff) ^ 0xff : phase & 0xff];
      return Exp(out + (envelope << 3)) ^ neg;
    case 1:
      if (phase & 0x200) {
        out = 0x1000;
      } else {
        out = logsinrom[(phase & 0x100) ? (phase & 0xff) ^ 0xff : phase & 0xff];
      }
      return Exp(out + (envelope << 3));
    case 2:
      out = logsinrom[(phase & 0x100) ? (phase & 0xff) ^ 0xff : phase & 0xff];
      return Exp(out + (envelope << 3));
    case 3:
      out = (phase & 0x100) ? 0x1000 : logsinrom[phase & 0xff];
      return Exp(out + (envelope << 3));
    case 4:
      if ((phase & 0x300) == 0x100) {
        neg = ~0;
      }
      if (phase & 0x200) {
        out = 0x1000;
      } else if (phase & 0x80) {
        out = logsinrom[((phase ^ 0xff) << 1) & 0xff];
      } else {
        out = logsinrom[(phase << 1) & 0xff];
      }
      return Exp(out + (envelope << 3)) ^ neg;
    case 5:
      if (phase & 0x200) {
        out = 0x1000;
      } else if (phase & 0x80) {
        out = logsinrom[((phase ^ 0xff) << 1) & 0xff];
      } else {
        out = logsinrom[(phase << 1) & 0xff];
      }
      return Exp(out + (envelope << 3));
    case 6:
      if (phase & 0x200) {
        neg = ~0;
      }
      return Exp(envelope << 3) ^ neg;
    default:
      if (phase & 0x200) {
        neg = ~0;
        phase = (phase & 0x1ff) ^ 0x1ff;
      }
      out = phase << 3;
      return Exp(out + (envelope << 3)) ^ neg;
  }
}

/* OPL3_SlotGeneratePhase. */
static inline void SlotOutput(opl3_slot *slot, Bit16u phase) {
  slot->out = Waveform(slot->reg_wf, phase, slot->eg_out);
}

/* One slot's OPL3_SlotCalcFB, OPL3_PhaseGenerate and OPL3_EnvelopeCalc
 * (its generator's step a switch) in that order, with the steps above. */
static inline void SlotStep(opl3_chip *chip, opl3_slot *slot, Bit8u index) {
  Bit8u fb = slot->channel->fb;
  Bit8u rate_h = slot->eg_rate >> 2;
  Bit8u rate_l = slot->eg_rate & 3;
  Bit8s shift = eg_incsh[rate_h];
  Bit8u inc = 0;

  if (fb != 0x00) {
    slot->fbmod = (slot->prout + slot->out) >> (0x09 - fb);
  } else {
    slot->fbmod = 0;
  }
  slot->prout = slot->out;

  slot->pg_phase += phaseStep[index];

  if (shift > 0) {
    if ((chip->timer & ((1 << shift) - 1)) == 0) {
      inc = eg_incstep[eg_incdesc[rate_h]][rate_l][((chip->timer) >> shift) & 0x07];
    }
  } else {
    inc = eg_incstep[eg_incdesc[rate_h]][rate_l][chip->timer & 0x07] << (-shift);
  }
  slot->eg_inc = inc;
  slot->eg_out = slot->eg_rout + levelBase[index] + *slot->trem;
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
      if (slot->reg_type) {
        break;
      }
      /* fall through: OPL3_EnvelopeGenSustain releases */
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
static inline void SlotGenerate(opl3_slot *slot) {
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
  Bit8u ii;

  buf[1] = OPL3_ClipSample(chip->mixbuff[1]);

  for (ii = 0; ii < 12; ii++) {
    SlotStep(chip, &slots[ii], ii);
    SlotGenerate(&slots[ii]);
  }
  SlotStep(chip, &slots[12], 12);
  SlotStep(chip, &slots[13], 13);
  SlotStep(chip, &slots[14], 14);
  if (chip->rhy & 0x20) {
    Rhythm1(chip);
  } else {
    SlotGenerate(&slots[12]);
    SlotGenerate(&slots[13]);
    SlotGenerate(&slots[14]);
  }

  chip->mixbuff[0] = MixFirstBank(chip, 0);

  SlotStep(chip, &slots[15], 15);
  SlotStep(chip, &slots[16], 16);
  SlotStep(chip, &slots[17], 17);
  if (chip->rhy & 0x20) {
    Rhythm2(chip);
  } else {
    SlotGenerate(&slots[15]);
    SlotGenerate(&slots[16]);
    SlotGenerate(&slots[17]);
  }

  buf[0] = OPL3_ClipSample(chip->mixbuff[0]);

  chip->mixbuff[1] = MixFirstBank(chip, 1);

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
  Bit32u i;

  if (!SecondBankIsIdle(chip)) {
    OPL3_GenerateStream(chip, sndptr, numsamples);
    return;
  }
  MakeSlotSteps(chip);
  for (i = 0; i < numsamples; i++) {
    Opl2GenerateResampled(chip, sndptr);
    sndptr += 2;
  }
}
