// Saved filter sets and group sets: the data folder, saving, listing, renaming and deleting.
//
// A set is one pretty-printed JSON file in the data folder's "filters" or "groups" folder. The
// rename and delete requests name a set by its full path (as the listing gave it); they act only
// on files directly inside the matching folder, whatever path they are sent.
#include "processor/saved_sets.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "core/ascii.h"
#include "core/cell_text.h"
#include "core/file_io.h"
#include "core/utf8.h"
#include "processor/data_folder.h"
#include "processor/fields.h"
#include "processor/handlers.h"
#include "processor/result_paths.h"
#include "write/temp_file.h"

namespace rend {
namespace {

constexpr std::string_view kDefaultFilterName = "my_filter";
constexpr std::string_view kDefaultGroupName = "my_group";
constexpr std::string_view kFiltersSaved = "Filters are saved: ";
constexpr std::string_view kGroupsSaved = "Group settings are saved";
constexpr std::string_view kWriteFailed = "Error: ";
constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

constexpr std::string_view kNewNameNotText = "new_file_name must be a string";
constexpr std::string_view kEmptyName = "File name cannot be empty";
constexpr std::string_view kDotName = "File name cannot be . or ..";
constexpr std::string_view kNameNotListed = "File name needs a name before .json";
constexpr std::string_view kCannotCreateFolder = "Cannot create folder ";
constexpr std::string_view kWrongPath = "Wrong path, check the folder.";
constexpr std::string_view kFileNotFound = "file is not found";
constexpr std::string_view kRenamed = "renamed successfully";
constexpr std::string_view kCouldNotRename = "Could not rename: ";
constexpr std::string_view kDeleted = "deleted successfully";
constexpr std::string_view kCouldNotDelete = "Could not delete: ";
constexpr std::string_view kJsonSuffix = ".json";
// Sets are a few kilobytes; anything far larger is not one of ours and is not read whole.
constexpr std::size_t kMaxSetFileSize = 64u << 20;

// The set's file name: the name, with ".json" appended unless it ends so.
std::string set_file_name(std::string_view name) {
  std::string file(name);
  if (!name.ends_with(kJsonSuffix)) file += kJsonSuffix;
  return file;
}

// Whether the entry name's extension is exactly "json" (".json" alone has none).
bool is_json_file(std::string_view name) {
  const NameSplit split = split_file_name(name);
  return split.extension && *split.extension == "json";
}

bool ends_with_json_any_case(std::string_view name) {
  return name.size() >= kJsonSuffix.size() &&
         equal_ignoring_ascii_case(name.substr(name.size() - kJsonSuffix.size()), kJsonSuffix);
}

std::string file_name_text(const std::filesystem::path& path) {
  return utf8_or_empty(path.filename());
}

// Whether `path` names an entry directly inside the data folder's `folder_word` folder, compared
// after resolving both (so neither ".." nor a symbolic link along the way can lead elsewhere).
// The entry itself may be a symbolic link: renaming or deleting it acts on the link.
bool is_in_set_folder(const std::filesystem::path& path, std::string_view folder_word) {
  if (has_nul(path.native())) return false;
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return false;
  std::filesystem::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  std::error_code error;
  const std::filesystem::path resolved_parent = std::filesystem::weakly_canonical(parent, error);
  if (error) return false;
  const std::filesystem::path resolved_folder =
      std::filesystem::weakly_canonical(data_root_dir() / folder_word, error);
  if (error) return false;
  return resolved_parent == resolved_folder;
}

// The checks shared by renaming and deleting: a set file path directly in the right folder with
// the extension exactly "json".
bool is_set_file(const std::filesystem::path& path, std::string_view folder_word) {
  return is_in_set_folder(path, folder_word) && is_json_file(path.filename().string());
}

Json saved_set_entry(const std::filesystem::path& path) {
  Json entry = Json::object();
  entry["name"] = path_text(path);
  entry["created_at"] = file_created_secs(path);
  entry["data"] = read_json_or_error(path);
  return entry;
}

Reply save_set(std::string_view folder_word, std::string_view name, const Json& content,
               std::string_view message, bool name_in_message) {
  // The rename's rule: the name names one file directly in the set folder.
  if (const auto refused = file_name_refusal(name)) return error_reply(*refused);
  if (name == "." || name == "..") return error_reply(kDotName);
  // ".json" would be saved under that name, which has no extension and so is never listed.
  if (!is_json_file(set_file_name(name))) return error_reply(kNameNotListed);
  const std::filesystem::path folder = data_root_dir() / folder_word;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    // Said here: writing into the missing folder would only report "No such file or directory".
    return error_reply(std::string(kWriteFailed) + std::string(kCannotCreateFolder) +
                       path_text(folder) + ": " + error.message());
  }
  const std::filesystem::path path = saved_set_path(folder_word, name);
  if (!is_in_set_folder(path, folder_word)) return error_reply(kWrongPath);
  const auto written = write_json_pretty(path, content);
  if (!written) return error_reply(std::string(kWriteFailed) + written.error().message);
  Reply reply = Reply::ok();
  reply.add_message(name_in_message ? std::string(message) + file_name_text(*written)
                                    : std::string(message));
  reply.add_text("file_path", utf8_or_empty(*written));
  return reply;
}

std::string set_name(const Json& request, std::string_view fallback) {
  std::optional<std::string> name = text_member(request, "file_name");
  return name && !name->empty() ? *name : std::string(fallback);
}

Reply handle_delete_set_file(const Json& request, std::string_view key,
                             std::string_view folder_word) {
  const std::optional<std::string> path_value = text_member(request, key);
  if (!path_value) return error_reply(std::string(key) + " must be a string");
  if (has_nul(*path_value)) return error_reply(kPathHasNul);
  const std::filesystem::path path(*path_value);
  if (!is_set_file(path, folder_word)) return error_reply(kWrongPath);
  if (!exists_here(path)) return Reply::ok().add_message(kFileNotFound);
  if (::unlink(path.c_str()) != 0) {
    return error_reply(std::string(kCouldNotDelete) + system_message(errno));
  }
  return Reply::ok().add_message(kDeleted);
}

}  // namespace

