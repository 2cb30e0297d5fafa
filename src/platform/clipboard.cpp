/*
 * Fallback clipboard for a desktop without one: every read, set and restore fails with the same
 * "no clipboard is available" error, so callers see an error rather than empty content.
 */
#include "platform/clipboard.hpp"

#include <memory>

namespace pv::platform {

namespace {

class NoClipboard final : public Clipboard {
public:
    Status set_text(const std::string&) override { return Error{"no clipboard is available"}; }
    Result<std::optional<std::string>> text() override { return Error{"no clipboard is available"}; }
    Result<ClipboardContent> content() override { return Error{"no clipboard is available"}; }
    Status put_back(const ClipboardContent&) override { return Error{"no clipboard is available"}; }
};

}  // namespace

std::shared_ptr<Clipboard> no_clipboard() { return std::make_shared<NoClipboard>(); }

}  // namespace pv::platform
