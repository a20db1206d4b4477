#pragma once
// Building autorun directories for tests: start scripts and systems.
#include <string>

// A start script that only echoes, made executable.
void write_script(const std::string& path);

// A native system os/<name> under the autorun directory with the given
// os.json text and a start script "run.sh".
void add_native(const std::string& autorun, const std::string& name, const std::string& json);
// A native system with a plain descriptor: name shown as label, optional version.
void add_native_named(const std::string& autorun, const std::string& name,
                      const std::string& label, const std::string& version = "");
// An autorun system os/<name> with only an autorun.sh.
void add_autorun(const std::string& autorun, const std::string& name);
// The built-in start scripts boot/<id>.sh for the given ids.
void add_builtins(const std::string& autorun, std::initializer_list<const char*> ids);
