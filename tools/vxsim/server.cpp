// How it works: cpp-httplib serves the page (plain files from the page
// directory) and a small API on 127.0.0.1. The page follows the run through
// a server-sent event stream that carries the whole visible state as JSON on
// every change (frame number, pad colours, output so far, end); it fetches
// the frame itself as raw RGBA only when the number moved, and posts the
// controls back. A restart replaces the session; the state object outlives
// sessions, so streams stay open across restarts.
#include "server.hpp"

#include <httplib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <chrono>
#include <thread>

namespace vxsim {

namespace {

constexpr int DEFAULT_PORT = 8320, PORT_TRIES = 10;
// Also bounds shutdown: an idle event stream looks at the stop flag again only after this wait.
constexpr int STREAM_WAIT_MS = 1000;

std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// The result has to stay on one line, since the event stream sends it as a single data: field;
// json_string() escapes the newlines in the program's output.
std::string state_json(const run_view& v, bool noauto) {
    std::string pads = "[";
    for (std::size_t i = 0; i < v.pads.size(); i++) {
        char p[40];
        std::snprintf(p, sizeof p, "%s[%u,%u,%u]", i ? "," : "", v.pads[i].r, v.pads[i].g,
                      v.pads[i].b);
        pads += p;
    }
    pads += "]";
    char head[256];
    std::snprintf(head, sizeof head,
                  "{\"run\":%llu,\"frame\":%llu,\"portrait\":%s,\"noauto\":%s,\"running\":%s,"
                  "\"surface\":%s,\"exited\":%s,\"status\":%d,\"signal\":%d,",
                  (unsigned long long)v.run, (unsigned long long)v.frame_seq,
                  v.portrait ? "true" : "false", noauto ? "true" : "false",
                  v.running ? "true" : "false", v.surface_ready ? "true" : "false",
                  v.exited ? "true" : "false", v.status, v.signal);
    return head + std::string("\"command\":") + json_string(v.command) + ",\"pads\":" + pads +
           ",\"out\":" + json_string(v.out) + ",\"err\":" + json_string(v.err) + "}";
}

// The run now and the settings of the next restart.
class simulator {
public:
    explicit simulator(run_config first) : config_(std::move(first)) { start(); }

    sim_state& state() { return state_; }

    bool noauto() const {
        std::lock_guard lock(mutex_);
        // The prefix is 14 characters long, so VXBOOT_NOAUTO= alone means off and VXBOOT_NOAUTO=1,
        // with 15, means on, as does any other non-empty value. An entry here wins over the
        // inherited variable even when it is empty.
        for (auto& v : config_.env)
            if (v.starts_with("VXBOOT_NOAUTO=")) return v.size() > 14;
        const char* inherited = std::getenv("VXBOOT_NOAUTO");
        return inherited && *inherited;
    }

    // 200, 400 (not a known control) or 409 (the program has ended).
    int input(const httplib::Request& req) {
        std::string control = req.get_param_value("control");
        std::lock_guard lock(mutex_);
        if (!run_) return 409;
        // Power is a key on its own input device, not bytes from the surface, so it bypasses
        // input_bytes().
        if (control == "power") return run_->power_key() ? 200 : 409;
        std::optional<bytes> b = input_bytes(control, req);
        if (!b) return 400;
        return run_->send(*b) ? 200 : 409;
    }

    // Parameters left out keep their last setting. The lock is held throughout, so inputs and
    // noauto(), which the state messages need, wait until the old program has ended and the new
    // one has been started.
    void restart(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        if (req.has_param("portrait")) config_.portrait = req.get_param_value("portrait") == "1";
        if (req.has_param("noauto")) {
            std::erase_if(config_.env, [](const std::string& v) { return v.starts_with("VXBOOT_NOAUTO="); });
            // Empty rather than unset, so that it also overrides our own environment.
            config_.env.push_back(req.get_param_value("noauto") == "1" ? "VXBOOT_NOAUTO=1" : "VXBOOT_NOAUTO=");
        }
        // The old session must be gone first: its destructor ends the program and joins the
        // threads that write into the shared state_. The assignment in start() alone would build
        // the new session before destroying the old, whose late output or exit status could then
        // land in the new run.
        run_.reset();
        start();
    }

    void stop() {
        std::lock_guard lock(mutex_);
        run_.reset();
    }

private:
    static std::optional<bytes> input_bytes(const std::string& control, const httplib::Request& req) {
        auto number = [&](const char* name, int fallback) {
            std::string text = req.get_param_value(name);
            return text.empty() ? fallback : std::atoi(text.c_str());
        };
        if (control == "turn") return encoder_turn(std::clamp(number("steps", 1), -16, 16));
        if (control == "push") return encoder_push();
        if (control == "pad") {
            int pad = number("pad", 0);
            // Requests count pads from 1, pad_hit() from 0, so pad=16 becomes 15. A missing pad
            // reads as 0 and is refused.
            if (pad < 1 || pad > 16) return std::nullopt;
            return pad_hit(pad - 1, number("velocity", 100));
        }
        std::optional<button> b = button_named(req.get_param_value("button"));
        if (!b) return std::nullopt;
        if (control == "press") return button_press(*b);
        if (control == "release") return button_release(*b);
        return std::nullopt;
    }

    // Expects run_ to be empty and, outside the constructor, the lock to be held. On failure run_
    // stays null: the server carries on, input() answers 409 and a later restart can try again.
    void start() {
        try {
            run_ = std::make_unique<session>(config_, state_);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vxsim: %s\n", e.what());
        }
    }

