// Resources: typed, numbered blobs compiled into a module, as the property
// list, the terminology and (later) dialogs and strings.
//
// A module carries one resource table in an ELF section of its own, so a host
// can read it from the file without loading or running the module. Layout
// of the table (little-endian):
//
//   magic "KLRSRC01" (8 bytes), u32 count, u32 reserved (0)
//   count entries of u32 type (four-character code), i32 id, u32 offset, u32 size
//   the data blobs, each starting at a multiple of 4 from the table's start
//
// Offsets count from the table's first byte. Readers check every offset and
// length against the bytes they were given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {

// The section that holds the table.
constexpr const char* kResourceSectionName = ".klrsrc";

struct Resource {
  uint32_t type;
  int32_t id;
  std::vector<uint8_t> data;
};

// Serialises a table; throws std::length_error when it would exceed 4 GiB.
std::vector<uint8_t> buildResourceTable(const std::vector<Resource>& resources);

// Parses a table; nullopt (and *error) when any part is malformed.
std::optional<std::vector<Resource>> parseResourceTable(const uint8_t* data, size_t size,
                                                        std::string* error = nullptr);

// The first resource of the given type and id, or null.
const Resource* findResource(const std::vector<Resource>& table, uint32_t type, int32_t id);

// The contents of the named section of a 64-bit little-endian ELF image.
std::optional<std::vector<uint8_t>> elfSection(const uint8_t* image, size_t size, const std::string& name,
                                               std::string* error = nullptr);

// Reads a module file (at most 1 GiB) and returns its resource table. Only a
// regular file is read; anything else is refused at once (the path is opened
// without waiting, so a FIFO there does not wait for a writer).
std::optional<std::vector<Resource>> readModuleResources(const std::string& path, std::string* error = nullptr);
// The same from a file already open for reading; `path` names it in messages.
std::optional<std::vector<Resource>> readModuleResourcesOf(int fd, const std::string& path,
                                                           std::string* error = nullptr);

}  // namespace win
