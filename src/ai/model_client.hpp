#pragma once
// The client of the local model server. It keeps no state: every call makes its one request
// with a new HTTP handle and its own time-out, and every failure gives none, silently.
//
// The operations block the calling thread for at most their time-out (2 s for the listing,
// 30 s for a description, 15 s for a click question). The replay thread and the
// post-processing thread call them directly; an asynchronous task must not.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pv::ai {

inline constexpr std::chrono::milliseconds kListModelsTimeout{2000};
inline constexpr std::chrono::milliseconds kDescribeScreenTimeout{30000};
inline constexpr std::chrono::milliseconds kClickAdviceTimeout{15000};

// The server's base address: http://127.0.0.1:11434 unless a test pointed it elsewhere.
std::string model_server_base();
// Tests (and the headless driver) point the client at another loopback server; an address
// that is not plain loopback http is ignored. None restores the default.
void set_model_server_base_for_tests(std::optional<std::string> base);

// The installed models' names in the server's order, or none.
std::optional<std::vector<std::string>> list_ollama_models();
// The vision model's description of a JPEG picture, or none.
std::optional<std::string> describe_screen(const std::filesystem::path& image, const std::string& model);
// The text model's answer whether and where the label is visible, or none.
std::optional<std::string> ask_click_advice(const std::string& goal, const std::string& app,
                                            const std::string& description, const std::string& label,
                                            const std::string& model);

std::optional<std::string> find_vision_model();
std::optional<std::string> find_text_model();
// The forms the replay engine and the post-processing call; the same requests as above.
std::optional<std::string> describe_screen_blocking(const std::filesystem::path& image, const std::string& model);
std::optional<std::string> ask_click_advice_blocking(const std::string& goal, const std::string& app,
                                                     const std::string& description, const std::string& label,
                                                     const std::string& model);

}  // namespace pv::ai