std::filesystem::path saved_set_path(std::string_view folder_word, std::string_view name) {
  return non_clashing_path(data_root_dir() / folder_word / set_file_name(name));
}

Result<std::filesystem::path> write_json_pretty(const std::filesystem::path& base,
                                                const Json& value) {
  const std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
  remove_stale_temps(base.parent_path());
  auto temp = TempFile::create_beside(base);
  if (!temp) return std::unexpected(temp.error());
  auto written = write_file_text(temp->path(), text);
  if (!written) return std::unexpected(written.error());
  return save_under_free_name(base, [&](const std::filesystem::path& path) {
    return temp->move_to(path, Existing::kKeep);
  });
}

Result<Json> read_json_file(const std::filesystem::path& path) {
  Result<std::string> text = read_whole_file(path, kMaxSetFileSize);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!is_valid_utf8(*text)) return fail(std::string(kInvalidUtf8));
  try {
    return Json::parse(*text);
  } catch (const Json::exception& error) {
    return fail(error.what());
  }
}

Json read_json_or_error(const std::filesystem::path& path) {
  Result<Json> value = read_json_file(path);
  if (value) return std::move(*value);
  Json error = Json::object();
  error["error"] = std::move(value.error().message);
  return error;
}

std::uint64_t file_created_secs(const std::filesystem::path& path) {
  struct statx info;
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME, &info) != 0) return 0;
  if ((info.stx_mask & STATX_BTIME) == 0 || info.stx_btime.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(info.stx_btime.tv_sec);
}

Json list_saved_sets(const std::filesystem::path& folder) {
  Json files = Json::array();
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return files;
  const std::filesystem::directory_iterator end;
  while (entries != end) {
    const std::filesystem::path path = entries->path();
    if (is_json_file(path.filename().string())) files.push_back(saved_set_entry(path));
    entries.increment(error);
    if (error) break;
  }
  return files;
}

