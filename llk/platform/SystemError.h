// The calling thread's last system error number.
#pragma once

namespace llk::platform {

int LastSystemError();
void SetLastSystemError(int error);

}  // namespace llk::platform
