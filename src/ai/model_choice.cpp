/*
 * These functions read the model server's replies and build what is sent to it.
 * model_names_of_tags_body turns a tags reply into installed names. choose_vision_model and
 * choose_text_model then pick from those names by the VISION_MODELS and TEXT_MODELS preference
 * tables. The prompt and body builders write compact JSON for the generate call, and
 * response_text_of takes the generated text back out of its reply.
 */
#include "ai/model_choice.hpp"

namespace pv::ai {

std::optional<std::string> model_name_of(const json::Value& entry) {
    if (!entry.is_object()) return std::nullopt;
    const json::Value* name = entry.find("name");
    if (!name || !name->is_string()) return std::nullopt;
    return name->text;
}

// Example: {"models":[{"name":"llava:7b"},{"size":1}]} gives ["llava:7b"]. An empty "models" array
// gives an empty list, not none.
std::optional<std::vector<std::string>> model_names_of_tags_body(std::string_view body) {
    auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const json::Value* models = parsed->find("models");
    if (!models || !models->is_array()) return std::nullopt;
    std::vector<std::string> names;
    for (const json::Value& entry : models->items)
        if (auto name = model_name_of(entry)) names.push_back(std::move(*name));
    return names;
}

namespace {

template <std::size_t N>
std::optional<std::string> first_contained(const std::array<const char*, N>& table,
                                           const std::vector<std::string>& installed) {
    // The table is the outer loop, so table order decides. For example, installed ["llava:13b-q4",
    // "moondream:latest"] yields "moondream".
    for (const char* entry : table)
        for (const std::string& name : installed)
            if (name.find(entry) != std::string::npos) return std::string(entry);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> choose_vision_model(const std::optional<std::vector<std::string>>& installed) {
    // None here means the list could not be read, which is kept apart from an empty list.
    if (!installed) return std::nullopt;
    return first_contained(VISION_MODELS, *installed);
}

std::optional<std::string> choose_text_model(const std::optional<std::vector<std::string>>& installed) {
    if (!installed) return std::nullopt;
    if (auto entry = first_contained(TEXT_MODELS, *installed)) return entry;
    // An empty list has no first name to fall back on.
    if (installed->empty()) return std::nullopt;
    return installed->front();
}

std::string click_advice_prompt(std::string_view goal, std::string_view app, std::string_view description,
                                std::string_view label) {
    // Built by joining, so a text that holds "{label}" stays as it is.
    std::string p = "You are controlling a computer to automate a task.\n";
    p.append("Task goal: ").append(goal).append("\n");
    p.append("Current app: ").append(app).append("\n");
    p.append("What is visible on screen: ").append(description).append("\n");
    p.append("I need to click: '").append(label).append("'\n");
    p.append("Is this element visible? If yes, describe exactly where it is (top-left, center, etc).\n");
    p.append("Reply in one short sentence only.");
    return p;
}

// Keys are written in alphabetical order; "stream" false asks for one whole reply rather than a
// stream of pieces.
std::string describe_request_body(std::string_view image_base64, std::string_view model) {
    json::Writer w;
    w.begin_object();
    w.key("images");
    w.begin_array();
    w.string(image_base64);
    w.end_array();
    w.key("model");
    w.string(model);
    w.key("prompt");
    w.string(kDescribeScreenPrompt);
    w.key("stream");
    w.boolean(false);
    w.end_object();
    return w.take();
}

std::string advice_request_body(std::string_view model, std::string_view prompt) {
    json::Writer w;
    w.begin_object();
    w.key("model");
    w.string(model);
    w.key("prompt");
    w.string(prompt);
    w.key("stream");
    w.boolean(false);
    w.end_object();
    return w.take();
}

std::optional<std::string> response_text_of(std::string_view body) {
    auto parsed = json::parse(body);
    // A body that is valid JSON but whose "response" is missing or not a string also gives none.
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const json::Value* response = parsed->find("response");
    if (!response || !response->is_string()) return std::nullopt;
    return response->text;
}

}  // namespace pv::ai
