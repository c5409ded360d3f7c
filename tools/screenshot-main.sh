#!/bin/sh
# Starts the program on a private display with a fresh data folder, saves a PNG of its
# main window and ends it as a session end would. Called by screenshots.sh:
#   tools/screenshot-main.sh <output folder> <build folder>
set -e
out=$1
build=$2
if [ -z "$DISPLAY" ] || [ -z "$PELBO_SHOT_DISPLAY" ]; then
  exec env PELBO_SHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/cwd" "$root/runtime"
chmod 700 "$root/runtime"
(cd "$root/cwd" && PELBO_UNATTENDED=1 PELBO_SHOW_DIALOGS=DLG_SERVEROPT XDG_DATA_HOME="$root/data" \
  XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime" "$build/pelbo" 2>"$root/stderr") &
pid=$!
i=0
while [ ! -f "$root/data/Quarn/Pelbo/mutex.tmp" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
sleep 1
window=$(xdotool search --onlyvisible --name '^Pelbo$' | head -1)
geometry=$(xdotool getwindowgeometry --shell "$window")
eval "$geometry"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/PelboMainWin.png"
# Options > Servers... from the menu bar: the open menu, then the dialog it opens
# (closed again with Escape, which cancels it).
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+o
sleep 0.5
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/PelboMainWin_OptionsMenu.png"
xdotool key s
dialog=""
i=0
while [ -z "$dialog" ] && [ $i -lt 100 ]; do
  dialog=$(xdotool search --onlyvisible --name '^Servers$' | head -1)
  [ -n "$dialog" ] || sleep 0.1
  i=$((i + 1))
done
if [ -n "$dialog" ]; then
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/PelboMainWin_ServerOptDlg.png"
  xdotool windowfocus --sync "$dialog" key Escape
else
  echo "Options > Servers... opened no dialog" >&2
fi
kill -TERM $pid
wait $pid
