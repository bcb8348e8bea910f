/*
 * Sorts the exception being handled by rethrowing it into its own typed handlers, so a plain catch
 * (...) at the edge suffices. Called outside a handler, the bare throw would end in
 * std::terminate.
 */
#include "ktr/CaughtStatus.h"

#include <exception>
#include <new>

#include "KeltraC.h"
#include "ktr/ProductStatus.h"
#include "llk/system/Trace.h"

namespace ktr {

llk::Status CaughtStatus(const char* where) noexcept {
  if (!where) where = "?";
  try {
    throw;
  } catch (const std::bad_alloc& failure) {
    llk::TraceError("%s - out of memory (%s), answering %d", where, failure.what(),
                    KtrStatusNoResources);
    return llk::kNoMemory;
  } catch (const std::exception& failure) {
    llk::TraceError("%s - internal fault (%s), answering %d", where, failure.what(),
                    KtrStatusFault);
  } catch (...) {
    llk::TraceError("%s - internal fault (unknown exception), answering %d", where,
                    KtrStatusFault);
  }
  // Both fault branches end here; std::bad_alloc has returned already.
  return FromSigned(KtrStatusFault);
}

}  // namespace ktr
