// Writes the mode 1024x768x32@60 to the path it is given, so that a test can
// do it as another user. Prints the failure's message; exit 3 on failure.
#include <cstdio>

#include "config/display_mode.h"
#include "platform/layer/sysutils.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    try {
        WriteDisplayMode(argv[1], {1024, 768, 32, 60});
    } catch (const EIniFileException& e) {
        std::fputs(e.what(), stdout);
        return 3;
    }
    return 0;
}
