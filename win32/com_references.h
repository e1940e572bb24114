// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

namespace morvane {

// The reference count of one of the program's COM objects, which goes at
// its last Release. Readers may call from other threads' proxies, hence the
// interlocked count.
class ComReferences {
 public:
  ULONG Add() { return static_cast<ULONG>(::InterlockedIncrement(&count_)); }
  template <class Object>
  ULONG Release(Object* object) {
    const LONG left = ::InterlockedDecrement(&count_);
    if (left == 0) delete object;
    return static_cast<ULONG>(left);
  }

 private:
  LONG count_ = 1;
};

}  // namespace morvane
