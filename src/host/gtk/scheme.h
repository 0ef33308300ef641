#pragma once
// The app:// scheme: the window's pages, served from the embedded front end.
#include <string_view>

#include "../assets.h"

namespace host::gtk {

// The origin of every page the window shows.
inline constexpr std::string_view kAppOrigin = "app://localhost/";

// Registers the scheme with the default web context, serving `assets` (which must live as long as
// the process) with the pages' content-security policy.
void register_app_scheme(const AssetSource& assets);

}  // namespace host::gtk
