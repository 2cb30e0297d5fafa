// Which addresses count as plain-http loopback: decided by where libcurl would connect.
#include <gtest/gtest.h>

#include <string>

#include "common/text.hpp"

namespace pv::test {
namespace {

TEST(LoopbackUrl, OnlyHostsThatAreLoopbackToTheConnectingParser) {
    struct Case {
        const char* url;
        bool loopback;
    };
    const Case cases[] = {
        {"http://127.0.0.1:11434", true},
        {"http://127.0.0.1:11434/api/tags", true},
        {"http://localhost/", true},
        {"http://localhost:8080/x?y#z", true},
        {"http://127.255.255.254/", true},
        {"http://[::1]:5000/", true},
        {"http://[0:0:0:0:0:0:0:1]/", true},  // written [::1] by the parser
        {"http://2130706433/", true},         // decimal, octal and short forms are 127.0.0.1
        {"http://0177.0.0.1/", true},
        {"http://127.1/", true},
        {"http://%6c%6fcalhost/", true},  // decoded to localhost, which is where it connects
        {"HTTP://127.0.0.1/", true},
        // User information: the host is what follows the "@".
        {"http://localhost:1@192.0.2.1/", false},
        {"http://127.0.0.1@192.0.2.1/", false},
        {"http://127.0.0.1\\@192.0.2.1/", false},
        {"http://user@127.0.0.1/", false},
        {"http://@127.0.0.1/", false},
        {"http://:@localhost/", false},
        // Names that merely begin like a loopback host.
        {"http://localhost.example/", false},
        {"http://127.0.0.1.example/", false},
        {"http://localhost./", false},
        {"http://LOCALHOST/", false},
        {"http://localhost\\.example/", false},
        {"http://[::ffff:127.0.0.1]/", false},
        {"http://[::2]/", false},
        {"http://128.0.0.1/", false},
        {"http://0.0.0.0/", false},
        {"http://192.0.2.1/#http://127.0.0.1/", false},
        // Not plain http, or not a URL.
        {"https://127.0.0.1/", false},
        {"ftp://127.0.0.1/", false},
        {"127.0.0.1:11434", false},
        {"", false},
        {"http://127.0.0.1 @192.0.2.1/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pv::is_loopback_http(c.url), c.loopback) << c.url;
    EXPECT_FALSE(pv::is_loopback_http(std::string("http://127.0.0.1\0@192.0.2.1/", 28)));
}

}  // namespace
}  // namespace pv::test
