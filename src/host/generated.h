/*
 * Declares the accessors to the compiled-in configuration, package data, assets, icon pixels and
 * scripts; they return views or records of views, so the data behind them must outlive each
 * context filled from it.
 */
#pragma once
// The functions the build step generates (see tools/embed_main.cpp).
#include <span>
#include <string_view>

#include "assets.h"
#include "context.h"

namespace host::generated {
AppConfig app_config();
std::string_view package_name();
std::string_view package_version();
std::string_view package_authors();
std::string_view package_description();
std::string_view package_package_name();
std::span<const AssetEntry> embedded_assets();
std::string_view window_icon_rgba();
std::string_view page_api_script();
std::string_view gtk_transport_script();
std::string_view loopback_transport_script();
}  // namespace host::generated
