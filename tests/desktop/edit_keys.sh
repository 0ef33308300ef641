# The edit keys in the real window, pressed on the keyboard (xdotool through XTEST) while a text
# field of the page has the focus: Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, Ctrl+X, Ctrl+C and
# Ctrl+V cut, copy and paste, Ctrl+A selects all; the edit items of the menu show their keys.
# Sourced by tests/desktop/run; uses its ask, check and answer.
read -r _ edit_window _ _ <<<"$(ask droptarget)"
xdotool windowfocus --sync "$edit_window" 2>/dev/null || xdotool windowfocus "$edit_window"
field="document.querySelector('.save-name')"
# The field's value, selection and focus as "value|start|end|focused", once they are WANT (keys
# arrive a moment after xdotool returns), else after 3 s as they are.
field_is() {
  ask "eval const f = $field; let got = ''; for (let i = 0; i < 60; i++) { got = [f.value, f.selectionStart, f.selectionEnd, document.activeElement === f].join('|'); if (got === '$1') break; await new Promise((done) => setTimeout(done, 50)); } return got"
}
field_check() { check "$1" "$(field_is "$2")" "RESULT \"$2\""; }
keys() { xdotool key --delay 60 "$@"; }
check "a text field of the page takes the focus" \
  "$(ask "eval const f = $field; f.focus(); f.select(); return document.activeElement === f")" "RESULT true"
xdotool type --delay 40 "abc"
field_check "typing reaches the field" "abc|3|3|true"
keys ctrl+z
field_check "Ctrl+Z undoes the typing" "|0|0|true"
keys ctrl+shift+z
field_check "Ctrl+Shift+Z redoes it" "abc|3|3|true"
keys ctrl+z
field_check "Ctrl+Z undoes it again" "|0|0|true"
keys ctrl+y
field_check "Ctrl+Y redoes it too" "abc|3|3|true"
keys ctrl+a
field_check "Ctrl+A selects the whole field" "abc|0|3|true"
keys ctrl+x
field_check "Ctrl+X cuts the selection" "|0|0|true"
keys ctrl+v ctrl+v
field_check "Ctrl+V pastes what was cut" "abcabc|6|6|true"
keys ctrl+a ctrl+c End ctrl+v
field_check "Ctrl+C copies the selection" "abcabcabcabc|12|12|true"
keys ctrl+a BackSpace
field_check "the field is empty again" "|0|0|true"
check "the edit items of the menu show their keys" "$(ask accels)" \
  "ACCELS Undo=Ctrl+Z Redo=Shift+Ctrl+Z[Ctrl+Y] Cut=Ctrl+X Copy=Ctrl+C Paste=Ctrl+V Select All=Ctrl+A Quit=Ctrl+Q"
# A picture of the open Window menu, to look at.
eval "$(xdotool getwindowgeometry --shell "$edit_window")"
xdotool mousemove $((X + 30)) $((Y + 10)) click 1
sleep 0.5
import -window root "$build/screenshots/desktop-edit-menu.png" && echo "saved $build/screenshots/desktop-edit-menu.png"
xdotool key Escape
