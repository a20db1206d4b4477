/*
 * Keeps the run's visible state behind one mutex: a writer that alters it does so under the lock
 * and ends in changed(), which raises the version and wakes the waiters. Readers get copies and
 * hold no lock while using them. To follow the run, a reader passes the version it last saw to
 * wait() and then takes view(). The version counts on across begin_run(), so a restart is a change
 * like any other.
 */
#include "sim_state.hpp"

#include <algorithm>
#include <chrono>

namespace vxsim {

namespace {
// A chatty program cannot make the page's copy grow without end.
constexpr std::size_t OUTPUT_LIMIT = 1 << 20;
}

void sim_state::changed() {
    ++version_;
    cv_.notify_all();
}

void sim_state::begin_run(std::string command, bool portrait) {
    std::lock_guard lock(mutex_);
    run_view next;
    next.run = view_.run + 1;
    next.command = std::move(command);
    next.portrait = portrait;
    next.running = true;
    next.frame_seq = view_.frame_seq; // the old frame stays until a new one comes
    view_ = std::move(next);
    changed();
}

void sim_state::add_frame(panel_frame f) {
    std::lock_guard lock(mutex_);
    frame_ = std::move(f);
    ++view_.frame_seq;
    changed();
}

void sim_state::set_pad(int index, pad_colour c) {
    std::lock_guard lock(mutex_);
    // Repainting a pad in its present colour wakes nobody; at() throws on an index outside 0 to
    // 15.
    if (view_.pads.at(std::size_t(index)) == c) return;
    view_.pads[std::size_t(index)] = c;
    changed();
}

void sim_state::surface_init() {
    std::lock_guard lock(mutex_);
    view_.surface_ready = true;
    changed();
}

void sim_state::add_output(int stream, std::string_view text) {
    std::lock_guard lock(mutex_);
    std::string& to = stream == 1 ? view_.out : view_.err;
    // Keeps the start and drops the rest: with 1048570 bytes stored, 6 of the next 10 still fit.
    to.append(text.substr(0, OUTPUT_LIMIT - std::min(OUTPUT_LIMIT, to.size())));
    changed();
}

void sim_state::set_ended(int status, int signal) {
    std::lock_guard lock(mutex_);
    view_.running = false;
    view_.exited = signal == 0;
    view_.status = status;
    view_.signal = signal;
    changed();
}

run_view sim_state::view() const {
    std::lock_guard lock(mutex_);
    return view_;
}

panel_frame sim_state::frame(std::uint64_t* seq) const {
    std::lock_guard lock(mutex_);
    if (seq) *seq = view_.frame_seq;
    return frame_;
}

std::uint64_t sim_state::wait(std::uint64_t seen, int timeout_ms) const {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return version_ != seen; });
    return version_;
}

std::uint64_t sim_state::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

} // namespace vxsim
