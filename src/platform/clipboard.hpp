#pragma once
// The desktop's clipboard: text to paste, and the whole content, to be kept and put back.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace pv::platform {

// One form the clipboard's owner offered its content in, exactly as the owner gave it.
struct ClipboardForm {
    std::string target;  // the name it is asked for by: "UTF8_STRING", "image/png", "text/html"
    std::string type;    // the name of what the owner answered with (usually the target itself)
    int format = 8;      // the size of its items in bits: 8, 16 or 32
    std::string data;    // the items, as the platform hands them over
    bool operator==(const ClipboardForm&) const = default;
};

// Everything the clipboard held. No forms: nobody owned it.
struct ClipboardContent {
    std::vector<ClipboardForm> forms;
    bool operator==(const ClipboardContent&) const = default;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Makes `text` (UTF-8) the clipboard's content, exactly; the text never reaches a command
    // line. Succeeds only when the clipboard holds it.
    virtual Status set_text(const std::string& text) = 0;
    // The clipboard's text now: none when it holds no text; an error when it cannot be read.
    virtual Result<std::optional<std::string>> text() = 0;
    // The whole content now, in every form its owner offers (a form the owner itself refuses
    // to give is not part of it); an error when it cannot be read whole within the bounds.
    virtual Result<ClipboardContent> content() = 0;
    // Makes `content` the clipboard's again, all its forms at once, until another owner takes
    // the clipboard; no forms leave the clipboard without an owner, as before it was set.
    virtual Status put_back(const ClipboardContent& content) = 0;
};

// The stand-in for a desktop that has none: it answers as the interface says of a missing one.
std::shared_ptr<Clipboard> no_clipboard();

}  // namespace pv::platform
