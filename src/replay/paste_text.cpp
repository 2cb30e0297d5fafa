#include "replay/paste_text.hpp"

#include "replay/press_and_release.hpp"

namespace pv::replay {

using platform::InjectedKey;

Status paste_text(ReplayPorts& ports, const std::string& text) {
    if (auto set = ports.clipboard->set_text(text); !set) return set;
    ports.clock->sleep_ms(200);
    // Control is released whenever it went down: left down it would turn the user's next keys
    // into shortcuts.
    press_and_release(*ports.input, InjectedKey::LeftControl, [&] {
        ports.clock->sleep_ms(50);
        if (!press_for(ports, InjectedKey::V, 50)) return false;
        ports.clock->sleep_ms(50);
        return true;
    });
    return Status::success();
}

KeptClipboard::KeptClipboard(ReplayPorts& ports) : ports_(ports), earlier_(ports.clipboard->content()) {}

Status KeptClipboard::whole() const {
    if (earlier_) return Status::success();
    return Error{earlier_.error() + "; what it holds is left there"};
}

KeptClipboard::~KeptClipboard() {
    try {
        restore();
    } catch (...) {
        // Only reached while the replay unwinds; the clipboard is left as it is.
    }
}

void KeptClipboard::restore() {
    if (done_) return;
    done_ = true;
    if (!earlier_) {
        ports_.diagnostics->line("The clipboard's earlier content could not be read (" + earlier_.error() +
                                 "), so it is not put back");
        return;
    }
    if (auto put = ports_.clipboard->put_back(*earlier_); !put)
        ports_.diagnostics->line("The clipboard's earlier content could not be put back: " + put.error());
}

}  // namespace pv::replay
