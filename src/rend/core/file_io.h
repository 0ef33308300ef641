#pragma once
// Paths and files.
#include <filesystem>
#include <string>

namespace rend {

// The file's extension, Unicode lower-cased ("" when there is none).
std::string file_extension(const std::filesystem::path& path);

}  // namespace rend
