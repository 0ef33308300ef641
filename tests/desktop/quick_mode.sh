# Quick mode in the real window: the strip is 1200 x 152 on Linux, 560 high while an entry of the
# Saved tab is open, centred each time on the 1600 x 900 screen; the settings popover shows whole
# in the strip, and switching quick mode off there with the real pointer leaves the window as it
# is. Sourced by tests/desktop/run after group_tab.sh; uses the run's ask, check and build, the
# pointer helpers of group_tab.sh, and the data folder $XDG_DATA_HOME that the run gives the back
# end.
mkdir -p "$XDG_DATA_HOME/Sorvel/filters"
printf '%s' '{"header_row": 0, "sheet_name": null, "sel_cols": ["name"], "filter_sets": [], "new_cols": []}' \
  >"$XDG_DATA_HOME/Sorvel/filters/quick.json"
wait_size() {  # wait_size WIDTH HEIGHT: the window's size once it is that, or after 10 s as it is
  local got
  for _ in $(seq 200); do
    got=$(ask size)
    [ "$got" = "SIZE $1 $2" ] && break
    sleep 0.05
  done
  printf '%s' "$got"
}
wait_centred() {  # the window's top-left corner once it is centred on the 1600 x 900 screen
  ask "eval for (let i = 0; i < 200 && (window.screenX !== (1600 - window.outerWidth) / 2 || window.screenY !== Math.floor((900 - window.outerHeight) / 2)); i++) await new Promise((done) => setTimeout(done, 50)); return [window.screenX, window.screenY, window.outerWidth, window.outerHeight].join(' ')"
}
quick_mode() {  # ticks the Quick Mode box of the settings popover, then closes the popover
  ask "eval document.querySelector('.gear-button').click(); for (let i = 0; i < 100 && !document.querySelector('.settings-popover'); i++) await new Promise((done) => setTimeout(done, 20)); [...document.querySelectorAll('.settings-popover__row')].find((row) => row.textContent.includes('Quick Mode')).querySelector('input').click(); await new Promise((done) => setTimeout(done, 50)); document.querySelector('.gear-button').click(); for (let i = 0; i < 100 && document.querySelector('.settings-popover'); i++) await new Promise((done) => setTimeout(done, 20)); return document.querySelector('.gear-button').getAttribute('aria-expanded')"
}
# The page's top-left corner on the screen, found again after the window has moved: the web
# view's centre less half the page size. Sets page_x and page_y for the pointer helpers.
locate_page() {
  local view_x view_y page_w page_h
  read -r _ _ view_x view_y <<<"$(ask droptarget)"
  read -r page_w page_h <<<"$(page_eval "return window.innerWidth + ' ' + window.innerHeight;" | tr -d '"')"
  page_x=$((view_x - page_w / 2))
  page_y=$((view_y - page_h / 2))
}
toggle_entry() {
  ask "eval for (let i = 0; i < 200 && !document.querySelector('.saved-entry__head'); i++) await new Promise((done) => setTimeout(done, 50)); const before = document.querySelectorAll('.saved-details').length; document.querySelector('.saved-entry__head').click(); for (let i = 0; i < 100 && document.querySelectorAll('.saved-details').length === before; i++) await new Promise((done) => setTimeout(done, 20)); return document.querySelectorAll('.saved-details').length"
}
check "quick mode is switched on in the settings popover" "$(quick_mode)" 'RESULT "false"'
check "quick mode shrinks the window to the strip" "$(wait_size 1200 152)" "SIZE 1200 152"
check "the strip is centred" "$(wait_centred)" 'RESULT "200 374 1200 152"'
check "quick mode opens the Saved tab" \
  "$(ask "eval return document.querySelector('.tab--active').textContent")" 'RESULT "Saved"'
check "the strip shows the quick row whole" \
  "$(ask "eval for (let i = 0; i < 100; i++) { const box = document.querySelector('.quick-row').getBoundingClientRect(); if (box.top >= 0 && box.bottom <= window.innerHeight) return 'visible'; await new Promise((done) => setTimeout(done, 50)); } return 'hidden'")" \
  'RESULT "visible"'
ask "eval await new Promise((done) => setTimeout(done, 600)); return true;" >/dev/null
check "snapshot of quick mode" "$(ask "snapshot $build/screenshots/desktop-quick-mode.png")" "SNAPSHOT"
import -window root "$build/screenshots/desktop-quick-mode-screen.png" && echo "saved $build/screenshots/desktop-quick-mode-screen.png"
check "opening an entry in quick mode" "$(toggle_entry)" "RESULT 1"
check "an open entry grows the strip to 560" "$(wait_size 1200 560)" "SIZE 1200 560"
check "the grown strip is centred" "$(wait_centred)" 'RESULT "200 170 1200 560"'
ask "eval await new Promise((done) => setTimeout(done, 600)); return true;" >/dev/null
check "snapshot of quick mode with an open entry" \
  "$(ask "snapshot $build/screenshots/desktop-quick-mode-open.png")" "SNAPSHOT"
check "closing the entry" "$(toggle_entry)" "RESULT 0"
check "closing the entry shrinks the strip again" "$(wait_size 1200 152)" "SIZE 1200 152"

# Leaving quick mode from the strip with the real pointer: the gear opens the popover, which shows
# whole in the strip, and a click on its Quick Mode box, where it shows, unticks it. The page's
# top-left corner on the screen is found again once the strip is centred, since the window has
# moved.
check "the strip is centred again" "$(wait_centred)" 'RESULT "200 374 1200 152"'
locate_page
pointer_click .gear-button
check "the gear opens the settings popover in the strip" \
  "$(page_wait "document.querySelector('.settings-popover') !== null && document.getAnimations().length === 0")" "true"
check "the popover and each of its rows show whole in the strip" \
  "$(page_eval "const inside = (box) => box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth; const boxes = [document.querySelector('.settings-popover'), ...document.querySelectorAll('.settings-popover__row')].map((element) => element.getBoundingClientRect()); return boxes.every(inside) ? 'whole' : JSON.stringify(boxes.map((box) => [box.left, box.top, box.right, box.bottom]).concat([[window.innerWidth, window.innerHeight]]));")" \
  '"whole"'
check "snapshot of the settings popover in the strip" \
  "$(ask "snapshot $build/screenshots/desktop-quick-mode-settings.png")" "SNAPSHOT"
import -window root "$build/screenshots/desktop-quick-mode-settings-screen.png" &&
  echo "saved $build/screenshots/desktop-quick-mode-settings-screen.png"
quick_box=$(page_eval "return [...document.querySelectorAll('.settings-popover__row input')].findIndex((input) => input.closest('.settings-popover__row').textContent.includes('Quick Mode'));")
pointer_click ".settings-popover__row input" "$quick_box"
check "a click on the Quick Mode box switches quick mode off" \
  "$(page_wait "!document.querySelectorAll('.settings-popover__row input')[$quick_box].checked")" "true"
pointer_click .gear-button
check "the gear closes the popover again" "$(page_wait "document.querySelector('.settings-popover') === null")" "true"
check "with quick mode off an open entry leaves the window alone" "$(toggle_entry)" "RESULT 1"
ask "eval await new Promise((done) => setTimeout(done, 500)); return true;" >/dev/null
check "switching quick mode off keeps the strip's size" "$(ask size)" "SIZE 1200 152"
