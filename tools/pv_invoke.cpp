// Headless driver of the command table: the program's state and commands without windows.
// One JSON request per input line ({"cmd":"…","args":{…}}), one reply per line in the same
// order ({"ok":…} or {"err":"…"}); an asynchronous command is awaited before the next line.
// Events to the pages come out as lines of their own ({"event":"…","payload":…}), before the
// reply of the command that sent them. PV_MODEL_SERVER names another loopback model server.
#include <csignal>
#include <cstdlib>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "ai/model_client.hpp"
#include "commands/dispatch.hpp"
#include "commands/program_desktop.hpp"
#include "commands/setup_step.hpp"
#include "common/fatal.hpp"
#include "common/json.hpp"
#include "core/command.hpp"
#include "core/data_dir.hpp"
#include "core/stale_temp_files.hpp"
#include "platform/linux/linux_platform.hpp"

namespace {

std::mutex g_out_mutex;

void print_line(const std::string& line) {
    std::lock_guard<std::mutex> g(g_out_mutex);
    std::cout << line << std::endl;
}

// No windows: events are printed instead.
class PrintingAppHandle final : public pv::core::AppHandle {
public:
    std::shared_ptr<pv::core::WindowHandle> window(std::string_view) override { return nullptr; }
    void emit_all(std::string_view event, const std::string& payload_json) override {
        pv::json::Writer w;
        w.begin_object();
        w.key("event");
        w.string(event);
        w.key("payload");
        w.raw(payload_json);
        w.end_object();
        print_line(w.take());
    }
};

std::string error_line(const std::string& text) {
    pv::json::Writer w;
    w.begin_object();
    w.key("err");
    w.string(text);
    w.end_object();
    return w.take();
}

}  // namespace

int main() {
    pv::install_terminate_handler();
    // A peer that hangs up must give an error on the write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    auto data = pv::core::DataDir::from_environment();
    pv::core::remove_stale_store_temp_files(data);
    // Another model server, named for a run against a stand-in; only loopback http is taken.
    std::string model_server = pv::core::kDefaultModelServerBase;
    if (const char* server = std::getenv("PV_MODEL_SERVER"); server && *server) {
        if (auto base = pv::ai::loopback_model_server(server)) model_server = *base;
        else std::cerr << "pv-invoke: PV_MODEL_SERVER is not a loopback http address; using " << model_server << "\n";
    }

    static pv::core::AppState state;
    auto platform = pv::platform::linux_impl::make_linux_platform(data.secret_key_path());
    static const pv::core::Desktop desktop = [&] {
        auto d = pv::commands::program_desktop(std::move(platform), std::move(data));
        d.model_server_base = model_server;
        return d;
    }();
    static pv::Runtime runtime;
    pv::commands::start_recorder_threads(desktop.data, state.recorder_state, state.last_match,
                                         desktop.platform);
    pv::commands::CommandContext ctx{state, desktop, runtime};
    auto app = std::make_shared<PrintingAppHandle>();

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto parsed = pv::json::parse(line);
        if (!parsed || !parsed->is_object()) {
            print_line(error_line("invalid request: " + (parsed ? std::string("not an object") : parsed.error())));
            continue;
        }
        const pv::json::Value* cmd = parsed->find("cmd");
        if (!cmd || !cmd->is_string()) {
            print_line(error_line("invalid request: missing \"cmd\""));
            continue;
        }
        pv::core::Request req;
        req.name = cmd->text;
        if (const pv::json::Value* args = parsed->find("args")) req.args = *args;
        else req.args = pv::json::Value::object();
        req.app = app;

        std::mutex m;
        std::condition_variable cv;
        std::optional<pv::core::Reply> answer;
        req.respond = [&](pv::core::Reply r) {
            std::lock_guard<std::mutex> g(m);
            answer = std::move(r);
            cv.notify_all();
        };
        std::string name = req.name;
        if (!pv::commands::dispatch_command(ctx, std::move(req))) {
            print_line(error_line(pv::commands::not_found_text(name)));
            continue;
        }
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return answer.has_value(); });
        if (answer->ok()) print_line("{\"ok\":" + answer->value() + "}");
        else print_line(error_line(answer->error()));
    }
    std::cout.flush();
    pv::commands::finish_before_exit(state);
    // Detached recorder threads may still run: end without static destruction.
    pv::exit_now(0);
}
