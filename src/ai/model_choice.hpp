#pragma once
// What the model-server client says and how it reads the answers: the preference tables, the
// prompts, the request bodies and the reply readers. Pure functions, no I/O.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace pv::ai {

inline constexpr std::array<const char*, 4> VISION_MODELS = {"moondream", "llava:7b", "llava:13b", "llava"};
inline constexpr std::array<const char*, 5> TEXT_MODELS = {"phi4-mini", "llama3.3:8b", "llama3.3", "qwen",
                                                          "mistral"};

inline constexpr const char* kDescribeScreenPrompt =
    "Describe what UI elements are visible on this screen. Focus on buttons, menus, input fields, and clickable "
    "elements. Be brief and specific.";

// One entry of the server's model list: its "name" when that is a string.
std::optional<std::string> model_name_of(const json::Value& entry);

// The names of a tags reply body in list order, entries without a string "name" left out;
// none when the body is not JSON or its "models" is not an array.
std::optional<std::vector<std::string>> model_names_of_tags_body(std::string_view body);

// The first table entry (in table order) contained in any installed name, case-sensitively.
// The entry itself is given, not the installed name.
std::optional<std::string> choose_vision_model(const std::optional<std::vector<std::string>>& installed);
// As above over the text table; with no entry contained, the first installed name.
std::optional<std::string> choose_text_model(const std::optional<std::vector<std::string>>& installed);

// The seven lines of the click question, joined by line feeds; the texts are put in as they are.
std::string click_advice_prompt(std::string_view goal, std::string_view app, std::string_view description,
                                std::string_view label);

// Compact bodies of /api/generate, keys in alphabetical order.
std::string describe_request_body(std::string_view image_base64, std::string_view model);
std::string advice_request_body(std::string_view model, std::string_view prompt);

// The "response" string of a generate reply body; none when the body is not JSON or has none.
std::optional<std::string> response_text_of(std::string_view body);

}  // namespace pv::ai
