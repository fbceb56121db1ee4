// The name the program was started by (a link's own name, not its target's).
#include <cerrno>
#include <string>

#include "platform/layer/widgets.h"

namespace widgets {

std::string ExecutableFileName() {
    return program_invocation_name ? std::string(program_invocation_name) : std::string();
}

}  // namespace widgets
