# Quick mode in the real window when the open entry of the Saved tab goes away: deleting it, or
# renaming it, with the real pointer and keyboard. The strip's height follows the entries that are
# open now: 560 while one is open, 152 once none is, and opening and closing another entry grows and
# shrinks it again. Sourced by tests/desktop/run after quick_mode.sh, which leaves quick mode off
# with one entry open; uses its wait_size, wait_centred, quick_mode, toggle_entry and locate_page,
# and the pointer helpers of group_tab.sh.
for name in alpha beta gamma; do
  cp "$XDG_DATA_HOME/Sorvel/filters/quick.json" "$XDG_DATA_HOME/Sorvel/filters/$name.json"
done

# The script index of the entry whose header shows NAME (-1 when it is not listed).
entry_index() {  # entry_index NAME
  page_eval "return [...document.querySelectorAll('.saved-entry')].findIndex((entry) => entry.querySelector('.saved-entry__name')?.textContent === '$1');"
}

# The names of the open entries, joined by commas, once COUNT entries are open (or after 10 s).
open_entries() {  # open_entries COUNT
  page_eval "const open = () => [...document.querySelectorAll('.saved-entry--open .saved-entry__name')].map((e) => e.textContent); for (let i = 0; i < 200 && open().length !== $1; i++) await new Promise((done) => setTimeout(done, 50)); return open().join(',');"
}

# Turns the wheel over the Saved tab until the INDEX-th match of SELECTOR shows whole in the window
# and in every box that clips it, as a user scrolls the strip to reach an entry.
wheel_into_view() {  # wheel_into_view SELECTOR INDEX
  local where x y
  read -r x y <<<"$(page_eval "const r = document.querySelector('.saved-tab').getBoundingClientRect(); return Math.round(r.x + r.width / 2) + ' ' + Math.round(window.innerHeight / 2);" | tr -d '"')"
  xdotool mousemove $((page_x + x)) $((page_y + y))
  for _ in $(seq 40); do
    where=$(page_eval "const element = document.querySelectorAll('$1')[$2]; const box = element.getBoundingClientRect(); let top = 0, bottom = window.innerHeight; for (let a = element.parentElement; a; a = a.parentElement) { if (getComputedStyle(a).overflowY === 'visible') continue; const clip = a.getBoundingClientRect(); top = Math.max(top, clip.top); bottom = Math.min(bottom, clip.bottom); } return box.top < top ? 'above' : box.bottom > bottom ? 'below' : 'whole';" | tr -d '"')
    case "$where" in
      whole) return 0 ;;
      above) xdotool click 4 ;;
      *) xdotool click 5 ;;
    esac
    sleep 0.1
  done
  echo "# $1 [$2] did not scroll into view" >&2
}

# A real click on the INDEX-th match of SELECTOR, wheeled into view first.
strip_click() {  # strip_click SELECTOR INDEX
  wheel_into_view "$1" "$2"
  pointer_click "$1" "$2"
}

# Opens or closes the entry NAME with a click on its header; the strip grows or shrinks to HEIGHT
# and is centred again, where the pointer finds the page afresh.
click_entry() {  # click_entry NAME HEIGHT
  strip_click .saved-entry__head "$(entry_index "$1")"
  check "a click on $1 gives the strip the height $2" "$(wait_size 1200 "$2")" "SIZE 1200 $2"
  wait_centred >/dev/null
  locate_page
}

# Back in quick mode with nothing open, after the lists are fetched again to show the new sets.
check "the open entry is closed before quick mode goes on" "$(toggle_entry)" "RESULT 0"
page_eval "document.querySelectorAll('.tab')[0].click(); await new Promise((done) => setTimeout(done, 50)); document.querySelectorAll('.tab')[2].click(); return true;" >/dev/null
check "the Saved tab lists the new sets" "$(page_wait "document.querySelectorAll('.saved-entry').length === 4")" "true"
check "quick mode is switched on again" "$(quick_mode)" 'RESULT "false"'
check "quick mode with nothing open is the strip" "$(wait_size 1200 152)" "SIZE 1200 152"
wait_centred >/dev/null
locate_page

# lose_open_entry HOW NAME NEW_NAME OPEN_AFTER: opens NAME in the strip, then deletes it with its
# delete button, or renames it to NEW_NAME with its rename button, typing the name and Return.
# OPEN_AFTER is the entry that is open afterwards, if any (a renamed entry stays open under its
# new name); once it is closed, opening and closing another entry still grows and shrinks the
# strip.
lose_open_entry() {
  local how=$1 name=$2 new_name=$3 open_after=$4
  click_entry "$name" 560
  if [ "$how" = delete ]; then
    strip_click .saved-details__delete 0
  else
    strip_click .saved-entry__rename-button "$(entry_index "$name")"
    page_wait "document.activeElement?.matches('.saved-entry__rename') === true" >/dev/null
    xdotool key ctrl+a
    xdotool type --delay 40 "$new_name"
    xdotool key Return
  fi
  check "$how: $name is listed no more" \
    "$(page_wait "![...document.querySelectorAll('.saved-entry__name')].some((e) => e.textContent === '$name')")" "true"
  if [ -n "$open_after" ]; then
    check "$how: the entry open now is $open_after" "$(open_entries 1)" "\"$open_after\""
    check "$how: the strip stays 560 while $open_after is open" "$(ask size)" "SIZE 1200 560"
    click_entry "$open_after" 152
  else
    check "$how: no entry is open" "$(open_entries 0)" '""'
    check "$how: the strip goes back to 152" "$(wait_size 1200 152)" "SIZE 1200 152"
    wait_centred >/dev/null
    locate_page
  fi
  click_entry beta 560
  click_entry beta 152
}

lose_open_entry delete alpha "" ""
lose_open_entry rename gamma delta delta
check "the renamed set is the file on disk" \
  "$(cd "$XDG_DATA_HOME/Sorvel/filters" && echo *)" "beta.json delta.json quick.json"
