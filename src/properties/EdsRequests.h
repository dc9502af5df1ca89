#pragma once
// The process-wide EDSDK property request records. EDSDK is only ever called on the camera
// worker thread; a property operation fills one of these, posts it to the worker and waits for
// the reply. There is one record for reads, one for writes and one for descriptions, and the
// values they point at live beside them, so property operations do not run at the same time as
// one another.

#include <windows.h>

#include "camera/Worker.h"

namespace eds_requests {

// Posts the request to the worker with an unnamed reply event and waits (bounded, handling
// messages sent to this thread's windows) for the reply; false when it could not be posted (no
// worker), in which case the record is left as it was, or when no reply came in time.
bool PostAndWait(UINT message, WPARAM wParam, const char* eventFailureTrace);

EdsPropertyRequest& ReadRecord();
EdsUInt32& ReadValue();
EdsPropertyRequest& WriteRecord();
EdsUInt32& WriteValue();
EdsDescriptionRequest& DescRecord();
EdsPropertyDesc& Desc();
uint32_t& AutoFocusResult();

}  // namespace eds_requests
