# The edit keys in the real window, pressed on the keyboard (xdotool through XTEST) while a text
# field of the page has the focus: Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, Ctrl+X, Ctrl+C and
# Ctrl+V cut, copy and paste, Ctrl+A selects all; the edit items of the menu show their keys.
# Sourced by tests/desktop/run; uses its ask, check and answer.
read -r _ edit_window _ _ <<<"$(ask droptarget)"
xdotool windowfocus --sync "$edit_window" 2>/dev/null || xdotool windowfocus "$edit_window"
field="document.querySelector('.save-name')"
# The field's value and selection once they have settled after a key press.
field_state() {
  ask "eval await new Promise((done) => setTimeout(done, 150)); const f = $field; return [f.value, f.selectionStart, f.selectionEnd, document.activeElement === f].join('|')"
}
keys() { xdotool key --delay 60 "$@"; }
check "a text field of the page takes the focus" \
  "$(ask "eval const f = $field; f.focus(); f.select(); return document.activeElement === f")" "RESULT true"
xdotool type --delay 40 "abc"
check "typing reaches the field" "$(field_state)" 'RESULT "abc|3|3|true"'
keys ctrl+z
check "Ctrl+Z undoes the typing" "$(field_state)" 'RESULT "|'
keys ctrl+shift+z
check "Ctrl+Shift+Z redoes it" "$(field_state)" 'RESULT "abc|'
keys ctrl+z ctrl+y
check "Ctrl+Y redoes it too" "$(field_state)" 'RESULT "abc|'
keys ctrl+a
check "Ctrl+A selects the whole field" "$(field_state)" 'RESULT "abc|0|3|true"'
keys ctrl+x
check "Ctrl+X cuts the selection" "$(field_state)" 'RESULT "|0|0|true"'
keys ctrl+v ctrl+v
check "Ctrl+V pastes what was cut" "$(field_state)" 'RESULT "abcabc|6|6|true"'
keys ctrl+a ctrl+c End ctrl+v
check "Ctrl+C copies the selection" "$(field_state)" 'RESULT "abcabcabcabc|12|12|true"'
keys ctrl+a BackSpace
check "the field is empty again" "$(field_state)" 'RESULT "|0|0|true"'
check "the edit items of the menu show their keys" "$(ask accels)" \
  "ACCELS Undo=Ctrl+Z Redo=Shift+Ctrl+Z Cut=Ctrl+X Copy=Ctrl+C Paste=Ctrl+V Select All=Ctrl+A Quit=Ctrl+Q"
