# What the hand does in scripts/window_proof.sh, in window pixels (the
# window is not scaled). Sourced by that script.
views=(bar resonator timpani tubular_bells church_bells crotales pans metal_plates sustained drum reference)

shot start 1.0
click 493 34; shot view_list
# Every view from the drop-down (its entries are 40 px apart from y 75),
# then back to Bar tune.
for i in $(seq 1 $((${#views[@]} - 1))) 0; do
  click 493 34; sleep 0.3; click 500 $((75 + 40 * i)); shot "view_${views[$i]}" 0.6
done
click 799 34; shot bar_multi
click 683 34; shot bar_single
# The threshold marker of the level meter dragged from -45 dB upwards.
drag 77 348 77 300; shot threshold_dragged
# The main tuning standard's "+" held: it repeats (first after 450 ms, then
# every 110 ms, then every 45 ms), each step 0.5 Hz.
hold 990 91 1.5; shot standard_stepper_held
# The taps-per-reading "+" clicked once.
click 279 597; shot taps_per_reading
# The stretch editor, opened from the Stretch group's Edit.
click 949 597; shot stretch_editor
click 259 198; shot stretch_editor_octave_0
click 946 149; shot stretch_editor_done
# Settings, then the Bar tune section opened; the last state, so that the
# saved settings are those it shows (compared below with a test-mode run).
click 942 34; shot settings
click 166 190; shot settings_bar_section 2.0

check_settings() {
  local ini="$1" taps threshold a4
  taps="$(sed -n 's/^taps_per_reading=//p' "$ini")"
  threshold="$(sed -n 's/^threshold_db=//p' "$ini")"
  a4="$(sed -n 's/^a4_hz=//p' "$ini")"
  echo "window proof: saved a4_hz=$a4 taps_per_reading=$taps threshold_db=$threshold"
  # 1.5 s held: the press, then repeats at 450, 560, ... ms: well over 4 steps.
  if ! awk -v a="$a4" 'BEGIN { exit !(a >= 442.0) }'; then
    echo "window proof: the held stepper did not repeat"; failures=$((failures + 1))
  fi
  if [ "$taps" != 2 ]; then echo "window proof: the taps stepper did not step once"; failures=$((failures + 1)); fi
  if ! awk -v t="$threshold" 'BEGIN { exit !(t > -45.0) }'; then
    echo "window proof: the dragged threshold did not move up"; failures=$((failures + 1))
  fi
}
