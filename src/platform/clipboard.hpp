#pragma once
// The desktop's clipboard, for text.
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace pv::platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Makes `text` (UTF-8) the clipboard's content, exactly; the text never reaches a command
    // line. Succeeds only when the clipboard holds it.
    virtual Status set_text(const std::string& text) = 0;
    // The clipboard's text now: none when it holds no text; an error when it cannot be read.
    virtual Result<std::optional<std::string>> text() = 0;
};

// The stand-in for a desktop that has none: it answers as the interface says of a missing one.
std::shared_ptr<Clipboard> no_clipboard();

}  // namespace pv::platform
