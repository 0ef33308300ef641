# The Filters tab's list keeps the height left below the controls in the real window: choosing a
# column with the real pointer and keys (the column's description then shows beside the choice)
# leaves the list reaching down to the bottom of the tab, and the Delete tooltip of its last row
# shows whole. Sourced by tests/desktop/run after filters_tab.sh (the columns name and amount are
# selected and one filter row is listed); uses its ask, check, build and page_point.
list_room() {  # the list's height and the room left between its box and the bottom of the tab
  ask "eval await new Promise((done) => setTimeout(done, 400)); const list = document.querySelector('.filter-section__list').getBoundingClientRect(); const tab = document.querySelector('.tab-view').getBoundingClientRect(); return Math.round(list.height) + ' ' + Math.round(tab.bottom - list.bottom)" |
    sed 's/^RESULT "\(.*\)"$/\1/'
}
# Resizes the window and waits until the page's height has changed by as much as the window's, in
# either direction (a smaller window must not be measured before the page has shrunk).
window_size() {  # window_size WIDTH HEIGHT
  local old_height
  old_height=$(ask size | cut -d' ' -f3)
  ask "eval const goal = innerHeight + $2 - $old_height; await window.__SORVEL__.invoke('plugin:window|set_size', {label: 'main', value: {width: $1, height: $2}}); for (let i = 0; i < 200 && Math.abs(innerHeight - goal) > 2; i++) await new Promise((done) => setTimeout(done, 50)); await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))); return innerHeight" >/dev/null
}
# A window taller than the start size, so that the list has more than its least height to fill.
window_size 1400 880
check "two more filter rows are listed" \
  "$(ask "eval const input = document.querySelector('input[aria-label=\"Filter value\"]'); const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set; for (const value of ['bo', 'cy']) { const op = document.querySelector('select[aria-label=\"Filter operator\"]'); op.value = 'is in'; op.dispatchEvent(new Event('change', {bubbles: true})); set.call(input, value); input.dispatchEvent(new Event('input', {bubbles: true})); await new Promise((done) => setTimeout(done, 100)); document.querySelector('.filter-controls__add').click(); await new Promise((done) => setTimeout(done, 200)); } return document.querySelectorAll('.filter-row').length")" \
  'RESULT 3'
read -r height_before room_before <<<"$(list_room)"
# The column choice is a native select: a real click opens its popup, the keys pick "amount".
read -r column_x column_y <<<"$(page_point 'select[aria-label="Filter column"]')"
xdotool mousemove "$column_x" "$column_y" sleep 0.2 click 1 sleep 0.6 key --delay 150 Down Return
check "the keys choose the column amount, whose description shows" \
  "$(ask "eval const info = () => document.querySelector('.filter-controls .column-info'); for (let i = 0; i < 200 && !(document.querySelector('select[aria-label=\"Filter column\"]').value === 'amount' && info()); i++) await new Promise((done) => setTimeout(done, 50)); return document.querySelector('select[aria-label=\"Filter column\"]').value + ' ' + Boolean(info())")" \
  'RESULT "amount true"'
read -r height_after room_after <<<"$(list_room)"
check "the list keeps the height left (before ${height_before} px, ${room_before} px below)" \
  "$([ "$height_after" -ge 200 ] && [ "$room_after" -le 16 ] && echo kept || echo "${height_after} px high, ${room_after} px below")" "kept"
read -r delete_x delete_y <<<"$(page_point '.filter-row:last-child [aria-label="Delete"]')"
xdotool mousemove "$delete_x" "$delete_y"
check "the last row's Delete tooltip shows inside the list" \
  "$(ask "eval await new Promise((done) => setTimeout(done, 400)); const button = document.querySelector('.filter-row:last-child [aria-label=\"Delete\"]'); const tip = button.getBoundingClientRect().bottom + 6 + parseFloat(getComputedStyle(button, '::after').height); return button.matches(':hover') && tip <= document.querySelector('.filter-section__list').getBoundingClientRect().bottom")" \
  'RESULT true'
import -window root "$build/screenshots/desktop-filters-height.png"
window_size 1400 660
