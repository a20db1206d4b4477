// The script language, one command a line; a word that starts with '#'
// (outside quotes) begins a comment that runs to the end of the line, blank
// lines are skipped, ${NAME} is replaced by the environment variable
// (VXSIM_TMP is a fresh directory removed at the end):
//
//   env NAME=value          for the runs that follow
//   clock manual            the runs that follow see time pass only in `wait`
//   portrait on|off         the panel of the runs that follow
//   write <file> <text>     a file, with \n for line ends (a state file, a marker)
//   run <program> <args>    starts vxboot, vxrecords or a program path (ends the last
//                           run); "double quotes" keep blanks inside an argument
//   wait <ms>               lets time pass (on the manual clock: exactly ms for the
//                           program, after what was sent is handled)
//   wait-frame [<ms>]       until the panel shows a new frame (default 5000)
//   wait-exit [<ms>]        until the program ends (default 10000)
//   turn <steps>            the encoder, forward for positive steps
//   push                    the encoder's push
//   pad <1-16> [<velocity>] a pad hit (velocity 100 by default)
//   press|release|tap shift|stop|b1|b3
//   power                   the power key
//   shot <file.png> [<scale>] the panel now, each pixel scale x scale (default 1)
//
// After each run its command line, standard output, standard error and exit
// status are printed, so the output of a script is also a bug report.
#include "script.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "png.hpp"
#include "session.hpp"

namespace vxsim {

namespace {

// The line without its comment (from a '#' that starts a word outside
// quotes) and the blanks before it.
std::string uncommented(const std::string& line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); i++) {
        if (line[i] == '"') quoted = !quoted;
        bool word_start = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
        if (line[i] == '#' && !quoted && word_start) {
            std::size_t end = i == 0 ? std::string::npos : line.find_last_not_of(" \t", i - 1);
            return end == std::string::npos ? "" : line.substr(0, end + 1);
        }
    }
    return line;
}

// Words split at blanks; "double quotes" keep blanks inside one word.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) out.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) out.push_back(word);
    return out;
}

std::string expand(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); i++) {
        std::size_t end = line.find('}', i);
        if (line.compare(i, 2, "${") == 0 && end != std::string::npos) {
            const char* value = std::getenv(line.substr(i + 2, end - i - 2).c_str());
            out += value ? value : "";
            i = end;
        } else {
            out += line[i];
        }
    }
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            i++;
        } else {
            out += text[i];
        }
    }
    return out;
}

