#pragma once
// The test bed: one umockdev directory per test process, the fakes living in
// it, and the launching of programs with the umockdev preload.
#include <memory>
#include <string>
#include <vector>

#include "run.hpp"
#include "umock.hpp"

namespace kit {

class fake_fb;
class fake_surface;
class fake_drm;
class fake_input;
class fake_vt;
struct fb_config;
struct surface_config;
struct drm_config;
struct input_config;

// Why a device test cannot run here, or "" when it can: the program is
// linked statically, umockdev is missing from this build, the host has real
// fb, dri, snd or input nodes that would show through the mock, or the arm64
// preload for an aarch64 program was not fetched.
std::string skip_reason(const std::string& program = {});

class test_bed {
public:
    test_bed(); // throws when another bed is alive in this process
    ~test_bed();
    test_bed(const test_bed&) = delete;
    test_bed& operator=(const test_bed&) = delete;

    const std::string& root() const { return dir_.root(); }
    detail::mock_dir& dir() { return dir_; }

    fake_fb& add_fb(const fb_config& config);
    fake_surface& add_surface(const surface_config& config);
    fake_drm& add_drm(const drm_config& config);
    fake_input& add_input(const input_config& config);
    // The active virtual terminal, /dev/tty0: every bed has one, so that no
    // program under test changes the host's console.
    fake_vt& vt() { return *vt_; }
    // A plain file in the bed, e.g. "proc/asound/cards"; the preloaded
    // program sees it at "/proc/asound/cards".
    void write(const std::string& relative, const std::string& content) const;

    // The options with the preload and the bed added: LD_PRELOAD (after a
    // LD_PRELOAD that the options already name, such as the menu key shim),
    // UMOCKDEV_DIR, and ASAN_OPTIONS that let umockdev in before ASan.
    run_options preloaded(run_options options) const;
    // Starts the program under the preload; an aarch64 program on another
    // host runs under qemu-aarch64 with the arm64 preload.
    child start(const std::string& program, run_options options = {}) const;
    run_result run(const std::string& program, run_options options = {}) const;

private:
    struct only_bed {
        only_bed();
        ~only_bed();
    } only_;
    // Declared before the directory so that they outlive umockdev's worker
    // thread, which calls their handlers until the directory goes.
    std::vector<std::shared_ptr<void>> fakes_;
    detail::mock_dir dir_;
    fake_vt* vt_;
};

} // namespace kit
