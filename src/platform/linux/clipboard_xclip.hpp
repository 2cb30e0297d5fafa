#pragma once
// The clipboard set by xclip, which reads the text from its standard input and keeps serving
// the selection from a child of its own after it exits. The text never appears on a command
// line, so other users cannot read it from the process list. The whole content is read and
// put back over our own X connections: one xclip serves one target, an owner offers many.
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/linux/x_selection_owner.hpp"

#include "platform/clipboard.hpp"

namespace pv::platform::linux_impl {

class XclipClipboard final : public Clipboard {
public:
    // `limit` bounds both xclip's run and the wait for the selection to change hands.
    // `content_limit` and `content_time` bound reading the whole content: a picture owner
    // converts its picture for every format it offers, seconds for a large one.
    explicit XclipClipboard(std::chrono::milliseconds limit = std::chrono::seconds(5),
                            std::size_t content_limit = kContentLimit,
                            std::chrono::milliseconds content_time = std::chrono::seconds(10));
    ~XclipClipboard() override;
    Status set_text(const std::string& text) override;
    // Read with `xclip -out`, bounded by the same limit and by kReadLimit bytes.
    Result<std::optional<std::string>> text() override;
    static constexpr std::size_t kReadLimit = std::size_t{16} << 20;
    // Every form, within `content_time` and `content_limit` bytes in all.
    Result<ClipboardContent> content() override;
    // Served from this process until another owner takes the clipboard.
    Status put_back(const ClipboardContent& content) override;
    static constexpr std::size_t kContentLimit = std::size_t{64} << 20;

private:
    struct Impl;
    std::mutex mutex_;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<XSelectionOwner> owner_;
};

}  // namespace pv::platform::linux_impl
