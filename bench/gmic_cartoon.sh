#!/bin/sh
# G'MIC's cartoon filter with its defaults on the bundled sample enlarged
# bilinearly to W x H (4000 x 3000 by default, the photo of dravel_bench's
# BM_DravelSample), its own read and write excluded (tic/toc around the
# filter alone). G'MIC is no build or CI dependency: install it yourself
# (Debian: apt-get install gmic). Prints the seconds; REPS runs (default 3).
#
#   bench/gmic_cartoon.sh [W H [REPS]]
set -eu
w=${1:-4000} h=${2:-3000} reps=${3:-3}
here=$(dirname "$0")
command -v gmic >/dev/null || { echo "gmic is not installed" >&2; exit 1; }
i=0
while [ "$i" -lt "$reps" ]; do
  gmic -v 1 "$here/../samples/coffee.png" resize "$w,$h,1,3,3" tic cartoon , toc 2>&1 |
    sed -n 's/.*Elapsed time: \([0-9.]*\) s.*/\1/p'
  i=$((i + 1))
done
