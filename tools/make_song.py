#!/usr/bin/python3
"""Build the intro's song, data/song.hsc, from the score tools/song_score.txt.

The score is a text file a musician edits: instruments by name with their
FM parameters, the order of patterns, and the patterns as rows of notes by
name.  Its header comment explains the notation.  This tool turns it into an
HSC-Tracker module, the format the intro's FM player (and adplug) plays:

    offset 0      128 instruments x 12 bytes (instrument i at 12*i)
                    0 reg 0x20 carrier    1 reg 0x20 modulator
                    2 reg 0x40 carrier    3 reg 0x40 modulator
                    4 reg 0x60 carrier    5 reg 0x60 modulator
                    6 reg 0x80 carrier    7 reg 0x80 modulator
                    8 reg 0xC0 (feedback, connection)
                    9 reg 0xE0 carrier   10 reg 0xE0 modulator
                   11 fine tune in the high 4 bits
    offset 1536   order list, 51 bytes, 255 ends the song
    offset 1587   5 patterns x 64 rows x 9 channels x (note, effect)

Note byte: 0 none, 1..96 = octave*12 + semitone + 1, 127 release (key
off), 128 instrument change (the effect byte holds the instrument).
Effect bytes written here: 0x01 pattern break, 0x1N / 0x2N slide the
frequency up / down by N, 0x6N feedback, 0xAN / 0xBN / 0xCN carrier /
modulator / instrument volume (N is attenuation in 3 dB steps), 0xFN speed
(a row lasts N+1 ticks of the PC timer, 18.2065 a second).

The tool checks the score as it reads it and stops at the first mistake
with the file name and line number.  After writing it reads the module back
and checks its size and layout, then prints how long one pass of the order
list lasts, counted the way adplug's HSC player counts ticks.

Usage: tools/make_song.py [SCORE] [OUTPUT]
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SCORE = os.path.join(HERE, "song_score.txt")
DEFAULT_OUTPUT = os.path.join(HERE, "..", "data", "song.hsc")

INSTRUMENT_COUNT = 128
INSTRUMENT_SIZE = 12
ORDER_OFFSET = INSTRUMENT_COUNT * INSTRUMENT_SIZE           # 1536
ORDER_SIZE = 51
MAX_POSITIONS = 50          # the player wraps its position counter at 50
PATTERN_OFFSET = ORDER_OFFSET + ORDER_SIZE                  # 1587
PATTERN_COUNT = 5
ROWS = 64
CHANNELS = 9
PATTERN_SIZE = ROWS * CHANNELS * 2                          # 1152
MODULE_SIZE = PATTERN_OFFSET + PATTERN_COUNT * PATTERN_SIZE  # 7347

TICKS_PER_SECOND = 1193182 / 65536  # the PC timer: 18.2065 ticks a second
START_TICKS_PER_ROW = 2     # the player's speed before any speed command

ORDER_END = 255
NOTE_RELEASE = 127
NOTE_INSTRUMENT = 128

SEMITONES = {"C-": 0, "C#": 1, "D-": 2, "D#": 3, "E-": 4, "F-": 5,
             "F#": 6, "G-": 7, "G#": 8, "A-": 9, "A#": 10, "B-": 11}
NOTE_RE = re.compile(r"^([A-G][-#])([0-7])$")

# Frequency multiplier factors the chip offers, and the register value of each.
MULTIPLIERS = {"0.5": 0, "1": 1, "2": 2, "3": 3, "4": 4, "5": 5, "6": 6,
               "7": 7, "8": 8, "9": 9, "10": 10, "12": 12, "15": 15}
WAVES = {"sine": 0, "half": 1, "abs": 2, "quarter": 3}
ENVELOPES = {"fade": 0, "hold": 1}
CONNECTIONS = {"fm": 0, "add": 1}
# Key scaling in dB per octave.  adplug's loader swaps the two KSL bits when
# bit 6 is set, so only the settings with bit 6 clear (0 and 1.5 dB/oct) mean
# the same to adplug and to a player that copies the byte to the chip.
KSL_VALUES = {"0": 0, "1.5": 2}
KSL_AMBIGUOUS = {"3", "6"}
OPERATOR_FLAGS = {"tremolo": 7, "vibrato": 6, "ksr": 4}
REQUIRED_OPERATOR_KEYS = ("mult", "atten", "attack", "decay", "sustain", "release")


class ScoreError(Exception):
    """A mistake in the score, tied to the line it is on."""

    def __init__(self, line, message):
        super().__init__(message)
        self.line = line


def parse_int(text, low, high, what, line):
    if not re.fullmatch(r"\d+", text):
        raise ScoreError(line, f"{what} must be a whole number {low}..{high}, not '{text}'")
    value = int(text)
    if not low <= value <= high:
        raise ScoreError(line, f"{what} must be {low}..{high}, not {value}")
    return value


def strip_comment(text):
    """Drops a comment: a line starting with '#', or ' # ...' after the content.

    A '#' inside a note name (C#4) has no blank before it, so it stays."""
    if text.lstrip().startswith("#"):
        return ""
    return re.split(r"\s#(?:\s|$)", text, maxsplit=1)[0].rstrip()


class Instrument:
    def __init__(self, slot, name, line):
        self.slot = slot
        self.name = name
        self.line = line
        self.operators = {}     # "carrier"/"modulator" -> dict of register values
        self.feedback = None
        self.connection = None
        self.finetune = 0

    def encode(self):
        car = self.operators["carrier"]
        mod = self.operators["modulator"]
        return bytes([
            car["r20"], mod["r20"],
            car["r40"], mod["r40"],
            car["r60"], mod["r60"],
            car["r80"], mod["r80"],
            (self.feedback << 1) | self.connection,
            car["rE0"], mod["rE0"],
            self.finetune << 4,
        ])


def parse_operator(words, line):
    """`carrier mult=1 atten=4 attack=15 ... wave=half env=hold vibrato`."""
    values = {"wave": 0, "env": 1, "ksl": 0}
    flags = 0
    seen = set()
    for word in words:
        if "=" not in word:
            if word not in OPERATOR_FLAGS:
                raise ScoreError(line, f"unknown operator flag '{word}' "
                                 f"(flags: {', '.join(OPERATOR_FLAGS)})")
            flags |= 1 << OPERATOR_FLAGS[word]
            continue
        key, value = word.split("=", 1)
        if key in seen:
            raise ScoreError(line, f"'{key}' is given twice")
        seen.add(key)
        if key == "mult":
            if value not in MULTIPLIERS:
                raise ScoreError(line, f"mult must be one of {', '.join(MULTIPLIERS)}, "
                                 f"not '{value}'")
            values["mult"] = MULTIPLIERS[value]
        elif key == "atten":
            values["atten"] = parse_int(value, 0, 63, "atten", line)
        elif key in ("attack", "decay", "sustain", "release"):
            values[key] = parse_int(value, 0, 15, key, line)
        elif key == "wave":
            if value not in WAVES:
                raise ScoreError(line, f"wave must be one of {', '.join(WAVES)}, not '{value}'")
            values["wave"] = WAVES[value]
        elif key == "env":
            if value not in ENVELOPES:
                raise ScoreError(line, f"env must be hold or fade, not '{value}'")
            values["env"] = ENVELOPES[value]
        elif key == "ksl":
            if value in KSL_AMBIGUOUS:
                raise ScoreError(line, f"ksl={value} is read differently by adplug and by "
                                 "the chip (adplug swaps the KSL bits); use 0 or 1.5")
            if value not in KSL_VALUES:
                raise ScoreError(line, f"ksl must be 0 or 1.5 (dB per octave), not '{value}'")
            values["ksl"] = KSL_VALUES[value]
        else:
            raise ScoreError(line, f"unknown operator setting '{key}'")
    missing = [key for key in REQUIRED_OPERATOR_KEYS if key not in values]
    if missing:
        raise ScoreError(line, f"operator is missing {', '.join(missing)}")
    return {
        "r20": flags | (values["env"] << 5) | values["mult"],
        "r40": (values["ksl"] << 6) | values["atten"],
        "r60": (values["attack"] << 4) | values["decay"],
        "r80": (values["sustain"] << 4) | values["release"],
        "rE0": values["wave"],
    }


def parse_channel_settings(instrument, words, line):
    """`feedback 5 connection fm finetune 0` (any of them, in any order)."""
    if len(words) % 2:
        raise ScoreError(line, f"'{words[-1]}' needs a value")
    for key, value in zip(words[0::2], words[1::2]):
        if key == "feedback":
            instrument.feedback = parse_int(value, 0, 7, "feedback", line)
        elif key == "connection":
            if value not in CONNECTIONS:
                raise ScoreError(line, f"connection must be fm or add, not '{value}'")
            instrument.connection = CONNECTIONS[value]
        elif key == "finetune":
            instrument.finetune = parse_int(value, 0, 15, "finetune", line)
        else:
            raise ScoreError(line, f"unknown instrument setting '{key}'")


def loudness_effect(base, value, what, line):
    """vol/cvol/mvol N: N = 0 (silent-ish, 45 dB down) .. 15 (full)."""
    loudness = parse_int(value, 0, 15, what, line)
    return base | (15 - loudness)


def parse_effect(words, line, where):
    """The effect part of a cell; returns (byte, kind)."""
    name = words[0]
    args = words[1:]

    def one_arg():
        if len(args) != 1:
            raise ScoreError(line, f"{where}: '{name}' takes one number")
        return args[0]

    if name == "break":
        if args:
            raise ScoreError(line, f"{where}: 'break' takes no number")
        return 0x01, "break"
    if name == "speed":
        return 0xF0 | (parse_int(one_arg(), 1, 16, "speed (ticks per row)", line) - 1), "speed"
    if name == "up":
        return 0x10 | parse_int(one_arg(), 1, 15, "slide up", line), "slide"
    if name == "down":
        return 0x20 | parse_int(one_arg(), 1, 15, "slide down", line), "slide"
    if name == "fb":
        return 0x60 | parse_int(one_arg(), 0, 7, "feedback", line), "feedback"
    if name == "cvol":
        return loudness_effect(0xA0, one_arg(), "cvol", line), "volume"
    if name == "mvol":
        return loudness_effect(0xB0, one_arg(), "mvol", line), "volume"
    if name == "vol":
        return loudness_effect(0xC0, one_arg(), "vol", line), "volume"
    raise ScoreError(line, f"{where}: unknown effect '{name}' "
                     "(effects: speed N, break, up N, down N, vol N, cvol N, mvol N, fb N)")


def parse_note(word, line, where):
    if word in ("---", "..."):
        return 0
    if word in ("off", "==="):
        return NOTE_RELEASE
    match = NOTE_RE.match(word)
    if not match:
        raise ScoreError(line, f"{where}: '{word}' is not a note (write e.g. C-4, F#3, "
                         "--- for none, off for release, @name for an instrument)")
    return int(match.group(2)) * 12 + SEMITONES[match.group(1)] + 1


class Score:
    def __init__(self):
        self.instruments = {}       # slot -> Instrument
        self.names = {}             # name -> Instrument
        self.channel_names = [f"channel {c}" for c in range(CHANNELS)]
        self.order = None
        self.patterns = {}          # number -> list of rows (list of (note, effect))
        self.pattern_lines = {}
        self.row_lines = {}         # number -> the line each row is on
        self.breaks = {}            # number -> row index of its break, if any
        self.pending_refs = []      # (line, name) of instrument changes to resolve


def parse_cell(score, text, line, row, channel, refs):
    where = f"row {row}, {score.channel_names[channel]}"
    words = text.split()
    if not words:
        raise ScoreError(line, f"{where}: empty cell (write --- for no note)")
    if words[0].startswith("@"):
        if len(words) > 1:
            raise ScoreError(line, f"{where}: an instrument change cell has no effect")
        refs.append((line, words[0][1:], where))
        return [NOTE_INSTRUMENT, words[0][1:]], None
    note = parse_note(words[0], line, where)
    if len(words) == 1:
        return [note, 0], None
    effect, kind = parse_effect(words[1:], line, where)
    return [note, effect], kind


def parse_score(lines):
    score = Score()
    block = None            # ("instrument", Instrument) or ("pattern", number)
    refs = []
    for number, raw in enumerate(lines, start=1):
        text = strip_comment(raw)
        if not text.strip():
            continue
        words = text.split()
        head = words[0]

        if block and block[0] == "instrument":
            instrument = block[1]
            if head == "end":
                for side in ("modulator", "carrier"):
                    if side not in instrument.operators:
                        raise ScoreError(number, f"instrument '{instrument.name}' has no "
                                         f"{side} line")
                if instrument.feedback is None or instrument.connection is None:
                    raise ScoreError(number, f"instrument '{instrument.name}' needs "
                                     "feedback and connection")
                block = None
            elif head in ("modulator", "carrier"):
                if head in instrument.operators:
                    raise ScoreError(number, f"second {head} line")
                instrument.operators[head] = parse_operator(words[1:], number)
            else:
                parse_channel_settings(instrument, words, number)
            continue

        if block and block[0] == "pattern":
            pattern = block[1]
            rows = score.patterns[pattern]
            if head == "end":
                finish_pattern(score, pattern, number)
                block = None
                continue
            fields = [field.strip() for field in text.split("|")]
            if fields and fields[-1] == "":
                fields.pop()
            if len(fields) != CHANNELS + 1:
                raise ScoreError(number, f"a row needs its number and {CHANNELS} cells "
                                 f"separated by '|', found {len(fields) - 1} cells")
            row = parse_int(fields[0], 0, ROWS - 1, "row number", number)
            if row != len(rows):
                raise ScoreError(number, f"row {row} where row {len(rows)} was expected")
            cells = []
            for channel, field in enumerate(fields[1:]):
                cell, kind = parse_cell(score, field, number, row, channel, refs)
                if kind == "break":
                    if pattern in score.breaks:
                        raise ScoreError(number, f"second break in pattern {pattern}")
                    score.breaks[pattern] = row
                cells.append(cell)
            rows.append(cells)
            score.row_lines[pattern].append(number)
            continue

        if head == "channels":
            if len(words) != CHANNELS + 1:
                raise ScoreError(number, f"'channels' names all {CHANNELS} channels")
            score.channel_names = [f"channel {c} ({name})" for c, name in enumerate(words[1:])]
        elif head == "instrument":
            if len(words) != 3:
                raise ScoreError(number, "write: instrument SLOT NAME")
            slot = parse_int(words[1], 0, INSTRUMENT_COUNT - 1, "instrument slot", number)
            name = words[2]
            if slot in score.instruments:
                raise ScoreError(number, f"instrument slot {slot} is already "
                                 f"'{score.instruments[slot].name}' "
                                 f"(line {score.instruments[slot].line})")
            if name in score.names:
                raise ScoreError(number, f"instrument name '{name}' is already used "
                                 f"(line {score.names[name].line})")
            instrument = Instrument(slot, name, number)
            score.instruments[slot] = instrument
            score.names[name] = instrument
            block = ("instrument", instrument)
        elif head == "order":
            if score.order is not None:
                raise ScoreError(number, "second order line")
            entries = [parse_int(w, 0, PATTERN_COUNT - 1, "order entry (a pattern number)",
                                 number) for w in words[1:]]
            if not entries:
                raise ScoreError(number, "the order list is empty")
            if len(entries) > MAX_POSITIONS:
                raise ScoreError(number, f"the order list holds at most {MAX_POSITIONS} "
                                 "positions")
            score.order = (entries, number)
        elif head == "pattern":
            if len(words) < 2:
                raise ScoreError(number, "write: pattern NUMBER [title]")
            pattern = parse_int(words[1], 0, PATTERN_COUNT - 1, "pattern number", number)
            if pattern in score.patterns:
                raise ScoreError(number, f"pattern {pattern} is already written "
                                 f"(line {score.pattern_lines[pattern]})")
            score.patterns[pattern] = []
            score.pattern_lines[pattern] = number
            score.row_lines[pattern] = []
            block = ("pattern", pattern)
        else:
            raise ScoreError(number, f"unknown statement '{head}' "
                             "(expected channels, instrument, order or pattern)")

    end_line = len(lines)
    if block:
        kind = block[0]
        name = block[1].name if kind == "instrument" else block[1]
        raise ScoreError(end_line, f"{kind} {name} has no 'end'")
    for slot in range(CHANNELS):
        if slot not in score.instruments:
            raise ScoreError(end_line, f"instrument slot {slot} is missing: slots 0..8 are "
                             "the instruments the channels start with")
    for pattern in range(PATTERN_COUNT):
        if pattern not in score.patterns:
            raise ScoreError(end_line, f"pattern {pattern} is missing "
                             f"(the module holds patterns 0..{PATTERN_COUNT - 1})")
    if score.order is None:
        raise ScoreError(end_line, "there is no order line")
    for line, name, where in refs:
        if name not in score.names:
            raise ScoreError(line, f"{where}: no instrument is named '{name}'")
    for rows in score.patterns.values():
        for cells in rows:
            for cell in cells:
                if cell[0] == NOTE_INSTRUMENT:
                    cell[1] = score.names[cell[1]].slot
    return score


def finish_pattern(score, pattern, line):
    rows = score.patterns[pattern]
    if not rows:
        raise ScoreError(line, f"pattern {pattern} has no rows")
    last = len(rows) - 1
    brk = score.breaks.get(pattern)
    if brk is not None and brk != last:
        raise ScoreError(score.row_lines[pattern][brk],
                         f"pattern {pattern} breaks on row {brk} but lists rows up to "
                         f"{last}; rows after the break would never play")
    if len(rows) < ROWS and brk is None:
        raise ScoreError(score.row_lines[pattern][last],
                         f"pattern {pattern} stops at row {last} without a break; "
                         f"rows {len(rows)}..{ROWS - 1} would play as silence")


def build_module(score):
    module = bytearray(MODULE_SIZE)
    for slot, instrument in score.instruments.items():
        module[slot * INSTRUMENT_SIZE:(slot + 1) * INSTRUMENT_SIZE] = instrument.encode()
    entries = score.order[0]
    order = entries + [ORDER_END] * (ORDER_SIZE - len(entries))
    module[ORDER_OFFSET:ORDER_OFFSET + ORDER_SIZE] = bytes(order)
    for pattern, rows in score.patterns.items():
        base = PATTERN_OFFSET + pattern * PATTERN_SIZE
        for row, cells in enumerate(rows):
            for channel, (note, effect) in enumerate(cells):
                at = base + (row * CHANNELS + channel) * 2
                module[at] = note
                module[at + 1] = effect
    return bytes(module)


def check_module(module, score):
    """Reads the module back and checks it has the layout the player expects."""
    problems = []
    if len(module) != MODULE_SIZE:
        problems.append(f"size {len(module)}, expected {MODULE_SIZE}")
    for slot, instrument in score.instruments.items():
        if module[slot * INSTRUMENT_SIZE:(slot + 1) * INSTRUMENT_SIZE] != instrument.encode():
            problems.append(f"instrument {slot} does not read back")
    order = module[ORDER_OFFSET:ORDER_OFFSET + ORDER_SIZE]
    if list(order[:len(score.order[0])]) != score.order[0] or \
            order[len(score.order[0])] != ORDER_END:
        problems.append("order list does not read back")
    for position in range(ORDER_SIZE):
        if order[position] == ORDER_END:
            break
        if order[position] >= PATTERN_COUNT:
            problems.append(f"position {position} names pattern {order[position]}")
    for at in range(PATTERN_OFFSET, len(module), 2):
        note, effect = module[at], module[at + 1]
        if not (note <= 96 or note in (NOTE_RELEASE, NOTE_INSTRUMENT)):
            problems.append(f"note byte {note} at offset {at}")
        if note == NOTE_INSTRUMENT and effect >= INSTRUMENT_COUNT:
            problems.append(f"instrument {effect} at offset {at + 1}")
    if problems:
        raise SystemExit("make_song: the written module is wrong: " + "; ".join(problems))


def pass_ticks(module):
    """Ticks one pass of the order list lasts, counted as adplug's HSC player does.

    The player handles a row every `speed` ticks; a speed command Fx makes
    that x+1 from the row that carries it on; a break (01) ends the pattern
    after its row.  Returns (total ticks, ticks of each position)."""
    speed = START_TICKS_PER_ROW
    per_position = []
    position = 0
    while position < MAX_POSITIONS and module[ORDER_OFFSET + position] != ORDER_END:
        pattern = module[ORDER_OFFSET + position]
        base = PATTERN_OFFSET + pattern * PATTERN_SIZE
        ticks = 0
        for row in range(ROWS):
            brk = False
            for channel in range(CHANNELS):
                at = base + (row * CHANNELS + channel) * 2
                note, effect = module[at], module[at + 1]
                if note & 0x80:
                    continue
                if effect == 0x01:
                    brk = True
                elif effect & 0xF0 == 0xF0:
                    speed = (effect & 0x0F) + 1
            ticks += speed
            if brk:
                break
        per_position.append(ticks)
        position += 1
    return sum(per_position), per_position


def main(argv):
    if len(argv) > 3 or (len(argv) > 1 and argv[1] in ("-h", "--help")):
        print(__doc__.strip().splitlines()[-1])
        return 0 if len(argv) == 2 else 2
    score_path = argv[1] if len(argv) > 1 else DEFAULT_SCORE
    output_path = argv[2] if len(argv) > 2 else DEFAULT_OUTPUT
    try:
        with open(score_path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as error:
        print(f"make_song: cannot read {score_path}: {error.strerror}", file=sys.stderr)
        return 1
    try:
        score = parse_score(lines)
    except ScoreError as error:
        print(f"{score_path}:{error.line}: {error}", file=sys.stderr)
        return 1

    module = build_module(score)
    check_module(module, score)
    temporary = output_path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(module)
    os.replace(temporary, output_path)
    with open(output_path, "rb") as f:
        check_module(f.read(), score)

    total, per_position = pass_ticks(module)
    print(f"wrote {output_path}: {len(module)} bytes, {len(score.instruments)} instruments, "
          f"{len(per_position)} positions")
    print("ticks per position: " + " ".join(str(t) for t in per_position))
    print(f"one pass: {total} ticks = {total / TICKS_PER_SECOND:.1f} s at "
          f"{TICKS_PER_SECOND:.4f} ticks/s")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
