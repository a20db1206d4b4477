/*
 * Holds the fakes that one test process works with and starts programs so that they see those
 * fakes in place of the host's devices. The add functions build a fake in the bed's mock directory
 * and keep it for as long as the bed lives. Running a program goes through start, which first has
 * preloaded put the umockdev variables into the environment, then picks a direct launch or qemu.
 * skip_reason names the conditions under which none of this can work, such as a statically linked
 * program.
 */
#include "bed.hpp"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

#include "elf.hpp"
#include "fake_drm.hpp"
#include "fake_fb.hpp"
#include "fake_input.hpp"
#include "fake_surface.hpp"
#include "fake_vt.hpp"
#include "temp_dir.hpp"

namespace kit {

namespace {

constexpr const char* preload_library = "libumockdev-preload.so.0";
std::atomic<bool> bed_alive{false};

std::string real_device_node() {
    for (const char* path : {"/dev/fb0", "/dev/dri", "/dev/snd", "/dev/input"}) {
        // lstat does not follow links, so a dangling symlink also counts as a real node.
        struct stat st;
        if (lstat(path, &st) == 0) return path;
    }
    return {};
}

// Takes NAME=value out of the list; returns the value or "".
std::string take_variable(std::vector<std::string>& env, const std::string& name) {
    std::string prefix = name + "=";
    for (auto it = env.begin(); it != env.end(); ++it)
        if (it->compare(0, prefix.size(), prefix) == 0) {
            std::string value = it->substr(prefix.size());
            env.erase(it);
            return value;
        }
    return {};
}

std::string joined(const std::string& first, char sep, const std::string& second) {
    return first.empty() ? second : first + sep + second;
}

} // namespace

std::string skip_reason(const std::string& program) {
    if (!program.empty() && is_static_program(program))
        return program + " is linked statically: the umockdev preload cannot enter it";
    if (!detail::umockdev_available()) return "umockdev is not available in this build";
    if (std::string node = real_device_node(); !node.empty())
        return "this host has the real device node " + node +
               ", which would show through the mocked devices";
    if (!program.empty() && needs_emulator(program) && !std::filesystem::exists(VXKIT_ARM64_PRELOAD))
        return std::string("no arm64 umockdev preload at ") + VXKIT_ARM64_PRELOAD +
               " (tools/setup.sh fetches it)";
    return {};
}

test_bed::only_bed::only_bed() {
    // exchange tests and sets in one step, so of two beds built at once just one gets through. A
    // constructor that throws runs no destructor, so the flag of the living bed stays set.
    if (bed_alive.exchange(true))
        throw std::logic_error("one test bed per process: UMOCKDEV_DIR is process-wide");
}

test_bed::only_bed::~only_bed() { bed_alive = false; }

// The shared_ptr<void> still destroys the fake as its own type, and the returned reference stays
// valid when the vector grows, since the fake itself does not move.
template <class Fake, class... Config>
static Fake& keep(std::vector<std::shared_ptr<void>>& fakes, detail::mock_dir& dir,
                  const Config&... config) {
    auto fake = std::make_shared<Fake>(dir, config...);
    fakes.push_back(fake);
    return *fake;
}

// vt_ is the last member, so fakes_ and dir_ already exist when keep uses them.
test_bed::test_bed() : vt_(&keep<fake_vt>(fakes_, dir_)) {}
test_bed::~test_bed() = default;

fake_fb& test_bed::add_fb(const fb_config& config) { return keep<fake_fb>(fakes_, dir_, config); }
fake_surface& test_bed::add_surface(const surface_config& config) {
    return keep<fake_surface>(fakes_, dir_, config);
}
fake_drm& test_bed::add_drm(const drm_config& config) {
    return keep<fake_drm>(fakes_, dir_, config);
}
fake_input& test_bed::add_input(const input_config& config) {
    return keep<fake_input>(fakes_, dir_, config);
}

void test_bed::write(const std::string& relative, const std::string& content) const {
    write_file(root() + "/" + relative, content);
}

run_options test_bed::preloaded(run_options options) const {
    // Taking the variable out first leaves a single LD_PRELOAD entry: a shim.so given by the
    // caller becomes shim.so:libumockdev-preload.so.0.
    std::string preload = joined(take_variable(options.env, "LD_PRELOAD"), ':', preload_library);
    const char* inherited = getenv("ASAN_OPTIONS");
    std::string asan = joined(take_variable(options.env, "ASAN_OPTIONS"), ':',
                              joined(inherited ? inherited : "", ':', "verify_asan_link_order=0"));
    options.env.push_back("LD_PRELOAD=" + preload);
    options.env.push_back("UMOCKDEV_DIR=" + root());
    options.env.push_back("ASAN_OPTIONS=" + asan);
    return options;
}

child test_bed::start(const std::string& program, run_options options) const {
    options = preloaded(std::move(options));
    if (!needs_emulator(program)) return child(program, options);
    // qemu itself must not load the x86-64 preload; it hands the arm64 one
    // to the guest instead.
    std::string preload = take_variable(options.env, "LD_PRELOAD");
    // preloaded put the library last, so rfind cuts off just its name and keeps what stood before:
    // shim.so:libumockdev-preload.so.0 becomes shim.so: followed by the arm64 path.
    std::string arm64 = preload.substr(0, preload.rfind(preload_library)) + VXKIT_ARM64_PRELOAD;
    options.unset.push_back("LD_PRELOAD");
    options.env.push_back("QEMU_LD_PREFIX=/usr/aarch64-linux-gnu");
    options.env.push_back("QEMU_SET_ENV=LD_PRELOAD=" + arm64);
    options.args.insert(options.args.begin(), program);
    return child("qemu-aarch64", options);
}

run_result test_bed::run(const std::string& program, run_options options) const {
    return start(program, std::move(options)).wait();
}

} // namespace kit