    mutable std::mutex mutex_;
    run_config config_;
    // Declared before run_, so it is destroyed after it: the session's threads write here until
    // its destructor has joined them.
    sim_state state_;
    std::unique_ptr<session> run_;
};

std::string rgba(const panel_frame& f) {
    std::string out(f.pixels.size() * 4, '\0');
    for (std::size_t i = 0; i < f.pixels.size(); i++) {
        // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7; the top byte is dropped and
        // alpha is opaque. 0x00FF8000 gives the bytes FF 80 00 FF.
        std::uint32_t p = f.pixels[i];
        out[i * 4] = char((p >> 16) & 0xFF);
        out[i * 4 + 1] = char((p >> 8) & 0xFF);
        out[i * 4 + 2] = char(p & 0xFF);
        out[i * 4 + 3] = char(0xFF);
    }
    return out;
}

void add_routes(httplib::Server& http, simulator& sim, const std::atomic<bool>& stopping) {
    http.Get("/api/state", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(state_json(sim.state().view(), sim.noauto()), "application/json");
    });
    http.Get("/api/frame", [&](const httplib::Request&, httplib::Response& res) {
        std::uint64_t seq = 0;
        // Picture and number are copied under one lock, so the header matches the body even if the
        // program draws meanwhile.
        panel_frame f = sim.state().frame(&seq);
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Frame-Seq", std::to_string(seq));
        res.set_header("X-Frame-Width", std::to_string(f.width));
        res.set_header("X-Frame-Height", std::to_string(f.height));
        res.set_content(rgba(f), "application/octet-stream");
    });
    http.Get("/api/events", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        // All ones means nothing sent yet, which makes the first call send the current state at
        // once instead of waiting for a change. Shared, because the provider runs on after this
        // handler has returned.
        auto sent = std::make_shared<std::uint64_t>(~std::uint64_t(0));
        res.set_chunked_content_provider(
            "text/event-stream", [&, sent](std::size_t, httplib::DataSink& sink) {
                if (stopping) return false;
                // The version is read before the view: a change in between is already in this
                // message and makes the next wait() return at once, so it is sent twice rather
                // than missed.
                std::uint64_t now = *sent == ~std::uint64_t(0) ? sim.state().version()
                                                                : sim.state().wait(*sent, STREAM_WAIT_MS);
                // A line starting with a colon is a comment that the browser ignores; writing it
                // still shows whether the client is there.
                std::string msg = ": idle\n\n";
                if (now != *sent) msg = "data: " + state_json(sim.state().view(), sim.noauto()) + "\n\n";
                *sent = now;
                return !stopping && sink.write(msg.data(), msg.size());
            });
    });
    http.Post("/api/input", [&](const httplib::Request& req, httplib::Response& res) {
        int code = sim.input(req);
        res.status = code;
        res.set_content(code == 200 ? "ok\n" : code == 409 ? "the program has ended\n" : "unknown control\n",
                        "text/plain");
    });
    http.Post("/api/restart", [&](const httplib::Request& req, httplib::Response& res) {
        sim.restart(req);
        res.set_content("ok\n", "text/plain");
    });
}

int bind_port(httplib::Server& http, int port, bool port_given) {
    if (port == 0) return http.bind_to_any_port("127.0.0.1");
    // A port that was asked for is tried alone; the default runs from 8320 to 8329.
    for (int i = 0; i < (port_given ? 1 : PORT_TRIES); i++)
        if (http.bind_to_port("127.0.0.1", port + i)) return port + i;
    return -1;
}

} // namespace

namespace {

// Set by the signal handler on whichever thread takes the signal; a
// watcher thread turns it into a server stop.
std::atomic<bool> quit_requested{false};

void on_quit(int) { quit_requested = true; }

} // namespace

int serve(const run_config& first, int port, bool port_given) {
    struct sigaction sa{};
    sa.sa_handler = on_quit;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    // Otherwise writing to a connection the browser has closed would kill the simulator instead of
    // returning an error.
    std::signal(SIGPIPE, SIG_IGN);

    httplib::Server http;
    int wanted = port_given ? port : DEFAULT_PORT;
    int bound = bind_port(http, wanted, port_given);
    if (bound <= 0) {
        std::fprintf(stderr, "vxsim: cannot listen on 127.0.0.1:%d\n", wanted);
        return 2;
    }
    if (!http.set_mount_point("/", VXSIM_PAGE_DIR)) {
        std::fprintf(stderr, "vxsim: no page directory %s\n", VXSIM_PAGE_DIR);
        return 2;
    }
    std::atomic<bool> stopping{false};
    // Comes after the port and page directory checks because the constructor already starts the
    // program.
    simulator sim(first);
    add_routes(http, sim, stopping);

    std::thread watcher([&] {
        while (!quit_requested && !stopping) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Set before stop(), because the event streams end on this flag and listen_after_bind()
        // waits for the workers serving them.
        stopping = true;
        http.stop();
    });
    std::printf("vxsim: open http://127.0.0.1:%d/ in a browser (Ctrl-C stops)\n", bound);
    std::fflush(stdout);
    bool served = http.listen_after_bind();
    // Lets the watcher out when listening ended by itself; it uses http and stopping, so it must
    // be joined before they go out of scope.
    stopping = true;
    watcher.join();
    sim.stop();
    return served || quit_requested ? 0 : 2;
}

} // namespace vxsim
