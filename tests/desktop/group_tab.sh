# The Group tab in the real window, driven with the real pointer and keyboard (xdotool): the native
# selects of WebKitGTK pick columns, and a dragged row changes the order the query is sent in.
# Sourced by tests/desktop/run once the dropped file (columns name and amount) is loaded; uses its
# ask, check, build, target_window, drop_x and drop_y.

# The top-left corner of the page on the screen: the web view's centre less half the page size.
read -r page_w page_h <<<"$(ask "eval return window.innerWidth + ' ' + window.innerHeight;" | tr -d '"' | cut -d' ' -f2-)"
page_x=$((drop_x - page_w / 2))
page_y=$((drop_y - page_h / 2))

# Screen point of the centre (or, with a third argument, of that x offset) of the INDEX-th match.
screen_point() {  # screen_point SELECTOR INDEX [X_OFFSET]
  local x y
  read -r x y <<<"$(ask "eval const r = document.querySelectorAll('$1')[$2].getBoundingClientRect(); return Math.round(r.x + ${3:-r.width / 2}) + ' ' + Math.round(r.y + r.height / 2);" | tr -d '"' | cut -d' ' -f2-)"
  echo "$((page_x + x)) $((page_y + y))"
}

pointer_click() {  # pointer_click SELECTOR [INDEX]
  local x y
  read -r x y <<<"$(screen_point "$1" "${2:-0}")"
  xdotool mousemove "$x" "$y" sleep 0.2 click 1 sleep 0.4
}

# Opens a select's popup with the pointer and moves to the option with the arrow keys.
pick_option() {  # pick_option SELECTOR OPTION_INDEX
  local current key steps
  current=$(ask "eval return document.querySelector('$1').selectedIndex;" | cut -d' ' -f2)
  pointer_click "$1"
  key=Down
  steps=$(($2 - current))
  if [ "$steps" -lt 0 ]; then key=Up; steps=$((-steps)); fi
  for ((i = 0; i < steps; i++)); do xdotool key "$key" sleep 0.1; done
  xdotool key Return sleep 0.4
}

page_eval() { ask "eval $1" | cut -d' ' -f2-; }

pointer_click '.tab' 1
for option in 1 2; do
  pick_option 'select[aria-label="Group by column"]' "$option"
  pointer_click '[data-block="groupBy"] .group-add'
done
check "the native select picks the group-by columns" \
  "$(page_eval "return [...document.querySelectorAll('[data-list=\"groupBy\"] .group-item__text')].map((e) => e.textContent).join(',');")" \
  '"name,amount"'

# Drag the second row above the first, in small steps, as a hand would.
read -r from_x from_y <<<"$(screen_point '[data-list="groupBy"] .group_item' 1 60)"
read -r _ to_y <<<"$(screen_point '[data-list="groupBy"] .group_item' 0 60)"
xdotool mousemove "$from_x" "$from_y" sleep 0.2 mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove "$from_x" "$((from_y + (to_y - 4 - from_y) * step / 10))" sleep 0.03
done
xdotool sleep 0.2 mouseup 1 sleep 0.5
check "a dragged group-by row moves" \
  "$(page_eval "return [...document.querySelectorAll('[data-list=\"groupBy\"] .group-item__text')].map((e) => e.textContent).join(',');")" \
  '"amount,name"'

pointer_click '.group-actions .btn-apply'
check "the dragged order reaches the query" \
  "$(page_eval "for (let i = 0; i < 200 && !document.body.innerText.includes('Grouping applied'); i++) await new Promise((done) => setTimeout(done, 50)); return [...document.querySelectorAll('.preview-table thead th')].map((e) => e.textContent).join(',');")" \
  '"#,amount,name,Total"'
check "snapshot of the Group tab" "$(ask "snapshot $build/screenshots/desktop-group-tab.png")" "SNAPSHOT"
