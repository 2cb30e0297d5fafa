/*
 * Starts the text-window program as a child on a given display and reads its JSON lines until
 * "ready". It keeps the window id and each text with its ink rectangle. The lookup and
 * word-counting helpers serve tests that compare recognised text with what was drawn.
 */
#include "desktop/text_scene.hpp"

#include <algorithm>
#include <map>
#include <sstream>

#include "common/json.hpp"

namespace pv::test {

namespace {

// A missing or non-integer member gives -1, the same value the window prints for an unknown place.
int int_member(const json::Value& v, const char* key) {
    const json::Value* m = v.find(key);
    return m && m->integer ? std::stoi(m->text) : -1;
}

}  // namespace

TextScene::TextScene(const std::string& program, const std::string& scene, const std::string& display,
                     const std::vector<std::string>& extra) {
    std::vector<std::string> argv{program, scene};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // NO_AT_BRIDGE=1 keeps GTK in the child from connecting to the accessibility bus. DISPLAY
    // points it at the given server.
    child_ = std::make_unique<LineChild>(argv,
                                         std::map<std::string, std::string>{{"DISPLAY", display}, {"NO_AT_BRIDGE", "1"}});
    if (!child_->running()) return;
    for (;;) {
        // If no line comes within 15 s, read_line gives no value and the constructor returns with
        // ready_ still false, keeping whatever texts it has read.
        auto line = child_->read_line(std::chrono::seconds(15));
        if (!line) return;
        if (*line == "ready") break;
        auto v = json::parse(*line);
        // Lines that are not JSON objects are skipped, and so are objects without a "text" member,
        // apart from taking their window id.
        if (!v || !v->is_object()) continue;
        if (const json::Value* w = v->find("window"); w && w->integer) window_ = std::stoul(w->text);
        if (!v->find("text")) continue;
        texts_.push_back({v->find("text")->text, int_member(*v, "x"), int_member(*v, "y"), int_member(*v, "w"),
                          int_member(*v, "h")});
    }
    ready_ = true;
}

const ShownText* TextScene::find(const std::string& text) const {
    for (const auto& t : texts_)
        if (t.text == text) return &t;
    return nullptr;
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string w;
    const std::string punct = ".,:;!?()[]{}\"'|";
    // Splitting happens at white space only. "Ln 12, Col 38" gives Ln, 12, Col, 38, and a token
    // made only of punctuation such as "|" is dropped.
    while (in >> w) {
        auto a = w.find_first_not_of(punct);
        if (a == std::string::npos) continue;
        auto b = w.find_last_not_of(punct);
        words.push_back(w.substr(a, b - a + 1));
    }
    return words;
}

// Each found word can match only one known word. Known {a, a} against found {a} counts 1, and
// duplicates in found are pooled by count.
std::size_t words_matched(const std::vector<std::string>& known, const std::vector<std::string>& found) {
    std::map<std::string, int> pool;
    for (const auto& f : found) ++pool[f];
    std::size_t n = 0;
    for (const auto& k : known) {
        auto it = pool.find(k);
        if (it != pool.end() && it->second > 0) {
            --it->second;
            ++n;
        }
    }
    return n;
}

}  // namespace pv::test
