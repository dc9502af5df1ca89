/* A camera SDK library that exports the bound entry-point names and nothing behind them: every
 * name answers "not supported", except the start and finish calls the camera object makes while
 * it is built and destroyed. Used where only the binding is under test (a library that lacks
 * one name, say). */
#include <stdint.h>

uint32_t __stdcall FixtureNotSupported(void) { return 0x07; }
uint32_t __stdcall FixtureOk(void) { return 0; }
uint32_t __stdcall FixtureStartSdk(void* version, uint32_t option) {
    (void)version;
    (void)option;
    return 0;
}

/* A call that faults inside the vendor library, as a broken SDK would. */
uint32_t __stdcall FixtureFault(void) {
    volatile uint32_t* nowhere = (volatile uint32_t*)0;
    *nowhere = 1;
    return 0;
}
