#include "ai/model_client.hpp"

#include <mutex>

#include "ai/http_client.hpp"
#include "ai/model_choice.hpp"
#include "common/codecs.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace pv::ai {

namespace {

constexpr const char* kDefaultBase = "http://127.0.0.1:11434";
// The most taken of a picture to describe (stored frames are well under a megabyte).
constexpr std::size_t kMaxPictureFileBytes = std::size_t{64} << 20;

std::mutex g_base_mutex;
std::optional<std::string> g_base_override;

// The body of the answer whatever its status: the server's own error replies are JSON too.
std::optional<std::string> generate(const std::string& body, std::chrono::milliseconds timeout) {
    auto reply = http_post_json(model_server_base() + "/api/generate", body, timeout);
    if (!reply) return std::nullopt;
    return response_text_of(reply->body);
}

}  // namespace

std::string model_server_base() {
    std::lock_guard<std::mutex> g(g_base_mutex);
    return g_base_override.value_or(kDefaultBase);
}

void set_model_server_base_for_tests(std::optional<std::string> base) {
    if (base && !is_loopback_http(*base)) return;
    if (base && !base->empty() && base->back() == '/') base->pop_back();
    std::lock_guard<std::mutex> g(g_base_mutex);
    g_base_override = std::move(base);
}

std::optional<std::vector<std::string>> list_ollama_models() {
    auto reply = http_get(model_server_base() + "/api/tags", kListModelsTimeout);
    if (!reply) return std::nullopt;
    return model_names_of_tags_body(reply->body);
}

std::optional<std::string> describe_screen(const std::filesystem::path& image, const std::string& model) {
    // A frame of a session folder: a link there is not ours to send, a FIFO must not block.
    auto bytes = read_file_no_follow(image, kMaxPictureFileBytes);
    if (!bytes) return std::nullopt;
    return generate(describe_request_body(base64_encode(*bytes), model), kDescribeScreenTimeout);
}

std::optional<std::string> ask_click_advice(const std::string& goal, const std::string& app,
                                            const std::string& description, const std::string& label,
                                            const std::string& model) {
    return generate(advice_request_body(model, click_advice_prompt(goal, app, description, label)),
                    kClickAdviceTimeout);
}

std::optional<std::string> find_vision_model() { return choose_vision_model(list_ollama_models()); }
std::optional<std::string> find_text_model() { return choose_text_model(list_ollama_models()); }

std::optional<std::string> describe_screen_blocking(const std::filesystem::path& image, const std::string& model) {
    return describe_screen(image, model);
}

std::optional<std::string> ask_click_advice_blocking(const std::string& goal, const std::string& app,
                                                     const std::string& description, const std::string& label,
                                                     const std::string& model) {
    return ask_click_advice(goal, app, description, label, model);
}

}  // namespace pv::ai
