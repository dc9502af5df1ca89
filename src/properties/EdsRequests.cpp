/*
 * Holds the one shared set of EDSDK request records and values, and passes requests on to the
 * camera worker.
 */
#include "properties/EdsRequests.h"

namespace {

// Static storage keeps the pointers inside a posted record valid after the posting function
// returns. Each new request overwrites the last.
EdsPropertyRequest g_readRecord;
EdsUInt32 g_readValue;
EdsPropertyRequest g_writeRecord;
EdsUInt32 g_writeValue;
EdsDescriptionRequest g_descRecord;
EdsPropertyDesc g_desc;
uint32_t g_autoFocusResult;

}  // namespace

namespace eds_requests {

bool PostAndWait(UINT message, WPARAM wParam, const char* eventFailureTrace) {
    return worker::Request(message, wParam, eventFailureTrace);
}

EdsPropertyRequest& ReadRecord() { return g_readRecord; }
EdsUInt32& ReadValue() { return g_readValue; }
EdsPropertyRequest& WriteRecord() { return g_writeRecord; }
EdsUInt32& WriteValue() { return g_writeValue; }
EdsDescriptionRequest& DescRecord() { return g_descRecord; }
EdsPropertyDesc& Desc() { return g_desc; }
uint32_t& AutoFocusResult() { return g_autoFocusResult; }

}  // namespace eds_requests
