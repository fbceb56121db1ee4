// Writes the mode 1024x768x32@60 to the path it is given (TIMES times, once
// by default), so that a test can do it as another user or in another
// container. Prints the failure's message; exit 3 on failure.
#include <cstdio>
#include <cstdlib>

#include "config/display_mode.h"
#include "platform/layer/sysutils.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return 2;
    const long times = argc == 3 ? std::atol(argv[2]) : 1;
    try {
        for (long n = 0; n < times; ++n) WriteDisplayMode(argv[1], {1024, 768, 32, 60});
    } catch (const EIniFileException& e) {
        std::fputs(e.what(), stdout);
        return 3;
    }
    return 0;
}
