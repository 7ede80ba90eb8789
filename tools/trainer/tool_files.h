#pragma once
// What the trainer's commands share: whole files read and written, and the
// default number of threads.
#include <filesystem>
#include <string>

namespace trainer {

// Throws std::runtime_error when the file cannot be read or written.
std::string readWholeFile(const std::filesystem::path& path);
void writeWholeFile(const std::filesystem::path& path, const std::string& bytes);

// The cores of the machine, at most 8.
unsigned defaultThreads();

}  // namespace trainer
