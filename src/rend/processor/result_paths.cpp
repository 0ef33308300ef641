// The names and paths of result files: `output_path` names the output after the data file,
// `non_clashing_path` moves it aside from anything that exists, and a save takes the next free
// name when a file appears under the chosen one meanwhile.
#include "processor/result_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/utf8.h"

namespace rend {
namespace {

constexpr std::string_view kFileSaved = "File saved";
// Result names are tried in turn when files keep appearing under the chosen ones.
constexpr int kMaxSaveAttempts = 1000;
// The usual limit of a file name's length in bytes, where the folder does not tell its own.
constexpr std::size_t kNameMax = 255;

// A path's last component as the platform names it: "a/b/" names b; a root, an empty path, "."
// and ".." name nothing.
struct PathParts {
  std::filesystem::path folder;  // "." when the path has no parent
  std::optional<std::string> name;
};

PathParts path_parts(const std::filesystem::path& path) {
  std::filesystem::path trimmed = path;
  while (trimmed.has_relative_path() && trimmed.filename().empty()) {
    trimmed = trimmed.parent_path();
  }
  PathParts parts;
  parts.folder = trimmed.has_relative_path() ? trimmed.parent_path() : ".";
  std::string name = trimmed.filename().string();
  if (!name.empty() && name != "." && name != "..") parts.name = std::move(name);
  return parts;
}

}  // namespace

std::optional<std::string_view> file_name_refusal(std::string_view name) {
  if (has_nul(name)) return kNameHasNul;
  if (name.find_first_of("/\\") != std::string_view::npos) return kNameHasSeparator;
  return std::nullopt;
}

NameSplit split_file_name(std::string_view name) {
  NameSplit split;
  if (name.empty() || name == "." || name == "..") return split;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    split.stem = std::string(name);
  } else {
    split.stem = std::string(name.substr(0, dot));
    split.extension = std::string(name.substr(dot + 1));
  }
  return split;
}

std::filesystem::path output_path(const std::filesystem::path& data_path,
                                  const std::optional<std::string>& new_name) {
  const PathParts data = path_parts(data_path);
  const NameSplit split = data.name ? split_file_name(*data.name) : NameSplit{};
  const std::string extension =
      split.extension && is_valid_utf8(*split.extension) ? *split.extension : "";
  const std::string stem = split.stem && is_valid_utf8(*split.stem) ? *split.stem : "file";

  if (new_name && !new_name->empty()) {
    const PathParts named = path_parts(*new_name);
    const NameSplit own = named.name ? split_file_name(*named.name) : NameSplit{};
    const ResultExtension* result = find_result_extension(own.extension.value_or(""));
    if (result != nullptr && result->named) {
      // A name with a result extension of its own: only its last component counts.
      return data.folder / *named.name;
    }
    // Otherwise the name is used whole (a folder part stays a sub-path) with the data file's
    // extension: "report" next to sales.csv gives report.csv, "report.XLSX" report.XLSX.csv.
    return data.folder / (*new_name + "." + extension);
  }
  return data.folder / (stem + "_flt." + extension);
}

std::filesystem::path non_clashing_path(const std::filesystem::path& path) {
  // Nothing is at a path holding a NUL, so such a path comes back as it is (writing refuses it).
  if (!exists_here(path)) return path;
  const PathParts parts = path_parts(path);
  const NameSplit split = parts.name ? split_file_name(*parts.name) : NameSplit{};
  const std::string stem = split.stem && is_valid_utf8(*split.stem) ? *split.stem : "file";
  const std::string extension =
      split.extension && is_valid_utf8(*split.extension) ? *split.extension : "";
  // The longest file name the folder takes: a name that fits only just ("<250 bytes>.json") keeps
  // fitting once numbered, its stem shortened to make room for the number.
  const long name_max = ::pathconf(parts.folder.c_str(), _PC_NAME_MAX);
  const std::size_t limit = name_max > 0 ? static_cast<std::size_t>(name_max) : kNameMax;
  // sales_flt.csv -> sales_flt_1.csv, sales_flt_2.csv, ...; a name without extension gets no dot.
  for (std::uint32_t number = 1; number != 0; ++number) {
    std::string suffix = "_" + std::to_string(number);
    if (!extension.empty()) suffix += "." + extension;
    const std::size_t room = limit > suffix.size() ? limit - suffix.size() : 0;
    std::filesystem::path candidate = parts.folder / (std::string(utf8_cut(stem, room)) + suffix);
    if (!exists_here(candidate)) return candidate;
  }
  return path;
}

std::optional<std::string_view> result_target_refusal(std::string_view data_path,
                                                      const std::optional<std::string>& new_name) {
  if (has_nul(data_path)) return kPathHasNul;
  if (new_name) return file_name_refusal(*new_name);
  return std::nullopt;
}

Result<std::filesystem::path> save_under_free_name(
    const std::filesystem::path& base,
    const std::function<Result<SaveOutcome>(const std::filesystem::path&)>& write) {
  for (int attempt = 0; attempt < kMaxSaveAttempts; ++attempt) {
    std::filesystem::path path = non_clashing_path(base);
    const auto outcome = write(path);
    if (!outcome) return std::unexpected(outcome.error());
    if (*outcome == SaveOutcome::kWritten) return path;
    // Something appeared under that name since it was chosen: take the next free one.
  }
  return std::unexpected(file_create_error(base));
}

Result<std::filesystem::path> save_table_new(const Table& table,
                                             const std::filesystem::path& base) {
  return save_under_free_name(base, [&](const std::filesystem::path& path) {
    return save_table(table, path, Existing::kKeep);
  });
}

std::string utf8_or_empty(const std::filesystem::path& path) {
  return is_valid_utf8(path.native()) ? path.native() : std::string();
}

Reply file_saved_reply(const std::filesystem::path& path) {
  Reply reply = Reply::ok();
  reply.add_message(kFileSaved);
  reply.add_text("saved_path", utf8_or_empty(path));
  return reply;
}

}  // namespace rend
