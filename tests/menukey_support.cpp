#include "menukey_support.hpp"

#include <cstdint>
#include <sstream>
#include <sys/stat.h>

std::string midi(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

std::string note_on(int note, int velocity, int channel) {
    return midi({0x90 | channel, note, velocity});
}

std::string note_off(int note, int channel) {
    return midi({0x80 | channel, note, 64});
}

std::string both_pressed() {
    return note_on(SHIFT) + note_on(STOP);
}

std::string record(const std::string& data, int type, int length) {
    std::string r(32, '\0');
    r[0] = static_cast<char>(type);
    r[1] = static_cast<char>(length < 0 ? int(data.size()) : length);
    r.replace(16, data.size(), data);
    return r.substr(0, 32);
}

host_output parse_host_output(const run_result& run) {
    host_output out;
    out.run = run;
    std::istringstream in(run.out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "back") {
            back_start b;
            std::string session, home;
            words >> b.argument >> b.at_ms >> session >> home;
            b.session_leader = session == "leader";
            b.clean_environment = home == "nohome";
            out.backs.push_back(b);
            continue;
        }
        if (word == "mark") {
            long long ms = 0;
            words >> ms;
            out.marks.push_back(ms);
        } else if (word == "pid") {
            words >> out.pid;
        }
        out.lines.push_back(line);
    }
    return out;
}

std::vector<std::string> preload_env(const std::string& host, const std::string& libraries) {
    if (emulator_prefix(host).empty()) return {"LD_PRELOAD=" + libraries};
    // Meant for the guest program, not for the emulator itself.
    return {"QEMU_SET_ENV=LD_PRELOAD=" + libraries, "QEMU_LD_PREFIX=/usr/aarch64-linux-gnu"};
}

void write_back_script(const std::string& path) {
    write_file(path,
               "t=$(date +%s%3N)\n"
               "sid=$(cut -d' ' -f6 /proc/$$/stat)\n"
               "[ \"$sid\" = $$ ] && s=leader || s=member\n"
               "printf 'back %s %s %s %s\\n' \"$1\" \"$t\" \"$s\" \"${HOME-nohome}\"\n");
}
