// A folder of one benchmark run's own in the temporary folder, made fresh
// (never one that is there already) and removed with everything in it when
// the object goes: runs at the same time neither share nor remove each
// other's files.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

class BenchFolder {
public:
    explicit BenchFolder(const std::string& stem) {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path p = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(p, ec)) {
                m_path = p;
                return;
            }
        }
        throw std::runtime_error("cannot make a folder for " + stem);
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