Reply handle_save_filter_set(std::optional<MasterState>& state, const Json& request) {
  Json file = Json::object();
  file["header_row"] = state->header_row;
  file["sheet_name"] = member_or(request, "sheet_name", nullptr);
  file["sel_cols"] = state->selected_columns;
  file["filter_sets"] = member_or(request, "save_filter_set", nullptr);
  file["new_cols"] = member_or(request, "newcolumns_set", Json::array());
  return save_set(kFiltersFolder, set_name(request, kDefaultFilterName), file, kFiltersSaved, true);
}

Reply handle_save_group_set(std::optional<MasterState>&, const Json& request) {
  return save_set(kGroupsFolder, set_name(request, kDefaultGroupName),
                  member_or(request, "group_settings", Json::object()), kGroupsSaved, false);
}

Reply handle_saved_file_list(std::optional<MasterState>&, const Json&) {
  return Reply::ok().add("files", list_saved_sets(data_root_dir() / kFiltersFolder));
}

Reply handle_saved_group_list(std::optional<MasterState>&, const Json&) {
  return Reply::ok().add("files", list_saved_sets(data_root_dir() / kGroupsFolder));
}

Reply handle_rename_set_file(const Json& request, std::string_view key,
                             std::string_view folder_word, std::string_view kind_word) {
  const std::optional<std::string> path_value = text_member(request, key);
  if (!path_value) return error_reply(std::string(key) + " must be a string");
  const std::optional<std::string> new_name = text_member(request, "new_file_name");
  if (!new_name) return error_reply(kNewNameNotText);
  std::string_view name = trim_unicode(*new_name);
  if (name.empty()) return error_reply(kEmptyName);
  if (const auto refused = file_name_refusal(name)) return error_reply(*refused);
  if (has_nul(*path_value)) return error_reply(kPathHasNul);
  const std::filesystem::path old_path(*path_value);
  if (!is_set_file(old_path, folder_word)) return error_reply(kWrongPath);
  if (!exists_here(old_path)) return error_reply(kFileNotFound);

  // "Q3.JSON" and "Q3.json" both name the set Q3; the rest of the name is kept as typed.
  if (ends_with_json_any_case(name)) name = utf8_cut(name, name.size() - kJsonSuffix.size());
  if (trim_unicode(name).empty() || name == ".") return error_reply(kEmptyName);

  std::filesystem::path folder = old_path.parent_path();
  if (folder.empty()) folder = ".";
  const std::filesystem::path target = folder / (std::string(name) + std::string(kJsonSuffix));
  const auto renamed = [&] {
    return Reply::ok().add_message(kRenamed).add_text("file_path", utf8_or_empty(target));
  };
  if (target == old_path) return renamed();
  const std::string exists_message =
      "A " + std::string(kind_word) + " with that name already exists";
  if (exists_here(target)) return error_reply(exists_message);
  const auto moved = move_into_place(old_path, target, Existing::kKeep);
  if (!moved) return error_reply(std::string(kCouldNotRename) + moved.error().message);
  if (*moved == SaveOutcome::kPathTaken) return error_reply(exists_message);
  return renamed();
}

Reply handle_rename_filter_file(std::optional<MasterState>&, const Json& request) {
  return handle_rename_set_file(request, "rename_filter_file", kFiltersFolder, "filter");
}

Reply handle_rename_group_file(std::optional<MasterState>&, const Json& request) {
  return handle_rename_set_file(request, "rename_group_file", kGroupsFolder, "group");
}

Reply handle_delete_filter_file(std::optional<MasterState>&, const Json& request) {
  return handle_delete_set_file(request, "delete_filter_file", kFiltersFolder);
}

Reply handle_delete_group_file(std::optional<MasterState>&, const Json& request) {
  return handle_delete_set_file(request, "delete_group_file", kGroupsFolder);
}

}  // namespace rend
