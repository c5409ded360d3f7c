#!/bin/sh
# Shows every authored dialog under Xvfb and saves each as a PNG (ImageMagick's
# "import"), for a look at the layouts by eye. Run by hand after a build:
#   tools/screenshots.sh [output folder]   (default: build/screenshots)
set -e
cd "$(dirname "$0")/.."
out=${1:-build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
command -v import >/dev/null || { echo "needs ImageMagick's import (apt-get install imagemagick)"; exit 1; }
cd build/tests
PELBO_SCREENSHOT_DIR="$out" xvfb-run -a -s "-screen 0 1280x1024x24" \
  ./test_ui --gtest_filter='AuthoredLayouts.*'
ls "$out"
