# The scenario that the Windows end-to-end run goes through, with its
# summary and size checks.
# Sourced after the script has set `shots` (the screenshot folder), `title`
# (the application title) and `window_class` (the class of the program's
# windows), and defined `launch FOLDER [ARGS...]`, which starts the program
# in the background in that folder.

. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"  # check, eventually

# The summary line; true when every check passed.
finish() {
    echo "screenshots: $shots"
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

window_size_is() { xwininfo -id "$main" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { exit !(w "x" h == "'"$1"'") }'; }

# The main window's keyboard and the message window, the same for every
# build; the script's own `check_open_dialog` looks at the open dialog.
keyboard_and_message_window() {
    echo "== keyboard and the message window"
    focus_main
    # Esc first: the program reads its keys in order, so once the message
    # window that the keys after it open is there, it has handled the Esc.
    xdotool key Escape Tab Tab Return  # Button1 -> Button3, Enter runs it
    check "Tab Tab Enter runs Use Default CUR.INI: message window shown" eventually one_other
    check "Esc (pressed before) leaves the window open" bash -c "kill -0 $pid && xdotool search --onlyvisible --name '^Form1\$' | grep -qx $main"
    message=$(others)
    check "message window's caption is the application title" eventually name_is "$message" "$title"
    shot message-window
    click_main_then_enter
    check "Enter closes the message window" eventually no_other
    check "the main window takes no clicks while the message is open" click_was_ignored
    focus_main
    xdotool key Tab shift+Tab space  # Button3 -> Button1 (wraps) -> Button3
    check "Tab wraps, Shift+Tab wraps back, Space runs the button" eventually one_other
    xdotool key Escape
    check "Esc closes the message window" eventually no_other
    focus_main
    xdotool key Down Up Up Return  # Button3 -> Button1 (wraps) -> Button3 -> Button2
    check "the arrow keys move through the buttons: Load asks for a file" eventually one_other
    check_open_dialog
    xdotool key Escape
    check "a cancelled dialog closes" eventually no_other
    click_button 3
    check "a click runs Use Default CUR.INI" eventually one_other
    # The program handles one click at a time: the cancelled load has ended.
    check "the cancelled dialog changed nothing" [ "$(mode)" = 1024x768_60 ]
    focus_other "$(others)"
    xdotool key alt+F4
    check "the close request closes the message window" eventually no_other
    check "the program runs on" alive
}
