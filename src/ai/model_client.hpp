#pragma once
// The blocking face of the local model server's client, for plain threads (the replay thread and
// the post-processing thread; never from inside an asynchronous task). Every failure gives none.
#include <filesystem>
#include <optional>
#include <string>

namespace pv::ai {

std::optional<std::string> find_vision_model();
std::optional<std::string> find_text_model();
// Each request runs on a single-thread runtime of its own, built for it and discarded after.
std::optional<std::string> describe_screen_blocking(const std::filesystem::path& image, const std::string& model);
std::optional<std::string> ask_click_advice_blocking(const std::string& goal, const std::string& app,
                                                     const std::string& description, const std::string& label,
                                                     const std::string& model);

}  // namespace pv::ai
