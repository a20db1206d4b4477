#pragma once
// A scoped temporary directory and small file helpers for tests.
#include <filesystem>
#include <string>

class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return (path_ / rel).string(); }

private:
    std::filesystem::path path_;
};

// Writes content to path, creating parent directories.
void write_file(const std::string& path, const std::string& content);
// The whole file, or "<missing>" when it cannot be read.
std::string read_file(const std::string& path);
