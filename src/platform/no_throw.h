// The platform layer's answer to a failure inside a backend that the C++ library reports by
// throwing (an allocation, mostly): the call's own failure value. No exception leaves the
// platform layer, so none can cross the C API into a host.
#ifndef VELNOR_PLATFORM_NO_THROW_H_
#define VELNOR_PLATFORM_NO_THROW_H_

namespace velnor::platform {

template <typename Result, typename Body>
Result or_failure(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace velnor::platform

#endif  // VELNOR_PLATFORM_NO_THROW_H_
