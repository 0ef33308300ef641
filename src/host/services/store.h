#pragma once
// The key-value store service: named stores, each one JSON object in a file of the application's
// config folder ($XDG_CONFIG_HOME/<identifier>/, else ~/.config/<identifier>/). A page loads a
// store by its file name ("settings.json") and works on it through the resource id it gets back;
// `set` changes memory only and `save` replaces the file atomically.
#include <filesystem>
#include <memory>
#include <string_view>

#include "../result.h"
#include "../service.h"

namespace host {

std::unique_ptr<Service> make_store_service();

// The folder of the application's settings files.
Result<std::filesystem::path> app_config_dir(std::string_view identifier);

// A store's file for a page-given path: a relative path of plain names ("settings.json"); absolute
// paths and ".." are refused, so the page cannot reach files outside the folder.
Result<std::filesystem::path> store_file_path(const std::filesystem::path& folder,
                                              std::string_view path);

}  // namespace host
