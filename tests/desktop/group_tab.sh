# The Group tab in the real window, driven with the real pointer and keyboard (xdotool): the native
# selects of WebKitGTK pick columns, and a dragged row changes the order the query is sent in.
# Sourced by tests/desktop/run once the dropped file (columns name and amount) is loaded; uses its
# ask, check, build, target_window, drop_x and drop_y. Every step waits for its own result (the
# pointer over its target, the popup open or closed, the row listed), never for a fixed time.

# The main page with its tab bar, or what the page shows instead.
tabs_shown=$(ask "eval for (let i = 0; i < 200 && document.querySelectorAll('.tab').length < 2; i++) await new Promise((done) => setTimeout(done, 50)); return document.querySelectorAll('.tab').length >= 2 ? 'tabs' : document.body.innerText.slice(0, 400);")
check "the main page shows its tabs" "$tabs_shown" 'RESULT "tabs"'
if [ "$tabs_shown" != 'RESULT "tabs"' ]; then
  echo "# the page shows: $tabs_shown; the window's last messages:" >&2
  tail -n 20 "$work/stderr" >&2
  exit 1
fi

# The top-left corner of the page on the screen: the web view's centre less half the page size.
read -r page_w page_h <<<"$(ask "eval return window.innerWidth + ' ' + window.innerHeight;" | tr -d '"' | cut -d' ' -f2-)"
page_x=$((drop_x - page_w / 2))
page_y=$((drop_y - page_h / 2))

page_eval() { ask "eval $1" | cut -d' ' -f2-; }

# Polls the page until the script expression CONDITION holds, for up to ROUNDS times 50 ms (30 s
# unless given); prints whether it held.
page_wait() {  # page_wait CONDITION [ROUNDS]
  page_eval "for (let i = 0; i < ${2:-600} && !($1); i++) await new Promise((done) => setTimeout(done, 50)); return Boolean($1);"
}

# Screen point of the centre (or, with a third argument, of that x offset) of the INDEX-th match.
screen_point() {  # screen_point SELECTOR INDEX [X_OFFSET]
  local x y
  read -r x y <<<"$(ask "eval const r = document.querySelectorAll('$1')[$2].getBoundingClientRect(); return Math.round(r.x + ${3:-r.width / 2}) + ' ' + Math.round(r.y + r.height / 2);" | tr -d '"' | cut -d' ' -f2-)"
  echo "$((page_x + x)) $((page_y + y))"
}

# Moves the pointer onto the INDEX-th match and waits until the page sees it there.
pointer_onto() {  # pointer_onto SELECTOR INDEX [X_OFFSET]
  local x y
  read -r x y <<<"$(screen_point "$1" "$2" "${3:-}")"
  xdotool mousemove "$x" "$y"
  page_wait "document.querySelectorAll('$1')[$2].matches(':hover')" >/dev/null
}

pointer_click() {  # pointer_click SELECTOR [INDEX]
  pointer_onto "$1" "${2:-0}"
  xdotool click 1
}

visible_windows() { xdotool search --onlyvisible --name "" 2>/dev/null | wc -l; }

# Polls, for up to 30 s, until the number of visible windows compares to COUNT as OP says.
wait_windows() {  # wait_windows OP COUNT
  for _ in $(seq 1 600); do [ "$(visible_windows)" "$1" "$2" ] && return 0; sleep 0.05; done
  return 1
}

# Opens a select's popup with the pointer, moves to the option with the arrow keys, picks it with
# Return, and waits until the popup has closed and the select holds the option.
pick_option() {  # pick_option SELECTOR OPTION_INDEX
  local current key steps before
  current=$(ask "eval return document.querySelector('$1').selectedIndex;" | cut -d' ' -f2)
  before=$(visible_windows)
  pointer_click "$1"
  wait_windows -gt "$before" || echo "# the popup of $1 did not open" >&2
  key=Down
  steps=$(($2 - current))
  if [ "$steps" -lt 0 ]; then key=Up; steps=$((-steps)); fi
  local keys=()
  for ((i = 0; i < steps; i++)); do keys+=("$key"); done
  xdotool key --delay 80 "${keys[@]}" Return
  wait_windows -le "$before" || echo "# the popup of $1 did not close" >&2
  page_wait "document.querySelector('$1').selectedIndex === $2" >/dev/null
}

group_by_texts="[...document.querySelectorAll('[data-list=\"groupBy\"] .group-item__text')].map((e) => e.textContent).join(',')"

pointer_click '.tab' 1
page_wait "document.querySelector('[data-block=\"groupBy\"]') !== null" >/dev/null
for option in 1 2; do
  pick_option 'select[aria-label="Group by column"]' "$option"
  pointer_click '[data-block="groupBy"] .group-add'
  page_wait "document.querySelectorAll('[data-list=\"groupBy\"] .group_item').length === $option" >/dev/null
done
check "the native select picks the group-by columns" "$(page_eval "return $group_by_texts;")" '"name,amount"'

# Drag the second row above the first, in small steps, as a hand would; the button is released
# once the page shows the row being dragged.
read -r from_x from_y <<<"$(screen_point '[data-list="groupBy"] .group_item' 1 60)"
read -r _ to_y <<<"$(screen_point '[data-list="groupBy"] .group_item' 0 60)"
pointer_onto '[data-list="groupBy"] .group_item' 1 60
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove "$from_x" "$((from_y + (to_y - 4 - from_y) * step / 10))" sleep 0.03
done
page_wait "document.querySelectorAll('[data-list=\"groupBy\"] .group_item')[1].style.transform.includes('translate')" >/dev/null
xdotool mouseup 1
page_wait "$group_by_texts === 'amount,name'" >/dev/null
check "a dragged group-by row moves" "$(page_eval "return $group_by_texts;")" '"amount,name"'

# For a moment after a drop the drag-and-drop library swallows clicks: click Apply again until the
# query is sent.
for _ in 1 2 3 4 5; do
  pointer_click '.group-actions .btn-apply'
  [ "$(page_wait "document.body.innerText.includes('Grouping applied')" 200)" = true ] && break
done
check "the dragged order reaches the query" \
  "$(page_eval "return [...document.querySelectorAll('.preview-table thead th')].map((e) => e.textContent).join(',');")" \
  '"#,amount,name,Total"'
check "snapshot of the Group tab" "$(ask "snapshot $build/screenshots/desktop-group-tab.png")" "SNAPSHOT"
