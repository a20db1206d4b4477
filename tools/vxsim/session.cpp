#include "session.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_input.hpp"
#include "fake_surface.hpp"
#include "run.hpp"

extern char** environ;

namespace vxsim {

namespace {

constexpr int KEY_POWER = 116;
constexpr int STOP_GRACE_MS = 1500;

bool named(const std::string& var, const std::string& name_eq) {
    return var.compare(0, name_eq.size(), name_eq) == 0;
}

// The simulator's own environment (so VXBOOT_TIMEOUT and friends reach the
// program), with the given variables put in place of any of the same name.
std::vector<std::string> child_environment(const std::vector<std::string>& over) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string var = *e;
        bool replaced = named(var, "LD_PRELOAD=") || named(var, "UMOCKDEV_DIR=");
        for (auto& o : over) replaced |= named(var, o.substr(0, o.find('=') + 1));
        if (!replaced) env.push_back(var);
    }
    env.insert(env.end(), over.begin(), over.end());
    return env;
}

std::string quoted_command(const run_config& c) {
    std::string text = std::filesystem::path(c.program).filename().string();
    for (auto& a : c.args) {
        bool plain = !a.empty() && a.find_first_of(" \t'\"\\$") == std::string::npos;
        text += plain ? " " + a : " '" + a + "'";
    }
    return text;
}

} // namespace

std::string program_path(const std::string& name) {
    if (name == "vxboot") return VXSIM_VXBOOT;
    if (name == "vxrecords") return VXSIM_VXRECORDS;
    return name;
}

session::session(const run_config& config, sim_state& state) : state_(state) {
    // A real framebuffer would show through the bed: a directory in its
    // place makes the program's open fail, so it takes the simulated panel.
    struct stat st;
    bool real_fb = stat("/dev/fb0", &st) == 0;
    if (real_fb) std::filesystem::create_directories(bed_.root() + "/dev/fb0");
    panel_ = std::make_unique<panel_drm>(bed_.dir(), config.portrait,
                                         [this](panel_frame f) { state_.add_frame(std::move(f)); });
    surface_ = &bed_.add_surface({});
    keys_ = &bed_.add_input({});
    state_.begin_run(quoted_command(config), config.portrait);
    if (real_fb)
        state_.add_output(2, "vxsim: this host has /dev/fb0, so the menus see a device with a "
                             "framebuffer (no SD card access entry)\n");
    spawn(config);
    reader_ = std::thread([this] { read_output(); });
    lights_ = std::thread([this] { watch_lights(); });
}

session::~session() {
    stop();
    stopping_ = true;
    if (reader_.joinable()) reader_.join();
    if (lights_.joinable()) lights_.join();
}

void session::spawn(const run_config& config) {
    run_options options = bed_.preloaded({.args = {}, .env = config.env});
    std::vector<std::string> env = child_environment(options.env);
    std::vector<std::string> argv = {config.program};
    argv.insert(argv.end(), config.args.begin(), config.args.end());

    spawned started;
    try {
        started = spawn_piped(argv, env, -1);
    } catch (const std::runtime_error& e) {
        state_.add_output(2, std::string("vxsim: ") + e.what() + "\n");
        state_.set_ended(127, 0);
        ended_ = true;
        pid_ = -1;
        throw;
    }
    pid_ = started.pid;
    out_fd_ = started.out_fd;
    err_fd_ = started.err_fd;
}

// Streams both outputs into the state until the program closed them, then
// reaps it.
void session::read_output() {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    int open_streams = 2;
    while (open_streams > 0) {
        if (poll(fds, 2, 100) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                state_.add_output(i + 1, std::string_view(buf, std::size_t(got)));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_streams--;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int st = 0;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
    state_.set_ended(WIFEXITED(st) ? WEXITSTATUS(st) : -1, WIFSIGNALED(st) ? WTERMSIG(st) : 0);
}

// Follows the program's writes to the surface and keeps the pad colours.
void session::watch_lights() {
    light_reader reader;
    std::size_t seen = 0;
    while (!stopping_) {
        surface_->wait_written(seen + 1, 100);
        bytes all = surface_->written();
        for (; seen < all.size(); seen++) {
            auto r = reader.feed(all[seen]);
            if (!r) continue;
            if (r->init) state_.surface_init();
            if (r->pad) state_.set_pad(*r->pad, r->colour);
        }
    }
}

bool session::send(const bytes& b) {
    if (ended_) return false;
    surface_->send(b);
    return true;
}

bool session::power_key() {
    if (ended_) return false;
    keys_->press(KEY_POWER);
    return true;
}

// SIGTERM as the device's scripts would send it, then SIGKILL if the
// program does not end within the grace period; the reader reaps it.
void session::stop() {
    if (pid_ <= 0) return;
    if (!ended_) kill(pid_, SIGTERM);
    for (int waited = 0; !ended_ && waited < STOP_GRACE_MS; waited += 10) usleep(10 * 1000);
    if (!ended_) kill(pid_, SIGKILL);
}

} // namespace vxsim