int number(const std::vector<std::string>& w, std::size_t at, int fallback) {
    return w.size() > at ? std::atoi(w[at].c_str()) : fallback;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The programs' monotonic clock after "clock manual": nanoseconds in a
// shared file that the preloaded libvxsim-clock.so reads, moved only here.
class manual_clock {
public:
    ~manual_clock() {
        if (now_) munmap(now_, sizeof *now_);
    }
    // The variables for the programs, or empty when the file cannot be made.
    std::vector<std::string> start(const std::string& path) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return {};
        void* m = ftruncate(fd, sizeof *now_) == 0
                      ? mmap(nullptr, sizeof *now_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                      : MAP_FAILED;
        close(fd);
        if (m == MAP_FAILED) return {};
        now_ = static_cast<std::atomic<std::int64_t>*>(m);
        now_->store(START_NS);
        return {"VXSIM_CLOCK=" + path, "LD_PRELOAD=" VXSIM_CLOCK_LIB};
    }
    bool on() const { return now_ != nullptr; }
    void advance(int ms) { now_->fetch_add(std::int64_t(ms) * 1000000); }

private:
    static constexpr std::int64_t START_NS = 1000 * 1000000000LL; // far from 0, as after a boot
    std::atomic<std::int64_t>* now_ = nullptr;
};

// Real time the program gets on the manual clock to handle what was sent
// before its time moves, and to draw after.
constexpr int SETTLE_MS = 300;

class script_runner {
public:
    ~script_runner() { end_run(); }

    // 0, or -1 with a message for a line that cannot run.
    int command(const std::string& line, std::string& why) {
        std::vector<std::string> w = words(line);
        const std::string& c = w[0];
        if (c == "env" && w.size() == 2 && w[1].find('=') != std::string::npos) {
            env_.push_back(w[1]);
            return 0;
        }
        if (c == "clock" && w.size() == 2 && w[1] == "manual") return start_clock(why);
        if (c == "portrait" && w.size() == 2) return portrait_ = w[1] == "on", 0;
        if (c == "write" && w.size() >= 2) return write_file(w[1], line, why);
        if (c == "run" && w.size() >= 2) return start(w, why);
        if (c == "wait" && w.size() == 2) return wait(number(w, 1, 0)), 0;
        if (c == "wait-frame") return wait_for_frame(number(w, 1, 5000), why);
        if (c == "wait-exit") return wait_for_exit(number(w, 1, 10000), why);
        if (c == "shot" && (w.size() == 2 || w.size() == 3)) {
            if (write_png(w[1], state_.frame(), number(w, 2, 1)) != 0) return why = "no shot", -1;
            return 0;
        }
        return input(w, why);
    }

private:
    // The line is checked before it needs a program, so that a mistyped
    // command is named as such whether or not a program runs.
    int input(const std::vector<std::string>& w, std::string& why) {
        const std::string& c = w[0];
        std::vector<bytes> messages;
        bool power = false;
        if (c == "turn" && w.size() == 2) {
            messages = {encoder_turn(number(w, 1, 1))};
        } else if (c == "push" && w.size() == 1) {
            messages = {encoder_push()};
        } else if (c == "pad" && (w.size() == 2 || w.size() == 3)) {
            int pad = number(w, 1, 0);
            if (pad < 1 || pad > 16) return why = "pads are 1 to 16", -1;
            messages = {pad_hit(pad - 1, number(w, 2, 100))};
        } else if (c == "power" && w.size() == 1) {
            power = true;
        } else if ((c == "press" || c == "release" || c == "tap") && w.size() == 2) {
            std::optional<button> b = button_named(w[1]);
            if (!b) return why = "buttons are shift, stop, b1 and b3", -1;
            if (c != "release") messages.push_back(button_press(*b));
            if (c != "press") messages.push_back(button_release(*b));
        } else {
            return why = "unknown command, or wrong arguments", -1;
        }
        if (!run_) return why = "no program is running", -1;
        bool sent = power ? run_->power_key() : true;
        for (const bytes& m : messages)
            sent = sent && run_->send(m);
        if (!sent) return why = "the program has ended", -1;
        return 0;
    }

    int start_clock(std::string& why) {
        if (clock_.on()) return 0;
        std::vector<std::string> vars = clock_.start(std::string(std::getenv("VXSIM_TMP")) + "/clock");
        if (vars.empty()) return why = "no clock file", -1;
        env_.insert(env_.end(), vars.begin(), vars.end());
        return 0;
    }

    void wait(int ms) {
        if (!clock_.on()) return sleep_ms(ms);
        sleep_ms(SETTLE_MS);
        clock_.advance(ms);
        sleep_ms(SETTLE_MS);
    }

    int write_file(const std::string& path, const std::string& line, std::string& why) {
        std::size_t at = line.find(path) + path.size();
        std::string text = unescape(line.substr(std::min(line.size(), at + 1)));
        std::ofstream out(path, std::ios::binary);
        out << text;
        if (!out.flush()) return why = "cannot write " + path, -1;
        return 0;
    }

    int start(const std::vector<std::string>& w, std::string& why) {
        end_run();
        run_config config{program_path(w[1]), {w.begin() + 2, w.end()}, portrait_, env_};
        try {
            run_ = std::make_unique<session>(config, state_);
        } catch (const std::exception& e) {
            return why = e.what(), -1;
        }
        return 0;
    }

    int wait_for_frame(int timeout_ms, std::string& why) {
        std::uint64_t first = state_.view().frame_seq;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        std::uint64_t version = state_.version();
        while (state_.view().frame_seq == first) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return why = "no new frame", -1;
            version = state_.wait(version, int(left.count()));
        }
        return 0;
    }

    int wait_for_exit(int timeout_ms, std::string& why) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        std::uint64_t version = state_.version();
        while (run_ && state_.view().running) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return why = "the program is still running", -1;
            version = state_.wait(version, int(left.count()));
        }
        return 0;
    }

    // Ends the current run and prints what it did.
    void end_run() {
        if (!run_) return;
        run_.reset();
        run_view v = state_.view();
        std::printf("== %s\n", v.command.c_str());
        if (!v.out.empty()) std::printf("-- stdout\n%s", v.out.c_str());
        if (!v.err.empty()) std::printf("-- stderr\n%s", v.err.c_str());
        if (v.exited)
            std::printf("-- exit status %d\n", v.status);
        else
            std::printf("-- ended by signal %d\n", v.signal);
        std::fflush(stdout);
    }

    manual_clock clock_; // outlives the runs that read it
    sim_state state_;
    std::unique_ptr<session> run_;
    std::vector<std::string> env_;
    bool portrait_ = false;
};

} // namespace

int run_script(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::perror(path);
        return 2;
    }
    char tmp_template[] = "/tmp/vxsim-XXXXXX";
    const char* tmp = mkdtemp(tmp_template);
    if (!tmp) {
        std::perror("vxsim: temporary directory");
        return 2;
    }
    setenv("VXSIM_TMP", tmp, 1);
    int status = 0;
    {
        script_runner runner;
        std::string line;
        for (int number = 1; std::getline(in, line); number++) {
            line = expand(uncommented(line));
            std::vector<std::string> w = words(line);
            if (w.empty()) continue;
            std::string why;
            if (runner.command(line, why) != 0) {
                std::fprintf(stderr, "vxsim: %s:%d: %s: %s\n", path, number, line.c_str(), why.c_str());
                status = 1;
                break;
            }
        }
    }
    std::filesystem::remove_all(tmp);
    return status;
}

} // namespace vxsim
