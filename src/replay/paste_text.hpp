#pragma once
// Typing a text by way of the clipboard and Control+V, and putting the user's clipboard back.
#include <optional>
#include <string>

#include "common/result.hpp"
#include "replay/replay_ports.hpp"

namespace pv::replay {

// Sets the clipboard, then Control+V. Nothing is pasted when the clipboard cannot be set (it
// may hold something else, even a secret): that is the error answered. Control and V are
// released whenever they went down, also when a stop or an error comes while they are held; a
// key that cannot be injected ends the keys silently.
Status paste_text(ReplayPorts& ports, const std::string& text);

// The clipboard's content from before a paste, read whole (every form: text, pictures, the
// rest) when this is made and put back by restore() or, failing that, when this goes (a
// stopped replay still gives the user's content back). A clipboard that had no owner gets none
// again, so the typed text (perhaps a password) does not stay on it. Content that could not be
// read whole must not be pasted over (see whole()): a part of it, an empty text in place of a
// picture, would pass for all of it. A failed put-back becomes a diagnostic line.
class KeptClipboard {
public:
    explicit KeptClipboard(ReplayPorts& ports);
    ~KeptClipboard();
    KeptClipboard(const KeptClipboard&) = delete;
    KeptClipboard& operator=(const KeptClipboard&) = delete;
    // Success when the earlier content was read whole, so a paste may replace it for a while;
    // otherwise why the clipboard has to be left as it is.
    Status whole() const;
    // The clipboard was never changed: nothing to put back.
    void dismiss() { done_ = true; }
    void restore();

private:
    ReplayPorts& ports_;
    Result<platform::ClipboardContent> earlier_;
    bool done_ = false;
};

}  // namespace pv::replay
