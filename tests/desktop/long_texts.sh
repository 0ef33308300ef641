# A csv holding one cell of 300 MB, dropped on the real window from another X client: the preview
# shows the cell cut to 10,000 characters and the mark, and the time from the drop until it shows
# is printed (the back end's replies carry about 10 KB of it, so the web process never holds the
# text). Then the first dropped file is dropped again for the checks that follow. Sourced by
# tests/desktop/run after the first drop; uses its ask, check, build, work, file_uri,
# target_window, drop_x, drop_y and dropped.
huge="$work/huge cell.csv"
python3 -c 'import sys
with open(sys.argv[1], "wb") as out:
    out.write(b"a,b\n")
    chunk = b"x" * (1 << 24)
    for _ in range(300 * (1 << 20) // len(chunk)):
        out.write(chunk)
    out.write(b",1\n")' "$huge"
started=$(date +%s%N)
check "the file with a 300 MB cell is dropped on the window" \
  "$("$build/sorvel-xdnd-drop" "$target_window" "$drop_x" "$drop_y" "$(file_uri file:// "$huge")" 2>&1)" \
  "DROPPED"
check "the preview shows the 300 MB cell cut, with its mark" \
  "$(ask "eval const shown = 'x'.repeat(10000) + '\u2026'; const found = () => [...document.querySelectorAll('.preview-table td')].some((cell) => cell.title === shown && cell.textContent.endsWith('\u2026')); for (let i = 0; i < 1200 && !found(); i++) await new Promise((done) => setTimeout(done, 25)); return found()")" \
  "RESULT true"
echo "the 300 MB cell showed $(( ($(date +%s%N) - started) / 1000000 )) ms after the drop"
check "the status line names the file with the 300 MB cell" \
  "$(ask "eval return document.querySelector('.status-bar').textContent.trim()")" 'RESULT "File loaded: huge cell.csv"'
check "snapshot of the 300 MB cell" "$(ask "snapshot $build/screenshots/desktop-long-texts.png")" "SNAPSHOT"
rm -f "$huge"
check "the first file is dropped again" \
  "$("$build/sorvel-xdnd-drop" "$target_window" "$drop_x" "$drop_y" "$(file_uri file:// "$dropped")" 2>&1)" \
  "DROPPED"
check "the first file is loaded again" \
  "$(ask "eval for (let i = 0; i < 600 && !document.querySelector('.status-bar').textContent.includes('sales 100% ü'); i++) await new Promise((done) => setTimeout(done, 50)); return document.querySelector('.status-bar').textContent.includes('sales 100% ü')")" \
  "RESULT true"
