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

static void Opl2Generate(opl3_chip *chip, Bit16s *buf) {
  Bit8u ii;

  buf[1] = OPL3_ClipSample(chip->mixbuff[1]);

  for (ii = 0; ii < 12; ii++) {
    OPL3_SlotCalcFB(&chip->slot[ii]);
    OPL3_PhaseGenerate(&chip->slot[ii]);
    OPL3_EnvelopeCalc(&chip->slot[ii]);
    OPL3_SlotGenerate(&chip->slot[ii]);
  }
  for (ii = 12; ii < 15; ii++) {
    OPL3_SlotCalcFB(&chip->slot[ii]);
    OPL3_PhaseGenerate(&chip->slot[ii]);
    OPL3_EnvelopeCalc(&chip->slot[ii]);
  }
  if (chip->rhy & 0x20) {
    OPL3_GenerateRhythm1(chip);
  } else {
    OPL3_SlotGenerate(&chip->slot[12]);
    OPL3_SlotGenerate(&chip->slot[13]);
    OPL3_SlotGenerate(&chip->slot[14]);
  }

  chip->mixbuff[0] = MixFirstBank(chip, 0);

  for (ii = 15; ii < 18; ii++) {
    OPL3_SlotCalcFB(&chip->slot[ii]);
    OPL3_PhaseGenerate(&chip->slot[ii]);
    OPL3_EnvelopeCalc(&chip->slot[ii]);
  }
  if (chip->rhy & 0x20) {
    OPL3_GenerateRhythm2(chip);
  } else {
    OPL3_SlotGenerate(&chip->slot[15]);
    OPL3_SlotGenerate(&chip->slot[16]);
    OPL3_SlotGenerate(&chip->slot[17]);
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
  for (i = 0; i < numsamples; i++) {
    Opl2GenerateResampled(chip, sndptr);
    sndptr += 2;
  }
}
