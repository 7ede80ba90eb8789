/*
 * Keeps one error number per thread, so threads do not overwrite each other's.
 */
#include "platform/plat_lasterror.h"

namespace plat {

namespace {
thread_local uint32_t tlsLastError = 0;
}

uint32_t lastError() { return tlsLastError; }
void setLastError(uint32_t code) { tlsLastError = code; }

}  // namespace plat
