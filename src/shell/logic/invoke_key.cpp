#include "shell/logic/invoke_key.hpp"

#include <sys/random.h>

#include <cerrno>

#include "common/codecs.hpp"
#include "common/fatal.hpp"

namespace pv::shell {

std::string new_invoke_key() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            fatal("the secure random source failed");
        }
        got += static_cast<std::size_t>(n);
    }
    return z85_encode(bytes, sizeof bytes);
}

}  // namespace pv::shell
