#!/bin/sh
# Regenerates the program's four sounds. The formats and lengths are fixed; the tunes are ours.
# Needs sox. Run from anywhere: ./make_sounds.sh
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# sox without dither, so the output is the same on every run. The synthesiser runs at the rate
# given before -n, so sample counts ("1033s") count samples of the file's own rate.
tone() { # out rate channels bits length wave freq gain encoding
  sox -D -V1 -r "$2" -n -r "$2" -c "$3" -b "$4" -e "$9" "$1" synth "$5" "$6" "$7" gain "$8" fade t 0.005 -0 0.02
}

# T2: the click, mono 11025 Hz 8-bit, exactly 1033 samples.
sox -D -V1 -r 11025 -n -r 11025 -c 1 -b 8 -e unsigned-integer T2.wav \
  synth 1033s sine 1400 gain -6 fade t 0.002 -0 0.06 trim 0 1033s

# END_AM: a rising three-note chime, mono 22050 Hz 16-bit, 1.57 s.
tone "$tmp/a1.wav" 22050 1 16 0.40 sine 523.25 -8 signed-integer
tone "$tmp/a2.wav" 22050 1 16 0.40 sine 659.25 -8 signed-integer
tone "$tmp/a3.wav" 22050 1 16 0.77 sine 783.99 -8 signed-integer
sox -D -V1 "$tmp/a1.wav" "$tmp/a2.wav" "$tmp/a3.wav" END_AM.wav trim 0 34619s

# END_MA: a falling two-note chime, mono 22050 Hz 8-bit, 0.58 s.
tone "$tmp/m1.wav" 22050 1 8 0.25 sine 880 -8 unsigned-integer
tone "$tmp/m2.wav" 22050 1 8 0.34 sine 587.33 -8 unsigned-integer
sox -D -V1 "$tmp/m1.wav" "$tmp/m2.wav" END_MA.wav trim 0 12789s

# ERROR: a low buzz, stereo 22050 Hz 16-bit, 0.11 s.
sox -D -V1 -r 22050 -n -r 22050 -c 2 -b 16 -e signed-integer ERROR.wav \
  synth 2426s square 196 gain -14 fade t 0.005 -0 0.02 trim 0 2426s
