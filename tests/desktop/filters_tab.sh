# The Filters tab in the real window: the operator choice is a native select whose WebKitGTK popup
# shows the operator groups; a real click opens it and real key presses pick "is in" (each group
# label takes one step of the arrow keys, then its operators follow). Sourced by tests/desktop/run
# once the dropped file (columns name and amount) is loaded; uses its ask, check, build, drop_x and
# drop_y.
check "the Filters tab offers the operators of the first selected column in groups" \
  "$(ask "eval const chip = (name) => [...document.querySelectorAll('.column-chip')].find((c) => c.textContent === name); for (const name of ['name', 'amount']) chip(name).click(); await new Promise((done) => requestAnimationFrame(done)); document.querySelector('.button-row .btn-apply').click(); const groups = () => [...document.querySelectorAll('select[aria-label=\"Filter operator\"] optgroup')].map((g) => g.label); for (let i = 0; i < 600 && groups().length === 0; i++) await new Promise((done) => setTimeout(done, 50)); return groups().join(',')")" \
  'RESULT "Clean,Modify,Contains,List,Position,Exact"'
read -r _ view_x view_y view_w view_h <<<"$(ask "eval const r = document.querySelector('select[aria-label=\"Filter operator\"]').getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2), innerWidth, innerHeight].join(' ')" | tr -d '"')"
visible_windows() { xdotool search --onlyvisible --name "" 2>/dev/null | wc -l; }
windows_before=$(visible_windows)
xdotool mousemove $((drop_x - view_w / 2 + view_x)) $((drop_y - view_h / 2 + view_y)) click 1
for _ in $(seq 1 100); do [ "$(visible_windows)" -gt "$windows_before" ] && break; sleep 0.05; done
check "a click opens the operator popup" \
  "$([ "$(visible_windows)" -gt "$windows_before" ] && echo opened || echo closed)" "opened"
import -window root "$build/screenshots/desktop-filters-operator-popup.png"
# Clean and its four, Modify and its two, Contains and its two, List, then "is in".
xdotool key --delay 120 Down Down Down Down Down Down Down Down Down Down Down Down Down Return
check "the keys pick is in, which asks for a list of values" \
  "$(ask "eval const pick = () => document.querySelector('select[aria-label=\"Filter operator\"]').value; for (let i = 0; i < 200 && pick() === 'None'; i++) await new Promise((done) => setTimeout(done, 50)); return pick() + ' / ' + document.querySelector('input[aria-label=\"Filter value\"]').placeholder")" \
  'RESULT "is in / Value, Value, ..."'
check "snapshot of the chosen operator" "$(ask "snapshot $build/screenshots/desktop-filters-operator.png")" "SNAPSHOT"

# Typing the value and pressing Add with the real pointer and keyboard lists the row.
page_point() {  # page_point SELECTOR: the screen point of the element's centre
  local x y
  read -r x y <<<"$(ask "eval const r = document.querySelector('$1').getBoundingClientRect(); return Math.round(r.x + r.width / 2) + ' ' + Math.round(r.y + r.height / 2);" | tr -d '"' | cut -d' ' -f2-)"
  echo "$((drop_x - view_w / 2 + x)) $((drop_y - view_h / 2 + y))"
}
read -r value_x value_y <<<"$(page_point 'input[aria-label="Filter value"]')"
xdotool mousemove "$value_x" "$value_y" click 1 sleep 0.2 key --delay 80 a n n a
check "the keys type the value" \
  "$(ask "eval const value = () => document.querySelector('input[aria-label=\"Filter value\"]').value; for (let i = 0; i < 400 && value() !== 'anna'; i++) await new Promise((done) => setTimeout(done, 50)); return value()")" \
  'RESULT "anna"'
read -r add_x add_y <<<"$(page_point '.filter-controls__add')"
xdotool mousemove "$add_x" "$add_y" sleep 0.2 click 1
check "the Add button lists the row" \
  "$(ask "eval const rows = () => [...document.querySelectorAll('.filter-row')].map((r) => r.textContent).join('/'); for (let i = 0; i < 400 && rows() === ''; i++) await new Promise((done) => setTimeout(done, 50)); return rows()")" \
  'RESULT "nameis in : [anna]"'
