// The library-path lookup over a maps table, for the exported functions and tests.
#pragma once

namespace lvx_engine {

// Finds the mapping line of mapsPath that covers address and copies its path
// into buffer; the length of the text.
int FindMappedFileName(const char *mapsPath, const void *address, char *buffer, int size);

}  // namespace lvx_engine
