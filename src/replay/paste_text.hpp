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

// The clipboard's text from before a paste, read when this is made and put back by restore()
// or, failing that, when this goes (a stopped replay still gives the user's text back). A
// clipboard that held no text is left empty, so the typed text (perhaps a password) does not
// stay on it. Problems become diagnostic lines.
class KeptClipboard {
public:
    explicit KeptClipboard(ReplayPorts& ports);
    ~KeptClipboard();
    KeptClipboard(const KeptClipboard&) = delete;
    KeptClipboard& operator=(const KeptClipboard&) = delete;
    // The clipboard was never changed: nothing to put back.
    void dismiss() { done_ = true; }
    void restore();

private:
    ReplayPorts& ports_;
    Result<std::optional<std::string>> earlier_;
    bool done_ = false;
};

}  // namespace pv::replay
