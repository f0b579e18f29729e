/*
 * Checks a filter plug-in file without running any of it, then loads it. checkPlugin opens the
 * file, reads its module resources, finds and decodes the property list, accepts only kind 8BFM
 * with interface major version 4, and picks up the version text when there is one. loadPlugin then
 * maps the checked file and resolves the entry point that the property list names. BackgroundLoad
 * runs loadPlugin on a thread of its own, or runs it in settle() when no thread can be made.
 * Plugin owns the library handle and closes it when destroyed.
 */
#include "tools/klhost/run/plugin_file.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/win/resource.h"
#include "platform/win/unique_fd.h"
#include "plugin/core/resources.h"
#include "tools/klhost/process/address_space.h"

namespace klhost {

// A Plugin that came only from checkPlugin holds no library, so nothing is closed for it.
Plugin::~Plugin() {
  if (library) dlclose(library);
}

std::unique_ptr<Plugin> checkPlugin(const std::string& path, std::string* error) {
  // Opened without waiting: a FIFO at the path is refused as not a regular
  // file rather than waited on for a writer.
  const win::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    // errno is kept before the message is built, because the allocations that build the message
    // may change it.
    const int reason = errno;
    *error = reason == ENOENT ? "the plug-in " + path + " does not exist"
                              : "cannot open the plug-in " + path + ": " + std::strerror(reason);
    return nullptr;
  }
  std::string why;
  auto table = win::readModuleResourcesOf(fd.get(), path, &why);
  if (!table) {
    *error = "not a filter plug-in: " + why;
    return nullptr;
  }
  const win::Resource* pipl = win::findResource(*table, 0x5049504C /* PIPL */, win::kPiplResourceId);
  if (!pipl) {
    *error = path + ": no property list";
    return nullptr;
  }
  auto props = win::parsePropertyList(pipl->data.data(), pipl->data.size(), &why);
  // decodePluginInfo runs only when parsing succeeded; either failure leaves its reason in why.
  auto info = props ? win::decodePluginInfo(*props, &why) : std::nullopt;
  if (!info) {
    *error = path + ": " + why;
    return nullptr;
  }
  if (info->kind != host::fourCC("8BFM")) {
    *error = path + ": not a filter plug-in";
    return nullptr;
  }
  // The top 16 bits hold the major version: 0x00040000 gives 4 and is accepted, while 0x00050000
  // gives 5 and is refused.
  if ((info->interfaceVersion >> 16) != 4) {
    *error = path + ": filter interface version " + std::to_string(info->interfaceVersion >> 16) + " is not 4";
    return nullptr;
  }
  std::unique_ptr<Plugin> p(new Plugin);
  p->info = *info;
  const win::Resource* version = win::findResource(*table, plugin::kVersionType, plugin::kVersionResourceId);
  // A missing or undecodable version resource leaves version empty rather than failing the check.
  if (auto words = version ? plugin::decodeFileVersion(version->data) : std::nullopt) p->version = words->text();
  return p;
}

bool loadPlugin(Plugin& plugin, const std::string& path, std::string* error) {
  // RTLD_NOW resolves every symbol here, so a missing dependency fails the load now rather than in
  // the middle of a filter. RTLD_LOCAL keeps the plug-in's symbols from later libraries.
  plugin.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!plugin.library) {
    const char* e = dlerror();
    // dlerror may give null; the path then takes its place in the message.
    const std::string why = e ? e : path;
    *error = "cannot load the plug-in: " + why;
    // The loader says only that it could not map a library.
    const uint64_t limit = addressSpaceLimit();
    // The hint is added only when an address-space limit is set (nonzero) and the loader's text
    // mentions mapping or memory.
    if (limit && (why.find("map") != std::string::npos || why.find("memory") != std::string::npos))
      *error += " (the address-space limit, ulimit -v, of " + gibText(limit) + " GiB is too small to load it)";
    return false;
  }
  plugin.entry = reinterpret_cast<host::PluginEntry>(dlsym(plugin.library, plugin.info.entryPoint.c_str()));
  if (!plugin.entry) {
    *error = path + ": no entry point " + plugin.info.entryPoint;
    return false;
  }
  return true;
}

BackgroundLoad::BackgroundLoad(std::unique_ptr<Plugin> plugin, std::string path)
    : plugin_(std::move(plugin)), path_(std::move(path)) {
  // When std::thread cannot start it throws; thread_ then stays non-joinable, and settle() does
  // the load inline.
  try {
    thread_ = std::thread([this] { loaded_ = loadPlugin(*plugin_, path_, &error_); });
  } catch (const std::system_error&) {
    // No thread to be had: the load happens in wait().
  }
}

BackgroundLoad::~BackgroundLoad() {
  if (thread_.joinable()) thread_.join();
}

// A joined thread has already left its outcome in loaded_ and error_. With no thread, loaded_
// false and error_ empty mean no load was tried yet. A failed load always sets a message, so the
// load is never retried.
void BackgroundLoad::settle() {
  if (thread_.joinable())
    thread_.join();
  else if (plugin_ && !loaded_ && error_.empty())
    loaded_ = loadPlugin(*plugin_, path_, &error_);
}

std::unique_ptr<Plugin> BackgroundLoad::wait(std::string* error) {
  settle();
  if (!loaded_) {
    *error = error_;
    // Dropping the Plugin also closes a library that opened but lacked its entry point.
    plugin_.reset();
  }
  return std::move(plugin_);
}

}  // namespace klhost
