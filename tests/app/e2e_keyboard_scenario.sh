# The main window's keyboard and the message window: the scenario that the
# Linux and the Windows end-to-end runs type alike, key for key.
#   source tests/app/e2e_lib.sh; source tests/app/e2e_keyboard_scenario.sh
#   keyboard_and_message_window
# Run with the main window $main of the program $pid shown on an X server
# whose mode is 1024x768 at 60 Hz, and no other window of the program's.
# What differs between the platforms, the script defines before the run:
#   others, one_other, no_other  the program's windows other than the main
#                        one (e2e_lib.sh's, or the script's own, which may
#                        count dialogs of other programs)
#   one_dialog           true when one file dialog is shown
#   mode_is MODE         true when the server's mode is MODE (1024x768_60)
#   check_message_window the platform's own checks on the message window
#                        $message, once its caption is checked
#   check_open_dialog    the platform's own checks on the Open dialog, once
#                        it is shown
#   title                the program's title, the message window's caption
# shellcheck shell=bash disable=SC2154  # $pid, $main and $title as well

keyboard_and_message_window() {
    echo "== keyboard and the message window"
    focus_main
    # Esc first: the program reads its keys in order, so once the message
    # window that the keys after it open is there, it has handled the Esc.
    xdotool key Escape Tab Tab Return  # Button1 -> Button3, Enter runs it
    check "Tab Tab Enter runs Use Default CUR.INI: message window shown" eventually one_other
    check "Esc (pressed before) leaves the window open" \
        bash -c "kill -0 $pid && xdotool search --onlyvisible --name '^Form1\$' | grep -qx $main"
    message=$(others)
    check "message window's caption is the application title" eventually name_is "$message" "$title"
    check_message_window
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
    check "the arrow keys move through the buttons: Load asks for a file" eventually one_dialog
    check_open_dialog
    xdotool key Escape
    check "a cancelled dialog closes" eventually no_other
    click_button 3
    check "a click runs Use Default CUR.INI" eventually one_other
    # The program handles one click at a time: the cancelled load has ended.
    check "the cancelled dialog changed nothing" mode_is 1024x768_60
    focus_other "$(others)"
    xdotool key alt+F4
    check "the close request closes the message window" eventually no_other
    check "the program runs on" alive
}
