/*
 * Lays out small autorun directories on disk, all of it through write_file; scripts go through
 * write_script, which adds the execute permission, and add_native_named builds its descriptor text
 * and hands it to add_native.
 */
#include "autorun_tree.hpp"

#include <filesystem>

#include "temp_dir.hpp"

void write_script(const std::string& path) {
    write_file(path, "#!/bin/sh\necho started\n");
    std::filesystem::permissions(path, std::filesystem::perms(0755));
}

void add_native(const std::string& autorun, const std::string& name, const std::string& json) {
    std::string dir = autorun + "/os/" + name;
    write_file(dir + "/os.json", json);
    write_script(dir + "/run.sh");
}

void add_native_named(const std::string& autorun, const std::string& name,
                      const std::string& label, const std::string& version) {
    // Label and version go in unescaped, so a quote or backslash in either would break the JSON.
    std::string json = "{\"name\":\"" + label + "\",";
    if (!version.empty()) json += "\"version\":\"" + version + "\",";
    add_native(autorun, name, json + "\"start\":\"run.sh\"}");
}

void add_autorun(const std::string& autorun, const std::string& name) {
    write_script(autorun + "/os/" + name + "/autorun.sh");
}

void add_builtins(const std::string& autorun, std::initializer_list<const char*> ids) {
    for (const char* id : ids) write_script(autorun + "/boot/" + id + ".sh");
}
