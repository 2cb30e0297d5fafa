#include "platform/clipboard.hpp"

#include <memory>
#include <utility>

#include "platform/installed.hpp"

namespace pv::platform {

namespace {

class NoClipboard final : public Clipboard {
public:
    Status set_text(const std::string&) override { return Error{"no clipboard is available"}; }
    Result<std::optional<std::string>> text() override { return Error{"no clipboard is available"}; }
};

Installed<Clipboard, NoClipboard> g_clipboard;
}  // namespace

std::shared_ptr<Clipboard> no_clipboard() { return std::make_shared<NoClipboard>(); }

std::shared_ptr<Clipboard> clipboard() { return g_clipboard.get(); }

void set_clipboard(std::shared_ptr<Clipboard> board) { g_clipboard.set(std::move(board)); }

}  // namespace pv::platform
