#pragma once
// The client of the local model server. It keeps no state: every call makes its one request
// to the server it is handed (the Desktop's model_server_base), with a new HTTP handle and its
// own time-out, and every failure gives none, silently.
//
// The operations block the calling thread for at most their time-out (2 s for the listing,
// 30 s for a description, 15 s for a click question). The replay thread and the
// post-processing thread call them directly; an asynchronous task must not.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv::ai {

inline constexpr std::chrono::milliseconds kListModelsTimeout{2000};
inline constexpr std::chrono::milliseconds kDescribeScreenTimeout{30000};
inline constexpr std::chrono::milliseconds kClickAdviceTimeout{15000};

// Where the requests go: a base address such as http://127.0.0.1:11434, without a trailing '/'.
// A base that is not plain loopback http is never asked: every call then gives none.
struct ModelServer {
    std::string base;
};

// The address named as another model server (the headless driver's PV_MODEL_SERVER) as the
// base to use: none unless it is plain loopback http; a trailing '/' is dropped.
std::optional<std::string> loopback_model_server(std::string_view text);

// The installed models' names in the server's order, or none.
std::optional<std::vector<std::string>> list_ollama_models(const ModelServer& server);
// The vision model's description of a JPEG picture, or none.
std::optional<std::string> describe_screen(const ModelServer& server, const std::filesystem::path& image,
                                           const std::string& model);
// The text model's answer whether and where the label is visible, or none.
std::optional<std::string> ask_click_advice(const ModelServer& server, const std::string& goal,
                                            const std::string& app, const std::string& description,
                                            const std::string& label, const std::string& model);

std::optional<std::string> find_vision_model(const ModelServer& server);
std::optional<std::string> find_text_model(const ModelServer& server);
// The forms the replay engine and the post-processing call; the same requests as above.
std::optional<std::string> describe_screen_blocking(const ModelServer& server, const std::filesystem::path& image,
                                                    const std::string& model);
std::optional<std::string> ask_click_advice_blocking(const ModelServer& server, const std::string& goal,
                                                     const std::string& app, const std::string& description,
                                                     const std::string& label, const std::string& model);

}  // namespace pv::ai
