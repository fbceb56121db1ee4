# What the end-to-end tests share: counted checks, waiting, a folder open to
# an unprivileged user with the program in it, and the program's windows
# seen through xdotool.
#   source tests/app/e2e_lib.sh; e2e_setup PROGRAM   (sets $work, $program, $title)
#   or e2e_arguments PROGRAM [SCREENSHOT_FOLDER]       (and $shots)
# The window helpers need `shots` (the screenshot folder), `window_class`
# (the class of the program's windows) and `launch FOLDER [ARGS...]`, which
# starts the program in the background in that folder; the click helpers
# take `message` (the message window) and `scale` (in %, 100 unless set).
# shellcheck shell=bash disable=SC2154  # those are the sourcing script's

passed=0
failed=0
check() {
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $name"
    else
        failed=$((failed + 1))
        echo "FAILED: $name"
    fi
}
# The summary line; true when every check passed.
finish() {
    echo "screenshots: $shots"
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# Retries a command until it succeeds, every 50 ms, for up to a minute
# (E2E_DEADLINE seconds): a sanitizer build on a busy machine can take that
# long, and a wait ends as soon as the state is there. Every wait in the
# end-to-end tests is one of these, for the state itself.
eventually() {
    local deadline=$((SECONDS + ${E2E_DEADLINE:-60}))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

e2e_setup() {
    local program_built=$1
    title=$(basename "$program_built")
    title=${title%%.*}
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    chmod 755 "$work"
    cp "$program_built" "$work/$title"
    # shellcheck disable=SC2034  # the program the script runs
    program="$work/$title"
    # A sanitizer build's leak suppressions must be readable by that user too.
    if [ -n "${LSAN_OPTIONS:-}" ]; then
        local options=() given=() option
        IFS=: read -ra given <<<"$LSAN_OPTIONS"
        for option in "${given[@]}"; do
            if [[ "$option" == suppressions=* ]]; then
                install -m 644 "${option#suppressions=}" "$work/lsan.supp"
                option="suppressions=$work/lsan.supp"
            fi
            options+=("$option")
        done
        LSAN_OPTIONS=$(IFS=:; echo "${options[*]}")
        export LSAN_OPTIONS
    fi
}

# e2e_arguments PROGRAM [SCREENSHOT_FOLDER]: a test's own arguments: the
# screenshots go to SCREENSHOT_FOLDER ($shots, made; a new folder unless
# given), then e2e_setup with PROGRAM.
e2e_arguments() {
    shots=${2:-$(mktemp -d)}
    mkdir -p "$shots"
    e2e_setup "$1"
}

# e2e_screen: $output, the connected output, and $first, the mode the X
# server started in (which a test puts back while a desktop is down).
e2e_screen() {
    # shellcheck disable=SC2034  # the test's
    output=$(xrandr --current | awk '/ connected/ { print $1; exit }')
    # shellcheck disable=SC2034  # the test's
    first=$(xrandr --current | awk '/\*/ { print $1; exit }')
}

# fltk_own_chooser_home HOME: a home whose FLTK preferences keep FLTK from
# showing GTK's chooser, so that its own shows (without a portal).
fltk_own_chooser_home() {
    mkdir -p "$1/.fltk/fltk.org"
    printf '%s\n' '; FLTK preferences file format 1.0' '; vendor: fltk.org' '; application: fltk' \
        '' '[.]' '' '[./options]' 'FNFCUsesGTK:0' >"$1/.fltk/fltk.org/fltk.prefs"
}

pid=
main=
start() {  # start FOLDER [ARGS...]: the program, until its main window maps
    launch "$@"
    pid=$!
    main=$(eventually xdotool search --onlyvisible --name '^Form1$' | head -n 1)
    if [ -z "$main" ]; then
        # Nothing after this can run without the window. Whether the
        # program made one that never showed tells a stuck program from a
        # window manager that did not map it.
        echo "FAILED: the program did not map its window"
        echo "   (program running: $(alive && echo yes || echo no);" \
            "windows named Form1, shown or not: $(xdotool search --name '^Form1$' 2>/dev/null | xargs))"
        echo "$passed passed, $((failed + 1)) failed"
        exit 1
    fi
}

# The program's visible windows other than the main one.
others() { xdotool search --onlyvisible --class "$window_class" 2>/dev/null | grep -vx "$main"; }
one_other() { [ "$(others | wc -l)" -eq 1 ]; }
no_other() { [ "$(others | wc -l)" -eq 0 ]; }
alive() { kill -0 "$pid" 2>/dev/null; }
name_of() { xdotool getwindowname "$1"; }
name_is() { [ "$(name_of "$1")" = "$2" ]; }
# The window that has the keyboard is this one (or its frame's client).
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# Activates the main window and waits until it has the keyboard: every key
# typed from then on goes to it.
focus_main() {
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || xdotool windowfocus --sync "$main"
    eventually has_focus "$main"
}
# Activates a window of the program's other than the main one and waits
# until it has the keyboard.
focus_other() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1
    eventually has_focus "$1"
}
click_button() {  # click_button N: the button's middle, at its place in a window scaled by $scale %
    local ys=(0 32 92 156) percent=${scale:-100}
    focus_main
    xdotool mousemove --window "$main" $((120 * percent / 100)) $((ys[$1] * percent / 100)) click 1
}
# While the message window $message is open: a click on the main window's
# first button (Save Current Configuration to File), then Enter in the
# message window, which closes it.
click_main_then_enter() {
    local percent=${scale:-100}
    xdotool mousemove --window "$main" $((120 * percent / 100)) $((32 * percent / 100)) click 1
    focus_other "$message"
    xdotool key Return
}
# After that message window has closed: the click came before the Enter,
# so the program handled it first, and any window it opened was asked for
# before the message closed. The window manager handles requests in order:
# once it has done a later one (activating the main window), it shows any
# window asked for before. So no other window now means the click did
# nothing.
click_was_ignored() { focus_main && no_other; }
# Closes the main window as its close box would; true when the program
# then ends with exit code 0.
close_main() {
    focus_main
    xdotool key alt+F4
    ends
}
# The same through the window manager's close request (_NET_CLOSE_WINDOW),
# with no keyboard involved: on Xwayland the compositor sees no typed keys.
close_requested() {
    wmctrl -i -c "$main"
    ends
}
# True when the program ends with exit code 0; one that runs on is stopped.
ends() {
    if ! eventually bash -c "! kill -0 $pid 2>/dev/null"; then
        kill "$pid"
        wait "$pid"
        return 1
    fi
    wait "$pid"
}
# settled_picture FILE IMPORT_ARGUMENTS...: what import captures, once two
# captures in a row are alike, so that a screenshot shows what the window
# drew rather than a window half-way through drawing. (No time stamps in
# the files, so that alike pictures give alike files. X clients of sway's
# Xwayland capture as $as_user.)
as_user=()
settled_picture() {
    local file=$1 before=$1.before.png
    shift
    local deadline=$((SECONDS + ${E2E_DEADLINE:-60}))
    "${as_user[@]}" import "$@" -define png:exclude-chunk=date,time "$before"
    until "${as_user[@]}" import "$@" -define png:exclude-chunk=date,time "$file" && cmp -s "$file" "$before"; do
        [ "$SECONDS" -lt "$deadline" ] || break
        mv "$file" "$before"
    done
    rm -f "$before"
}
shot() { settled_picture "$shots/$1.png" -window root; }
mode() { xrandr --current | awk '/\*/ { print $1; exit }'; }
# The mode with its rate: "1280x1024@75.02" (of the modes named "1024x768"
# or "1024x768_60").
rated_mode() {
    xrandr --current | awk '/\*/ {
        for (i = 2; i <= NF; i++) if ($i ~ /\*/) { sub(/_.*/, "", $1); sub(/[*+]+$/, "", $i); print $1 "@" $i; exit } }'
}
screen_mode() { xrandr --current | sed -n 's/.*current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }
file_is() { [ "$(cat "$1" 2>/dev/null)" = "$(printf "$2")" ]; }
