#include "ai/model_client.hpp"

#include "ai/http_client.hpp"
#include "ai/model_choice.hpp"
#include "common/codecs.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace pv::ai {

namespace {

// The most taken of a picture to describe (stored frames are well under a megabyte).
constexpr std::size_t kMaxPictureFileBytes = std::size_t{64} << 20;

// A Desktop built by hand could name any address; pictures of the screen go nowhere else.
std::optional<std::string> url_of(const ModelServer& server, const char* path) {
    if (!is_loopback_http(server.base)) return std::nullopt;
    return server.base + path;
}

// The body of the answer whatever its status: the server's own error replies are JSON too.
std::optional<std::string> generate(const std::string& url, const std::string& body,
                                    std::chrono::milliseconds timeout) {
    auto reply = http_post_json(url, body, timeout);
    if (!reply) return std::nullopt;
    return response_text_of(reply->body);
}

}  // namespace

std::optional<std::string> loopback_model_server(std::string_view text) {
    std::string base(text);
    if (!is_loopback_http(base)) return std::nullopt;
    if (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::optional<std::vector<std::string>> list_ollama_models(const ModelServer& server) {
    auto url = url_of(server, "/api/tags");
    if (!url) return std::nullopt;
    auto reply = http_get(*url, kListModelsTimeout);
    if (!reply) return std::nullopt;
    return model_names_of_tags_body(reply->body);
}

std::optional<std::string> describe_screen(const ModelServer& server, const std::filesystem::path& image,
                                           const std::string& model) {
    auto url = url_of(server, "/api/generate");
    if (!url) return std::nullopt;
    // A frame of a session folder: a link there is not ours to send, a FIFO must not block.
    auto bytes = read_file_no_follow(image, kMaxPictureFileBytes);
    if (!bytes) return std::nullopt;
    return generate(*url, describe_request_body(base64_encode(*bytes), model), kDescribeScreenTimeout);
}

std::optional<std::string> ask_click_advice(const ModelServer& server, const std::string& goal,
                                            const std::string& app, const std::string& description,
                                            const std::string& label, const std::string& model) {
    auto url = url_of(server, "/api/generate");
    if (!url) return std::nullopt;
    return generate(*url, advice_request_body(model, click_advice_prompt(goal, app, description, label)),
                    kClickAdviceTimeout);
}

std::optional<std::string> find_vision_model(const ModelServer& server) {
    return choose_vision_model(list_ollama_models(server));
}
std::optional<std::string> find_text_model(const ModelServer& server) {
    return choose_text_model(list_ollama_models(server));
}

std::optional<std::string> describe_screen_blocking(const ModelServer& server, const std::filesystem::path& image,
                                                    const std::string& model) {
    return describe_screen(server, image, model);
}

std::optional<std::string> ask_click_advice_blocking(const ModelServer& server, const std::string& goal,
                                                     const std::string& app, const std::string& description,
                                                     const std::string& label, const std::string& model) {
    return ask_click_advice(server, goal, app, description, label, model);
}

}  // namespace pv::ai
