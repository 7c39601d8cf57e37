#!/bin/bash
# F12 in novaris's window under Xvfb: each press writes a 960 x 720 PNG into
# the pictures folder that xdg-user-dir names and says where on standard
# error; each picture is exactly a frame of the intro (found in the capture
# tool's frames, which are the same), later presses show later frames, and
# the frames go on at 70.086 a second over the presses (no frame is lost to
# the saving). Nothing lands in the current folder, and Esc still ends the
# run as usual.
#
# It runs alone (RUN_SERIAL): other tests' load makes the intro itself late.
#
# Usage: tests/window_f12_e2e.sh NOVARIS NOVARIS_CAPTURE FAREWELL_TXT
set -u
novaris=$1
capture=$2
farewell=$3
here=$(dirname "$0")
source "$here/window_xvfb.sh"
require xdg-user-dir python3 /usr/bin/python3
start_xvfb

# A home of its own, whose pictures folder is Shots.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME/Shots" "$XDG_CONFIG_HOME" "$work/cwd"
echo 'XDG_PICTURES_DIR="$HOME/Shots"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
[ "$(xdg-user-dir PICTURES)" = "$HOME/Shots" ] || fail "xdg-user-dir does not name the test's folder"

now() { date +%s%N; }
launched=$(now)
cd "$work/cwd"
start_novaris "$work/out" || finish
cd "$OLDPWD"
sleep 1

# Twelve presses over about three seconds; the time of each is the middle
# of the xdotool call that sends it. (Saving on the frames' own thread
# would lose about three frames a press.)
presses=12
times=()
for i in $(seq "$presses"); do
  before=$(now)
  press "$window" F12
  after=$(now)
  times+=($(((before + after) / 2)))
  [ "$i" -lt "$presses" ] && sleep 0.25
done
last=${times[$((presses - 1))]}

saved() { grep -c '^novaris: saved the picture as ' "$work/err"; }
for i in $(seq 100); do
  [ "$(saved)" -ge "$presses" ] && break
  sleep 0.1
done
[ "$(saved)" = "$presses" ] || fail "$(saved) pictures saved for $presses presses; stderr: $(cat "$work/err")"
mapfile -t pictures < <(sed -n 's/^novaris: saved the picture as //p' "$work/err")
for picture in "${pictures[@]}"; do
  [ "$(dirname "$picture")" = "$HOME/Shots" ] || fail "$picture is not in the pictures folder"
  [[ $(basename "$picture") =~ ^novaris-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.png$ ]] ||
    fail "$(basename "$picture") is not named by date and time"
  [ -s "$picture" ] || fail "$picture was not written"
done
[ "$(ls "$HOME/Shots" | wc -l)" = "$presses" ] || fail "the pictures folder holds $(ls "$HOME/Shots" | wc -l) files"

# The frames those pictures show, among the capture tool's frames up to a
# second and a half past the last press.
frames=$(python3 -c "print(int(($last - $launched) / 1e9 * 70.086) + 105)")
"$capture" --frames "$frames" --no-card --dump "$work/frames.bin" ||
  fail "the capture tool did not run"
if shown=$(/usr/bin/python3 "$here/frame_of_picture.py" "$work/frames.bin" "${pictures[@]}" 2>"$work/frames.err"); then
  read -r -a shown <<<"$shown"
  echo "frames shown at the presses: ${shown[*]}"
  for i in $(seq $((presses - 1))); do
    [ "${shown[$i]}" -gt "${shown[$((i - 1))]}" ] ||
      fail "press $((i + 1)) shows frame ${shown[$i]}, not later than ${shown[$((i - 1))]}"
  done
  # 70.086 frames a second between the first and the last press, give or
  # take a tenth of a second for the time a press takes to arrive.
  python3 - "${times[0]}" "$last" "${shown[0]}" "${shown[$((presses - 1))]}" <<'PY' || fail "frames were lost"
import sys
first, last, frame_first, frame_last = (int(v) for v in sys.argv[1:])
expected = (last - first) / 1e9 * 70.086
got = frame_last - frame_first
print(f"{got} frames between the first and the last press, {expected:.1f} expected")
sys.exit(abs(got - expected) > 7)
PY
else
  fail "the pictures are not the intro's frames: $(cat "$work/frames.err")"
fi

press "$window" Escape
wait_exit "$pid" 15
[ "$exit_code" = 0 ] || fail "exit code after Esc: $exit_code; stderr: $(cat "$work/err")"
expected_farewell "$farewell" >"$work/expected"
cmp -s "$work/out" "$work/expected" || fail "stdout is not the farewell: $(od -c "$work/out" | head -n 3)"
[ -z "$(ls -A "$work/cwd")" ] || fail "files in the current folder: $(ls -A "$work/cwd")"
finish
