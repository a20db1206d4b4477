// vx-menukey against the device kit's control surface: the port recognised
// by its path and the card's id file, and framing switched by the host's own
// raw MIDI parameter request. The shim is preloaded before umockdev.
#include "elf.hpp"
#include "kit.hpp"
#include "menukey_support.hpp"

#include <filesystem>

namespace {

// One run of the host: the mocked cards, the calls it makes in order, the bytes the surface sends,
// and whether the return script must start. Slots in commands count the opens from 0.
struct device_case {
    const char* name;
    kit::surface_config surface;
    std::map<std::string, std::string> id_files; // exact contents, after the kit's
    std::vector<std::string> aliases;             // extra names of node 0
    std::vector<std::string> commands;
    std::vector<std::string> env;
    std::string sent;
    bool fires;
    // GoogleTest then prints the case's name in a failure instead of the object's raw bytes.
    friend void PrintTo(const device_case& c, std::ostream* os) { *os << c.name; }
};

struct menukey_device : ::testing::TestWithParam<device_case> {};

kit::bytes as_bytes(const std::string& s) {
    return kit::bytes(s.begin(), s.end());
}

TEST_P(menukey_device, recognises_the_surface) {
    VXKIT_REQUIRE(VXMK_HOST);
    const device_case& c = GetParam();
    temp_dir dir;
    std::string back = dir / "back.sh";
    write_back_script(back);

    kit::test_bed bed;
    auto& surface = bed.add_surface(c.surface);
    // Written after add_surface() so that the case's content replaces the kit's; key "1" becomes
    // proc/asound/card1/id.
    for (auto& [card, content] : c.id_files) bed.write("proc/asound/card" + card + "/id", content);
    // Only the file name is kept, which makes the link relative: midiC01D0 points to midiC1D0
    // beside it, wherever the test bed lies.
    std::string node = std::filesystem::path(surface.node_path()).filename();
    for (auto& alias : c.aliases)
        std::filesystem::create_symlink(node, bed.root() + "/dev/snd/" + alias);
    // Sent before the host starts, so its reads need no timing against the surface.
    surface.send(as_bytes(c.sent));

    run_options options{.args = c.commands, .env = {"LD_PRELOAD=" VXMK_SHIM}};
    // The host stays while the shim's hold thread starts the return script;
    // under qemu that thread and the spawn take longer.
    options.args.push_back(kit::needs_emulator(VXMK_HOST) ? "sleep:1500" : "sleep:300");
    options.env.insert(options.env.end(), {"VXMK_BACK=" + back, "VXMK_HOLD_MS=0"});
    options.env.insert(options.env.end(), c.env.begin(), c.env.end());
    auto out = parse_host_output(bed.run(VXMK_HOST, options));
    // This has to come first: a host that failed early starts no script and would pass every case
    // that expects none.
    ASSERT_TRUE(out.run.exited && out.run.status == 0) << out.run.err;
    // An exact count, so a script started twice for one press fails as well.
    EXPECT_EQ(out.backs.size(), c.fires ? 1u : 0u) << out.run.out;
}

// The default surface, which the cases open as device 0 of card 1. Cases that need other cards,
// ids or a failing request set just those fields.
const kit::surface_config card1{};
const std::string port = "/dev/snd/midiC1D0";
// Slot 0 is the first open. 4096 is the size of the host's buffer, the most one read can ask for.
const std::string read_port = "read:read:0:4096";
// Framing cases send this where the shim has to unpack records, and both_pressed() where it has to
// read plain bytes. declared_framed_plain crosses the two on purpose and expects no script.
const std::string framed_press = record(note_on(SHIFT)) + record(note_on(STOP));

device_case opens(const char* name, std::string path, bool fires, const char* flags = "r") {
    // The flags go into the host's command unchanged: "rw" gives open:open:rw:/dev/snd/midiC1D0.
    return {name, card1, {}, {}, {"open:open:" + std::string(flags) + ":" + path, read_port}, {},
            both_pressed(), fires};
}

// Node 0 of card 1 under another name.
device_case alias(const char* name, const std::string& alias, bool fires) {
    // The shim sees the alias while the open reaches the real node through the link, so the
    // spelling alone decides. A leading zero, a sign or blanks before the card number are still
    // expected to count as card 1; anything after D0 is not.
    return {name, card1, {}, {alias}, {"open:open:r:/dev/snd/" + alias, read_port}, {},
            both_pressed(), fires};
}

// The port opened again after the host read `first` bytes of `sent`.
device_case reopened(const char* name, std::string sent, int first, bool fires,
                     std::vector<std::string> between = {}) {
    // With first = 1, the running status case gives the lone 0x90 to slot 0 and leaves SHIFT, 127
    // without a status byte for slot 1. Only a parser that carried 0x90 over would see SHIFT
    // pressed, so no script is expected. With first = 3, slot 0 takes one whole note message, and
    // a button remembered across the reopen would fire.
    std::vector<std::string> commands{"open:open:r:" + port,
                                      "read:read:0:" + std::to_string(first)};
    // These run on slot 0 after its read and before the second open. In reopen_forgets_framing,
    // 0xF8 is thus read plain, slot 0 is then framed, and slot 1 must read plain bytes again.
    commands.insert(commands.end(), between.begin(), between.end());
    // Slot 0 is never closed, so the new open is slot 1 and has to be reset by the open itself,
    // not by a close.
    commands.insert(commands.end(), {"open:open:r:" + port, "read:read:1:4096"});
    return {name, card1, {}, {}, commands, {}, sent, fires};
}

device_case with_id(const char* name, std::string content, bool fires) {
    // The first line has to equal the id exactly: further lines and a missing newline are
    // accepted, but a trailing blank or another case is not.
    return {name, card1, {{"1", content}}, {}, {"open:open:r:" + port, read_port}, {},
            both_pressed(), fires};
}

// The host declaring a raw MIDI protocol version on the descriptor of a slot.
std::string declare(int slot, const char* version = "20002") {
    // The host parses the version as hexadecimal with one byte per part: 20002 is 2.0.2, 20105 is
    // 2.1.5, and 20001 is 2.0.1, just below what framing needs.
    return "pversion:" + std::to_string(slot) + ":" + version;
}

device_case framing(const char* name, std::vector<std::string> requests, std::string sent,
                    bool fires, std::vector<std::string> env = {}) {
    // Requests keep their order between the open and the read, because a declaration counts only
    // if it precedes the parameter request. In params:0:1:1 the fields are slot 0, the input
    // stream and framing on; params:0:0:1 asks the same of the output stream and must leave input
    // plain.
    std::vector<std::string> commands{"open:open:r:" + port};
    commands.insert(commands.end(), requests.begin(), requests.end());
    commands.push_back(read_port);
    return {name, card1, {}, {}, commands, env, sent, fires};
}

// Cases with two opens check that state belongs to one descriptor: in declaration_on_another_port
// slot 1 declares the version but slot 0 makes the request, so slot 0 stays plain and
// both_pressed() fires. failed_request expects the same, since a request answered with EINVAL must
// not switch the framing. In write_only_not_taken the later write-only open must not displace slot
// 0 as the port being read. The names become test names, so they have to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    menukey, menukey_device,
    ::testing::Values(
        opens("read_only", port, true), opens("read_write", port, true, "rw"),
        device_case{"write_only_not_taken",
                    card1, {}, {},
                    {"open:open:r:" + port, "open:open:w:" + port, read_port}, {},
                    both_pressed(), true},
        device_case{"any_card",
                    {.ids = {{2, "Surface"}}, .nodes = {{2, 0}}}, {}, {},
                    {"open:openat:r:/dev/snd/midiC2D0", read_port}, {},
                    both_pressed(), true},
        device_case{"device_1",
                    {.nodes = {{1, 1}}}, {}, {},
                    {"open:open:r:/dev/snd/midiC1D1", read_port}, {},
                    both_pressed(), false},
        alias("card_with_leading_zero", "midiC01D0", true),
        alias("card_with_sign", "midiC+1D0", true),
        alias("card_after_blanks", "midiC \t1D0", true),
        alias("something_after_d0", "midiC1D0x", false),
        alias("blank_after_d0", "midiC1D0 ", false),
        device_case{"no_id_file",
                    {.ids = {}}, {}, {},
                    {"open:open:r:" + port, read_port}, {},
                    both_pressed(), false},
        with_id("id_without_newline", "Surface", true),
        with_id("id_then_more_lines", "Surface\nsecond line\n", true),
        with_id("id_with_prefix", "MySurface\n", false),
        with_id("id_with_suffix", "Surface2\n", false),
        with_id("id_with_blank", "Surface \n", false),
        with_id("id_lower_case", "surface\n", false),
        device_case{"dev_names_another_path",
                    card1, {}, {},
                    {"open:open:r:" + port, read_port}, {"VXMK_DEV=/dev/snd/midiC9D0"},
                    both_pressed(), false},
        device_case{"dev_matches_whatever_the_id",
                    {.ids = {{1, "Other"}}}, {}, {},
                    {"open:open:r:" + port, read_port}, {"VXMK_DEV=" + port},
                    both_pressed(), true},
        // The kernel frames input only for a file that declared protocol
        // 2.0.2 first; otherwise it clears the mode, succeeds, and the host
        // reads plain bytes.
        framing("declared_framed_records", {declare(0), "params:0:1:1"}, framed_press, true),
        framing("declared_later_protocol", {declare(0, "20105"), "params:0:1:1"}, framed_press,
                true),
        framing("declared_framed_plain", {declare(0), "params:0:1:1"}, both_pressed(), false),
        framing("undeclared_framing_reads_plain", {"params:0:1:1"}, both_pressed(), true),
        framing("older_protocol_reads_plain", {declare(0, "20001"), "params:0:1:1"},
                both_pressed(), true),
        framing("declared_after_the_request", {"params:0:1:1", declare(0)}, both_pressed(), true),
        framing("output_framed_plain", {declare(0), "params:0:0:1"}, both_pressed(), true),
        framing("input_back_to_plain", {declare(0), "params:0:1:1", "params:0:1:0"},
                both_pressed(), true),
        framing("request_overrides_env", {declare(0), "params:0:1:0"}, both_pressed(), true,
                {"VXMK_FRAMED=1"}),
        framing("undeclared_request_overrides_env", {"params:0:1:1"}, both_pressed(), true,
                {"VXMK_FRAMED=1"}),
        framing("env_without_request", {}, framed_press, true, {"VXMK_FRAMED=1"}),
        device_case{"declaration_on_another_port",
                    {.ids = {{1, "Surface"}, {2, "Other"}}, .nodes = {{1, 0}, {2, 0}}}, {}, {},
                    {"open:open:r:" + port, "open:open:r:/dev/snd/midiC2D0", declare(1),
                     "params:0:1:1", read_port}, {},
                    both_pressed(), true},
        device_case{"request_on_another_port",
                    {.ids = {{1, "Surface"}, {2, "Other"}}, .nodes = {{1, 0}, {2, 0}}}, {}, {},
                    {"open:open:r:" + port, "open:open:r:/dev/snd/midiC2D0", declare(1),
                     "params:1:1:1", read_port}, {},
                    both_pressed(), true},
        // A new open of the port starts from a clean parser, released buttons
        // and the framing the environment gives.
        reopened("reopened_port_is_read", midi({0x90}) + both_pressed(), 1, true),
        reopened("reopen_forgets_running_status", midi({0x90, SHIFT, 127}) + note_on(STOP), 1,
                 false),
        reopened("reopen_releases_buttons", both_pressed(), 3, false),
        reopened("reopen_forgets_framing", midi({0xF8}) + both_pressed(), 1, true,
                 {declare(0), "params:0:1:1"}),
        device_case{"reopen_forgets_declaration",
                    card1, {}, {},
                    {"open:open:r:" + port, declare(0), "open:open:r:" + port, "params:1:1:1",
                     "read:read:1:4096"}, {},
                    both_pressed(), true},
        device_case{"failed_request",
                    {.params_error = EINVAL}, {}, {},
                    {"open:open:r:" + port, declare(0), "params:0:1:1", read_port}, {},
                    both_pressed(), true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
