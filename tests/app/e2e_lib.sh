# What the end-to-end tests share: counted checks, waiting, a folder open to
# an unprivileged user with the program in it, and the program's windows
# seen through xdotool.
#   source tests/app/e2e_lib.sh; e2e_setup PROGRAM   (sets $work, $program, $title)
# The window helpers need `shots` (the screenshot folder), `window_class`
# (the class of the program's windows) and `launch FOLDER [ARGS...]`, which
# starts the program in the background in that folder.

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

# Retries a command for up to ten seconds (sanitizer builds are slow).
eventually() {
    for _ in $(seq 200); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

e2e_setup() {
    local program_built=$1
    title=$(basename "$program_built")
    title=${title%%.*}
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    chmod 755 "$work"
    cp "$program_built" "$work/$title"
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

pid=
main=
start() {  # start FOLDER [ARGS...]: the program, until its main window maps
    launch "$@"
    pid=$!
    main=$(eventually xdotool search --onlyvisible --name '^Form1$' | head -n 1)
    if [ -z "$main" ]; then
        # Nothing after this can run without the window.
        echo "FAILED: the program did not map its window"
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
focus_main() { xdotool windowactivate --sync "$main" >/dev/null 2>&1 || xdotool windowfocus --sync "$main"; sleep 0.3; }
click_button() {  # click_button N: the button's middle, at its place in a window scaled by $scale %
    local ys=(0 32 92 156) percent=${scale:-100}
    focus_main
    xdotool mousemove --window "$main" $((120 * percent / 100)) $((ys[$1] * percent / 100)) click 1
}
# Closes the main window as its close box would; true when the program
# then ends, within ten seconds, with exit code 0.
close_main() {
    focus_main
    xdotool key alt+F4
    if ! eventually bash -c "! kill -0 $pid 2>/dev/null"; then
        kill "$pid"
        wait "$pid"
        return 1
    fi
    wait "$pid"
}
shot() { import -window root "$shots/$1.png"; }
mode() { xrandr --current | awk '/\*/ { print $1; exit }'; }
screen_mode() { xrandr --current | sed -n 's/.*current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }
file_is() { [ "$(cat "$1" 2>/dev/null)" = "$(printf "$2")" ]; }
