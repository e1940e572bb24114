// SPDX-License-Identifier: MIT
#include "listed_files.h"

namespace morvane {

// Packs each given file's disk name in order, keeping any duplicates.
ListedFiles::ListedFiles(std::initializer_list<ListedFile> files) {
  for (const ListedFile& file : files) Add(file.disk_name);
}

}  // namespace morvane
