# What the end-to-end tests share: counted checks, waiting, and a folder
# open to an unprivileged user with the program in it.
#   source tests/app/e2e_lib.sh; e2e_setup PROGRAM   (sets $work, $program, $title)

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
