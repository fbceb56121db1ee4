#!/usr/bin/env bash
# Checks that a fresh machine gets everything the build and the tests used:
# every program they ran (an strace log of execve calls) and every tool,
# library and header the builds used must come from a package that scripts/setup.sh
# installs, from one of those packages' dependencies, or from a package that
# every Debian system has (essential or required).
#   [SETUP_GROUPS="GROUP..."] .ci/check-packages.sh EXEC_LOG BUILD_FOLDER...
# SETUP_GROUPS names the groups of setup.sh to check against (default all).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
log=$1
shift

# The packages setup.sh lists, and all that they depend on, as installed.
allowed=$(
    {
        echo "@setup $(SETUP_LIST=1 bash "$root/scripts/setup.sh" ${SETUP_GROUPS:-} | tr '\n' ' ')"
        dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Provides}\t${Pre-Depends}, ${Depends}\t${Essential}\t${Priority}\n'
    } | awk -F'\t' '
        function names(text, out,    parts, n, i, name) {
            n = split(text, parts, /[,|]/)
            for (i = 1; i <= n; i++) {
                name = parts[i]
                sub(/\(.*/, "", name); gsub(/[ \t]/, "", name); sub(/:.*/, "", name)
                if (name != "") out[name] = 1
            }
        }
        /^@setup / { n = split(substr($0, 8), roots, " "); next }
        $1 !~ /^ii/ { next }
        {
            installed[$2] = 1
            deps[$2] = $4
            delete provided; names($3, provided)
            for (q in provided) providers[q] = providers[q] " " $2
            if ($5 == "yes" || $6 == "required") base[$2] = 1
        }
        END {
            for (i = 1; i <= n; i++) queue[++tail] = roots[i]
            while (head < tail) {
                name = queue[++head]
                if (name in seen) continue
                seen[name] = 1
                if (name in installed) {
                    delete wanted; names(deps[name], wanted)
                    for (w in wanted) queue[++tail] = w
                }
                if (name in providers) {
                    m = split(providers[name], list, " ")
                    for (j = 1; j <= m; j++) queue[++tail] = list[j]
                }
            }
            for (name in seen) if (name in installed) print name
            for (name in base) print name
        }' | sort -u
)

# The files: programs run (successful execve calls); in each build, the
# compiler and make, the libraries linked and the headers compiled. (CMake's
# other tools, such as an archiver, are ones it found and would do without.)
files=$(
    {
        sed -n 's/^[0-9]* *execve("\([^"]*\)".*= 0$/\1/p' "$log"
        for build in "$@"; do
            sed -n 's/^CMAKE_\(CXX_COMPILER\|MAKE_PROGRAM\):FILEPATH=//p' "$build/CMakeCache.txt"
            find "$build" -name link.txt -exec grep -ho '/[^ ]*\.\(so\|a\)\b[^ ]*' {} + | grep '^/usr/'
            find "$build" -name '*.o.d' -exec cat {} + | tr -s ' \\' '\n\n' | grep '^/usr/'
        done
    } | grep -v '^$' | sort -u
)

# Each file with its real path and its name before /usr was merged, so
# that any of them matches dpkg's lists; then the package of each file.
considered=$(mktemp)
trap 'rm -f "$considered"' EXIT
owners=$(
    {
    while IFS= read -r file; do
        [ -e "$file" ] || continue
        real=$(realpath "$file")
        case $real in "$root"/* | /tmp/*) continue ;; esac  # our own build and test files
        echo "$file" >>"$considered"
        for name in "$file" "$real" "${file#/usr}" "${real#/usr}"; do printf '%s\t%s\n' "$name" "$file"; done
    done <<<"$files" |
        awk -F'\t' 'NR == FNR { want[$1] = want[$1] "\n" $2; next }
            ($0 in want) { n = FILENAME; sub(/.*\//, "", n); sub(/\.list$/, "", n); sub(/:.*/, "", n)
                           m = split(want[$0], f, "\n"); for (i = 2; i <= m; i++) print f[i] "\t" n }' \
            - /var/lib/dpkg/info/*.list
    # A package's maintainer scripts, which dpkg runs (for a trigger that an
    # install sets off, for instance), are that package's own.
    sed -n 's#^\(/var/lib/dpkg/info/\([^/:]*\)\(:[^/]*\)\{0,1\}\.\(preinst\|postinst\|prerm\|postrm\|config\)\)$#\1\t\2#p' \
        "$considered"
    } | sort -u
)

# Every file needs one package that setup.sh brings.
awk -F'\t' -v considered="$considered" 'FILENAME == "-" { ok[$1] = 1; next }
    { owners[$1] = owners[$1] " " $2; if ($2 in ok) good[$1] = 1 }
    END {
        while ((getline file < considered) > 0) {
            if (!(file in owners)) { print "check-packages: " file " comes from no package" > "/dev/stderr"; bad = 1 }
            else if (!(file in good)) { print "check-packages: " file " comes from" owners[file] \
                ", which scripts/setup.sh does not install" > "/dev/stderr"; bad = 1 }
        }
        if (!bad) print "check-packages: every program and file used comes from the setup list"
        exit bad
    }' - <(echo "$owners") <<<"$allowed"
