// The name the program was started by (a link's own name, not its target's).
#include <cerrno>
#include <string>

#include "platform/layer/widgets.h"

namespace widgets {

std::string ExecutableFileName() {
    return program_invocation_name ? std::string(program_invocation_name) : std::string();
}

// UTF-8: no byte of a multi-byte character is below 0x80, so stepping by
// bytes never mistakes part of one for "/", "." or a letter.
size_t CharacterSize(const std::string&, size_t) {
    return 1;
}

}  // namespace widgets
