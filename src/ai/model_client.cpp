#include "ai/model_client.hpp"

namespace pv::ai {

// No model-server client yet: there is never a model, so nothing is asked.
std::optional<std::string> find_vision_model() { return std::nullopt; }
std::optional<std::string> find_text_model() { return std::nullopt; }
std::optional<std::string> describe_screen_blocking(const std::filesystem::path&, const std::string&) {
    return std::nullopt;
}
std::optional<std::string> ask_click_advice_blocking(const std::string&, const std::string&, const std::string&,
                                                     const std::string&, const std::string&) {
    return std::nullopt;
}

}  // namespace pv::ai
