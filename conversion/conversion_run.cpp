// SPDX-License-Identifier: MIT
// What the runs into one output folder share: its leftovers cleared once,
// its names, the outputs claimed.
#include <algorithm>
#include <climits>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "conversion_run.h"
#include "output_claims.h"
#include "failure.h"
#include "file_converter.h"
#include "folder.h"
#include "output_file.h"
#include "process.h"

#include "run_core.h"

namespace morvane {

void SharedOutputFolder::RemoveLeftovers() {
  // The flag is set before the removal starts, so a removal that throws is not tried again by a
  // later run that shares this folder.
  if (std::exchange(swept_, true)) return;
  NamingFailures(
      folder_.path(), kReadStep,
      [&] {
        // Names gathered from a listing that broke off would miss leftovers, so they are used only
        // once ListingEnded has been called; otherwise the folder is read here.
        if (listed_whole_) {
          RemoveTemporariesLeftBehind(folder_, listed_leftovers_);
          listed_leftovers_ = {};
        } else {
          RemoveTemporariesLeftBehind(folder_);
        }
      },
      StepOf::kFolder);
}

SharedOutputFolder::SharedOutputFolder(const Folder& folder)
    : folder_(folder), claims_(std::make_unique<OutputClaims>()), names_(folder) {}
// Defined here, where OutputClaims is a complete type, as the unique_ptr needs to delete it; the
// header only declares it.
SharedOutputFolder::~SharedOutputFolder() = default;

void SharedOutputFolder::Listed(std::string_view entry) {
  names_.Listed(entry);
  if (MayBeTemporaryLeftBehind(entry)) listed_leftovers_.emplace_back(entry);
}

void SharedOutputFolder::ListingEnded() {
  names_.ListingEnded();
  listed_whole_ = true;
}

std::string ErrorSummaryText(size_t error_count) { return "Errors in " + std::to_string(error_count) + " files"; }

// Each claim is one string: the output's identity, a NUL, then the input. With an identity of 5
// bytes, the NUL is at index 5 and the input starts at 6.
void OutputClaims::Claim(const std::string& output_name, const std::string& input) {
  const std::string identity = EntryIdentity(output_name);
  const uint64_t hash = std::hash<std::string>{}(identity);
  std::optional<std::string_view> earlier;
  claims_.ForEachUnder(hash, [&](size_t index) {
    const std::string_view claim = claims_[index];
    // Different identities can share a hash, so the identity itself is compared; the NUL right
    // after it rules out a longer one that merely begins the same.
    if (claim.size() > identity.size() && claim[identity.size()] == '\0' && claim.starts_with(identity)) {
      earlier = claim.substr(identity.size() + 1);
    }
    return !earlier;
  });
  // The same input again (a watch's later run over a rewritten file) keeps
  // its claim.
  if (earlier && *earlier == input) return;
  if (earlier) {
    // Thrown before anything is added, so the earlier input keeps its claim.
    throw Failure("The files \"" + std::string(*earlier) + "\" and \"" + input + "\" would both be converted to \"" +
                  output_name + "\"");
  }
  std::string claim = identity;
  claim.push_back('\0');
  claim.append(input);
  claims_.Add(claim, hash);
}

}  // namespace morvane
