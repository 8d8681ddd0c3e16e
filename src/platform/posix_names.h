// Host names for DOS-form names: paths joined and split, the DOS form of a
// host directory, components resolved without regard to case, and the
// printer names.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace calreg {

std::string join_host(const std::string& directory, std::string_view entry);

// Components of a path with either separator; empty ones dropped.
std::vector<std::string> split_components(std::string_view path);

// The DOS form of a host directory below a drive root: "/" and
// "/home/lab/work" give "\HOME\LAB\WORK". Empty when it is not below it.
std::string dos_directory_below(const std::string& root_path,
                                const std::string& directory_path);

// The spelling under which `component` is found in `directory`: the exact
// one if it exists, else the first case-insensitive match in byte order,
// else the component as given.
std::string resolve_component(const std::string& directory, const std::string& component);

// The common case, in one or two lookups instead of one a component: the
// directories spelled on the host as given. False when they are not.
bool resolve_spelled_as_given(const std::string& start,
                              const std::vector<std::string>& components,
                              std::string& resolved_path, std::string& resolved_parent);

// The device file a bare printer name writes to, if it is one.
std::optional<std::string> printer_device(std::string_view name);

FileIdentity identity_of(const struct stat& status);

}  // namespace calreg
