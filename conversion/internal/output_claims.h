// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "packed_strings.h"

namespace morvane {

// The outputs runs have chosen so far, each with the input that writes it:
// a second input for the same output stops the run with a failure naming
// both.
class OutputClaims {
 public:
  // `output_name`: the output's entry; `input`: as failures name it. An
  // output claimed by another input throws Failure.
  void Claim(const std::string& output_name, const std::string& input);
  // Room for claims of `inputs.strings` more inputs, named in
  // `inputs.bytes` in all (their outputs' names are as long).
  void Reserve(const PackedStrings::Room& inputs) {
    claims_.Reserve({inputs.strings, 2 * inputs.bytes + inputs.strings});
  }

 private:
  // Each claim packed as the output's EntryIdentity, a NUL (which no name
  // holds), and the input that writes it, under the identity's hash.
  PackedStrings claims_;
};

}  // namespace morvane
