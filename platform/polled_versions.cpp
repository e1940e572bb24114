// SPDX-License-Identifier: MIT
#include "polled_versions.h"

namespace morvane {

std::vector<std::string> PolledVersions::Look(const PolledFiles& now,
                                              const std::function<bool(const std::string&)>& has_writer) {
  std::vector<std::string> done;
  PolledFiles changing;
  for (const auto& [name, version] : now) {
    const auto told = told_.find(name);
    if (told != told_.end() && told->second == version) continue;
    const auto seen = changing_.find(name);
    if (seen != changing_.end() && seen->second == version && !has_writer(name)) {
      told_[name] = version;
      done.push_back(name);
      continue;
    }
    changing.emplace(name, version);  // to be the same at the next look
  }
  // A file gone is forgotten: one that comes again under its name is new.
  for (auto told = told_.begin(); told != told_.end();) {
    told = now.contains(told->first) ? std::next(told) : told_.erase(told);
  }
  changing_ = std::move(changing);
  return done;
}

void PolledVersions::Told(const std::string& name, const FileVersion& version) {
  told_[name] = version;
  changing_.erase(name);
}

}  // namespace morvane
