/* Loaded into Wine's server (LD_PRELOAD), which renames files for every
 * Windows program: makes chosen renames of one file fail, so that a test
 * sees what a program does with the states a failed replace leaves.
 *   FAIL_RENAMES_OF=/dir/name  the file, as source or destination
 *   FAIL_RENAMES=2,3           which of the renames that touch it fail
 *   FAIL_RENAMES_ERRNO=18      with this errno (18: EXDEV)
 * Every rename that touches the file is counted from 1. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int count;

static int ends_with(const char* text, const char* end) {
    size_t t = strlen(text), e = strlen(end);
    return t >= e && strcmp(text + t - e, end) == 0;
}

/* Whether the number `n` is in the comma-separated list. */
static int listed(const char* list, int n) {
    char* end;
    while (*list) {
        long value = strtol(list, &end, 10);
        if (end == list) return 0;
        if (value == n) return 1;
        list = *end == ',' ? end + 1 : end;
    }
    return 0;
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    const char* file = getenv("FAIL_RENAMES_OF");
    if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    if (file && *file && (ends_with(from, file) || ends_with(to, file))) {
        const char* which = getenv("FAIL_RENAMES");
        const char* code = getenv("FAIL_RENAMES_ERRNO");
        ++count;
        if (which && listed(which, count)) {
            errno = code ? atoi(code) : EXDEV;
            return -1;
        }
    }
    return real(from, to);
}
